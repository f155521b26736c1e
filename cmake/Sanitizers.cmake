# Sanitizer builds: every target, JUCE's modules included, so a finding anywhere is reported.

if (VASHORN_SANITIZE AND VASHORN_TSAN)
    message (FATAL_ERROR "VASHORN_SANITIZE and VASHORN_TSAN cannot be combined")
endif ()

if (VASHORN_SANITIZE)
    add_compile_options (-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
endif ()

if (VASHORN_TSAN)
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
endif ()
