#!/usr/bin/env bash
# The Windows release: resources read back under Wine by the 32-bit probe,
# the imports baseline, stripped headers without time stamps, two release
# builds of one commit in two folders compared byte for byte, signed releases
# (a throwaway certificate, a local time-stamp server), the release script's
# refusals, and cmake --install of the hosted programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/need-packages @lane-release
scripts/build dev mingw-i686 mingw-x64
timeout 1800 tests/release/run
