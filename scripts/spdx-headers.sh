#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every source file of the project its licence line as its first line
# (after the "#!" line of a script): "// SPDX-License-Identifier: ..." in C
# and C++ files, "# SPDX-License-Identifier: ..." in shell, Python and CMake
# files. A file that already has the line anywhere in its first two lines is
# left as it is, so running the script again changes nothing.
#
#   scripts/spdx-headers.sh           add the missing lines
#   scripts/spdx-headers.sh --check   only list the files without one (status 1 if any)
#
# The files are those git knows (committed or added) with these names:
# *.c *.cpp *.h *.h.in, *.sh *.py *.cmake and CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly LICENSE=GPL-3.0-or-later

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: scripts/spdx-headers.sh [--check]" >&2; exit 2 ;;
esac

# The comment that opens the line for FILE: // or #.
comment_of() {
  case "$1" in
    *.c | *.cpp | *.h | *.h.in) echo "//" ;;
    *) echo "#" ;;
  esac
}

# True when FILE has the identifier in its first two lines.
has_line() {
  head -n 2 -- "$1" | grep -q "SPDX-License-Identifier: $LICENSE\$"
}

missing=0
while IFS= read -r -d '' file; do
  [[ -f "$file" ]] || continue
  has_line "$file" && continue
  missing=$((missing + 1))
  if $check; then
    echo "$file"
    continue
  fi
  line="$(comment_of "$file") SPDX-License-Identifier: $LICENSE"
  tmp=$(mktemp "$file.XXXXXX")
  if [[ $(head -c 2 -- "$file") == '#!' ]]; then
    { printf '%s\n' "$(head -n 1 -- "$file")" "$line"; tail -n +2 -- "$file"; } >"$tmp"
  else
    { printf '%s\n' "$line"; cat -- "$file"; } >"$tmp"
  fi
  # The file keeps its mode (scripts stay executable).
  chmod --reference="$file" "$tmp"
  mv -- "$tmp" "$file"
done < <(git ls-files -z --cached -- '*.c' '*.cpp' '*.h' '*.h.in' '*.sh' '*.py' '*.cmake' \
           'CMakeLists.txt' '**/CMakeLists.txt')

if $check && [[ $missing -gt 0 ]]; then
  echo "spdx-headers: $missing files without the licence line" >&2
  exit 1
fi
$check || echo "spdx-headers: added the licence line to $missing files"
