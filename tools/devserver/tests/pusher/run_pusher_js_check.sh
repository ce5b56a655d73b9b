#!/usr/bin/env bash
# Installs the official Pusher libraries from the npm registry into a build folder (once), starts
# the devserver on free ports and runs pusher_js_check.cjs against it.
#   run_pusher_js_check.sh <orvanta-devserver> <work dir> <shared assets dir>
# No registry, no test: a failed install fails loudly.
set -euo pipefail

server=$1
work=$2
assets=$3
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work"
cp "$here/package.json" "$work/package.json"
if ! (cd "$work" && node -e 'process.exit(require("pusher-js/package.json").version === "8.6.0" && require("pusher/package.json").version === "5.3.4" ? 0 : 1)' 2>/dev/null); then
  echo "installing pusher-js and pusher from the npm registry into $work"
  if ! (cd "$work" && npm install --no-audit --no-fund --loglevel=error); then
    echo "FAILED: npm install of pusher-js/pusher did not work; this test needs the npm registry" >&2
    exit 1
  fi
fi

data=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-pusher-check.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$data"
}
trap cleanup EXIT

secret=$(node -e 'console.log(require("crypto").randomBytes(16).toString("hex"))')
activity_timeout=2
"$server" --data-dir "$data/state" --assets-dir "$assets" --port 0 --realtime-port 0 --admin-port 0 \
  --ready-file "$data/ready.json" --realtime-key pusher-check-key --realtime-secret "$secret" \
  --activity-timeout "$activity_timeout" --pong-timeout 2 >"$data/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 600); do
  [ -f "$data/ready.json" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then cat "$data/server.log" >&2; exit 1; fi
  sleep 0.2
done
[ -f "$data/ready.json" ] || { echo "devserver did not start" >&2; cat "$data/server.log" >&2; exit 1; }

read_ready() { node -e "console.log(require('$data/ready.json')['$1'])"; }
status=0
ORIGIN=$(read_ready origin) REALTIME_PORT=$(read_ready realtime_port) REALTIME_KEY=pusher-check-key \
  REALTIME_SECRET="$secret" ACTIVITY_TIMEOUT=$activity_timeout NODE_PATH="$work/node_modules" \
  node "$here/pusher_js_check.cjs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- devserver log ---" >&2
  cat "$data/server.log" >&2
fi
exit "$status"
