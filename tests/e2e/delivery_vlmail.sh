#!/usr/bin/env bash
# Delivery end to end on the demo network: ALICE at workstation DEMO-A sends with
# vlmail to a user on another server, through an alias, to a group and to a mailing
# list; every inbox is then read back with vlmail as its own user, each message must
# be there exactly once, each logged-in recipient must have its broadcast waiting,
# and a registered send must leave one Unread record per recipient in ALICE's mail log.
set -u
. "$(dirname "$0")/driver/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-delivery.XXXXXX")
trap 'e2e_transport_stop; rm -rf "$WORK"' EXIT
export NWROOT="$WORK/net"
unset VLSERVER ZRSERVER
PASSWORD=e2e-secret
FAILURES=0

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
# Runs a command as workstation $1.
at() { local station=$1; shift; NWSTATION=$station "$@"; }

echo "$PASSWORD" | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
e2e_transport_start

# Every recipient who is not already logged in gets a workstation of its own, so
# that each one can receive broadcasts and read its inbox.
declare -A STATION=([CORP/ALICE]=DEMO-A [CORP/BOB]=DEMO-B [SALES/HEIDI]=DEMO-B)
for who in CORP/CAROL CORP/DAVE CORP/FRANK SALES/GRACE LAB/KEN CORP/PAT SALES/PAT LAB/PAT; do
    station="CHK-${who//\//-}"
    echo "$PASSWORD" | at "$station" "$NW" login "$who" --password-stdin >/dev/null || { echo "login $who failed"; exit 1; }
    STATION[$who]=$station
done

# ALICE's personal mailing list TEAM: a 41-byte description, then 98 bytes per
# member (user 48, kind 1, server 49).
alice_id=$(e2e_nw_admin user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
[ -n "$alice_id" ] || { echo "no ALICE on CORP"; exit 1; }
field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }
{
    field "Project team" 41
    field FRANK 48; printf '\000'; field CORP 49
    field GRACE 48; printf '\001'; field SALES 49
    field KEN 48; printf '\002'; field LAB 49
} >"$NWROOT/servers/CORP/SYS/MAIL/$alice_id/TEAM.LST"

send() {  # subject, then vlmail send arguments; the output goes to $WORK/out
    local subject=$1; shift
    printf 'Message %s\nfrom the end-to-end test.\n' "$subject" |
        at DEMO-A "$VLMAIL" send --subject "$subject" "$@" >"$WORK/out" 2>&1
}
expect_line() {  # text: a whole line of the last send's output
    grep -qxF -- "$1" "$WORK/out" || { fail "no line '$1' in:"; sed 's/^/    /' "$WORK/out"; }
}

send "Other server" --to "heidi @ sales" || fail "send to another server"
expect_line "Delivered to HEIDI @ SALES"
send "Through an alias" --to "PAT" || fail "send through an alias"
expect_line "Delivered to PAT @ CORP (mailbox of PAT @ LAB)"
send "To a group" --to "#DEVELOPERS" || fail "send to a group"
expect_line "Message Sent to 3 User(s)."
send "To a list" --to "##TEAM" || fail "send to a mailing list"
expect_line "Delivered to FRANK @ CORP"
expect_line "Delivered to GRACE @ SALES"
expect_line "Delivered to KEN @ LAB"
send "Registered" --to "BOB, HEIDI @ SALES" --registered || fail "registered send"
expect_line "Message Sent to 2 User(s)."

# Refusals: one line each in the system's words; nobody reached means failure.
if send "Nobody" --to "NOBODY, ANN @ NOWHERE"; then fail "a send that reached nobody exited 0"; fi
expect_line "Mail Not Sent to NOBODY @ CORP. User Does Not Exist!"
expect_line "Mail Not Sent to User ANN Cannot Attach to File Server NOWHERE!"
expect_line "Message Sent to 0 User(s)."
send "Partly" --to "NOBODY, CAROL" || fail "a send that reached someone exited non-zero"
expect_line "Mail Not Sent to NOBODY @ CORP. User Does Not Exist!"
expect_line "Delivered to CAROL @ CORP"

# The Windows build delivers into the same network, when there is one and Wine to
# run it (with the prefix the test run set up).
WINDOWS_SENT=0
if [ -n "${VL_WINDOWS_BIN:-}" ] && [ -f "$VL_WINDOWS_BIN/vlmail.exe" ] && [ -n "${WINEPREFIX:-}" ] &&
    command -v wine >/dev/null 2>&1; then
    printf 'Sent by the Windows build.\n' |
        at DEMO-A wine "$VL_WINDOWS_BIN/vlmail.exe" send --to "CAROL" --subject "From Windows" >"$WORK/out" 2>&1 ||
        fail "vlmail.exe send"
    sed -i 's/\r$//' "$WORK/out"  # a Windows console ends its lines with CR LF
    expect_line "Delivered to CAROL @ CORP"
    WINDOWS_SENT=1
