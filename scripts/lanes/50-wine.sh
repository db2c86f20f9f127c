#!/usr/bin/env bash
# The Windows builds, and the scenario suite under Wine on the shipping 32-bit
# programs (mingw-i686, in a 64-bit prefix through wine32), each scenario's
# result compared with the expected one and with the hosted build's. Every
# wait is bounded; every Wine process is ended on the way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
# wine32:i386 runs the 32-bit programs; need-packages adds the i386
# architecture when dpkg does not know it yet.
scripts/need-packages @lane-wine
# mingw-x64 builds the runner's own Windows programs (tests/scenarios).
scripts/build dev mingw-i686 mingw-x64

work=$(mktemp -d /tmp/quillon-wine-lane.XXXXXX)
export WINEPREFIX="$work/none"  # the runner sets its own; this one only scopes the clean-up
cleanup() {
  # The runner stops the wineserver of each prefix; this catches an abort.
  for prefix in "$work"/quillon-scenarios-*/*/wine/prefix "$work"/quillon-scenarios-*/wine-template; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" timeout 30 wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A bound for a hung suite, not for a slow one: on a loaded machine the suite
# takes several times as long as on an idle one. xvfb-run -a: an X server on
# the first free display, ended with the suite.
TMPDIR="$work" timeout 3600 xvfb-run -a -s "-screen 0 1024x768x24" tests/scenarios/run build/dev --backend both \
  --wine-build build/mingw-i686 --wine-helpers build/mingw-x64
