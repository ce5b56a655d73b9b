#!/usr/bin/env bash
# Opens the app against the local demo service, starting the service first when this checkout
# has it and it is not running yet.
#   scripts/run-app.sh [one|both]
# "both" opens two windows with separate preference stores, one to sign in as the player and
# one as the controller.
#
# Where the token is kept: one window on a desktop whose keyring has a default collection uses
# that keyring, as an installed app does. Otherwise (two windows, which would share the keyring's
# one token slot, or a desktop without a default keyring, which would pop its "choose a password
# for the new keyring" dialog at each sign-in) every window gets a Secret Service of its own: a
# gnome-keyring on a private session bus, unlocked with a random password, in a folder removed
# when the run ends. Sign-ins then last for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

app="build/${PRESET:-dev}/src/orvanta"
mode="${1:-one}"
pids=()

service_up() { (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; }

# Returns once the service answers (its first start makes the demo audio first). It keeps
# running after the app closes: `scripts/run-devserver.sh --stop` ends it.
if [ -x scripts/run-devserver.sh ] && ! service_up; then
  scripts/run-devserver.sh
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

desktop_keyring_ready() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  local alias
  alias=$(dbus-send --session --print-reply=literal --reply-timeout=3000 --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null) || return 1
  [ -n "${alias// /}" ] && [ "${alias// /}" != / ]
}

# Runs the app with a private, unlocked Secret Service whose keyring lives in $1.
with_private_keyring() {
  local keyrings=$1; shift
  mkdir -p "$keyrings"
  dbus-run-session -- sh -c \
    'head -c 24 /dev/urandom | base64 | XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
     exec "$@"' "$keyrings" "$@"
}

if [ "$mode" = both ]; then
  state="${XDG_STATE_HOME:-$HOME/.local/state}/orvanta-run"
  for role in player controller; do
    mkdir -p "$state/$role"
    # Each its own preference store (so its own instance) and its own log folder.
    XDG_CONFIG_HOME="$state/$role" XDG_STATE_HOME="$state/$role/state" \
      with_private_keyring "$runtime/$role" "$app" &
    pids+=($!)
  done
  wait "${pids[@]: -2}"
elif desktop_keyring_ready; then
  "$app"
else
  with_private_keyring "$runtime/keyring" "$app"
fi
