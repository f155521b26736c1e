# Sanitizer and fuzzer builds: every target, JUCE's modules included, so a finding anywhere is
# reported and the fuzzer sees coverage inside the framework's XML and value-tree code too.

if (VASHORN_SANITIZE AND VASHORN_TSAN)
    message (FATAL_ERROR "VASHORN_SANITIZE and VASHORN_TSAN cannot be combined")
endif ()

if (VASHORN_SANITIZE)
    add_compile_options (-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)

    # clang can leave out the framework's known, harmless findings (see the list); gcc has no
    # such list and reports them.
    if (CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options ("-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer-ignorelist.txt")
    endif ()
endif ()

if (VASHORN_TSAN)
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
endif ()

if (VASHORN_FUZZ)
    # libFuzzer ships with clang only; the fuzzer is meaningless without the address and
    # undefined-behaviour checks, so it needs VASHORN_SANITIZE as well.
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "VASHORN_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif ()

    if (NOT VASHORN_SANITIZE)
        message (FATAL_ERROR "VASHORN_FUZZ needs VASHORN_SANITIZE=ON")
    endif ()

    # Coverage feedback for every object; only the fuzzer executable links libFuzzer's main.
    add_compile_options (-fsanitize=fuzzer-no-link)
endif ()
