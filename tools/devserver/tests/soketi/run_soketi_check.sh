#!/usr/bin/env bash
# Installs soketi and pusher-js from the npm registry into a build folder (once), then, inside a
# private network namespace with only loopback up (soketi's cluster discovery must not reach the
# real network), runs soketi, the devserver publishing to it, and soketi_check.cjs.
#   run_soketi_check.sh <orvanta-devserver> <work dir> <shared assets dir>
# No registry or no namespace, no test: both fail loudly.
set -euo pipefail

server=$1
work=$2
assets=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ "${SOKETI_CHECK_INSIDE:-}" != 1 ]; then
  mkdir -p "$work"
  cp "$here/package.json" "$work/package.json"
  if ! (cd "$work" && node -e 'process.exit(require("@soketi/soketi/package.json").version === "1.6.1" && require("pusher-js/package.json").version === "8.6.0" ? 0 : 1)' 2>/dev/null); then
    echo "installing soketi and pusher-js from the npm registry into $work"
    if ! (cd "$work" && npm install --no-audit --no-fund --loglevel=error); then
      echo "FAILED: npm install of soketi/pusher-js did not work; this test needs the npm registry" >&2
      exit 1
    fi
  fi
  if ! unshare -n true 2>/dev/null; then
    echo "FAILED: cannot make a private network namespace (unshare -n needs root); soketi must not run on the real network" >&2
    exit 1
  fi
  exec env SOKETI_CHECK_INSIDE=1 unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

data=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-soketi-check.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$data"
}
trap cleanup EXIT

(cd "$work" && exec node node_modules/@soketi/soketi/bin/server.js start --config="$here/soketi.config.json") \
  >"$data/soketi.log" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 150); do
  if node -e 'fetch("http://127.0.0.1:6001/ready").then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))'; then
    ready=1
    break
  fi
  sleep 0.2
done
[ "$ready" = 1 ] || { echo "soketi did not start" >&2; cat "$data/soketi.log" >&2; exit 1; }

"$server" --data-dir "$data/state" --assets-dir "$assets" --port 0 --admin-port 0 --ready-file "$data/ready.json" \
  --pusher-url http://127.0.0.1:6001 --pusher-app-id app-id-1 --pusher-key app-key-1 --pusher-secret app-secret-1 \
  >"$data/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  [ -f "$data/ready.json" ] && break
  sleep 0.2
done
[ -f "$data/ready.json" ] || { echo "devserver did not start" >&2; cat "$data/server.log" >&2; exit 1; }

status=0
ORIGIN=$(node -e "console.log(require('$data/ready.json').origin)") REALTIME_PORT=6001 REALTIME_KEY=app-key-1 \
  NODE_PATH="$work/node_modules" node "$here/soketi_check.cjs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- devserver log ---" >&2; cat "$data/server.log" >&2
  echo "--- soketi log ---" >&2; cat "$data/soketi.log" >&2
fi
exit "$status"
