#!/usr/bin/env bash
# The scenario runner itself, on the hosted build BUILD: the lines that
# scripts/test reads from its output (PASS, the FAIL block with its diff,
# the end of the log of a scenario that could not run, INCOMPLETE, the
# closing "N passed, N failed, N skipped"), its exit code, and its refusals
# (a build that is not there, an unknown scenario), none of which leaves a
# work folder behind.
# Usage: runner_test.sh BUILD
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
. "$here/../support/checks.sh"

# run ARGS...: the runner's output, then "exit N" and what it left in
# $tmp/work, where its work folders go ("left nothing" when it is empty).
run() {
  rm -rf "$tmp/work" && mkdir "$tmp/work"
  TMPDIR="$tmp/work" "$here/run" "$@" 2>&1
  echo "exit $?"
  local left
  left=$(ls -A "$tmp/work" | tr '\n' ' ')
  echo "left ${left:-nothing}"
}

# Three scenarios from one that passes: as it is, with one line too many
# expected, and without one of its expect files.
cases=$tmp/cases
mkdir -p "$cases"
cp -r "$here/cases/unknown-verb" "$cases/a-passes"
cp -r "$here/cases/unknown-verb" "$cases/b-fails"
printf 'A\tQuillon\\extra.txt\tnot there\\n\n' >>"$cases/b-fails/expect.files"
cp -r "$here/cases/unknown-verb" "$cases/c-incomplete"
rm "$cases/c-incomplete/expect.started"

out=$(run "$build" --cases "$cases")
has_line "$out" "PASS a-passes" "mixed"
has_line "$out" "FAIL b-fails" "mixed"
has_line "$out" "  [hosted] files differs from the expected:" "mixed"
has_line "$out" $'  -A\tQuillon\\extra.txt\tnot there\\n' "mixed"
has_line "$out" "INCOMPLETE c-incomplete: expect.started not written yet; its results:" "mixed"
[ "$(tail -n 3 <<<"$out")" = $'1 passed, 1 failed, 1 skipped\nexit 1\nleft nothing' ] || fail "mixed: the end: $out"

out=$(run "$build" --cases "$cases" -s a-passes)
[ "$(tail -n 3 <<<"$out")" = $'1 passed, 0 failed, 0 skipped\nexit 0\nleft nothing' ] || fail "passing: $out"

# A scenario that cannot run (a before.reg the tool refuses) shows the end of
# its log, since its work folder goes with the run.
broken=$tmp/broken
mkdir -p "$broken"
cp -r "$here/cases/unknown-verb" "$broken/d-broken"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Broken\n' >"$broken/d-broken/before.reg"
out=$(run "$build" --cases "$broken")
has_line "$out" "FAIL d-broken" "cannot run"
has_line "$out" "  [hosted] log:" "cannot run"
has "$out" 'before.reg:3: key line without a closing "]"; nothing was imported' "cannot run"
[ "$(tail -n 3 <<<"$out")" = $'0 passed, 1 failed, 0 skipped\nexit 1\nleft nothing' ] || fail "cannot run: the end: $out"

out=$(run "$tmp/no-build" --cases "$cases")
has_line "$out" "scenarios: hosted backend: not built: $tmp/no-build/tools/winhost-reg" "not built"
[ "$(tail -n 2 <<<"$out")" = $'exit 1\nleft nothing' ] || fail "not built: $out"

out=$(run "$build" --cases "$cases" -s a-passes -s nonesuch)
has_line "$out" "scenarios: no such scenario: nonesuch" "unknown scenario"
[ "$(tail -n 2 <<<"$out")" = $'exit 1\nleft nothing' ] || fail "unknown scenario: $out"

finish "scenario runner: ok"
