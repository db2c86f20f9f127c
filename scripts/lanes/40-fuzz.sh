#!/usr/bin/env bash
# Smoke runs of every libFuzzer target: a short bounded run each, seeded from
# its corpus. The build lists the targets with their programs and corpora
# (build/fuzz/fuzz-targets.txt, written by tests/fuzz/CMakeLists.txt). Any
# crash or sanitizer report fails the lane.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/need-packages @lane-fuzz
seconds="${FUZZ_SECONDS:-15}"
cmake --preset fuzz >/dev/null
listing=build/fuzz/fuzz-targets.txt
names=() targets=() programs=() corpora=()
while IFS=$'\t' read -r name target program corpus; do
  names+=("$name") targets+=("$target") programs+=("$program") corpora+=("$corpus")
done <"$listing"
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz lane: $listing lists no target" >&2
  exit 1
fi
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]}"
status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  work=$(mktemp -d)
  [ -d "${corpora[$i]}" ] && cp -r "${corpora[$i]}/." "$work/"
  if (cd "$work" && "${programs[$i]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" >"$work.log" 2>&1); then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
