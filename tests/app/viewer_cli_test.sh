#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The viewer's command line where no window is needed: usage errors (the
# reason, then where the help is), --help and -h, --version, an unusable log
# file and a missing display.
#
#   viewer_cli_test.sh BIN_DIR
set -uo pipefail
VIEWER=$1/tarnvik
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
unset SDL_VIDEODRIVER
# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- ARGS...
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  local status=0
  "$VIEWER" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  local out err
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [[ $status -ne $want_status ]] || ! grep -Eqx -- "$want_out" <<<"$out" ||
     ! grep -Eqx -- "$want_err" <<<"$err"; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  stdout: $out"
    echo "  stderr: $err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A usage error: the reason under the program's name, then where the help is;
# nothing on standard output, status 2. The table: ARGS|REASON (an extended
# regular expression).
try_re="Try 'tarnvik --help'\."
while IFS='|' read -r args reason; do
  [[ -n "$args" ]] || continue
  # shellcheck disable=SC2086
  check "usage error: $args" 2 '' "tarnvik: $reason
$try_re" -- $args
done <<'END'
--bogus|unknown option '--bogus'
--bogus=3 a.gpx|unknown option '--bogus'
-x|unknown option '-x'
-v x.gpx|unknown option '-v'
--verbose|unknown option '--verbose'
--window-size 849x650|invalid window size '849x650' \(WIDTHxHEIGHT from 850x650 to 8192x8192, or fullscreen\)
--window-size=850x649|invalid window size '850x649' \(.*\)
--window-size 8193x700|invalid window size '8193x700' \(.*\)
--window-size 1100X720|invalid window size '1100X720' \(.*\)
--window-size 1100x720x|invalid window size '1100x720x' \(.*\)
--window-size 1100|invalid window size '1100' \(.*\)
--window-size|option '--window-size' needs a value
--window-size 900x700 --window-size 900x700|option '--window-size' given twice
--demo-speed 0.09|invalid demo speed '0\.09' \(a number from 0\.1 to 100\)
--demo-speed=100.5|invalid demo speed '100\.5' \(.*\)
--demo-speed abc|invalid demo speed 'abc' \(.*\)
--demo-speed 5x|invalid demo speed '5x' \(.*\)
--demo-speed inf|invalid demo speed 'inf' \(.*\)
--demo-speed nan|invalid demo speed 'nan' \(.*\)
--testmode --testmode|option '--testmode' given twice
--testmode=1|option '--testmode' takes no value
--help=all|option '--help' takes no value
--log a.log --log b.log|option '--log' given twice
--log=|option '--log' needs a file name
--log|option '--log' needs a value
a.gpx b.osm c.osm|extra map 'c\.osm' \(at most one map\)
a.gpx -- b.osm c.pbf|extra map 'c\.pbf' \(.*\)
END
check "empty log name" 2 '' "tarnvik: option '--log' needs a file name
$try_re" -- --log ""
# The program's own name, whatever it was started as.
ln -s "$(readlink -f "$VIEWER")" "$work/tv"
saved=$VIEWER
VIEWER=$work/tv
check "usage error under another name" 2 '' "tv: unknown option '--bogus'
Try 'tv --help'\." -- --bogus
VIEWER=$saved
# --help and -h: the usage line under the program's name, then the options and keys.
for help in --help -h --he "--testmode --help" "a.gpx -h"; do
  help_status=0
  # shellcheck disable=SC2086
  "$VIEWER" $help >"$work/help" 2>"$work/help.err" </dev/null || help_status=$?
  if [[ $help_status -eq 0 && ! -s "$work/help.err" ]] &&
     head -n 1 "$work/help" | grep -q '^Usage: tarnvik \[--window-size' &&
     grep -q -- '--demo-speed N' "$work/help" && grep -q 'Ctrl+O' "$work/help" &&
     grep -q 'TARNVIK_OVERPASS_URL' "$work/help"; then
    echo "ok   $help"
  else
    echo "FAIL $help: status $help_status"
    cat "$work/help" "$work/help.err"
    failures=$((failures + 1))
  fi
done
check "--version" 0 'Tarnvik 0\.1\.0' '' -- --version
# The log file cannot be opened: status 2 and nothing said.
check "unusable log file" 2 '' '' -- --log "$work/no/such/dir/run.log"
check "unusable log file (--log=)" 2 '' '' -- --log="$work/no/such/dir/run.log"
# No display: a clear message and status 1.
DISPLAY= WAYLAND_DISPLAY= check "no display" 1 '' \
  'Tarnvik needs a graphical display: .+' --
unset DISPLAY
check "no display (unset)" 1 '' 'Tarnvik needs a graphical display: .+' --
# After "--" an argument that looks like an option is a file: the command line
# is accepted and start-up goes on to the display.
check "-- then -h" 1 '' 'Tarnvik needs a graphical display: .+' -- -- -h

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
