#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package that building, testing, benchmarking and running
# Tarnvik needs. Does nothing when all of them are already present.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # libraries
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfreetype-dev libcairo2-dev libdbus-1-dev
  libcurl4-openssl-dev libtidy-dev libmxml-dev libexpat1-dev
  # OSM PBF extracts: libosmium and the libraries its PBF input needs
  libosmium2-dev libprotozero-dev zlib1g-dev
  # MBTiles tile files (SQLite, read-only)
  libsqlite3-dev
  # the default font, embedded at build time
  ttf-bitstream-vera
  # fontconfig, and the faces it finds for the letters the default font lacks: Greek,
  # Cyrillic, Arabic and Hebrew (DejaVu), Devanagari (Lohit), Thai (Garuda)
  libfontconfig-dev fonts-dejavu-core fonts-lohit-deva fonts-tlwg-garuda-ttf
  # shaping and bidi order of the toolkit's text and the map's labels (HarfBuzz, FriBidi)
  libharfbuzz-dev libfribidi-dev
  # translations
  gettext
  # tests: GoogleTest, sanitizer and fuzzer runtimes, a virtual X server and its drivers
  googletest libgtest-dev clang libclang-rt-14-dev xvfb xauth xdotool x11-apps
  x11-utils imagemagick python3
  # the text of the PDF reports tarnvik-info writes
  poppler-utils
  # the stand-in desktop portal of the file dialog tests on a private session bus
  dbus-daemon python3-dbus python3-gi
  # the XDND drop helper of the X tests (a file dragged onto the window)
  libx11-dev
  # a window manager for the fit-to-screen scenario, and the locale sources
  # the German scenario builds its de_DE locale from (localedef)
  openbox locales
  # an independent reading of GPX files for the figure checks
  python3-gpxpy
  # assets: renders the SVG pictures under data/images/src to PNG
  librsvg2-bin
  # benchmarks and their peers
  # gpsbabel also converts FIT, TCX, KML and IGC files for the tests
  libbenchmark-dev gpsbabel osmium-tool time
  # a desktop track viewer to compare the viewer's memory with (bench/app/memory.sh)
  viking
  # the Debian package and the checks of the desktop files and manual pages
  dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream man-db bsdextrautils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
