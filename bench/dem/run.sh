#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Heights from the elevation model for a generated track of 1 M points (or the
# count given) against reading its GPX file, with 3 and 1 arc-second tiles.
set -euo pipefail
cd "$(dirname "$0")/../.."
points=${1:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/gpx_generate "$points" "$work/track.gpx"
build/bin/bench_dem_heights "$work/track.gpx"
build/bin/bench_dem_heights --one-second "$work/track.gpx"
build/bin/bench_hill_shade
build/bin/bench_hill_shade --one-second
