# SPDX-License-Identifier: GPL-3.0-or-later
# tarnvik_x_test(<name> SCRIPT <script.sh> [ARGS <arg>...] [TIMEOUT <seconds>])
#
# Adds a CTest test that runs a bash script built on tests/support/xsession.sh: the script
# starts its own Xvfb, drives a program with xdotool and looks at screenshots. A script that
# exits with 77 (a tool is missing) is reported as skipped. The tests run one at a time and
# alone: they wait for windows and output with time limits, which a machine busy with the
# other tests (worse in sanitizer builds) can exceed.
include_guard(GLOBAL)
function(tarnvik_x_test name)
  cmake_parse_arguments(X "" "SCRIPT;TIMEOUT" "ARGS" ${ARGN})
  if(NOT X_TIMEOUT)
    set(X_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND bash ${X_SCRIPT} ${X_ARGS})
  set_tests_properties(${name} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT ${X_TIMEOUT}
    LABELS x11
    RUN_SERIAL TRUE
    ENVIRONMENT "XS_SUPPORT=${PROJECT_SOURCE_DIR}/tests/support")
endfunction()
