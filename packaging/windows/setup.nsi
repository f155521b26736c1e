; VASH ORN's Windows setup program, made with NSIS 3 (Debian's makensis) by scripts/package.sh:
;
;   makensis -DVERSION=1.0.0 -DPUBLISHER=<maker> -DWEBSITE=<product page> -DSTAGE=<folder>
;            -DOUTFILE=<setup.exe> packaging/windows/setup.nsi
;
; STAGE holds what it installs, as scripts/package.sh lays it out: "VASH ORN.vst3" (the bundle),
; "VASH ORN.exe", vashorn-render.exe, and LICENSE.txt, NOTICES.txt and CHANGELOG.txt.
;
; It installs, as the user chooses:
;   VST3 plug-in    the bundle into %CommonProgramFiles%\VST3, the 64-bit folder every host scans
;   Standalone      VASH ORN.exe into %ProgramFiles%\VASH ORN, with a Start-menu entry, and in
;                   Explorer's "Open with" for the audio and video files the renderer reads
;   Renderer        vashorn-render.exe into %ProgramFiles%\VASH ORN
; and always the licence, the notices, the changelog and the uninstaller, which it registers in the
; system's list of installed programs. Run over an earlier installation, it installs in place into
; the same folder and removes the components no longer chosen. Both the setup program and the
; uninstaller run silently with /S.

Unicode true
Target amd64-unicode              ; a 64-bit setup program for a 64-bit plug-in

; makensis warns that a program whose name contains "setup" gets Windows' installer compatibility
; shims. The release names it so, as users expect of a setup program; it asks for administrator
; rights in its manifest anyway, which is what the shims would otherwise guess at.
!pragma warning disable 9000
SetCompressor /SOLID lzma
RequestExecutionLevel admin       ; Program Files and the machine-wide list of programs
ManifestDPIAware true

!include MUI2.nsh
!include x64.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!include Sections.nsh

!macro REQUIRE_DEFINE NAME
  !ifndef ${NAME}
    !error "define VERSION, PUBLISHER, WEBSITE, STAGE and OUTFILE (scripts/package.sh does)"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE PUBLISHER
!insertmacro REQUIRE_DEFINE WEBSITE
!insertmacro REQUIRE_DEFINE STAGE
!insertmacro REQUIRE_DEFINE OUTFILE

!define PRODUCT "VASH ORN"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"

; "Open with": the application registered by its file name (Applications\VASH ORN.exe, with the
; types it opens) and a ProgID of its own that each extension lists among its OpenWithProgids, so
; that nothing replaces the program a user already opens those files with.
!define APP_KEY "Software\Classes\Applications\${PRODUCT}.exe"
!define PROGID "VashAudio.VashOrn.Media"
!define PROGID_KEY "Software\Classes\${PROGID}"

; The extensions of the audio and video files the renderer reads.
!macro ForEachMediaExtension MACRO
  !insertmacro ${MACRO} ".wav"
  !insertmacro ${MACRO} ".aif"
  !insertmacro ${MACRO} ".aiff"
  !insertmacro ${MACRO} ".flac"
  !insertmacro ${MACRO} ".mp3"
  !insertmacro ${MACRO} ".m4a"
  !insertmacro ${MACRO} ".aac"
  !insertmacro ${MACRO} ".ogg"
  !insertmacro ${MACRO} ".oga"
  !insertmacro ${MACRO} ".opus"
  !insertmacro ${MACRO} ".wma"
  !insertmacro ${MACRO} ".mka"
  !insertmacro ${MACRO} ".mp4"
  !insertmacro ${MACRO} ".m4v"
  !insertmacro ${MACRO} ".mov"
  !insertmacro ${MACRO} ".mkv"
  !insertmacro ${MACRO} ".webm"
  !insertmacro ${MACRO} ".wmv"
!macroend

!macro AddOpenWith EXTENSION
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr HKLM "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
!macroend

!macro RemoveOpenWith EXTENSION
  DeleteRegValue HKLM "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXTENSION}\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXTENSION}"
!macroend

!macro RegisterOpenWith
  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
  WriteRegStr HKLM "${PROGID_KEY}" "" "${PRODUCT} media file"
  WriteRegStr HKLM "${PROGID_KEY}\DefaultIcon" "" '"$INSTDIR\${PRODUCT}.exe",0'
  WriteRegStr HKLM "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
  !insertmacro ForEachMediaExtension AddOpenWith
!macroend

!macro UnregisterOpenWith
  !insertmacro ForEachMediaExtension RemoveOpenWith
  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "${PROGID_KEY}"
!macroend

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

; The setup program's own version resource.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}. GPL-3.0-or-later."

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "VST3 plug-in" SectionVst3
  SetOutPath "${VST3_BUNDLE}"
  File /r "${STAGE}\${PRODUCT}.vst3\*"
SectionEnd

Section "Standalone application" SectionStandalone
  SetOutPath "$INSTDIR"
  File "${STAGE}\${PRODUCT}.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
  !insertmacro RegisterOpenWith
SectionEnd

Section "Command-line renderer" SectionRenderer
  SetOutPath "$INSTDIR"
  File "${STAGE}\vashorn-render.exe"
SectionEnd

; Always: the texts and the uninstaller; the components not chosen this time are removed (an
; earlier installation may have put them there); then the entry in the list of programs, with
; the size of what is installed now.
Section "-Common"
  SetOutPath "$INSTDIR"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\NOTICES.txt"
  File "${STAGE}\CHANGELOG.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ${IfNot} ${SectionIsSelected} ${SectionVst3}
    RMDir /r "${VST3_BUNDLE}"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SectionStandalone}
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !insertmacro UnregisterOpenWith
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SectionRenderer}
    Delete "$INSTDIR\vashorn-render.exe"
  ${EndIf}

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  StrCpy $3 0
  ${If} ${FileExists} "${VST3_BUNDLE}\*.*"
    ${GetSize} "${VST3_BUNDLE}" "/S=0K" $3 $1 $2
  ${EndIf}
  IntOp $0 $0 + $3

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

LangString DESC_Vst3 ${LANG_ENGLISH} "The plug-in for DAWs, in the VST3 folder every host scans."
LangString DESC_Standalone ${LANG_ENGLISH} "Opens audio and video files, lets you listen before and after, and exports them de-essed; also de-esses the sound card's input live. With a Start-menu entry, and in Explorer's Open with."
LangString DESC_Renderer ${LANG_ENGLISH} "vashorn-render.exe: de-esses audio files from the command line."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} $(DESC_Vst3)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStandalone} $(DESC_Standalone)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionRenderer} $(DESC_Renderer)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}

  ; The 64-bit views of the registry and of Program Files, shortcuts for all users.
  SetRegView 64
  SetShellVarContext all

  ; Over an earlier installation: the same folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  RMDir /r "${VST3_BUNDLE}"
  RMDir "$COMMONFILES64\VST3"      ; only if no other plug-in is left in it
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro UnregisterOpenWith
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\vashorn-render.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\NOTICES.txt"
  Delete "$INSTDIR\CHANGELOG.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
