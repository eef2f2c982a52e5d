#!/usr/bin/env bash
# Installs what the build needs, builds everything in the checking configuration (build-check: clang with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, see tools/setup.sh) and runs every test
# with CTest under the sanitizers, leaks checked: a finding ends the test that made it, and the test fails.
#
# Sanitized builds put the managed heap on its never-freeing arena (DORVAN_HEAP=arena, see
# Platform/Dorvan/README.md), so the tests of the managed runtime and of everything that runs managed code
# run once more on the collector (DORVAN_HEAP=gc) in the same build. The memory manager's own tests need
# the engine's allocator, which the sanitized build replaces by the system heap: they run in the normal
# configuration (build/), of which only their program (test_vorna_core_memory) is built here.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
vorna_install_packages
vorna_check_build

status=0
vorna_sanitizer_environment
cd "$VORNA_CHECK_BUILD_DIR"
# The player and the bundle builder that the scene tests start as programs inherit the settings: a leak
# at their exit is reported in their output and ends them with a failing status.
ctest --output-on-failure -j "$(nproc)" --timeout 900 || status=1
# Leaks are checked on the collector too: at exit the managed runtime copies what the collector still
# holds into the C heap for the leak checker to scan (Platform/Dorvan/Heap.cpp).
DORVAN_HEAP=gc ctest --output-on-failure -j "$(nproc)" --timeout 900 -L '^vorna_(dorvan|scripting|scripts_.*)$' || status=1

vorna_build test_vorna_core_memory
cd "$VORNA_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600 -L '^vorna_core_memory$' || status=1
exit $status
