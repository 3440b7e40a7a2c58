# SPDX-License-Identifier: GPL-3.0-or-later
# Script mode: writes a header that defines SYMBOL as the byte size of INPUT,
# so that the table of embedded catalogs is a compile-time constant.
file(SIZE "${INPUT}" size)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#pragma once\n#define ${SYMBOL} ${size}u\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
