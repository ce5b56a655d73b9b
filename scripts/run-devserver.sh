#!/usr/bin/env bash
# Builds orvanta-devserver and starts it in the background, unless one already answers on its
# port. Its log and pid go to build/<preset>/devserver.{log,pid}; the first start seeds the
# demo venue and its audio, which takes a little while.
#   scripts/run-devserver.sh [--foreground] [server flags...]   start (flags as in --help)
#   scripts/run-devserver.sh --stop                             stop the one started here
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=${PRESET:-dev}
build="$root/build/$preset"
port=${DEVSERVER_PORT:-8787}
log="$build/devserver.log"
pidfile="$build/devserver.pid"

if [ "${1:-}" = "--stop" ]; then
  if [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null; then
    echo "orvanta-devserver stopped"
  else
    echo "no orvanta-devserver started by this script is running"
  fi
  rm -f "$pidfile"
  exit 0
fi

answers() { curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$port/api/public/app-servers" 2>/dev/null; }

if answers; then
  echo "orvanta-devserver already answers on http://127.0.0.1:$port"
  exit 0
fi

[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" -S "$root" >/dev/null
cmake --build --preset "$preset" --target orvanta-devserver >/dev/null
server="$build/tools/devserver/orvanta-devserver"

if [ "${1:-}" = "--foreground" ]; then
  shift
  exec "$server" --port "$port" "$@"
fi

nohup "$server" --port "$port" "$@" >"$log" 2>&1 &
echo $! >"$pidfile"
for _ in $(seq 600); do
  if answers; then
    sed -n '/^Orvanta devserver/,$p' "$log" | sed -n '1,/^Demo logins/{p};/^  \(player\|controller\)/p'
    echo "log: $log · stop: scripts/run-devserver.sh --stop"
    exit 0
  fi
  if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    cat "$log" >&2
    rm -f "$pidfile"
    exit 1
  fi
  sleep 0.2
done
echo "orvanta-devserver did not answer in time; see $log" >&2
exit 1
