# What the built plug-ins show to the hosts beyond their code: the symbols their binaries export.
#
# Included from the root CMakeLists.txt after the plug-in targets and vashorn_use_shared_code exist.

# A plug-in binary shares its host's process with other plug-ins, often built on other versions of
# the same framework and libraries. Any symbol it exports beyond its format's entry points (the
# framework's classes, BinaryData::*) can be bound to another module's definition of the same name,
# or bind another module's calls to ours. On ELF a linker version script makes everything else
# local; the Standalone, the tests and the tools are left as they are.
function (vashorn_export_only target version_script)
    if (NOT TARGET ${target} OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return ()
    endif ()

    target_link_options (${target} PRIVATE "LINKER:--version-script=${version_script}")
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${version_script}")
endfunction ()

vashorn_export_only (VashOrn_LV2 "${CMAKE_CURRENT_LIST_DIR}/exports/lv2.map")
vashorn_export_only (VashOrn_VST3 "${CMAKE_CURRENT_LIST_DIR}/exports/vst3.map")
