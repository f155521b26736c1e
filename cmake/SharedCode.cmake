# vashorn_use_shared_code (<target>)
#
# Links an executable against the plug-in's shared-code library and gives it the same JUCE include
# paths and compile definitions. The JUCE module sources are compiled once, inside the library;
# the executable only links their objects.
function (vashorn_use_shared_code target)
    target_link_libraries (${target} PRIVATE VashOrn)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:VashOrn,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:VashOrn,COMPILE_DEFINITIONS>)
    target_compile_options (${target} PRIVATE $<TARGET_PROPERTY:VashOrn,COMPILE_OPTIONS>)
endfunction ()
