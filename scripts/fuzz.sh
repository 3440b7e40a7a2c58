#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (sanitizers on) into build-fuzz/ and
# runs each for a short time: FUZZ_SECONDS (default 15), or the target's own
# setting below. Seeds come from tests/fuzz/corpus/<target>/ when present.
# fuzz_gpx may grow its inputs to 512 kB, past the nesting and attribute
# bounds of the GPX reader (a file of 100,000 levels is 400 kB). The GPX
# targets take the words of tests/fuzz/gpx.dict.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=build-fuzz
export CMAKE_ARGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNVIK_FUZZ=ON -DTARNVIK_BUILD_TESTS=OFF -DTARNVIK_BUILD_BENCH=OFF"
BUILD_TARGET=fuzzers ./scripts/build.sh
declare -A seconds=([fuzz_gpx]=30 [fuzz_gpx_paths]=180)
declare -A options=([fuzz_gpx]="-max_len=524288 -dict=tests/fuzz/gpx.dict"
                    [fuzz_gpx_paths]="-dict=tests/fuzz/gpx.dict")
# Targets that start from another target's seeds.
declare -A seeds=([fuzz_gpx_paths]=fuzz_gpx)
status=0
for target in build-fuzz/bin/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  corpus=tests/fuzz/corpus/${seeds[$name]:-$name}
  if [[ -d "$corpus" ]]; then cp -r "$corpus/." "$work/"; fi
  limit=${seconds[$name]:-${FUZZ_SECONDS:-15}}
  echo "== $name for ${limit}s"
  # shellcheck disable=SC2086  # the options are words
  if ! "$target" -max_total_time="$limit" -rss_limit_mb=4096 -timeout=20 ${options[$name]:-} \
       -artifact_prefix="build-fuzz/$name-" "$work" 2>"build-fuzz/$name.log"; then
    tail -n 40 "build-fuzz/$name.log"
    status=1
  else
    tail -n 2 "build-fuzz/$name.log"
  fi
  rm -rf "$work"
done
exit $status
