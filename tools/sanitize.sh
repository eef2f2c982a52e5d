#!/usr/bin/env bash
# The whole test suite once more under AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer,
# in a build folder of its own (build-sanitize, or $VORNA_SANITIZE_BUILD_DIR) without the benchmarks and
# tools. A finding ends the test that made it, and the test fails.
#
# ASan builds put the managed heap on its never-freeing arena (DORVAN_HEAP=arena, see
# Platform/Dorvan/README.md), so the tests of the managed runtime and of everything that runs managed
# code run once more on the collector (DORVAN_HEAP=gc) in the same build.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
VORNA_BUILD_DIR="${VORNA_SANITIZE_BUILD_DIR:-$VORNA_ROOT/build-sanitize}"

vorna_install_packages
vorna_build -DVORNA_SANITIZE=ON -DVORNA_BUILD_BENCHMARKS=OFF -DVORNA_BUILD_TOOLS=OFF

# Frames stay on the real stack (no fake frames for use-after-return): the collector scans the stacks.
# The leak checker does not follow the GL driver's dynamic thread-local blocks (intercept_tls_get_addr=0):
# on two cores its record of one of those blocks is garbage by the time the leak check runs at
# exit, and scanning it crashes the checker ("Tracer caught signal 11") after the test passed. Heap,
# stacks, globals and the program's own thread-locals are still scanned.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$VORNA_ROOT/tools/leak-suppressions.txt"
# Mesa writes its shader cache from a thread of its own that can still run at exit, and the leak
# checker's stop-the-world then crashes ("Tracer caught signal 11") and fails a test that passed.
export MESA_SHADER_CACHE_DISABLE=true
cd "$VORNA_BUILD_DIR"
status=0
# The game server's suite is Python: the sanitizers have nothing to check there.
ctest --output-on-failure -j "$(nproc)" --timeout 900 -E '^farmserver_tests$' || status=1
# On the collector the leak checker is off: it does not scan the collector's heap, so native records that
# only managed objects hold (a style's record, a layout group's margins) look leaked at exit. The pass
# above checks leaks of the same tests, with the managed heap on the arena, which it scans.
DORVAN_HEAP=gc ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
  ctest --output-on-failure -j "$(nproc)" --timeout 900 -L '^vorna_(dorvan|scripting|scripts_.*)$' || status=1
exit $status
