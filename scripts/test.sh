#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Tarnvik and runs every test. Tests that open windows run inside a
# virtual X server (Xvfb) started here, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
if [[ -z "${TARNVIK_TEST_DISPLAY_STARTED:-}" ]]; then
  export TARNVIK_TEST_DISPLAY_STARTED=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
