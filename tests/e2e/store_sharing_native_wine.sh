#!/usr/bin/env bash
# Folder sharing between native processes and .exe processes under Wine on one host:
# both take the same byte-range locks (Wine's server turns LockFileEx into host fcntl
# locks), so a folder held on one side is busy for the other, and appenders of both
# kinds filling one folder lose nothing.
# With VL_E2E_TRANSPORT=tcp the folder is ALICE's inbox on the demo network's CORP
# and every process a workstation reaching it through the daemon, which then
# arbitrates the sharing modes: while ALICE's client holds her inbox at DEMO-A, BOB's
# delivery into it from DEMO-B is refused and her own listing still reads it; then
# appenders of both kinds, ALICE's own and BOB's, fill it together.
set -eu
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/driver/transport.bash"
vl_native_and_wine
child() { echo "--gtest_filter=StoreChild.DISABLED_$1 --gtest_also_run_disabled_tests"; }
wait_for() { for _ in $(seq 1 400); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "timed out: $1"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
# A host file as a program of the side names it: "wine" for the .exe, else native.
path_for() { if [ "$1" = wine ]; then winepath -w "$2"; else printf '%s\n' "$2"; fi; }
# run_as SIDE [VAR=value...] PROGRAM ARGS: the side's build of the program, with
# those variables in its environment.
run_as() {
    local side=$1 vars=()
    shift
    while [[ $1 == [A-Z]*=* ]]; do vars+=("$1"); shift; done
    local program=$1
    shift
    if [ "$side" = wine ]; then env "${vars[@]}" wine "$W/$program.exe" "$@"; else env "${vars[@]}" "$N/$program" "$@"; fi
}

if [ "${VL_E2E_TRANSPORT:-}" = tcp ]; then
    BIN=$N WORK=$D
    export NWROOT=$D/net
    unset VLSERVER ZRSERVER
    trap 'e2e_transport_stop; rm -rf "$D"' EXIT
    echo e2e-secret | "$N/nw" demo --password-stdin --iterations 1000 >/dev/null || fail "nw demo"
    e2e_transport_start
    alice_id=$(e2e_nw_admin user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
    [ -n "$alice_id" ] || fail "no ALICE on CORP"
    # A server path: the same for both sides.
    folder() { printf '%s\n' "CORP/SYS:MAIL\\$alice_id\\$2"; }
    # Where the folder's owner works: the holder, the listing and the checker.
    OWNER_AT=NWSTATION=DEMO-A
    # An append from another workstation: BOB's delivery from DEMO-B.
    append() {  # side, subject
        printf 'Sent while the inbox may be held.\n' |
            run_as "$1" NWSTATION=DEMO-B VLSERVER=CORP vlmail send --to ALICE --subject "$2"
    }
    BUSY="Mail Not Sent to ALICE @ CORP. Mailbox Error!"
    count() {  # side: the messages in ALICE's inbox as her client at DEMO-A lists them
        run_as "$1" ${OWNER_AT:+"$OWNER_AT"} vlmail list | tr -d '\r' | sed -n 's/^NEW-Mail of ALICE @ CORP: \([0-9]*\)$/\1/p'
    }
    # The appenders, by VL_MP_ID: ALICE's and BOB's, of each kind.
    APPENDER_AT=(NWSTATION=DEMO-A NWSTATION=DEMO-B NWSTATION=DEMO-A NWSTATION=DEMO-B)
else
    folder() { path_for "$1" "$D/$2"; }
    OWNER_AT=
    append() { run_as "$1" vlmail append "$(folder "$1" MAIL.DAT)" --subject "$2" --from-user A --from-server S; }
    BUSY="(the folder is busy or cannot be written)"
    count() { run_as "$1" vlmail dump "$(folder "$1" MAIL.DAT)" | tr -d '\r' | sed -n 's/.*: \([0-9]*\) messages\?$/\1/p'; }
    APPENDER_AT=("" "" "" "")
fi

append native one >/dev/null || fail "the first append"

# held_by HOLDER OTHER: while a HOLDER process holds the folder for an update, the
# OTHER side cannot append but can read; after the release it appends.
held_by() {
    local holder=$1 other=$2 pid before
    rm -f "$D/ready" "$D/release"
    before=$(count native)
    run_as "$holder" ${OWNER_AT:+"$OWNER_AT"} VL_MP_FOLDER="$(folder "$holder" MAIL.DAT)" VL_MP_READY="$(path_for "$holder" "$D/ready")" \
        VL_MP_RELEASE="$(path_for "$holder" "$D/release")" core_tests $(child Holder) >/dev/null &
    pid=$!
    wait_for "$D/ready"
    if append "$other" "while held" >"$D/out" 2>&1; then
        fail "$other appended while $holder held the folder"
    fi
    grep -qF "$BUSY" "$D/out" || { cat "$D/out"; fail "$other's append was refused, but not for the held folder"; }
    [ "$(count "$other")" = "$before" ] || fail "$other could not read the folder $holder held, or it changed"
    touch "$D/release"
    wait "$pid" || fail "the $holder holder"
    append "$other" "after the release" >/dev/null || fail "$other could not append after the release"
    [ "$(count native)" = $((before + 1)) ] || fail "one message more expected after $other's append"
}
held_by native wine
held_by wine native
[ "$(count native)" = 3 ] || fail "three messages expected"

# Two native and two Wine appenders of 1000 records each on one new folder (over TCP
# ALICE's inbox, emptied first on the server's own account).
if [ "${VL_E2E_TRANSPORT:-}" = tcp ]; then
    rm -f "$NWROOT/servers/CORP/SYS/MAIL/$alice_id/MAIL.DAT"
    F=MAIL.DAT
else
    mkdir -p "$D/MP"
    F=MP/MAIL.DAT
fi
pids=()
for id in 0 1 2 3; do
    side=native
    [ "$id" -ge 2 ] && side=wine
    run_as "$side" ${APPENDER_AT[$id]:+"${APPENDER_AT[$id]}"} VL_MP_FOLDER="$(folder "$side" "$F")" VL_MP_ID=$id VL_MP_COUNT=1000 \
        core_tests $(child Appender) >/dev/null &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "an appender failed"; done
run_as native ${OWNER_AT:+"$OWNER_AT"} VL_MP_FOLDER="$(folder native "$F")" VL_MP_APPENDERS=4 VL_MP_COUNT=1000 core_tests $(child Checker) \
    >/dev/null || fail "the folder does not hold every record whole"
echo "native and wine processes share folders correctly"
