# Cross-compiles for Windows x86-64 from Debian with mingw-w64 (scripts/build-windows.sh uses it, and
# so does `scripts/static-deps.sh windows` for the libraries Debian ships no Windows build of; the
# project finds those in VASHORN_DEPS_PREFIX itself, cmake/StaticLibraries.cmake).
#
# Built executables run through Wine (ctest, and gtest's test discovery at build time), in a private
# prefix inside the build folder so that nothing touches the user's own ~/.wine.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (VASHORN_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix-threads variant: the win32-threads one has no std::thread, std::mutex or std::future.
set (CMAKE_C_COMPILER ${VASHORN_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${VASHORN_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${VASHORN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW root (and our own prefix, named by its path), never from
# the build machine's /usr; programs (ccache, the framework's juceaide, Python) from the build machine.
set (CMAKE_FIND_ROOT_PATH /usr/${VASHORN_MINGW_TRIPLE})

set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: the binaries then need no libstdc++, libgcc or winpthread DLL beside them and
# import system DLLs only (a test checks their import tables).
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 has no `wine` wrapper. WINEDEBUG=-all keeps Wine's own diagnostics out of the
# tests' output; mscoree and mshtml are disabled so that a new prefix does not ask to install Mono
# and Gecko. The unit tests need no display, so Wine is given none: it cannot reach an X server
# that happens to run at $DISPLAY.
set (CMAKE_CROSSCOMPILING_EMULATOR
     env -u DISPLAY "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
     /usr/lib/wine/wine64)
