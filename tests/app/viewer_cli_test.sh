#!/usr/bin/env bash
# The viewer's command line where no window is needed: usage errors, --help,
# --version, an unusable log file and a missing display.
#
#   viewer_cli_test.sh BIN_DIR
set -uo pipefail
VIEWER=$1/tarnvik
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
unset SDL_VIDEODRIVER
USAGE='Usage: tarnvik.bin [--window-size WIDTHxHEIGHT|fullscreen] [--testmode] [--log FILE] [--demo-speed N] [--no-settings] [TRACK.gpx] [MAP.osm]'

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

usage_re=$(sed 's/[][|.]/\\&/g' <<<"$USAGE")
for args in "--verbose" "--window-size 849x650" "--window-size 850x649" \
            "--window-size 8193x700" "--window-size 1100X720" "--window-size 1100x720x" \
            "--window-size 1100" "--demo-speed 0.09" "--demo-speed 100.5" "--demo-speed abc" \
            "--demo-speed 5x" "--demo-speed inf" "--demo-speed nan" "--testmode --testmode" \
            "--log a.log --log b.log" "--window-size 900x700 --window-size 900x700" \
            "a.gpx b.osm c.gpx" "--log"; do
  # shellcheck disable=SC2086
  check "usage error: $args" 2 '' "$usage_re" -- $args
done
check "empty log name" 2 '' "$usage_re" -- --log ""
# --help: the usage line under the program's name, then the options and keys.
help_status=0
"$VIEWER" --help >"$work/help" 2>"$work/help.err" </dev/null || help_status=$?
if [[ $help_status -eq 0 && ! -s "$work/help.err" ]] &&
   head -n 1 "$work/help" | grep -q '^Usage: tarnvik \[--window-size' &&
   grep -q -- '--demo-speed N' "$work/help" && grep -q 'Ctrl+O' "$work/help" &&
   grep -q 'TARNVIK_OVERPASS_URL' "$work/help"; then
  echo "ok   --help"
else
  echo "FAIL --help: status $help_status"
  cat "$work/help" "$work/help.err"
  failures=$((failures + 1))
fi
check "--version" 0 'Tarnvik 0\.1\.0' '' -- --version
# The log file cannot be opened: status 2 and nothing said.
check "unusable log file" 2 '' '' -- --log "$work/no/such/dir/run.log"
# No display: a clear message and status 1.
DISPLAY= WAYLAND_DISPLAY= check "no display" 1 '' \
  'Tarnvik needs a graphical display: .+' --
unset DISPLAY
check "no display (unset)" 1 '' 'Tarnvik needs a graphical display: .+' --

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
