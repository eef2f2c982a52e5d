#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
vorna_install_packages
vorna_build
cd "$VORNA_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
