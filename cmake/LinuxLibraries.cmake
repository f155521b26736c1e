# The libraries a Linux build takes from the system instead of the framework's bundled copies:
# zlib, libpng, libjpeg, FLAC and Ogg Vorbis, from Debian's -dev packages (which
# juce-modules-source depends on). Debian's JUCE has no bundled copies (its juce_core.h turns
# JUCE_INCLUDE_{ZLIB,PNGLIB,JPEGLIB,FLAC,OGGVORBIS}_CODE off); a JUCE checkout such as JUCE 8 has
# them and would compile them into every binary, which Debian's policy and lintian refuse in a
# package (embedded-library). Here both kinds of JUCE build the same way, on the same libraries.
#
# Sets vashorn_system_libraries to an interface target that the shared code links publicly, and
# that every target compiling the framework's modules on its own links as well.

find_package (PkgConfig REQUIRED)
pkg_check_modules (VASHORN_LINUX_LIBS REQUIRED IMPORTED_TARGET
                   flac vorbisfile vorbisenc vorbis ogg libpng libjpeg zlib)

add_library (VashOrnLinuxLibraries INTERFACE)
target_link_libraries (VashOrnLinuxLibraries INTERFACE PkgConfig::VASHORN_LINUX_LIBS)
target_compile_definitions (VashOrnLinuxLibraries
    INTERFACE
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0)

set (vashorn_system_libraries VashOrnLinuxLibraries)
