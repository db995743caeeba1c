# Sourced by the end-to-end scripts that drive two real clients of the demo network
# from outside: ALICE at workstation DEMO-A and BOB at DEMO-B. Gives them a fresh
# demo network in a scratch directory, the driver, screenshots, a failure count, and
# a clean end that closes the clients. The name of the scratch directory names the
# script that uses it.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
WIN=${VL_WINDOWS_BIN:?VL_WINDOWS_BIN names the Windows build directory}
for need in "$WIN/VELANTRW.EXE" "$WIN/vl_uidriver.exe" "$WIN/vl_uiprobe.dll"; do
    [ -f "$need" ] || { echo "missing $need"; exit 1; }
done
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] && command -v wine >/dev/null 2>&1 ||
    { echo "needs Wine with WINEPREFIX and an X display"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-$(basename "$0" .sh).XXXXXX")
export NWROOT="$WORK/net"
unset VLSERVER ZRSERVER
FAILURES=0
PIDS=()
MAINS=()

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
drive() { wine "$WIN/vl_uidriver.exe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# With VL_E2E_SHOTS naming a directory, the screen goes there as NAME.png; with a
# TITLE, the window of that title alone (a dialog over another window may come out
# black on the whole screen).
shot() {
    [ -n "${VL_E2E_SHOTS:-}" ] || return 0
    mkdir -p "$VL_E2E_SHOTS" && sleep 1
    local id=
    [ -n "${2:-}" ] && id=$(xwininfo -root -tree | grep -F "\"$2\"" | awk '{ print $1; exit }')
    if [ -n "$id" ]; then xwd -id "$id" -silent; else xwd -root -silent; fi | convert xwd:- "$VL_E2E_SHOTS/$1.png"
}
finish() {
    local rc=$? m p
    # A failed script leaves the screen as it was, and the boxes it shows, for the log.
    if [ "$rc" -ne 0 ] && [ -n "${VL_E2E_FAILSHOT:-}" ]; then
        xwd -root -silent 2>/dev/null | convert xwd:- "$VL_E2E_FAILSHOT" 2>/dev/null &&
            echo "the screen at the failure: $VL_E2E_FAILSHOT"
        for m in $(drive all '#32770' | tr ',' ' '); do echo "a dialog or box is open: '$(drive text "$m")'"; done
    fi
    for m in "${MAINS[@]}"; do drive close "$m" >/dev/null 2>&1; done
    for m in "${MAINS[@]}"; do drive gone "$m" --timeout 10 >/dev/null 2>&1; done
    for p in "${PIDS[@]}"; do
        kill -0 "$p" 2>/dev/null && { sleep 2; kill "$p" 2>/dev/null; }
        wait "$p" 2>/dev/null
    done
    e2e_transport_stop
    rm -rf "$WORK"
}
trap finish EXIT

"$BIN/nw" demo --password-stdin --iterations 1000 <<<"e2e-secret" >/dev/null || { echo "nw demo failed"; exit 1; }

e2e_transport_start

# Starts ALICE's client: A names its main window.
# A main window of a program still closing (the script before this one) is never
# taken for the new one.
start_alice() {
    OLDMAINS=$(drive all ZRWin)
    NWSTATION=DEMO-A wine "$WIN/VELANTRW.EXE" >"$WORK/a.log" 2>&1 &
    PIDS+=($!)
    A=$(drive find ZRWin --not "$OLDMAINS" --timeout 60) || { echo "ALICE's client did not start"; cat "$WORK/a.log"; exit 1; }
    MAINS+=("$A")
}

# Starts both clients, ALICE's above BOB's: A and B name their main windows.
start_clients() {
    start_alice
    NWSTATION=DEMO-B VLSERVER=CORP wine "$WIN/VELANTRW.EXE" >"$WORK/b.log" 2>&1 &
    PIDS+=($!)
    B=$(drive find ZRWin --not "$A${OLDMAINS:+,$OLDMAINS}" --timeout 60) || { echo "BOB's client did not start"; cat "$WORK/b.log"; exit 1; }
    MAINS+=("$B")
    drive move "$A" 0 0 700 360
    drive move "$B" 324 408 700 360
}

# The end: the failures counted, or the script's own words for success.
conclude() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed"
        exit 1
    fi
    echo "$1: all checks passed"
}
