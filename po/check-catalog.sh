#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a message id that the viewer's sources pass to _() (or mark with
# N_()) has no finished German translation in po/de.po: missing, empty and
# fuzzy entries all count as untranslated. Lists the offending ids.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
# xgettext's advice to name a bug address, which this project does not use.
quiet_xgettext() { grep -v -e 'msgid-bugs-address' -e 'Makevars' -e 'MSGID_BUGS_ADDRESS' || true; }
sources=(src/*/*.cpp src/*/*.h)
catalog=${1:-po/de.po}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --keyword=tr:1 --keyword=tr:2 --keyword=ntr:1,2 --force-po \
  -o "$work/used.pot" "${sources[@]}" 2> >(quiet_xgettext >&2)
if ! msgcmp --no-fuzzy-matching "$catalog" "$work/used.pot" 2>"$work/report"; then
  echo "Message ids used in src/ without a finished translation in $catalog:" >&2
  msgmerge --quiet --no-fuzzy-matching -o "$work/merged.po" "$catalog" "$work/used.pot"
  for kind in --untranslated --only-fuzzy; do
    msgattrib "$kind" --no-obsolete -o "$work/missing.po" "$work/merged.po"
    [[ -f $work/missing.po ]] || continue
    # shellcheck disable=SC2016
    msgexec -i "$work/missing.po" sh -c \
      '[ -z "$MSGEXEC_MSGID" ] || printf "  \"%s\"\n" "$MSGEXEC_MSGID"' >&2
    rm -f "$work/missing.po"
  done
  exit 1
fi
count=$(grep -c '^msgid ' "$work/used.pot" || true)
echo "All $((count > 0 ? count - 1 : 0)) message ids used in src/ are translated in $catalog."
