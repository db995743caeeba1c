#!/usr/bin/env bash
# A receipt being created is never taken by a receipt pass on another host: BOB's
# workstation DEMO-B stops inside the create of its receipt for ALICE, ALICE's
# client at DEMO-A runs its receipt pass meanwhile, and once BOB's side goes on the
# receipt must lie whole in ALICE's mailbox. A .exe under Wine and a native process
# see each other only through the byte-range locks, so each side is tried as either.
# With VL_E2E_TRANSPORT=tcp both workstations reach CORP through the daemon: the
# writer's create and the pass's opens and deletes meet in the server's sharing modes.
set -eu
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/driver/transport.bash"
vl_native_and_wine
BIN=$N WORK=$D
trap 'e2e_transport_stop; rm -rf "$D"' EXIT
export NWROOT=$D/net
unset VLSERVER ZRSERVER
child() { echo "--gtest_filter=ReceiptChild.DISABLED_$1 --gtest_also_run_disabled_tests"; }
wait_for() { for _ in $(seq 1 600); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "timed out: $1"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
ran() { grep -q '^\[  PASSED  \] 1 test' "$1" || { cat "$1"; fail "$2 did not run its test"; }; }

echo e2e-secret | "$N/nw" demo --password-stdin --iterations 1000 >/dev/null || fail "nw demo"
e2e_transport_start
alice_id=$(e2e_nw_admin user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
BOX=$NWROOT/servers/CORP/SYS/MAIL/$alice_id
[ -d "$BOX" ] || fail "no mailbox for ALICE"

# race WRITER PASS: each "native" or "wine".
race() {
    local writer=$1 pass=$2 pid
    rm -f "$D/paused" "$D/resume" "$BOX"/*.RED
    if [ "$writer" = wine ]; then
        NWSTATION=DEMO-B VL_MP_PAUSED=$(winepath -w "$D/paused") VL_MP_RESUME=$(winepath -w "$D/resume") \
            wine "$W/core_tests.exe" $(child Writer) >"$D/writer.log" 2>&1 &
    else
        NWSTATION=DEMO-B VL_MP_PAUSED=$D/paused VL_MP_RESUME=$D/resume \
            "$N/core_tests" $(child Writer) >"$D/writer.log" 2>&1 &
    fi
    pid=$!
    wait_for "$D/paused"
    # Over TCP the server makes the receipt under its own name, so the pass meets it
    # there half made, created and still empty: only the sharing modes the server
    # arbitrates keep the pass off it.
    if [ "${VL_E2E_TRANSPORT:-}" = tcp ]; then
        local pending=("$BOX"/*.RED)
        [ -e "${pending[0]}" ] && [ "$(stat -c %s "${pending[0]}")" -eq 0 ] ||
            { ls -la "$BOX"; fail "the $writer writer paused with no empty receipt in ALICE's mailbox"; }
    fi
    if [ "$pass" = wine ]; then
        NWSTATION=DEMO-A wine "$W/core_tests.exe" $(child Pass) >"$D/pass.log" 2>&1 || { cat "$D/pass.log"; fail "$pass pass"; }
    else
        NWSTATION=DEMO-A "$N/core_tests" $(child Pass) >"$D/pass.log" 2>&1 || { cat "$D/pass.log"; fail "$pass pass"; }
    fi
    touch "$D/resume"
    wait "$pid" || { cat "$D/writer.log"; fail "$writer writer"; }
    ran "$D/pass.log" "the $pass pass"
    ran "$D/writer.log" "the $writer writer"
    local receipts=("$BOX"/*.RED)
    [ -e "${receipts[0]}" ] || fail "$pass pass took the receipt a $writer writer was creating"
    [ "${#receipts[@]}" -eq 1 ] && [ "$(stat -c %s "${receipts[0]}")" -eq 14 ] ||
        fail "a $writer writer left ${#receipts[@]} receipt(s), not one of 14 bytes"
}

race wine native
race native wine
echo "receipts being created are left alone by passes on the other side"
