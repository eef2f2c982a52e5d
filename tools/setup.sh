#!/usr/bin/env bash
# Shared set-up of test.sh, run.sh, tools/sanitize.sh and tools/fuzz.sh: installs the Debian packages
# the build needs (only those that are missing, and runs apt-get update only then), then configures and
# builds into $VORNA_BUILD_DIR.
set -euo pipefail

VORNA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VORNA_BUILD_DIR="${VORNA_BUILD_DIR:-$VORNA_ROOT/build}"

VORNA_PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config python3 flex bison
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev liblzma-dev libbox2d-dev libgc-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev libcurl4-openssl-dev libbullet-dev
  libpugixml-dev libfontconfig-dev libicu-dev nlohmann-json3-dev libssl-dev libglu1-mesa-dev libenet-dev
  libsndfile1-dev libvorbis-dev libmpg123-dev libsparsehash-dev fonts-dejavu-core fonts-dejavu-extra
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  xvfb xauth
)

# The fuzz targets' compiler and its libFuzzer runtime (tools/fuzz.sh).
VORNA_FUZZ_PACKAGES=(clang libclang-rt-dev)

# Installs the given packages, by default VORNA_PACKAGES.
vorna_install_packages() {
  local wanted=("$@")
  if ((${#wanted[@]} == 0)); then wanted=("${VORNA_PACKAGES[@]}"); fi
  local missing=()
  local package
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures $VORNA_BUILD_DIR with the given CMake options and builds it.
vorna_build() {
  # Compilations are shared between checkouts in different folders on the same machine.
  export CCACHE_BASEDIR="$VORNA_ROOT"
  export CCACHE_NOHASHDIR=true
  cmake -S "$VORNA_ROOT" -B "$VORNA_BUILD_DIR" -G Ninja "$@"
  cmake --build "$VORNA_BUILD_DIR"
}
