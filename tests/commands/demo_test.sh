#!/usr/bin/env bash
# scripts/demo on a copy of itself whose build steps are stand-ins (the
# programs are the ones built here): WINHOST_REGISTRY is the registry it
# uses, its build steps show with their times and a named log, a failed
# step shows the end of that log, and escape sequences come only on a
# terminal without NO_COLOR.
# Usage: demo_test.sh SOURCE_DIR RAVMOSETUP WINHOST_REG
set -uo pipefail
src=$1 setup=$2 reg=$3
. "$src/tests/support/checks.sh"

tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tree/build/dev/setup" "$tree/build/dev/tools" "$tmp/bin" "$tmp/caller"
cp "$src/scripts/demo" "$tree/scripts/demo"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/need-packages"
ln -s "$setup" "$tree/build/dev/setup/ravmosetup"
ln -s "$reg" "$tree/build/dev/tools/winhost-reg"
# cmake: says what it was asked and fails when FAKE_CMAKE_FAIL names the step.
cat >"$tmp/bin/cmake" <<'SH'
#!/bin/sh
echo "fake cmake $*"
case "$*" in *"$FAKE_CMAKE_FAIL"*) [ -n "$FAKE_CMAKE_FAIL" ] && { echo "CMake Error: no compiler"; exit 1; } ;; esac
exit 0
SH
chmod +x "$tree/scripts/need-packages" "$tmp/bin/cmake"

# demo [VAR=VALUE...]: runs the demo from $tmp/caller with a home of its own.
demo() {
  (cd "$tmp/caller" && env PATH="$tmp/bin:$PATH" HOME="$tmp/home" XDG_DATA_HOME= FAKE_CMAKE_FAIL= \
    DEMO_ANSWERS=yes "$@" bash "$tree/scripts/demo" </dev/null 2>&1)
}
default_registry="$tmp/home/.local/share/winhost/registry.db"

# Output to a file; a relative WINHOST_REGISTRY names a new file in the
# caller's folder.
out=$(demo WINHOST_REGISTRY=sub/demo.db)
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc: $out"
! grep -q $'\033' <<<"$out" || fail "escape sequences in output that is not a terminal"
[ -s "$tmp/caller/sub/demo.db" ] || fail "the registry WINHOST_REGISTRY names was not made"
[ ! -e "$default_registry" ] || fail "the default registry was touched"
has "$out" "Hosted registry (WINHOST_REGISTRY): $tmp/caller/sub/demo.db" "registry"
has "$out" "the whole output goes to $tree/build/logs/demo-build.log" "build log"
for step in "packages" "configure (preset dev)" "compile ravmosetup and winhost-reg"; do
  grep -qE "^  $(sed 's/[()]/\\&/g' <<<"$step") +[0-9]+ s$" <<<"$out" || fail "no timed line for the step $step"
done
grep -qF "fake cmake --build --preset dev" "$tree/build/logs/demo-build.log" || fail "the build's output is not in its log"
! grep -qF "fake cmake" <<<"$out" || fail "the build's output is on the screen"
# The uninstall put the player's open command back in that registry.
back=$(WINHOST_REGISTRY="$tmp/caller/sub/demo.db" "$reg" query 'HKCR\avifile\shell\open\command' /ve 2>&1)
has "$back" 'C:\Players\player.exe "%1"' "registry after the demo"

# A failed build step: its name, the end of the log, and no registry touched.
rm -rf "$tmp/caller/sub"
out=$(demo WINHOST_REGISTRY=sub/demo.db FAKE_CMAKE_FAIL=--build)
rc=$?
[ $rc -ne 0 ] || fail "a failed build step: exit code 0"
grep -qE "^  compile ravmosetup and winhost-reg +FAILED after [0-9]+ s; the end of .*/build/logs/demo-build.log:$" <<<"$out" ||
  fail "a failed build step is not named with its log: $out"
has "$out" "CMake Error: no compiler" "failed step"
[ ! -e "$tmp/caller/sub/demo.db" ] || fail "the registry was touched after a failed build"

# :memory: would give each program an empty registry of its own.
out=$(demo WINHOST_REGISTRY=:memory:)
[ $? -eq 2 ] || fail ":memory: was not refused: $out"

# On a terminal: bold headings, unless NO_COLOR is set.
if command -v script >/dev/null; then
  for case in "bold:" "plain:NO_COLOR=1"; do
    want=${case%%:*} extra=${case#*:}
    out=$(cd "$tmp/caller" && env PATH="$tmp/bin:$PATH" HOME="$tmp/home" XDG_DATA_HOME= DEMO_ANSWERS=yes \
      WINHOST_REGISTRY="$tmp/tty.db" $extra script -qec "bash $tree/scripts/demo" /dev/null </dev/null 2>&1)
    if [ "$want" = bold ]; then
      grep -q $'\033\\[1m== Before the install' <<<"$out" || fail "no bold headings on a terminal"
    else
      ! grep -q $'\033' <<<"$out" || fail "escape sequences on a terminal with NO_COLOR"
    fi
  done
else
  echo "note: no script(1) here: the terminal cases were not run"
fi

finish "scripts/demo: all checks held"
