#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry, the AppStream metadata and the manual pages, checked by
# their own tools. A missing tool skips its check with a message (and the
# whole test with status 77 when none could run); scripts/install-deps.sh
# installs them.
#
#   desktop_files_test.sh SOURCE_DIR
set -uo pipefail
SRC=$1
failures=0
ran=0

have() {
  if command -v "$1" >/dev/null 2>&1; then return 0; fi
  echo "skip $2: $1 is not installed"
  return 1
}

# run NAME COMMAND...: the command must succeed and print no warning.
run() {
  local name=$1 out status=0
  shift
  out=$("$@" 2>&1) || status=$?
  ran=$((ran + 1))
  if [[ $status -ne 0 || -n "$out" ]]; then
    echo "FAIL $name (status $status)"
    echo "$out" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

desktop=$SRC/data/desktop/tarnvik.desktop
metainfo=$SRC/data/desktop/org.tarnvik.Tarnvik.metainfo.xml

if have desktop-file-validate "the desktop entry"; then
  run "desktop-file-validate" desktop-file-validate "$desktop"
fi
# What the file manager and the menu rely on, whichever tool is there.
for line in 'Exec=tarnvik %f' 'MimeType=application/gpx+xml;application/vnd.google-earth.kml+xml;' \
            'Icon=tarnvik' 'Type=Application'; do
  ran=$((ran + 1))
  if grep -qxF "$line" "$desktop"; then echo "ok   desktop entry: $line"; else
    echo "FAIL desktop entry lacks: $line"; failures=$((failures + 1)); fi
done

if have appstreamcli "the AppStream metadata"; then
  # Without network: the screenshot's address is checked for its form only.
  # AppStream before 1.0 (Debian 12 has 0.16) does not know <developer> yet and
  # says so as an information; everything else it says counts.
  validate_metainfo() {
    appstreamcli validate --no-net --no-color "$1" | grep -v -e '^✔' -e '^$' \
      -e '^I: [^ ]*: unknown-tag developer$'
    return "${PIPESTATUS[0]}"
  }
  run "appstreamcli validate" validate_metainfo "$metainfo"
fi
for wanted in '<launchable type="desktop-id">tarnvik.desktop</launchable>' \
              'OpenStreetMap contributors' '<mediatype>application/gpx+xml</mediatype>' \
              '<mediatype>application/vnd.google-earth.kml+xml</mediatype>' \
              '<metadata_license>CC0-1.0</metadata_license>' \
              '<project_license>GPL-3.0-or-later</project_license>' \
              '<developer id="org.tarnvik">' '<name>The Tarnvik developers</name>'; do
  ran=$((ran + 1))
  if grep -qF "$wanted" "$metainfo"; then echo "ok   metainfo: $wanted"; else
    echo "FAIL metainfo lacks: $wanted"; failures=$((failures + 1)); fi
done

# No address on a placeholder host: an element without a real address is left out.
ran=$((ran + 1))
if grep -n -i -E '\.example(\.org)?([/"<:]|$)' "$metainfo" "$desktop"; then
  echo "FAIL a placeholder address in the desktop files"; failures=$((failures + 1))
else echo "ok   no placeholder addresses"; fi

# The licence: COPYING is the GPL version 3, and debian/copyright (DEP-5) gives
# the project, the map data, the font and the metainfo the licences the
# metainfo and the README state.
ran=$((ran + 1))
if [[ -r /usr/share/common-licenses/GPL-3 ]]; then
  if cmp -s "$SRC/COPYING" /usr/share/common-licenses/GPL-3; then echo "ok   COPYING is the GPL-3 text"; else
    echo "FAIL COPYING is not the GPL-3 text"; failures=$((failures + 1)); fi
elif grep -q 'Version 3, 29 June 2007' "$SRC/COPYING"; then echo "ok   COPYING is the GPL-3 text"; else
  echo "FAIL COPYING is not the GPL-3 text"; failures=$((failures + 1)); fi
licences=$(python3 - "$SRC/debian/copyright" <<'END'
import re, sys
# DEP-5: paragraphs apart by empty lines; each Files paragraph's first
# pattern and its licence's short name, and the stand-alone licences.
text = open(sys.argv[1], encoding="utf-8").read()
paragraphs = [p for p in re.split(r"\n\s*\n", text) if p.strip()]
header = paragraphs[0]
if not header.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
    print("no DEP-5 header")
for paragraph in paragraphs[1:]:
    fields, name = {}, None
    for line in paragraph.splitlines():
        field = re.match(r"([A-Za-z-]+):[ \t]*(.*)$", line)
        if field:
            name = field.group(1)
            fields[name] = field.group(2)
        elif name and line.startswith(" "):
            fields[name] += "\n" + line[1:]
    if "Files" in fields:
        if "Copyright" not in fields:
            print("files " + fields["Files"] + " without Copyright")
        for pattern in fields["Files"].split():
            print("files " + pattern + " " + (fields.get("License", "").split() or ["?"])[0])
    elif "License" in fields:
        print("text " + (fields["License"].split() or ["?"])[0])
END
)
for wanted in 'files * GPL-3.0-or-later' 'text GPL-3.0-or-later' 'files data/data.osm ODbL-1.0' \
              'files tests/fixtures/osm/* ODbL-1.0' 'files data/fonts/Vera.ttf Bitstream-Vera' \
              'text Bitstream-Vera' 'files data/desktop/org.tarnvik.Tarnvik.metainfo.xml CC0-1.0' \
              'text CC0-1.0'; do
  ran=$((ran + 1))
  if grep -qxF -- "$wanted" <<<"$licences"; then echo "ok   debian/copyright: $wanted"; else
    echo "FAIL debian/copyright lacks: $wanted"; failures=$((failures + 1)); fi
done
ran=$((ran + 1))
if grep -v -e '^files ' -e '^text ' <<<"$licences" | grep .; then
  echo "FAIL debian/copyright is not well-formed DEP-5"; failures=$((failures + 1))
else echo "ok   debian/copyright is DEP-5"; fi

if have man "the manual pages"; then
  for page in tarnvik tarnvik-info; do
    file=$SRC/docs/man/$page.1
    # man -l formats the page; --warnings reports what groff finds wrong.
    render() { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null; }
    run "man -l $page.1" render "$file"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | col -b)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
      ran=$((ran + 1))
      if grep -qx "$section" <<<"$text"; then echo "ok   $page.1: $section"; else
        echo "FAIL $page.1 has no section $section"; failures=$((failures + 1)); fi
    done
    # Words of a phrase may fall on two lines.
    flat=$(tr -s ' \n' '  ' <<<"$text")
    for wanted in "OpenStreetMap contributors" "--help" "--version"; do
      ran=$((ran + 1))
      if grep -qF -- "$wanted" <<<"$flat"; then echo "ok   $page.1 names $wanted"; else
        echo "FAIL $page.1 does not name $wanted"; failures=$((failures + 1)); fi
    done
  done
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$SRC/docs/man/tarnvik.1" 2>/dev/null | col -b)
  for wanted in TARNVIK_OVERPASS_URL XDG_CACHE_HOME TARNVIK_MAP_CACHE_MB KEYS Ctrl+O \
                --window-size --testmode --log --demo-speed "-h, --help" "Try 'tarnvik --help'."; do
    ran=$((ran + 1))
    if grep -qF -- "$wanted" <<<"$text"; then echo "ok   tarnvik.1 names $wanted"; else
      echo "FAIL tarnvik.1 does not name $wanted"; failures=$((failures + 1)); fi
  done
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
[[ $ran -gt 0 ]] || exit 77
echo "all passed"
