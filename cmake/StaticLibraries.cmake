# The libraries that the binaries contain rather than take from the system, built statically by
# scripts/static-deps.sh from Debian 12's source packages into the prefix VASHORN_DEPS_PREFIX:
#
#   VashOrnFrameworkLibraries   what Debian's JUCE takes from the system instead of compiling its
#                               bundled copies (its juce_core.h turns
#                               JUCE_INCLUDE_{ZLIB,PNGLIB,JPEGLIB,FLAC,OGGVORBIS}_CODE off): libpng,
#                               libjpeg-turbo, libFLAC, libogg and libvorbis, and zlib
#   VashOrnStaticFftw           FFTW in single precision, the learning engine's transforms
#                               (cmake/Fftw.cmake takes it as VashOrn::fftw3f)
#   VashOrnStaticFFmpeg         FFmpeg's libavformat, libavcodec, libswresample and libavutil, with
#                               only the media library's components (tools/media), and the encoders
#                               behind them: LAME, libopus and libvorbis
#
# zlib is the one exception: on Linux the system's (every distribution has libz.so.1), for Windows
# Debian's libz-mingw-w64-dev. A library added to scripts/static-deps.sh is found here the same way
# and linked by the target that needs it. The libraries are looked up afresh at every configure
# (not cached), so a new prefix is picked up.

foreach (library FLAC vorbisfile vorbisenc vorbis ogg png16 jpeg fftw3f avformat avcodec swresample avutil
                 mp3lame opus)
    find_library (VASHORN_DEPS_${library} NAMES lib${library}.a PATHS "${VASHORN_DEPS_PREFIX}/lib"
                  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED NO_CACHE)
endforeach ()

set (vashorn_deps_include_dir "${VASHORN_DEPS_PREFIX}/include")

foreach (header png.h jpeglib.h jpegint.h FLAC/all.h vorbis/vorbisfile.h fftw3.h libavformat/avformat.h
                lame/lame.h opus/opus.h)
    if (NOT EXISTS "${vashorn_deps_include_dir}/${header}")
        message (FATAL_ERROR "${VASHORN_DEPS_PREFIX} has no include/${header}: run scripts/static-deps.sh again")
    endif ()
endforeach ()

if (CMAKE_SYSTEM_NAME STREQUAL "Windows")
    find_library (VASHORN_DEPS_z NAMES libz.a REQUIRED NO_CACHE)
else ()
    find_package (ZLIB REQUIRED)
    set (VASHORN_DEPS_z ZLIB::ZLIB)
endif ()

# vashorn_static_interface (NAME LIBRARY...): an interface target linking the static LIBRARYs,
# with the prefix's headers ahead of the system's (-isystem comes before /usr/include), so the
# code is compiled against the very headers of the libraries it links.
function (vashorn_static_interface name)
    add_library (${name} INTERFACE)
    target_include_directories (${name} SYSTEM INTERFACE "${vashorn_deps_include_dir}")
    target_link_libraries (${name} INTERFACE ${ARGN})

    # An executable exports every symbol that a shared library it links refers to: FreeType, for
    # one, calls libpng, and would be bound to our copy instead of the system's libpng it was built
    # against. The static libraries' symbols stay inside the binary. (The plug-ins export only their
    # entry points anyway: cmake/PluginPackaging.cmake.)
    if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set (archives)
        foreach (library IN LISTS ARGN)
            if (library MATCHES "\\.a$")
                get_filename_component (archive "${library}" NAME)
                list (APPEND archives "${archive}")
            endif ()
        endforeach ()
        list (JOIN archives ":" archives)
        target_link_options (${name} INTERFACE "LINKER:--exclude-libs,${archives}")
    endif ()
endfunction ()

# Each after the libraries that need it: vorbisfile and vorbisenc need vorbis, which needs ogg;
# libpng needs zlib, so zlib comes last.
vashorn_static_interface (VashOrnFrameworkLibraries
    "${VASHORN_DEPS_FLAC}" "${VASHORN_DEPS_vorbisfile}" "${VASHORN_DEPS_vorbisenc}" "${VASHORN_DEPS_vorbis}"
    "${VASHORN_DEPS_ogg}" "${VASHORN_DEPS_png16}" "${VASHORN_DEPS_jpeg}" ${VASHORN_DEPS_z})

# FLAC's headers declare its functions as DLL imports (Windows) or exported (Linux) unless told the
# library is static.
target_compile_definitions (VashOrnFrameworkLibraries INTERFACE FLAC__NO_DLL)

if (CMAKE_SYSTEM_NAME STREQUAL "Windows")
    vashorn_static_interface (VashOrnStaticFftw "${VASHORN_DEPS_fftw3f}")
else ()
    vashorn_static_interface (VashOrnStaticFftw "${VASHORN_DEPS_fftw3f}" m)
endif ()

# FFmpeg, each library after those it calls, then its encoders' libraries, zlib (its PNG decoder,
# and Matroska's and MP4's compressed headers) and the system's: on Windows bcrypt, whose random
# numbers libavutil gives the muxers for stream identifiers (the media library writes bit-exact
# files, which take none, but the muxers' code calls for it); on Linux the maths library and the
# threads (within glibc's libc since 2.34). That is all: the Windows programs import bcrypt.dll
# beside the C runtime's DLLs, and the Linux ones link nothing new (tests/windows/imports.sh,
# tests/release/libraries.sh).
if (CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set (ffmpeg_system_libraries bcrypt)
else ()
    find_package (Threads REQUIRED)
    set (ffmpeg_system_libraries m Threads::Threads)
endif ()

vashorn_static_interface (VashOrnStaticFFmpeg
    "${VASHORN_DEPS_avformat}" "${VASHORN_DEPS_avcodec}" "${VASHORN_DEPS_swresample}" "${VASHORN_DEPS_avutil}"
    "${VASHORN_DEPS_mp3lame}" "${VASHORN_DEPS_opus}" "${VASHORN_DEPS_vorbisenc}" "${VASHORN_DEPS_vorbis}"
    "${VASHORN_DEPS_ogg}" ${VASHORN_DEPS_z} ${ffmpeg_system_libraries})
