#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package (tarnvik_<version>.dsc and .tar.xz) and the
# binary package tarnvik_<version>_<arch>.deb into build-deb/ with
# dpkg-buildpackage, from a copy of the source tree in which everything but
# debian/ is read-only (the build writes only to its build folder beside the
# copy), and checks both with lintian --pedantic: any tag it reports, of any
# level (error, warning, information, pedantic), fails the build. Prints the
# binary package's path as its last line.
#
#   scripts/build-deb.sh [OUT_DIR]      (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
out=${1:-build-deb}
# The copy of the last run is read-only: make it removable first.
[[ -d "$out" ]] && chmod -R u+w "$out"
rm -rf "$out"
mkdir -p "$out/tarnvik"
src=$(cd "$out/tarnvik" && pwd)
# The files git knows (committed or not yet), without build folders.
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src"
find "$src" -path "$src/debian" -prune -o -exec chmod a-w {} +
listing() { find "$src" -path "$src/debian" -prune -o -printf '%p %s %T@ %m\n' | sort; }
before=$(listing)

(cd "$src" && dpkg-buildpackage -us -uc -j"$(nproc)") >"$out/dpkg-buildpackage.log" 2>&1 || {
  tail -n 40 "$out/dpkg-buildpackage.log" >&2
  echo "build-deb: dpkg-buildpackage failed (log: $out/dpkg-buildpackage.log)" >&2
  exit 1
}
# Root may write anywhere: the source tree must still be as it was.
if [[ "$(listing)" != "$before" ]]; then
  diff <(echo "$before") <(listing) | head -n 20 >&2
  echo "build-deb: the build wrote into the source tree" >&2
  exit 1
fi

deb=$(ls "$out"/tarnvik_*.deb)
changes=$(ls "$out"/tarnvik_*.changes)
# The .changes file names the source package and the binary one.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" 2>&1 |
  tee "$out/lintian.log" >&2 || {
  echo "build-deb: lintian reported the tags above (log: $out/lintian.log)" >&2
  exit 1
}
echo "$deb"
