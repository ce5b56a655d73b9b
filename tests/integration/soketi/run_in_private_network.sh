#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so that a test peer
# cannot reach or disturb the real network; a PID namespace ends every process it started.
# Needs root (CI runs as root).
set -euo pipefail
exec unshare --net --pid --fork --kill-child -- bash -c 'ip link set lo up && exec "$@"' bash "$@"
