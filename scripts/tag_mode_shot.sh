#!/usr/bin/env bash
# Refreshes docs/tag-mode.png: the main window in tag mode with tagged rows, shown
# by a window test on a private display. Needs the Windows build (./test makes it).
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1
out=${1:-docs/tag-mode.png}
exe=${VL_WINDOWS_BIN:-$VL_ROOT/build/windows/bin}/ui_tests.exe
[ -f "$exe" ] || { echo "no $exe: build the windows preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
vl_wine_prefix "$VL_ROOT/build/wineprefix"
vl_start_xvfb || exit 1
sig=$(mktemp -d)
trap 'vl_stop_xvfb; wineserver -k >/dev/null 2>&1; rm -rf "$sig"' EXIT
VL_SHOT_DIR=$sig wine "$exe" --gtest_filter=TagMode.DISABLED_Picture --gtest_also_run_disabled_tests \
    >"$sig/log" 2>&1 &
test_pid=$!
for _ in $(seq 1 600); do [ -e "$sig/ready" ] && break; sleep 0.1; done
[ -e "$sig/ready" ] || { cat "$sig/log"; echo "the window never came up" >&2; exit 1; }
sleep "${VL_SHOT_SETTLE:-1}"
xwd -root -silent | convert xwd:- "$out"
touch "$sig/taken"
wait "$test_pid"
grep -q '^\[  PASSED  \] 1 test' "$sig/log" || { cat "$sig/log"; exit 1; }
echo "wrote $out"
