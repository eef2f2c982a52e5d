#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the player. Arguments go to the player.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
vorna_install_packages
vorna_build
exec "$VORNA_BUILD_DIR/player" "$@"