fi

# Every inbox, read by its owner: each expected message once, nothing else.
declare -A INBOX=(
    [CORP/ALICE]="To a group"
    [CORP/BOB]="To a group|Registered"
    [CORP/CAROL]="To a group|Partly"
    [SALES/HEIDI]="Other server|Registered"
    [LAB/PAT]="Through an alias"
    [CORP/PAT]=""
    [SALES/PAT]=""
    [CORP/FRANK]="To a list"
    [SALES/GRACE]="To a list"
    [LAB/KEN]="To a list"
    [CORP/DAVE]=""
)
[ "$WINDOWS_SENT" -eq 1 ] && INBOX[CORP/CAROL]+="|From Windows"
for who in "${!INBOX[@]}"; do
    at "${STATION[$who]}" env VLSERVER="${who%%/*}" "$VLMAIL" list >"$WORK/list" 2>&1 || { fail "vlmail list as $who"; continue; }
    head -n 1 "$WORK/list" | grep -q "of ${who#*/} @ ${who%%/*}:" || fail "vlmail list as $who read someone else's inbox"
    IFS='|' read -r -a subjects <<<"${INBOX[$who]}"
    [ "$(tail -n +3 "$WORK/list" | wc -l)" -eq "${#subjects[@]}" ] ||
        { fail "$who has $(tail -n +3 "$WORK/list" | wc -l) messages, expected ${#subjects[@]}"; sed 's/^/    /' "$WORK/list"; }
    for s in "${subjects[@]}"; do
        n=$(grep -c -- " NEW .*Alice Archer  *$s  " "$WORK/list")
        [ "$n" -eq 1 ] || fail "$who has '$s' $n times"
    done
done

# The blind copy: KEN sees the notice, FRANK (TO) and GRACE (CC) never see KEN.
at "${STATION[LAB/KEN]}" env VLSERVER=LAB "$VLMAIL" read 0 >"$WORK/read" 2>&1
grep -qxF "MESSAGE RECEIVED AS A BLIND CARBON COPY (BCC)." "$WORK/read" || fail "KEN's copy lacks the BCC notice"
at "${STATION[CORP/FRANK]}" "$VLMAIL" read 0 >"$WORK/read" 2>&1
grep -qxF "TO: FRANK" "$WORK/read" || { fail "FRANK's copy list"; sed 's/^/    /' "$WORK/read"; }
grep -qxF "CC: GRACE @ SALES" "$WORK/read" || fail "FRANK's copy does not name the CC recipient"
grep -q "KEN\|BLIND" "$WORK/read" && fail "FRANK's copy names the BCC recipient"

# Broadcasts: one waiting per message for every logged-in recipient, none for the
# sender's own copy, none for the users an alias passed by.
declare -A NOTICES=([DEMO-B]=4 [DEMO-A]=0)
for who in CORP/CAROL CORP/FRANK SALES/GRACE LAB/KEN LAB/PAT; do NOTICES[${STATION[$who]}]=1; done
NOTICES[${STATION[CORP/CAROL]}]=$((2 + WINDOWS_SENT))
for who in CORP/PAT SALES/PAT CORP/DAVE; do NOTICES[${STATION[$who]}]=0; done
for station in "${!NOTICES[@]}"; do
    n=$(at "$station" "$NW" listen --once | grep -c "Velantrix! E-Mail for you from ALICE")
    [ "$n" -eq "${NOTICES[$station]}" ] || fail "$station has $n broadcasts waiting, expected ${NOTICES[$station]}"
done

# The registered send left one Unread log record per recipient.
at DEMO-A "$VLMAIL" list Mail-Log >"$WORK/log" 2>&1 || fail "vlmail list Mail-Log"
[ "$(tail -n +3 "$WORK/log" | wc -l)" -eq 2 ] || { fail "mail log records"; sed 's/^/    /' "$WORK/log"; }
grep -q "Unread  *BOB  *Registered " "$WORK/log" || fail "no mail log record for BOB"
grep -q "Unread  *HEIDI  *Registered " "$WORK/log" || fail "no mail log record for HEIDI"

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "delivery end to end: all checks passed"
