# FFTW 3 in single precision (fftw3f), which the learning engine's meters and the render's figures
# transform with (tools/learn/Fft.cpp), as one imported target, VashOrn::fftw3f. It is found once,
# here, and nothing else names the library's file:
#
#   -DVASHORN_FFTW3F_LIBRARY=FILE      the library to link: Debian's shared libfftw3f.so by default
#                                      (libfftw3-dev); a static, position-independent libfftw3f.a
#                                      links the same way (nothing else to change here)
#   -DVASHORN_FFTW3_INCLUDE_DIR=DIR    the folder of its fftw3.h
#
# Cross-compiled for Windows the find root holds only MinGW's and scripts/mingw-deps.sh's prefix,
# where that script installs a static libfftw3f.a built from Debian's source.

if (TARGET VashOrn::fftw3f)
    return ()
endif ()

if (CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set (vashorn_fftw3f_names libfftw3f.a)
else ()
    set (vashorn_fftw3f_names fftw3f)
endif ()

find_library (VASHORN_FFTW3F_LIBRARY NAMES ${vashorn_fftw3f_names} REQUIRED
              DOC "FFTW 3 in single precision (libfftw3f), shared or static")
find_path (VASHORN_FFTW3_INCLUDE_DIR NAMES fftw3.h REQUIRED DOC "The folder of FFTW 3's fftw3.h")

add_library (VashOrn::fftw3f UNKNOWN IMPORTED)
set_target_properties (VashOrn::fftw3f PROPERTIES
    IMPORTED_LOCATION "${VASHORN_FFTW3F_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VASHORN_FFTW3_INCLUDE_DIR}")

# A static library needs the maths library that the shared one brings along.
if (VASHORN_FFTW3F_LIBRARY MATCHES "\\.a$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set_property (TARGET VashOrn::fftw3f APPEND PROPERTY INTERFACE_LINK_LIBRARIES m)
endif ()
