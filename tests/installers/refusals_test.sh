#!/usr/bin/env bash
# tests/installers/run refuses before it starts Wine, with exit code 1 and a
# message that names what is missing or what did not build: a missing tool
# (with its Debian package), a program that is not built, an example that
# makensis or wixl cannot build, no X display. The same stand-in programs
# build both installers when nothing is wrong (makensis and wixl pack files
# without looking into them), so each refusal has the one cause it names.
# Usage: refusals_test.sh (from any folder; needs makensis, wixl and msiinfo)
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
run=$src/tests/installers/run
. "$src/tests/support/checks.sh"

mkdir -p "$tmp/i686/setup" "$tmp/i686/updater" "$tmp/x64/tests/scenarios" "$tmp/empty"
echo ravmosetup >"$tmp/i686/setup/ravmosetup.exe"
echo updater >"$tmp/i686/updater/updater.exe"
echo recorder >"$tmp/x64/tests/scenarios/started.exe"
builds=(--i686-build "$tmp/i686" --helpers "$tmp/x64")

# PATH holding the tools the runner uses, less the one named (if any). The
# interpreter itself, not a wrapper that looks for more on PATH.
python=$(python3 -c 'import sys; print(sys.executable)')
path_without() {
  local bin=$tmp/bin-without-$1 t
  mkdir -p "$bin"
  ln -sf "$python" "$bin/python3"
  for t in makensis wixl msiinfo wine wineserver; do
    [ "$t" = "$1" ] || ln -sf "$(command -v "$t")" "$bin/$t"
  done
  echo "$bin"
}

sed 's/^Name "Quillon"$/Frobnicate "Quillon"/' "$src/docs/examples/quillon.nsi" >"$tmp/broken.nsi"
sed 's#</Product>##' "$src/docs/examples/quillon.wxs" >"$tmp/broken.wxs"
cmp -s "$tmp/broken.nsi" "$src/docs/examples/quillon.nsi" && fail "broken.nsi: the line to break is gone"
cmp -s "$tmp/broken.wxs" "$src/docs/examples/quillon.wxs" && fail "broken.wxs: the tag to break is gone"

# expect NAME WORDS -- ENV-AND-ARGS...: the run ends with 1, and its message
# holds every one of WORDS (a |-separated list).
expect() {
  local name=$1 words=$2 out rc word
  shift 3
  out=$(env "$@" 2>&1)
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit code $rc, not 1; said: $out"
  IFS='|' read -ra list <<<"$words"
  for word in "${list[@]}"; do
    [[ $out == *"$word"* ]] || fail "$name: the message does not name '$word': $out"
  done
  [[ $out != *Traceback* ]] || fail "$name: a Python traceback: $out"
}

expect "no makensis" "missing: makensis (Debian package nsis)" -- \
  PATH="$(path_without makensis)" "$run" "${builds[@]}" --build-only "$tmp/out"
expect "no wixl" "missing: wixl (Debian package wixl)" -- \
  PATH="$(path_without wixl)" "$run" "${builds[@]}" --build-only "$tmp/out"
expect "no msiinfo" "missing: msiinfo (Debian package msitools)" -- \
  PATH="$(path_without msiinfo)" "$run" "${builds[@]}" --build-only "$tmp/out"
expect "no wine" "missing: wine (Debian package wine)" -- \
  PATH="$(path_without wine)" DISPLAY=:0 "$run" "${builds[@]}"
expect "no display" "needs DISPLAY" -- \
  -u DISPLAY PATH="$(path_without none)" "$run" "${builds[@]}"
expect "not built" "not built: $tmp/empty/setup/ravmosetup.exe|scripts/build mingw-i686" -- \
  PATH="$(path_without none)" "$run" --i686-build "$tmp/empty" --helpers "$tmp/x64" --build-only "$tmp/out"
expect "broken NSIS source" "makensis could not build $tmp/broken.nsi|Frobnicate" -- \
  PATH="$(path_without none)" "$run" "${builds[@]}" --nsis "$tmp/broken.nsi" --build-only "$tmp/out"
expect "broken WiX source" "wixl could not build $tmp/broken.wxs" -- \
  PATH="$(path_without none)" "$run" "${builds[@]}" --wxs "$tmp/broken.wxs" --build-only "$tmp/out"

# Nothing wrong: both installers and the upgrade package are built.
out=$(PATH="$(path_without none)" "$run" "${builds[@]}" --build-only "$tmp/good" 2>&1) ||
  fail "the stand-ins do not build: $out"
for f in quillon-setup.exe quillon.msi quillon-upgrade.msi; do
  [ -s "$tmp/good/$f" ] || fail "--build-only made no $f: $out"
done

finish "installers refusals: ok"
