#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GPX reading benchmark. Generates one-track GPX files (build/bench-gpx/),
# then reads each, in the same run, with tarnvik-info, with the expat floor
# (build/bin/expat_floor: expat with empty handlers, fed in 1 MB pieces as the
# reader feeds it, so the least any expat reader can take) and with gpsbabel
# (`gpsbabel -t -i gpx -f FILE`: its GPX reader, tracks on, no output).
# A file is given as POINTS (ele and time per point), watch:POINTS (also a
# heart rate and a cadence in each point's extensions, as sports watches
# write them) or latin1:POINTS (ISO-8859-1); by default 10k, 100k and 1M
# points, the watch files of 100k and 1M and the Latin-1 files of 100k and 1M.
# Prints a Markdown table of the best wall time of REPEATS runs (default 3),
# the runs of the three taking turns, the peak resident memory
# (/usr/bin/time -v) and the ratios, then where the
# time of the cleaning path goes (gpx_stages) for the plain files.
# TARNVIK_INFO names another tarnvik-info to time (an older build, say),
# NO_BUILD=1 leaves the build as it is.
#
#   bench/gpx/run.sh [POINTS | watch:POINTS | latin1:POINTS ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
# NO_BUILD=1 times the build there is (say, one made with fewer cores).
[[ -n ${NO_BUILD:-} ]] || ./scripts/build.sh >/dev/null
repeats=${REPEATS:-3}
dir=build/bench-gpx
mkdir -p "$dir"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000 1000000 watch:100000 watch:1000000 latin1:100000
                                   latin1:1000000)
info=${TARNVIK_INFO:-build/bin/tarnvik-info}
report=$(mktemp)
trap 'rm -f "$report"' EXIT

# Runs the command `times` times in a row under one /usr/bin/time; sets
# seconds (user and system CPU time of one run: wall time on a shared
# machine counts waiting for a core, and /usr/bin/time counts in hundredths,
# hence several runs of a small file) and kb (the peak resident set).
run_once() {
  /usr/bin/time -v -o "$report" bash -c 'for ((k = 0; k < $0; ++k)); do "$@" >/dev/null 2>&1; done' \
    "$times" "$@"
  seconds=$(awk -F': ' -v n="$times" '/User time|System time/ {s += $2} END {printf "%.4f", s / n}' \
    "$report")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
}

# The best time and the largest peak of each of the three, REPEATS rounds
# of one run each in turn (so that a busier moment of the machine does not
# fall on one of them only).
measure_all() {
  local file=$1 r
  best=("" "" "") peak=(0 0 0)
  for ((r = 0; r < repeats; ++r)); do
    local tool=0
    for command in "$info $file" "build/bin/expat_floor $file" "gpsbabel -t -i gpx -f $file"; do
      # shellcheck disable=SC2086
      run_once $command
      if [[ -z "${best[tool]}" ]] || awk "BEGIN {exit !($seconds < ${best[tool]})}"; then
        best[tool]=$seconds
      fi
      ((kb > peak[tool])) && peak[tool]=$kb
      tool=$((tool + 1))
    done
  done
}

echo "| file | size | tarnvik-info | peak memory | expat floor | / floor | gpsbabel | peak memory | time ratio | memory ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for size in "${sizes[@]}"; do
  kind=plain n=$size options=()
  if [[ "$size" == *:* ]]; then kind=${size%%:*} n=${size#*:} options=("--$kind"); fi
  file=$dir/track-$n.gpx
  [[ $kind == plain ]] || file=$dir/$kind-$n.gpx
  [[ -f "$file" ]] || build/bin/gpx_generate "${options[@]}" "$n" "$file"
  # The summary must name every point, and the stats every heart rate, or
  # the timing means nothing.
  got=$("$info" "$file" | awk -F'\t' '$1 == "track" {print $5}')
  if [[ "$got" != "$n" ]]; then
    echo "tarnvik-info read $got points of $n from $file" >&2
    exit 1
  fi
  if [[ $kind == watch ]] && ! "$info" --stats "$file" | grep -q $'^stat\t0\t42\t[0-9]* bpm'; then
    echo "tarnvik-info read no heart rate from $file" >&2
    exit 1
  fi
  if ! build/bin/expat_floor "$file" >/dev/null; then
    echo "the expat floor did not parse $file" >&2
    exit 1
  fi
  times=$(( n >= 1000000 ? 1 : 1000000 / n ))  # some 0.5 s of work a measurement
  measure_all "$file"
  ours=${best[0]} floor=${best[1]} peer=${best[2]}
  ours_mb=$((peak[0] / 1024)) peer_mb=$((peak[2] / 1024))
  mb=$(( $(stat -c %s "$file") / 1048576 ))
  fratio=$(awk "BEGIN {printf \"%.2f\", $ours / $floor}")
  ratio=$(awk "BEGIN {printf \"%.2f\", $ours / $peer}")
  mratio=$(awk "BEGIN {printf \"%.2f\", $ours_mb / $peer_mb}")
  label=$n
  [[ $kind == plain ]] || label="$n, $kind"
  echo "| $label | $mb MB | $ours s | $ours_mb MB | $floor s | $fratio | $peer s | $peer_mb MB | $ratio | $mratio |"
done

# STAGES=0 leaves the stages out (the cleaning path of a 4M file takes some
# 6 GB).
[[ ${STAGES:-1} == 0 ]] && exit 0
for size in "${sizes[@]}"; do
  [[ "$size" == *:* ]] && continue
  echo
  echo "Stages for $size points (best of $repeats):"
  build/bin/gpx_stages "$dir/track-$size.gpx" "$repeats"
done
