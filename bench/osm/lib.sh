# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the OSM benchmarks (sourced): `tmp` must name a scratch file.

# Runs a command once; sets `secs` (wall time) and `kib` (peak resident set).
run_once() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$tmp" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  kib=$(tail -n 1 "$tmp")
}
