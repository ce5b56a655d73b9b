#!/usr/bin/env bash
# Runs one test binary with a private home, configuration, data, state and runtime folder, and, when
# asked, a private Secret Service (gnome-keyring on its own D-Bus session) and a PulseAudio
# server with a null sink. In a sanitizer build, a report of any process of the test fails it.
#   run_isolated.sh [--keyring] [--audio] -- test-binary [args...]
set -euo pipefail

keyring=0
audio=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keyring) keyring=1; shift ;;
    --audio) audio=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-test.XXXXXX")
pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$sandbox"
}
trap cleanup EXIT

export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_DATA_HOME="$sandbox/data"
export XDG_CACHE_HOME="$sandbox/cache"
export XDG_STATE_HOME="$sandbox/state"
export XDG_RUNTIME_DIR="$sandbox/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Without a session bus of our own, tests must not reach the developer's keyring.
unset DBUS_SESSION_BUS_ADDRESS

# Every process of the test (the test, the app and the service it starts, their children) writes
# its sanitizer report here: a child's report would otherwise end in a log the test deletes, or go
# unnoticed when the child is restarted or its exit status is not looked at.
reports="$sandbox/sanitizer"
if [ -n "${ASAN_OPTIONS:-}" ]; then
  mkdir -p "$reports"
  export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/report"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:log_path=$reports/report"
fi

if [ "$audio" = 1 ]; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=nullsink" \
    >"$sandbox/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

status=0
if [ "$keyring" = 1 ]; then
  dbus-run-session -- sh -c \
    'printf %s orvanta-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
    sh "$@" || status=$?
else
  "$@" || status=$?
fi

# An error (a bad access, a leak, undefined behaviour) fails the test; a warning alone (such as
# "False leaks are possible" when a thread could not be stopped for the leak check) is shown only.
for report in "$reports"/report.*; do
  [ -e "$report" ] || continue
  echo "=== sanitizer report of a process of this test: ${report##*/}" >&2
  cat "$report" >&2
  if grep -qE "ERROR: |runtime error:" "$report" && [ "$status" = 0 ]; then
    status=1
  fi
done
exit "$status"
