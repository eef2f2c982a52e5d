#!/usr/bin/env bash
# Installs what the build needs, builds everything (the sample bundle too) and runs the player on the
# sample bundle. Arguments go to the player.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
vorna_install_packages
vorna_build
exec "$VORNA_BUILD_DIR/player" --bundle "$VORNA_BUILD_DIR/bundles/sample" "$@"
