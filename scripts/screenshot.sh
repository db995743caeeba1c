#!/usr/bin/env bash
# Refreshes docs/main-window.png: what ./run shows, taken on a private display.
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1
out=${1:-docs/main-window.png}
mkdir -p "$(dirname "$out")"
vl_start_xvfb || exit 1
trap 'vl_stop_xvfb; WINEPREFIX="$VL_RUN_PREFIX" wineserver -k >/dev/null 2>&1' EXIT
./run >/dev/null 2>&1 &
runpid=$!
# Wait for the main window to be painted.
for _ in $(seq 1 60); do
    sleep 1
    xwininfo -root -tree 2>/dev/null | grep -q 'Velantrix! Electronic Mail System' && break
done
sleep "${VL_SHOT_SETTLE:-3}"
xwd -root -silent | convert xwd:- "$out"
kill "$runpid" 2>/dev/null
echo "wrote $out"
