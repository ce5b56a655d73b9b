#!/usr/bin/env bash
# Opens the app against the local demo service, starting the service first when this checkout
# has it and it is not running yet.
#   scripts/run-app.sh [one|both]
# "both" opens two windows with separate preference stores, one to sign in as the player and
# one as the controller. Their tokens stay in memory for the run: the protected storage holds
# one token per user account, which the two windows would otherwise share.
set -euo pipefail
cd "$(dirname "$0")/.."

app="build/${PRESET:-dev}/src/orvanta"
mode="${1:-one}"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

service_up() { (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; }

# Returns once the service answers (its first start makes the demo audio first). It keeps
# running after the app closes: `scripts/run-devserver.sh --stop` ends it.
if [ -x scripts/run-devserver.sh ] && ! service_up; then
  scripts/run-devserver.sh
fi

if [ "$mode" = both ]; then
  state="${XDG_STATE_HOME:-$HOME/.local/state}/orvanta-run"
  for role in player controller; do
    mkdir -p "$state/$role"
    # Each its own preference store (so its own instance) and its own log folder.
    env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$state/$role" XDG_STATE_HOME="$state/$role/state" "$app" &
    pids+=($!)
  done
  wait "${pids[@]: -2}"
else
  "$app"
fi
