#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine: the build toolchain,
# Debian's JUCE 7.0.5 with its plug-in SDKs, the test and benchmark libraries, the real hosts
# the end-to-end tests drive, the tools of the example render, and the Windows cross-compilers
# and Wine.
# Idempotent: packages that are already installed are left alone.
#
#   scripts/setup.sh                  everything the build, the tests and the demo need
#   scripts/setup.sh --audio-server   also a private PulseAudio server for scripts/editor-cpu.sh,
#                                     which measures the open editor with audio running (ALSA's
#                                     default device then goes through PulseAudio, so it is not
#                                     installed unless asked for)
#   scripts/setup.sh --measurement    also what scripts/measure-real-speech.sh needs: ffmpeg,
#                                     whose deesser it compares against (the main list has it
#                                     now too, for the renderer's pipe tests)
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # JUCE from Debian (pulls in the X11, ALSA, freetype, curl, GTK and WebKit -dev packages)
  juce-modules-source
  # the system FLAC and Vorbis (Debian strips JUCE's bundled copies): what a build configured by
  # hand, without scripts/static-deps.sh's static copies, links
  libflac-dev libvorbis-dev
  # the renderer's command-line parser (header-only, also for the Windows build)
  libcli11-dev
  # the media library (tools/media): FFmpeg's libraries, whose encoders bring LAME, libopus and
  # libvorbis; ffmpeg itself makes its tests' files and reads them back (ffprobe)
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  # FFTW 3 (single precision), the learning engine's and the render figures' Fourier transforms
  libfftw3-dev
  # fonts, so text renders when painting headless
  fonts-dejavu-core
  # unit tests and benchmarks
  libgtest-dev libbenchmark-dev
  # sanitizers and the fuzzer (clang 14 with its runtime)
  clang libclang-rt-14-dev valgrind
  # GNU time: the peak memory that scripts/renderer-memory.sh and scripts/jobs-speed.sh report
  time
  # the test command's format and shell checks (scripts/lint.sh)
  clang-format shellcheck
  # our small LV2 host and the peer de-esser it compares against
  liblilv-dev libsndfile1-dev lv2-dev calf-plugins
  # the LV2 bundle's metadata step and its test read and write Turtle as RDF
  python3-rdflib
  # a real DAW, driven headless
  ardour
  # the Standalone in a real X display
  xvfb xdotool imagemagick x11-utils
  # JACK: the Standalone's JACK support is built against its headers (libjack is loaded at run
  # time); the LV2 runs in jalv with its editor on a dummy JACK server
  libjack-jackd2-dev jackd2 jalv
  # the four-lane arithmetic's NEON path (as on Apple silicon), cross-compiled and run emulated
  g++-aarch64-linux-gnu qemu-user
  # the example recording: synthetic speech, resampled; sox's Ogg Vorbis and MP3 formats make the
  # renderer's test files in the formats podcasts come in
  espeak-ng sox libsox-fmt-base libsox-fmt-mp3
  # dpkg-source, which unpacks the Debian sources of the libraries the binaries contain
  # (scripts/static-deps.sh, for Linux and Windows), and nasm, FFmpeg's x86 assembler there
  dpkg-dev nasm
  # (ffmpeg, above, is also what the renderer's pipe tests put it between, with sox)
  # a season or an archive with GNU parallel (docs/learning.md, whose commands a test runs), which
  # copies files to and from other hosts with rsync
  parallel rsync
  # the Windows build (scripts/build-windows.sh): mingw-w64's posix-threads compilers, its zlib,
  # and Wine to run the tests
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  # the release packages (scripts/package.sh) and their checks: the .deb's checks, man to read
  # its manual page as a user does, the archives, the Windows setup program, and lilv's lv2ls for
  # the LV2 installed
  lintian man-db desktop-file-utils appstream zip unzip nsis lilv-utils
  # the packages' test on a bare system: a minimal Debian 12 root made afresh from deb.debian.org
  debootstrap
)

if [ "${1:-}" = --audio-server ]; then
  packages+=(pulseaudio pulseaudio-utils libasound2-plugins)
fi

if [ "${1:-}" = --measurement ]; then
  packages+=(ffmpeg)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow real-time priority; the tests run it without, so answer no up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo_cmd debconf-set-selections
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
