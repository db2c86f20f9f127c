#!/usr/bin/env bash
# scripts/need-packages against stand-ins for dpkg, dpkg-query, apt-get and
# sudo that log what they are asked: nothing is done when everything is
# installed, and a package of a foreign architecture that dpkg does not know
# yet gets the architecture added and the package lists fetched before the
# install, however fresh the lists were.
# Usage: need_packages_test.sh SOURCE_DIR
set -uo pipefail
src=$1
. "$src/tests/support/checks.sh"

mkdir -p "$tmp/bin"
# The machine: amd64, the foreign architectures in $FAKE_FOREIGN, the
# packages in $FAKE_INSTALLED (blank-separated names with their suffix as
# asked, or "*" for every package). Every call is logged to $FAKE_LOG; sudo runs only the stand-ins.
cat >"$tmp/bin/dpkg-query" <<'SH'
#!/bin/sh
for last; do :; done
[ "$FAKE_INSTALLED" = "*" ] && { printf 'install ok installed'; exit 0; }
for p in $FAKE_INSTALLED; do [ "$p" = "$last" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
SH
cat >"$tmp/bin/dpkg" <<'SH'
#!/bin/sh
echo "dpkg $*" >>"$FAKE_LOG"
case "$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) for a in $FAKE_FOREIGN; do echo "$a"; done ;;
esac
SH
cat >"$tmp/bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
SH
cat >"$tmp/bin/sudo" <<'SH'
#!/bin/sh
case "$1" in dpkg|apt-get) "$@" ;; *) echo "sudo $*" >>"$FAKE_LOG" ;; esac
SH
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
chmod +x "$tmp/bin/"*

# Package lists fetched just now.
touch "$tmp/stamp"

# run FOREIGN INSTALLED WORD...: the script's stderr; its calls in $tmp/log.
# $script is the copy run (by default the real one, beside scripts/packages).
script=$src/scripts/need-packages
run() {
  : >"$tmp/log"
  env PATH="$tmp/bin:$PATH" NEED_PACKAGES_STAMP="$tmp/stamp" FAKE_LOG="$tmp/log" FAKE_FOREIGN="$1" FAKE_INSTALLED="$2" \
    bash "$script" "${@:3}" 2>&1 || echo "exit $?"
}
calls() { grep -E "^(dpkg --add|apt-get)" "$tmp/log" | tr '\n' ';'; }

# Everything there: no word, no call, whatever the architectures.
out=$(run "" "wine wine32:i386" wine wine32:i386)
[ -z "$out" ] || fail "all installed: printed $out"
[ -z "$(calls)" ] || fail "all installed: called $(calls)"

# A fresh machine: i386 added, then the lists fetched (fresh as the other
# architectures' are), then the install.
out=$(run "" "wine" wine wine32:i386)
want="dpkg --add-architecture i386;apt-get update -q;apt-get install -y -q --no-install-recommends wine32:i386;"
[ "$(calls)" = "$want" ] || fail "fresh machine: called $(calls), expected $want"
grep -q "adding the i386 architecture" <<<"$out" || fail "fresh machine: no word of the architecture: $out"
grep -q "^exit" <<<"$out" && fail "fresh machine: $out"

# An architecture that dpkg knows already, the native one, or a package for
# every architecture: nothing added, and the fresh lists not fetched again.
out=$(run "i386" "" wine32:i386 libc6:amd64 tzdata:all)
grep -q "add-architecture" "$tmp/log" && fail "known architectures: $(calls)"
want="apt-get install -y -q --no-install-recommends wine32:i386 libc6:amd64 tzdata:all;"
[ "$(calls)" = "$want" ] || fail "known architectures: called $(calls), expected $want"

# Lists: @NAME stands for the words of its line in the packages file beside
# the script, lists may name lists, and every package is asked for once, in
# the order first named. An unknown list ends the run before any install.
mkdir -p "$tmp/lists"
cp "$src/scripts/need-packages" "$tmp/lists/need-packages"
cat >"$tmp/lists/packages" <<'LISTS'
# comment line
a: p1 p2  # p9 is a comment
b: @a p3 p1
c: @b @a p4
LISTS
script=$tmp/lists/need-packages
out=$(run "" "" @c p5 p2)
want="apt-get install -y -q --no-install-recommends p1 p2 p3 p4 p5;"
[ "$(calls)" = "$want" ] || fail "lists: called $(calls), expected $want"
out=$(run "" "" p1 @z)
grep -q "has no list z" <<<"$out" && grep -q "^exit 2" <<<"$out" || fail "unknown list: $out"
grep -q "apt-get install" "$tmp/log" && fail "unknown list: installed $(calls)"

# Every list that a script or lane asks for stands in scripts/packages.
script=$src/scripts/need-packages
asked=$(grep -ho 'need-packages @[a-z-]*' "$src"/scripts/build "$src"/scripts/demo "$src"/scripts/lanes/*.sh |
        sed 's/.* //' | sort -u)
[ -n "$asked" ] || fail "no script asks for a list"
for list in $asked; do
  out=$(run "i386" "*" "$list")
  [ -z "$out" ] || fail "$list: $out"
done

finish "need-packages: ok"
