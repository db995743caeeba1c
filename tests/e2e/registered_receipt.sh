#!/usr/bin/env bash
# A registered message between two workstations of the demo network. ALICE at
# DEMO-A sends it to BOB with vlmail; ALICE's client (a window test process at
# DEMO-A) shows the log entry Unread; BOB's client (another process, at DEMO-B)
# lists the message, opens it and so marks it read and drops the receipt into
# ALICE's mailbox; ALICE's next timer tick shows the entry Read with the time of
# reading, which vlmail then finds in ALICE's MAIL.LOG as well.
# Needs the Windows build, Wine with its prefix, and a display (./test has them).
# VL_E2E_SHOT=FILE also takes a screenshot of BOB's view window into FILE.
set -u
. "$(dirname "$0")/driver/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
WBIN=${VL_WINDOWS_BIN:?VL_WINDOWS_BIN names the Windows build directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
[ -f "$WBIN/ui_tests.exe" ] || { echo "no $WBIN/ui_tests.exe"; exit 1; }
[ -n "${WINEPREFIX:-}" ] && command -v wine >/dev/null 2>&1 || { echo "needs Wine and WINEPREFIX"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "needs a display"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-receipt.XXXXXX")
SENDER=
cleanup() {
    [ -n "$SENDER" ] && kill "$SENDER" 2>/dev/null
    e2e_transport_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
export NWROOT="$WORK/net"
unset VLSERVER ZRSERVER
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
at() { local station=$1; shift; NWSTATION=$station "$@"; }
# One of the two client sides, as its own process at a workstation.
client() {
    local station=$1 side=$2; shift 2
    at "$station" env VL_E2E_DIR="$WORK/sig" "$@" GTEST_COLOR=no \
        wine "$WBIN/ui_tests.exe" --gtest_filter="TwoWorkstations.$side"
}
ran() {  # a client's log: its one test ran and passed (not skipped, not filtered away)
    grep -q '^\[  PASSED  \] 1 test' "$1" && ! grep -q '^\[  SKIPPED \]' "$1"
}
await() {  # signal file, seconds
    local i
    for i in $(seq 1 $(($2 * 10))); do [ -e "$WORK/sig/$1" ] && return 0; sleep 0.1; done
    return 1
}
mkdir -p "$WORK/sig"

echo e2e-secret | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
e2e_transport_start
printf 'Please confirm that you have read this.\n' |
    at DEMO-A "$VLMAIL" send --to BOB --subject "Registered e2e" --registered >"$WORK/out" 2>&1 ||
    { cat "$WORK/out"; echo "registered send failed"; exit 1; }

at DEMO-A "$VLMAIL" list Mail-Log >"$WORK/log" 2>&1 || fail "vlmail list Mail-Log"
grep -q "Unread  *BOB  *Registered e2e" "$WORK/log" || { fail "no Unread log entry for BOB"; cat "$WORK/log"; }
at DEMO-B env VLSERVER=CORP "$VLMAIL" list >"$WORK/inbox" 2>&1 || fail "vlmail list as BOB"
grep -q " NEW .*Alice Archer  *Registered e2e" "$WORK/inbox" || { fail "BOB's inbox lacks the message"; cat "$WORK/inbox"; }

client DEMO-A SenderSeesTheLogEntryReadOnTheNextTick >"$WORK/sender.log" 2>&1 &
SENDER=$!
await sender-ready 60 || { cat "$WORK/sender.log"; echo "ALICE's client did not come up"; exit 1; }

SHOT=${VL_E2E_SHOT:-}
if [ -n "$SHOT" ]; then
    (await view-open 60 && sleep 1 && xwd -root -silent | convert xwd:- "$SHOT"; touch "$WORK/sig/shot-taken") &
fi
if ! client DEMO-B ReaderShowsTheMessageAndDropsTheReceipt VLSERVER=CORP ${SHOT:+VL_E2E_SHOT=1} >"$WORK/reader.log" 2>&1; then
    fail "BOB's client"
    tail -n 30 "$WORK/reader.log"
fi
ran "$WORK/reader.log" || { fail "BOB's client did not run its test"; tail -n 30 "$WORK/reader.log"; }
at DEMO-B env VLSERVER=CORP "$VLMAIL" list >"$WORK/inbox" 2>&1
grep -q " NEW .*Registered e2e" "$WORK/inbox" && fail "the message is still NEW in BOB's inbox"
touch "$WORK/sig/reader-done"

wait "$SENDER"
rc=$?
SENDER=
[ "$rc" -eq 0 ] && ran "$WORK/sender.log" || { fail "ALICE's client"; tail -n 30 "$WORK/sender.log"; }

at DEMO-A "$VLMAIL" list Mail-Log >"$WORK/log" 2>&1 || fail "vlmail list Mail-Log"
grep -q "Read [0-9/]* [0-9:]* *[APap]*[Mm]*  *BOB  *Registered e2e" "$WORK/log" ||
    { fail "the log entry for BOB is not Read with its time"; cat "$WORK/log"; }

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "registered receipt end to end: all checks passed"
