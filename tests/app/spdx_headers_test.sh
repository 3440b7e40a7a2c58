#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence line of the source files (scripts/spdx-headers.sh).
#
#   spdx_headers_test.sh script SOURCE_DIR   the script on a scratch repository:
#                                            the line where it belongs, once
#   spdx_headers_test.sh tree SOURCE_DIR     every source file of SOURCE_DIR has it
#
# Status 77 (skipped) without git, or for "tree" outside a git work tree.
set -uo pipefail
mode=$1
SRC=$(cd "$2" && pwd)
command -v git >/dev/null 2>&1 || { echo "skip: git is not installed"; exit 77; }
failures=0

verdict() {  # verdict NAME COMMAND...: the command must succeed
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

expect() {  # expect NAME FILE EXPECTED_TEXT
  if [[ "$(cat "$2")" == "$3" ]]; then echo "ok   $1"; else
    echo "FAIL $1:"; sed 's/^/  | /' "$2"; failures=$((failures + 1)); fi
}

case "$mode" in
  script)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    repo=$work/repo
    mkdir -p "$repo/scripts" "$repo/src/sub" "$repo/cmake"
    cp "$SRC/scripts/spdx-headers.sh" "$repo/scripts/"
    printf '#include "a.h"\nint main() { return 0; }\n' >"$repo/src/a.cpp"
    printf '#pragma once\n' >"$repo/src/sub/a.h"
    printf '// SPDX-License-Identifier: GPL-3.0-or-later\n// Has it.\n' >"$repo/src/b.cpp"
    printf '#!/bin/sh\necho hi\n' >"$repo/run.sh"
    chmod 755 "$repo/run.sh"
    printf '#!/usr/bin/env python3\n# SPDX-License-Identifier: GPL-3.0-or-later\nprint(1)\n' \
      >"$repo/done.py"
    printf 'add_subdirectory(sub)\n' >"$repo/src/CMakeLists.txt"
    printf 'set(X 1)\n' >"$repo/cmake/X.cmake"
    printf '#define V "@V@"\n' >"$repo/src/version.h.in"
    printf 'Not a source file.\n' >"$repo/README.md"
    printf 'int untracked;\n' >"$repo/src/untracked.cpp"
    (cd "$repo" && git init -q && git add scripts src/a.cpp src/sub src/b.cpp run.sh done.py \
       src/CMakeLists.txt cmake src/version.h.in README.md && git -c user.name=t \
       -c user.email=t@t commit -qm files) || { echo "FAIL git repository"; exit 1; }
    status=0
    (cd "$repo" && ./scripts/spdx-headers.sh --check >"$work/check" 2>&1) || status=$?
    listed() {
      [[ $status -eq 1 ]] && grep -qx 'src/a.cpp' "$work/check" &&
        ! grep -q 'b\.cpp\|done\.py' "$work/check"
    }
    verdict "--check lists the files without the line" listed || cat "$work/check"
    (cd "$repo" && ./scripts/spdx-headers.sh >/dev/null) || { echo "FAIL the script"; failures=$((failures + 1)); }
    c='// SPDX-License-Identifier: GPL-3.0-or-later'
    h='# SPDX-License-Identifier: GPL-3.0-or-later'
    expect "C++ file" "$repo/src/a.cpp" "$c"$'\n#include "a.h"\nint main() { return 0; }'
    expect "header in a subfolder" "$repo/src/sub/a.h" "$c"$'\n#pragma once'
    expect "file that had it" "$repo/src/b.cpp" "$c"$'\n// Has it.'
    expect "shell script, after its #! line" "$repo/run.sh" $'#!/bin/sh\n'"$h"$'\necho hi'
    expect "Python file that had it" "$repo/done.py" \
      $'#!/usr/bin/env python3\n'"$h"$'\nprint(1)'
    expect "CMakeLists.txt" "$repo/src/CMakeLists.txt" "$h"$'\nadd_subdirectory(sub)'
    expect "CMake module" "$repo/cmake/X.cmake" "$h"$'\nset(X 1)'
    expect "header template" "$repo/src/version.h.in" "$c"$'\n#define V "@V@"'
    expect "not a source file" "$repo/README.md" 'Not a source file.'
    expect "a file git does not know" "$repo/src/untracked.cpp" 'int untracked;'
    verdict "the script stays executable" test -x "$repo/run.sh"
    # A second run changes nothing.
    before=$(cd "$repo" && git diff | sha256sum)
    (cd "$repo" && ./scripts/spdx-headers.sh >"$work/again")
    after=$(cd "$repo" && git diff | sha256sum)
    unchanged() { [[ $before == "$after" ]] && grep -q 'to 0 files' "$work/again"; }
    verdict "a second run changes nothing" unchanged
    checked() { (cd "$repo" && ./scripts/spdx-headers.sh --check >/dev/null); }
    verdict "--check passes afterwards" checked
    ;;
  tree)
    git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
      { echo "skip: $SRC is not a git work tree"; exit 77; }
    if "$SRC/scripts/spdx-headers.sh" --check; then echo "ok   every source file has the line"; else
      failures=$((failures + 1)); fi
    ;;
  *) echo "usage: spdx_headers_test.sh script|tree SOURCE_DIR" >&2; exit 2 ;;
esac

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
