#!/usr/bin/env bash
# The installer examples of docs/examples: their refusals (a missing tool, a
# source that does not build), then both built with makensis and wixl from
# the shipping 32-bit programs and run under Wine and Xvfb, attended (the
# scenario runner's clicker answers) and silent (tests/installers/run). Every
# wait is bounded; every Wine process is ended on the way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/need-packages @lane-installers
# mingw-x64 builds the clicker and the recorder (tests/scenarios).
scripts/build mingw-i686 mingw-x64

bash tests/installers/refusals_test.sh

work=$(mktemp -d /tmp/quillon-installers-lane.XXXXXX)
export WINEPREFIX="$work/none"  # the runner sets its own; this one only scopes the clean-up
cleanup() {
  # The runner stops the wineserver of each prefix; this catches an abort.
  for prefix in "$work"/quillon-installers-*/template "$work"/quillon-installers-*/*/prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" timeout 30 wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
TMPDIR="$work" timeout 1800 xvfb-run -a -s "-screen 0 1024x768x24" tests/installers/run
