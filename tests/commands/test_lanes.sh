#!/usr/bin/env bash
# scripts/test on a copy of itself beside stand-in lanes: one line per lane,
# each failure shown from its log (and only the failure), the log named, and
# the closing "lanes: N passed, N failed" line alone at the end.
# Usage: test_lanes.sh SOURCE_DIR
set -uo pipefail
src=$1
. "$src/tests/support/checks.sh"

# tree NAME: a copy of scripts/test with an empty lanes folder.
tree() {
  mkdir -p "$tmp/$1/scripts/lanes"
  cp "$src/scripts/test" "$tmp/$1/scripts/test"
}
lane() { printf '#!/usr/bin/env bash\n%s\n' "$3" >"$tmp/$1/scripts/lanes/$2.sh"; }

tree mixed
lane mixed 10-green 'echo "[ 50%] Building CXX object noise.o"; echo "100% tests passed, 0 tests failed out of 2"'
lane mixed 20-unit 'cat <<"LOG"
[ 10%] Building CXX object setup/CMakeFiles/setup_core.dir/journal.cpp.o
Test project /x
      Start  1: Registry.ReadsValue
 1/3 Test  #1: Registry.ReadsValue ..............   Passed    0.01 sec
      Start  2: Journal.RestoresOldValue
 2/3 Test  #2: Journal.RestoresOldValue .........***Failed    0.02 sec
[ RUN      ] Journal.RestoresOldValue
journal_test.cpp:42: Failure
Expected equality of these values:
    Which is: "new"
[  FAILED  ] Journal.RestoresOldValue (0 ms)
 3/3 Test  #3: Viewers.SetsViewer ...............   Passed    0.01 sec

67% tests passed, 1 tests failed out of 3

The following tests FAILED:
	  2 - Journal.RestoresOldValue (Failed)
Errors while running CTest
LOG
exit 8'
lane mixed 30-scenarios 'cat <<"LOG"
  ran unknown-verb [hosted] in 0.1 s
PASS unknown-verb
  ran install-blank-text [hosted] in 0.1 s
FAIL install-blank-text
  [hosted] reg differs from the expected:
  --- expected
  +++ hosted
  -@="old"
  +@="new"
PASS updater-id-zero
scenarios (hosted) took 3 s
2 passed, 1 failed, 0 skipped
LOG
exit 1'
lane mixed 40-build 'cat <<"LOG"
[ 20%] Building CXX object setup/CMakeFiles/setup_core.dir/journal.cpp.o
[ 30%] Building CXX object setup/CMakeFiles/setup_core.dir/viewers.cpp.o
/src/setup/journal.cpp:12:5: error: '"'"'Foo'"'"' was not declared in this scope
   12 |     Foo();
      |     ^~~
gmake[2]: *** [setup/CMakeFiles/setup_core.dir/build.make:76: journal.cpp.o] Error 1
LOG
exit 2'
lane mixed 50-quiet 'seq -f "line %g" 1 60; exit 3'

out=$(cd "$tmp" && bash mixed/scripts/test 2>&1)
rc=$?
[ $rc -ne 0 ] || fail "exit code 0 with failed lanes"
[ "$(tail -n 1 <<<"$out")" = "lanes: 1 passed, 4 failed" ] || fail "last line: $(tail -n 1 <<<"$out")"
grep -qE '^10-green +ok +[0-9]+m[0-9]{2}s$' <<<"$out" || fail "no ok line for 10-green"
for l in "20-unit 8" "30-scenarios 1" "40-build 2" "50-quiet 3"; do
  set -- $l
  grep -qE "^$1 +FAILED +[0-9]+m[0-9]{2}s +\(exit $2, log: build/logs/lane-$1\.log\)$" <<<"$out" ||
    fail "no FAILED line naming the log for $1"
done
# Each excerpt: what failed, and nothing of what passed or of the builds.
has "$out" "journal_test.cpp:42: Failure" "unit"
has "$out" 'Which is: "new"' "unit"
has "$out" "2 - Journal.RestoresOldValue (Failed)" "unit"
lacks "$out" "Registry.ReadsValue" "unit"
lacks "$out" "Building CXX" "builds"
has "$out" "FAIL install-blank-text" "scenarios"
has "$out" '  +@="new"' "scenarios"
has "$out" "2 passed, 1 failed, 0 skipped" "scenarios"
lacks "$out" "PASS unknown-verb" "scenarios"
has "$out" "journal.cpp:12:5: error: 'Foo' was not declared in this scope" "build"
has "$out" "      |     ^~~" "build"
has "$out" "gmake[2]: *** [setup/CMakeFiles" "build"
# A log with nothing recognisable: its last 40 lines.
grep -qx "line 21" <<<"$out" && grep -qx "line 60" <<<"$out" || fail "quiet lane: its last lines are missing"
! grep -qx "line 20" <<<"$out" || fail "quiet lane: more than its last 40 lines"
# The whole output of every lane is in its log.
grep -qF "Registry.ReadsValue" "$tmp/mixed/build/logs/lane-20-unit.log" || fail "the unit lane's log is not whole"
grep -qx "line 1" "$tmp/mixed/build/logs/lane-50-quiet.log" || fail "the quiet lane's log is not whole"

# A green run: one line per lane and the closing line, nothing else; no
# lane reads the caller's input.
tree green
lane green 10-one 'echo noise; echo more noise >&2'
lane green 20-two 'if read -r line; then echo "read: $line"; exit 1; fi'
out=$(cd "$tmp" && echo "typed" | bash green/scripts/test 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "green run: exit code $rc"
[ "$(wc -l <<<"$out")" -eq 3 ] || fail "green run: not three lines: $out"
[ "$(tail -n 1 <<<"$out")" = "lanes: 2 passed, 0 failed" ] || fail "green run: last line: $(tail -n 1 <<<"$out")"

finish "scripts/test: all checks held"
