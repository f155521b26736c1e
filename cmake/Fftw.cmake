# FFTW 3 in single precision (fftw3f), which the learning engine's meters and the render's figures
# transform with (tools/learn/Fft.cpp), as one target, VashOrn::fftw3f: the static build of
# scripts/static-deps.sh where there is a prefix (VASHORN_DEPS_PREFIX, cmake/StaticLibraries.cmake:
# the release binaries contain it), or else the system's, found once here:
#
#   -DVASHORN_FFTW3F_LIBRARY=FILE      the library to link: Debian's shared libfftw3f.so by default
#                                      (libfftw3-dev)
#   -DVASHORN_FFTW3_INCLUDE_DIR=DIR    the folder of its fftw3.h

if (TARGET VashOrn::fftw3f)
    return ()
endif ()

if (TARGET VashOrnStaticFftw)
    add_library (VashOrn::fftw3f ALIAS VashOrnStaticFftw)
    return ()
endif ()

find_library (VASHORN_FFTW3F_LIBRARY NAMES fftw3f REQUIRED DOC "FFTW 3 in single precision (libfftw3f)")
find_path (VASHORN_FFTW3_INCLUDE_DIR NAMES fftw3.h REQUIRED DOC "The folder of FFTW 3's fftw3.h")

add_library (VashOrn::fftw3f UNKNOWN IMPORTED)
set_target_properties (VashOrn::fftw3f PROPERTIES
    IMPORTED_LOCATION "${VASHORN_FFTW3F_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VASHORN_FFTW3_INCLUDE_DIR}")
