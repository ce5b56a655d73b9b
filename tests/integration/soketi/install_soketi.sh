#!/usr/bin/env bash
# Installs the soketi test peer (a third-party Pusher-protocol server) from the npm registry into
# a writable folder: install_soketi.sh <peer folder with package.json> <target folder>.
# Does nothing when the target already holds an install of the same package.json.
set -euo pipefail
source_dir=$1
target_dir=$2

if [ ! -f "$source_dir/package.json" ]; then
  echo "soketi peer folder not found: $source_dir (set ORVANTA_SOKETI_PEER_DIR)" >&2
  exit 1
fi
command -v npm >/dev/null || { echo "npm is not installed" >&2; exit 1; }

mkdir -p "$target_dir"
if [ -f "$target_dir/node_modules/@soketi/soketi/bin/server.js" ] &&
   cmp -s "$source_dir/package.json" "$target_dir/package.json" &&
   cmp -s "$source_dir/soketi.config.json" "$target_dir/soketi.config.json"; then
  exit 0
fi
rm -rf "$target_dir/node_modules"
install -m 644 "$source_dir/package.json" "$source_dir/soketi.config.json" "$target_dir/"
cd "$target_dir"
npm install --no-audit --no-fund
test -f node_modules/@soketi/soketi/bin/server.js || { echo "soketi did not install" >&2; exit 1; }
