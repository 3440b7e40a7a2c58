# SPDX-License-Identifier: GPL-3.0-or-later
# tarnvik_embed(<target> <symbol> <input file>)
#
# Compiles <input file> into <target> as
#   extern const unsigned char <symbol>[];      // the bytes, plus a trailing NUL
#   extern const size_t <symbol>_size;          // the byte count without the NUL
# The array is regenerated whenever the input changes.
function(tarnvik_embed target symbol input)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
