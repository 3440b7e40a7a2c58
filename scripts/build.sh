#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds Tarnvik into build/ (programs in build/bin/).
# BUILD_DIR chooses another build folder, CMAKE_ARGS adds configure arguments
# (used only when the folder is configured for the first time), BUILD_TARGET
# builds one target instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  # CMAKE_ARGS is split like a shell command line, so quoted values may hold blanks.
  eval "configure_args=(${CMAKE_ARGS:-})"
  cmake -S . -B "$BUILD_DIR" "${configure_args[@]}"
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
