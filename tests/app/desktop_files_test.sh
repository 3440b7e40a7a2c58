#!/usr/bin/env bash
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
for line in 'Exec=tarnvik %f' 'MimeType=application/gpx+xml;' 'Icon=tarnvik' 'Type=Application'; do
  ran=$((ran + 1))
  if grep -qxF "$line" "$desktop"; then echo "ok   desktop entry: $line"; else
    echo "FAIL desktop entry lacks: $line"; failures=$((failures + 1)); fi
done

if have appstreamcli "the AppStream metadata"; then
  # Without network: the screenshot's address is checked for its form only.
  validate_metainfo() { appstreamcli validate --no-net --no-color "$1" | grep -v '^✔' ; return "${PIPESTATUS[0]}"; }
  run "appstreamcli validate" validate_metainfo "$metainfo"
fi
for wanted in '<launchable type="desktop-id">tarnvik.desktop</launchable>' '<screenshot type="default">' \
              'OpenStreetMap contributors' '<mediatype>application/gpx+xml</mediatype>'; do
  ran=$((ran + 1))
  if grep -qF "$wanted" "$metainfo"; then echo "ok   metainfo: $wanted"; else
    echo "FAIL metainfo lacks: $wanted"; failures=$((failures + 1)); fi
done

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
  for wanted in TARNVIK_OVERPASS_URL XDG_CACHE_HOME KEYS Ctrl+O --window-size --testmode \
                --log --demo-speed; do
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
