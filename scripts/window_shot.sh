#!/usr/bin/env bash
# Takes the picture a window test sets up: runs TEST (a DISABLED_ test of the window
# tests) on a private display, waits for it to say the window is ready, and saves
# the screen, or the window titled TITLE alone (a dialog over another window comes
# out black on the whole screen), as OUT. Needs the Windows build (./test makes it).
#   scripts/window_shot.sh TEST OUT [TITLE]
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1
test=${1:?the test that shows the window} out=${2:?the picture to write} title=${3:-}
exe=${VL_WINDOWS_BIN:-$VL_ROOT/build/windows/bin}/ui_tests.exe
[ -f "$exe" ] || { echo "no $exe: build the windows preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
vl_wine_prefix "$VL_ROOT/build/wineprefix"
vl_start_xvfb || exit 1
sig=$(mktemp -d)
trap 'vl_stop_xvfb; wineserver -k >/dev/null 2>&1; rm -rf "$sig"' EXIT
VL_SHOT_DIR=$sig wine "$exe" --gtest_filter="$test" --gtest_also_run_disabled_tests >"$sig/log" 2>&1 &
test_pid=$!
for _ in $(seq 1 600); do [ -e "$sig/ready" ] && break; sleep 0.1; done
[ -e "$sig/ready" ] || { cat "$sig/log"; echo "the window never came up" >&2; exit 1; }
sleep "${VL_SHOT_SETTLE:-1}"
id=
[ -n "$title" ] && id=$(xwininfo -root -tree | grep -F "\"$title\"" | awk '{ print $1; exit }')
if [ -n "$title" ] && [ -z "$id" ]; then echo "no window titled '$title'" >&2; touch "$sig/taken"; exit 1; fi
if [ -n "$id" ]; then xwd -id "$id" -silent; else xwd -root -silent; fi | convert xwd:- "$out"
touch "$sig/taken"
wait "$test_pid"
grep -q '^\[  PASSED  \] 1 test' "$sig/log" || { cat "$sig/log"; exit 1; }
echo "wrote $out"
