#!/usr/bin/env bash
# GPX reading benchmark. Generates one-track GPX files of 10k, 100k and 1M
# points (build/bench-gpx/), then reads each, in the same run, with
# tarnvik-info and with gpsbabel (`gpsbabel -t -i gpx -f FILE`: its GPX
# reader, tracks on, no output).
# Prints a Markdown table of the best wall time of REPEATS runs (default 3),
# the peak resident memory (/usr/bin/time -v) and the ratio, then where the
# time of tarnvik-info's reading goes (gpx_stages).
#
#   bench/gpx/run.sh [POINTS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
repeats=${REPEATS:-3}
dir=build/bench-gpx
mkdir -p "$dir"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000 1000000)
report=$(mktemp)
trap 'rm -f "$report"' EXIT

# Runs the command REPEATS times; prints "<best seconds> <peak MB>".
measure() {
  local best="" peak=0 seconds kb
  for ((i = 0; i < repeats; ++i)); do
    /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$report")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    if [[ -z "$best" ]] || awk "BEGIN {exit !($seconds < $best)}"; then best=$seconds; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$best $((peak / 1024))"
}

echo "| points | file | tarnvik-info | peak memory | gpsbabel | peak memory | time ratio | memory ratio |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  file=$dir/track-$n.gpx
  [[ -f "$file" ]] || build/bin/gpx_generate "$n" "$file"
  # The summary must name every point, or the timing means nothing.
  got=$(build/bin/tarnvik-info "$file" | awk -F'\t' '$1 == "track" {print $5}')
  if [[ "$got" != "$n" ]]; then
    echo "tarnvik-info read $got points of $n from $file" >&2
    exit 1
  fi
  read -r ours ours_mb < <(measure build/bin/tarnvik-info "$file")
  read -r peer peer_mb < <(measure gpsbabel -t -i gpx -f "$file")
  mb=$(( $(stat -c %s "$file") / 1048576 ))
  ratio=$(awk "BEGIN {printf \"%.2f\", $ours / $peer}")
  mratio=$(awk "BEGIN {printf \"%.2f\", $ours_mb / $peer_mb}")
  echo "| $n | $mb MB | $ours s | $ours_mb MB | $peer s | $peer_mb MB | $ratio | $mratio |"
done

for n in "${sizes[@]}"; do
  echo
  echo "Stages for $n points (best of $repeats):"
  build/bin/gpx_stages "$dir/track-$n.gpx" "$repeats"
done
