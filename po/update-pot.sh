#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates po/tarnvik.pot from the viewer's sources (texts passed to _() or
# marked with N_(); comments starting with "TRANSLATORS:" go along) and merges
# it into every translation. Ids that the sources no longer use stay in the
# .po files as obsolete entries (#~) and come back if the text returns.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
# xgettext's advice to name a bug address, which this project does not use.
quiet_xgettext() { grep -v -e 'msgid-bugs-address' -e 'Makevars' -e 'MSGID_BUGS_ADDRESS' || true; }
sources=(src/*/*.cpp src/*/*.h)
version=$(sed -n 's/^project(Tarnvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --keyword=tr:1 --keyword=tr:2 --keyword=ntr:1,2 \
  --add-comments=TRANSLATORS: --package-name=tarnvik --package-version="$version" \
  --force-po -o po/tarnvik.pot "${sources[@]}" 2> >(quiet_xgettext >&2)
echo "po/tarnvik.pot: $(($(grep -c '^msgid ' po/tarnvik.pot) - 1)) message ids"

for po in po/*.po; do
  msgmerge --quiet --update --backup=none --previous "$po" po/tarnvik.pot
  echo "$po: $(msgfmt --statistics -o /dev/null "$po" 2>&1)"
  obsolete=$(grep -c '^#~ msgid ' "$po" || true)
  if [[ $obsolete -gt 0 ]]; then
    echo "$po: $obsolete obsolete entries kept (no longer used by the sources)"
  fi
done
