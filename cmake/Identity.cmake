# Who makes the plug-in and how hosts identify it: written down once, here.

set (VASHORN_PRODUCT_NAME "VASH ORN")
set (VASHORN_COMPANY_NAME "Vash Audio")
set (VASHORN_COPYRIGHT "Copyright (C) 2026 Vash Audio. GPL-3.0-or-later.")
set (VASHORN_COMPANY_WEBSITE "https://vashaudio.example")
set (VASHORN_COMPANY_EMAIL "support@vashaudio.example")
set (VASHORN_BUNDLE_ID "com.vashaudio.vashorn")     # reverse domain: maker, then product
# The renderer's own, in the framework's form for an application (com.MAKER.TARGET): left to the
# framework, it would be made of the maker's display name, whose space a bundle ID cannot hold.
set (VASHORN_RENDER_BUNDLE_ID "com.vashaudio.vashorn-render")
set (VASHORN_MANUFACTURER_CODE "Vash")               # four characters, at least one upper case
set (VASHORN_PLUGIN_CODE "Vorn")
set (VASHORN_LV2_URI "https://vashaudio.example/plugins/vashorn")

# The product's own page, named by the packages (scripts/release-layout.sh reads it from here).
set (VASHORN_PRODUCT_PAGE "https://vashaudio.example/plugins/vashorn")

# The page the editor's logo opens: the catalogue of all our plug-ins.
set (VASHORN_CATALOGUE_URL "https://vashaudio.example/plugins")

# The licence VASH ORN is given under, GPL-3.0-or-later (LICENSE), as the plug-in metadata that
# names a licence (the LV2 bundle's doap:license) states it: its SPDX identifier's address.
set (VASHORN_LICENCE_URL "https://spdx.org/licenses/GPL-3.0-or-later")

if (APPLE)
    set (VASHORN_FORMATS AU VST3)
elseif (WIN32)
    set (VASHORN_FORMATS VST3 Standalone)          # LV2's post-build helper runs on Linux only
else ()
    set (VASHORN_FORMATS VST3 LV2 Standalone)
endif ()

# vashorn_add_version_resource (TARGET DESCRIPTION FILENAME): gives a Windows binary the version
# resource the framework writes for applications only (its resources.rc), so that every binary a
# user installs shows the release's version. Nothing where the framework already added one.
function (vashorn_add_version_resource target description filename)
    if (NOT CMAKE_SYSTEM_NAME STREQUAL "Windows" OR NOT TARGET ${target})
        return ()
    endif ()

    get_target_property (sources ${target} SOURCES)
    if (sources MATCHES "resources\\.rc")
        return ()
    endif ()

    get_target_property (type ${target} TYPE)
    if (type STREQUAL "EXECUTABLE")
        set (VASHORN_FILE_TYPE VFT_APP)
    else ()
        set (VASHORN_FILE_TYPE VFT_DLL)
    endif ()

    set (VASHORN_FILE_DESCRIPTION "${description}")
    set (VASHORN_ORIGINAL_FILENAME "${filename}")
    set (rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file ("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc_file}" @ONLY)
    target_sources (${target} PRIVATE "${rc_file}")
endfunction ()
