#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Tarnvik if needed and starts the viewer. Without arguments it shows
# the built-in sample track on the default map; arguments go to the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
exec build/bin/tarnvik "$@"
