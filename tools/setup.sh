#!/usr/bin/env bash
# Shared set-up of test.sh, run.sh and tools/fuzz.sh: installs the Debian packages the build needs (only
# those that are missing, and runs apt-get update only then), then configures and builds.
#
# Two configurations: the normal one (g++, -O2 with line tables, each source compiled alone) in
# $VORNA_BUILD_DIR (build/), of which run.sh builds VORNA_PLAYER_TARGETS and plays them, and the
# checking one in $VORNA_CHECK_BUILD_DIR (build-check/), which test.sh and tools/fuzz.sh share: clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage,
# so that one compilation of the engine serves the test suite and the fuzz targets.
set -euo pipefail

VORNA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VORNA_BUILD_DIR="${VORNA_BUILD_DIR:-$VORNA_ROOT/build}"
VORNA_CHECK_BUILD_DIR="${VORNA_CHECK_BUILD_DIR:-$VORNA_ROOT/build-check}"

# What run.sh builds in the normal configuration: the player and the bundles it plays.
VORNA_PLAYER_TARGETS=(player sample_bundles)

VORNA_PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config python3 flex bison
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev liblzma-dev libbox2d-dev libgc-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev libcurl4-openssl-dev libbullet-dev
  libpugixml-dev libfontconfig-dev libsecret-1-dev gnome-keyring libicu-dev nlohmann-json3-dev libssl-dev libglu1-mesa-dev libenet-dev
  libsndfile1-dev libvorbis-dev libmpg123-dev libsparsehash-dev fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  xvfb xauth
  clang libclang-rt-dev
)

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

# vorna_configure <folder> [CMake options...]
vorna_configure() {
  local folder="$1"
  shift
  # Compilations are shared between checkouts in different folders on the same machine.
  export CCACHE_BASEDIR="$VORNA_ROOT"
  export CCACHE_NOHASHDIR=true
  cmake -S "$VORNA_ROOT" -B "$folder" -G Ninja "$@"
}

# Configures $VORNA_BUILD_DIR (the normal configuration) and builds the given targets, by default all.
vorna_build() {
  vorna_configure "$VORNA_BUILD_DIR"
  cmake --build "$VORNA_BUILD_DIR" ${1:+--target "$@"}
}

# Configures $VORNA_CHECK_BUILD_DIR (the checking configuration) and builds the given targets, by
# default all: the test suite, the fuzz targets, the tools, the player and the benchmarks.
vorna_check_build() {
  vorna_configure "$VORNA_CHECK_BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVORNA_SANITIZE=ON -DVORNA_FUZZ=ON
  cmake --build "$VORNA_CHECK_BUILD_DIR" ${1:+--target "$@"}
}

# The sanitizers' settings for every program of the checking build.
vorna_sanitizer_environment() {
  # Frames stay on the real stack (no fake frames for use-after-return): the collector scans the stacks.
  # The leak checker keeps no record of its own of the thread-local blocks that libraries loaded at
  # run time (the GL driver's shader compiler, for one) get from malloc (intercept_tls_get_addr=0). This
  # clang's runtime guesses a block's extent: when the block begins 16 bytes past a page start, it
  # reads the 16 bytes before it as a header of the C library's giving the block's size and start.
  # Under AddressSanitizer those bytes are the allocator's header of the block, so the record gets a
  # thread and stack number for its start, and the leak check at exit crashes scanning from there
  # ("Tracer caught signal 11: addr=0x1db8": stack 0x1db8 of the main thread). Where a block lands
  # depends on the heap's layout, hence a rare crash after a passed GL test. Nothing on our side
  # decides where the C library puts those blocks. Without the record nothing goes unscanned: the C
  # library's own table of each thread's blocks hangs off its static block, which is scanned, and
  # leads to them (memory that only a loaded library's thread-local holds is not reported either way).
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$VORNA_ROOT/tools/leak-suppressions.txt"
  # Mesa's shader cache lives in the build folder: every run of a checking build starts from what it
  # compiled before, and the GL tests do not compile each program again in each process.
  export MESA_SHADER_CACHE_DIR="$VORNA_CHECK_BUILD_DIR/mesa-shader-cache"
}
