# The libraries Debian's JUCE takes from the system instead of compiling its bundled copies (its
# juce_core.h turns JUCE_INCLUDE_{ZLIB,PNGLIB,JPEGLIB,FLAC,OGGVORBIS}_CODE off): for a Windows build,
# static MinGW builds of them. zlib is Debian's libz-mingw-w64-dev; libjpeg-turbo, libpng, libFLAC,
# libogg and libvorbis come from scripts/mingw-deps.sh, whose prefix the toolchain file adds to the
# find root (VASHORN_MINGW_DEPS).
#
# Sets vashorn_system_libraries to an interface target that the shared code links publicly. The
# libraries are looked up afresh at every configure (not cached), so a new prefix is picked up.

foreach (library FLAC vorbisfile vorbisenc vorbis ogg png16 jpeg z)
    find_library (VASHORN_MINGW_${library} NAMES lib${library}.a REQUIRED NO_CACHE)
endforeach ()

find_path (VASHORN_MINGW_INCLUDE_DIR NAMES png.h jpeglib.h jpegint.h FLAC/all.h vorbis/vorbisfile.h REQUIRED NO_CACHE)

add_library (VashOrnWindowsLibraries INTERFACE)
target_include_directories (VashOrnWindowsLibraries SYSTEM INTERFACE "${VASHORN_MINGW_INCLUDE_DIR}")

# FLAC's headers declare its functions as DLL imports unless told the library is static.
target_compile_definitions (VashOrnWindowsLibraries INTERFACE FLAC__NO_DLL)

# Each after the libraries that need it: vorbisfile and vorbisenc need vorbis, which needs ogg;
# libpng needs zlib, so zlib comes last.
target_link_libraries (VashOrnWindowsLibraries
    INTERFACE "${VASHORN_MINGW_FLAC}" "${VASHORN_MINGW_vorbisfile}" "${VASHORN_MINGW_vorbisenc}"
              "${VASHORN_MINGW_vorbis}" "${VASHORN_MINGW_ogg}" "${VASHORN_MINGW_png16}" "${VASHORN_MINGW_jpeg}"
              "${VASHORN_MINGW_z}")

set (vashorn_system_libraries VashOrnWindowsLibraries)
