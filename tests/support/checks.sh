# The shell tests' common part: a work folder $tmp removed on exit, a count of
# the checks that failed, and the checks. Source it after `set -uo pipefail`
# and end the test with `finish MESSAGE`.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
problems=0

fail() { echo "FAILED: $*"; problems=$((problems + 1)); }

# has TEXT PART WHAT: some line of TEXT holds PART.
has() { grep -qF -- "$2" <<<"$1" || fail "$3: no line with: $2"; }

# has_line TEXT LINE WHAT: TEXT holds LINE as a whole line.
has_line() { grep -qxF -- "$2" <<<"$1" || fail "$3: no line: $2"; }

# lacks TEXT PART WHAT: no line of TEXT holds PART.
lacks() { ! grep -qF -- "$2" <<<"$1" || fail "$3: should not show: $2"; }

# finish MESSAGE: MESSAGE and exit 0 when every check held, else exit 1.
finish() {
  [ "$problems" -eq 0 ] || exit 1
  echo "$1"
  exit 0
}
