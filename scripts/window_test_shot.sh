#!/usr/bin/env bash
# Takes a picture that a window test sets up: runs the disabled window test TEST
# (Suite.DISABLED_Name) on a private display and takes the screen, or with TITLE
# the window of that title alone (a dialog over another window comes out black on
# the whole screen), between the test's signal files "ready" and "taken" of
# VL_SHOT_DIR. Needs the Windows build (./test makes it).
#
#   scripts/window_test_shot.sh TEST OUT.png [TITLE]
#   VL_SHOT_OVER=TITLE scripts/window_test_shot.sh TEST OUT.png
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1
[ $# -ge 2 ] || { echo "usage: $0 TEST OUT.png [TITLE]" >&2; exit 2; }
test_name=$1 out=$2 title=${3:-}
exe=${VL_WINDOWS_BIN:-$VL_ROOT/build/windows/bin}/ui_tests.exe
[ -f "$exe" ] || { echo "no $exe: build the windows preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
vl_wine_prefix "$VL_ROOT/build/wineprefix"
vl_start_xvfb || exit 1
sig=$(mktemp -d)
trap 'vl_stop_xvfb; wineserver -k >/dev/null 2>&1; rm -rf "$sig"' EXIT
VL_SHOT_DIR=$sig wine "$exe" --gtest_filter="$test_name" --gtest_also_run_disabled_tests >"$sig/log" 2>&1 &
test_pid=$!
for _ in $(seq 1 600); do [ -e "$sig/ready" ] && break; sleep 0.1; done
[ -e "$sig/ready" ] || { cat "$sig/log"; echo "the window never came up" >&2; exit 1; }
sleep "${VL_SHOT_SETTLE:-1}"
id=
[ -n "$title" ] && id=$(xwininfo -root -tree | grep -F "\"$title\"" | awk '{ print $1; exit }')
[ -n "$title" ] && [ -z "$id" ] && { echo "no window '$title' on the display" >&2; exit 1; }
if [ -n "$id" ]; then xwd -id "$id" -silent; else xwd -root -silent; fi | convert xwd:- "$out"
# VL_SHOT_OVER names a window that the whole screen shows black: it is taken
# alone and laid over the screen at its place.
if [ -z "$title" ] && [ -n "${VL_SHOT_OVER:-}" ]; then
    info=$(xwininfo -root -tree | grep -F "\"$VL_SHOT_OVER\"" | head -n 1)
    [ -n "$info" ] || { echo "no window '$VL_SHOT_OVER' on the display" >&2; exit 1; }
    pos=$(xwininfo -id "$(awk '{ print $1 }' <<<"$info")" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print "+" x "+" y }')
    xwd -id "$(awk '{ print $1 }' <<<"$info")" -silent | convert "$out" xwd:- -geometry "$pos" -composite "$out"
fi
touch "$sig/taken"
wait "$test_pid"
grep -q '^\[  PASSED  \] 1 test' "$sig/log" || { cat "$sig/log"; exit 1; }
echo "wrote $out"
