#!/usr/bin/env bash
# Configures and builds Tarnvik into build/ (programs in build/bin/).
# BUILD_DIR chooses another build folder, CMAKE_ARGS adds configure arguments
# (used only when the folder is configured for the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
