#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine: the build toolchain,
# Debian's JUCE 7.0.5 with its plug-in SDKs, the test and benchmark libraries, the real hosts
# the end-to-end tests drive, and the tools of the example render.
# Idempotent: packages that are already installed are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config ccache git
  # JUCE from Debian (pulls in the X11, ALSA, freetype, curl, GTK and WebKit -dev packages)
  juce-modules-source
  # codecs that Debian strips from JUCE's tree; the renderer reads FLAC and Ogg through them
  libflac-dev libvorbis-dev libogg-dev
  # fonts, so text renders when painting headless
  fonts-dejavu-core
  # unit tests and benchmarks
  libgtest-dev libbenchmark-dev
  # sanitizers and the fuzzer (clang 14 with its runtime)
  clang libclang-rt-14-dev valgrind
  # our small LV2 host and the peer de-esser it compares against
  liblilv-dev libsndfile1-dev lv2-dev calf-plugins
  # a real DAW, driven headless
  ardour
  # the Standalone in a real X display
  xvfb xdotool imagemagick x11-utils
  # the example recording: synthetic speech, resampled
  espeak-ng sox
)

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
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
