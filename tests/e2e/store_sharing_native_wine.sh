#!/usr/bin/env bash
# Folder sharing between native processes and .exe processes under Wine on one host:
# both take the same byte-range locks (Wine's server turns LockFileEx into host fcntl
# locks), so a folder held on one side is busy for the other, and appenders of both
# kinds filling one folder lose nothing.
set -eu
. "$(dirname "$0")/../../scripts/common.sh"
vl_native_and_wine
child() { echo "--gtest_filter=StoreChild.DISABLED_$1 --gtest_also_run_disabled_tests"; }
wait_for() { for _ in $(seq 1 400); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "timed out: $1"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }

"$N/vlmail" append "$D/MAIL.DAT" --subject one --from-user A --from-server S >/dev/null

# A native process holds the folder for an update: the .exe cannot append, can read.
VL_MP_FOLDER=$D/MAIL.DAT VL_MP_READY=$D/ready VL_MP_RELEASE=$D/release \
    "$N/core_tests" $(child Holder) >/dev/null &
holder=$!
wait_for "$D/ready"
if wine "$W/vlmail.exe" append "$D/MAIL.DAT" --subject two --from-user A --from-server S 2>/dev/null; then
    fail "wine appended while a native process held the folder"
fi
wine "$W/vlmail.exe" dump "$D/MAIL.DAT" | grep -q "1 message" || fail "wine could not read a held folder"
touch "$D/release"; wait "$holder"
wine "$W/vlmail.exe" append "$D/MAIL.DAT" --subject two --from-user A --from-server S >/dev/null \
    || fail "wine could not append after the release"

# And the other way round.
rm -f "$D/ready" "$D/release"
VL_MP_FOLDER=$(winepath -w "$D/MAIL.DAT") VL_MP_READY=$(winepath -w "$D/ready") \
    VL_MP_RELEASE=$(winepath -w "$D/release") wine "$W/core_tests.exe" $(child Holder) >/dev/null &
holder=$!
wait_for "$D/ready"
if "$N/vlmail" append "$D/MAIL.DAT" --subject three --from-user A --from-server S 2>/dev/null; then
    fail "a native process appended while wine held the folder"
fi
touch "$D/release"; wait "$holder"
"$N/vlmail" append "$D/MAIL.DAT" --subject three --from-user A --from-server S >/dev/null \
    || fail "native append after the release"
[ "$(stat -c %s "$D/MAIL.DAT")" -eq $((3 * 1096)) ] || fail "three records expected"

# Two native and two Wine appenders of 1000 records each on one new folder.
F=$D/MP/MAIL.DAT
mkdir -p "$D/MP"
pids=()
for id in 0 1; do
    VL_MP_FOLDER=$F VL_MP_ID=$id VL_MP_COUNT=1000 "$N/core_tests" $(child Appender) >/dev/null &
    pids+=($!)
done
for id in 2 3; do
    VL_MP_FOLDER=$(winepath -w "$F") VL_MP_ID=$id VL_MP_COUNT=1000 wine "$W/core_tests.exe" $(child Appender) >/dev/null &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "an appender failed"; done
VL_MP_FOLDER=$F VL_MP_APPENDERS=4 VL_MP_COUNT=1000 "$N/core_tests" $(child Checker) >/dev/null \
    || fail "the folder does not hold every record whole"
echo "native and wine processes share folders correctly"
