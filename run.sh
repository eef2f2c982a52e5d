#!/usr/bin/env bash
# Installs what the build needs, builds the player and the bundles (optimised, in build/) and plays the
# farm game: starts the local game server on loopback at the port the farm bundle's configuration names
# (unless a server already answers there), its photo store at the port of the configuration's photo address,
# runs the player on build/bundles/farm and stops the server it started when the player quits. Arguments go
# to the player (e.g. --headless --frames 300 --screenshot farm.png).
# VORNA_SKIP_BUILD=1 plays what $VORNA_BUILD_DIR already holds (player, bundles/farm and
# content/farm/farmconfig.txt) without installing or building.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
if [[ "${VORNA_SKIP_BUILD:-}" != 1 ]]; then
  vorna_install_packages
  vorna_build "${VORNA_PLAYER_TARGETS[@]}"
fi

config="$VORNA_BUILD_DIR/content/farm/farmconfig.txt"
host="$(awk '$1 == "host:" { print $2; exit }' "$config")"
port="$(awk '$1 == "port:" { print $2; exit }' "$config")"
if [[ ! "$port" =~ ^[0-9]+$ ]]; then
  echo "run.sh: no port in $config" >&2
  exit 1
fi
# The photo store's port from its address (http://host:port/photos/); the server's default without one.
photos="$(awk '$1 == "photos:" { print $2; exit }' "$config")"
photo_port=()
if [[ "$photos" =~ ^[a-z]+://[^/:]+:([0-9]+)/ ]]; then
  photo_port=(--photo-port "${BASH_REMATCH[1]}")
fi

answers() { (exec 3<>"/dev/tcp/${host:-127.0.0.1}/$port") 2>/dev/null; }

server_pid=""
stop_server() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if answers; then
  echo "run.sh: a game server already answers on port $port"
else
  # The server prints its listening line once it accepts connections (however long its start takes on a
  # busy machine); its output ends without that line when it could not start.
  # The demo account comes with a week of harvests, so that its state charts show a history
  # (FARMSERVER_DEMO_HARVESTS, yesterday first, sets another).
  exec {server_out}< <(cd "$VORNA_ROOT" &&
    FARMSERVER_DEMO_HARVESTS="${FARMSERVER_DEMO_HARVESTS:-2,4,3,5,1,3,2}" exec python3 -m tools.farmserver --port "$port" "${photo_port[@]}")
  server_pid=$!
  listening=""
  IFS= read -r listening <&"$server_out" || true
  if [[ "$listening" != "farmserver listening on "* ]]; then
    echo "run.sh: the game server did not start on port $port" >&2
    exit 1
  fi
  echo "$listening"
  cat <&"$server_out" &
  exec {server_out}<&-
fi

"$VORNA_BUILD_DIR/player" --bundle "$VORNA_BUILD_DIR/bundles/farm" "$@"
