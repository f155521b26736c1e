# What the built plug-ins show to the hosts beyond their code: the symbols their binaries export,
# and the LV2 bundle's metadata, finished after the framework's helper has written it.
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

# The framework's LV2 helper writes the bundle's Turtle files after every link, and leaves facts
# wrong or missing that hosts and lint tools read: integer literals for float ranges, no plug-in
# class beyond lv2:Plugin, no licence, the e-mail as a relative IRI, the bypass and the filter mode
# as plain floats, and a nameless preset for the processor's one program. cmake/lv2/finish_ttl.py
# rewrites them as RDF right after the helper (POST_BUILD steps run in the order they are added),
# and adds the editor's four presets as LV2 presets, each holding the state block that
# VashOrnPresetStates (the processor itself, with the preset applied) saves.
if (TARGET VashOrn_LV2)
    # Debian's interpreter first: it is the one python3-rdflib installs into.
    find_program (VASHORN_PYTHON NAMES python3 HINTS /usr/bin)
    execute_process (COMMAND "${VASHORN_PYTHON}" -c "import rdflib"
                     RESULT_VARIABLE rdflib_missing OUTPUT_QUIET ERROR_QUIET)

    if (NOT VASHORN_PYTHON OR rdflib_missing)
        message (FATAL_ERROR "The LV2 bundle's metadata step needs Python 3 with rdflib "
                             "(Debian: python3-rdflib, which scripts/setup.sh installs)")
    endif ()

    add_executable (VashOrnPresetStates "${CMAKE_CURRENT_LIST_DIR}/lv2/PresetStates.cpp"
                                        "${PROJECT_SOURCE_DIR}/source/lv2/LV2ControlPorts.cpp")
    vashorn_use_shared_code (VashOrnPresetStates)
    add_dependencies (VashOrn_LV2 VashOrnPresetStates)

    # The step runs after a link only: relink when the step or its presets change.
    set_property (TARGET VashOrn_LV2 APPEND PROPERTY LINK_DEPENDS
                  "${CMAKE_CURRENT_LIST_DIR}/lv2/finish_ttl.py" "$<TARGET_FILE:VashOrnPresetStates>")

    add_custom_command (TARGET VashOrn_LV2 POST_BUILD
        COMMAND "${VASHORN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/lv2/finish_ttl.py"
                --bundle "$<TARGET_FILE_DIR:VashOrn_LV2>"
                --plugin-uri "${VASHORN_LV2_URI}"
                --licence "${VASHORN_LICENCE_URL}"
                --email "${VASHORN_COMPANY_EMAIL}"
                --preset-states "$<TARGET_FILE:VashOrnPresetStates>"
        COMMENT "Finishing the LV2 bundle's metadata"
        VERBATIM)
endif ()
