#!/usr/bin/env bash
# Prints what the end-to-end tests of a build folder measured in its last CTest run (silences,
# first sounds, restart times), one line each, in the order the tests ended.
#   print_figures.sh <build dir>
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
echo "== measured by the end-to-end tests ($1)"
# A line that does not name its row itself (it is indented) gets the row's name.
grep -E '^QINFO  : Test(FaultSuite|MusicNeverStops)::' "$log" |
  sed -E -e 's/^QINFO  : [A-Za-z]+::[A-Za-z]+\(([^)]*)\)  +/  \1: /' \
    -e 's/^QINFO  : [A-Za-z]+::[A-Za-z]+(\([^)]*\))? /  /' || true
