#!/usr/bin/env bash
# Two file servers as two daemons, each on a loopback address of its own (CORP on
# 127.0.0.2, SALES on 127.0.0.3, as nwserver.conf says), and two workstations that
# reach them over TCP only: each workstation's directory holds its copy of the
# configuration and its shell state, nothing of the servers. ALICE on CORP sends
# registered mail to HEIDI on SALES with vlmail, HEIDI reads it at her workstation,
# and the receipt comes back to ALICE's Mail-Log. SALES's daemon started again
# leaves HEIDI's workstation cleanly not logged in, until she logs in again.
#
# Run as root, the daemons run under an account of their own and each workstation
# under another, so the workstations cannot read the servers' files at all; run as
# another user, everything runs as that user and the workstations only point at
# directories without the servers' files.
set -u

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
NWSERVER="$BIN/nwserver"
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-two-hosts.XXXXXX")
NET="$WORK/net"
SRV="$WORK/srv"
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${PIDS[@]}"; do while kill -0 "$p" 2>/dev/null; do sleep 0.05; done; done
    rm -rf "$WORK"
}
trap cleanup EXIT
unset VLSERVER ZRSERVER NWTRANSPORT
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }

# Accounts: the servers' own, and one for each workstation's OS user.
SERVER_UID=64000
declare -A UID_OF=([WS-A]=64001 [WS-B]=64002 [WS-C]=64001)
SEPARATE=0
if [ "$(id -u)" = 0 ] && setpriv --reuid=$SERVER_UID --regid=$SERVER_UID --clear-groups true 2>/dev/null; then
    SEPARATE=1
fi
as_uid() {
    local uid=$1; shift
    if [ "$SEPARATE" = 1 ]; then
        setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
    else
        "$@"
    fi
}
as_server() { as_uid $SERVER_UID "$@"; }
# Runs a command at workstation $1: its own root (the configuration alone), its own
# state directory, over TCP.
at() {
    local station=$1; shift
    local dir="$WORK/${station,,}"
    as_uid "${UID_OF[$station]}" env HOME="$dir" NWROOT="$dir/root" XDG_STATE_HOME="$dir/state" \
        NWSTATION="$station" NWTRANSPORT=tcp "$@"
}

# The network, made on the servers' host by their account's tools.
export NWROOT="$NET"
{
    "$NW" server add CORP && "$NW" server add SALES &&
        echo alice-secret | "$NW" user add CORP/ALICE --full-name "Alice Archer" --password-stdin &&
        echo heidi-secret | "$NW" user add SALES/HEIDI --full-name "Heidi Hall" --password-stdin
} >"$WORK/make" 2>&1 || { echo "making the network failed:"; cat "$WORK/make"; exit 1; }
heidi_id=$("$NW" user list SALES | awk '$2 == "HEIDI" { print $1 }' | sed 's/^0*//')
printf 'CORP 127.0.0.2 0\nSALES 127.0.0.3 0\n' >"$NET/nwserver.conf"
unset NWROOT
mkdir -p "$SRV"
if [ "$SEPARATE" = 1 ]; then
    chown -R $SERVER_UID:$SERVER_UID "$NET" "$SRV"
    chmod 700 "$NET" "$SRV"
    chmod 711 "$WORK"
fi

# One daemon per server, each told which server it serves; started without a
# subshell between, so that the pid kept is the daemon's.
for s in CORP SALES; do
    if [ "$SEPARATE" = 1 ]; then
        setpriv --reuid=$SERVER_UID --regid=$SERVER_UID --clear-groups \
            "$NWSERVER" --root "$NET" --server "$s" --ports-file "$SRV/$s.ports" --log "$SRV/$s.log" &
    else
        "$NWSERVER" --root "$NET" --server "$s" --ports-file "$SRV/$s.ports" --log "$SRV/$s.log" &
    fi
    PIDS+=($!)
done
for s in CORP SALES; do
    for _ in $(seq 200); do [ -s "$SRV/$s.ports" ] && break; sleep 0.05; done
    [ -s "$SRV/$s.ports" ] || { echo "nwserver for $s did not start:"; cat "$SRV/$s.log"; exit 1; }
done
corp_line=$(cat "$SRV/CORP.ports")
sales_line=$(cat "$SRV/SALES.ports")
case "$corp_line" in "CORP 127.0.0.2 "*) ;; *) fail "CORP listens elsewhere than its line says: $corp_line" ;; esac
case "$sales_line" in "SALES 127.0.0.3 "*) ;; *) fail "SALES listens elsewhere than its line says: $sales_line" ;; esac

# Each workstation gets a copy of the configuration and nothing else of the network.
make_station() {
    local station=$1 conf=$2 dir="$WORK/${1,,}"
    mkdir -p "$dir/root" "$dir/state"
    printf '%s\n' "$conf" >"$dir/root/nwserver.conf"
    if [ "$SEPARATE" = 1 ]; then chown -R "${UID_OF[$station]}:${UID_OF[$station]}" "$dir"; fi
    chmod 700 "$dir"
}
make_station WS-A "$corp_line"$'\n'"$sales_line"
make_station WS-B "$corp_line"$'\n'"$sales_line"
# A line that names SALES but leads to CORP's daemon.
make_station WS-C "$corp_line"$'\n'"SALES 127.0.0.2 $(echo "$corp_line" | awk '{ print $3 }')"

# Each server answers HELLO on its line with its name and the NET_ADDRESS the other
# servers' binderies hold for it.
cat >"$WORK/hello.py" <<'PY'
import socket, struct, sys
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=20)
s.sendall(b"VN\x02\x05" + b"\0" * 12 + struct.pack(">Q", 1) + b"\0" * 32)
def recv(n):
    b = b""
    while len(b) < n:
        c = s.recv(n - len(b))
        if not c:
            raise EOFError
        b += c
    return b
head = recv(24)
p = recv(struct.unpack(">I", head[4:8])[0] + 32)
n = p[2]
print(p[3:3 + n].decode(), p[3 + n:3 + n + 12].hex().upper())
PY
for pair in "SALES CORP" "CORP SALES"; do
    set -- $pair
    line=$(grep "^$1 " "$WORK/ws-a/root/nwserver.conf")
    said=$(at WS-A "$PY" "$WORK/hello.py" $(echo "$line" | awk '{ print $2, $3 }') 2>&1)
    held=$(as_server env NWROOT="$NET" "$NW" prop show "$2/$1" --type 4 2>&1 | awk '$1 == "1:" { print $2 }')
    [ -n "$held" ] && [ "$said" = "$1 $held" ] ||
        fail "HELLO on $1's line says '$said'; $2's bindery holds NET_ADDRESS '$held' for $1"
done

# The workstations log in through the servers.
echo alice-secret | at WS-A "$NW" login CORP/ALICE --password-stdin >"$WORK/login-a" 2>&1 ||
    fail "ALICE's login at WS-A: $(cat "$WORK/login-a")"
echo heidi-secret | at WS-B "$NW" login SALES/HEIDI --password-stdin >"$WORK/login-b" 2>&1 ||
    fail "HEIDI's login at WS-B: $(cat "$WORK/login-b")"
at WS-A "$NW" whoami 2>&1 | grep -q "CORP  *ALICE " || fail "WS-A is not ALICE on CORP: $(at WS-A "$NW" whoami 2>&1)"
at WS-B "$NW" whoami 2>&1 | grep -q "SALES  *HEIDI " || fail "WS-B is not HEIDI on SALES: $(at WS-B "$NW" whoami 2>&1)"

# A workstation goes by the configuration line: one whose SALES line leads to CORP
# finds no SALES, rather than taking CORP's word for it.
if at WS-C "$NW" attach SALES >"$WORK/attach-c" 2>&1; then
    fail "WS-C attached to SALES through a line that leads to CORP: $(cat "$WORK/attach-c")"
fi
at WS-C "$NW" attach CORP >"$WORK/attach-c" 2>&1 || fail "WS-C cannot attach to CORP: $(cat "$WORK/attach-c")"

# Registered mail from CORP to SALES.
printf 'Across the servers.\nSecond line.\n' |
    at WS-A "$VLMAIL" send --to "HEIDI @ SALES" --subject "Between hosts" --registered >"$WORK/send" 2>&1 ||
    fail "vlmail send: $(cat "$WORK/send")"
grep -q "Delivered to HEIDI @ SALES" "$WORK/send" || fail "no delivery to HEIDI @ SALES: $(cat "$WORK/send")"
status_of_log() {
    at WS-A "$VLMAIL" log --json 2>"$WORK/log-err" | "$PY" -c '
import json, sys
rows = [m for m in json.load(sys.stdin) if m["subject"] == "Between hosts"]
print(" ".join(m["status"] + ":" + m["to"]["user"] + "@" + m["to"]["server"] for m in rows))'
}
[ "$(status_of_log)" = "N:HEIDI@SALES" ] || fail "ALICE's Mail-Log before the reading: '$(status_of_log)' $(cat "$WORK/log-err")"

at WS-B "$VLMAIL" list --json >"$WORK/inbox" 2>&1 || fail "HEIDI's vlmail list: $(cat "$WORK/inbox")"
"$PY" -c '
import json, sys
rows = json.load(open(sys.argv[1]))
assert len(rows) == 1, rows
m = rows[0]
assert (m["subject"], m["from"]["user"], m["from"]["server"], m["registered"]) == ("Between hosts", "ALICE", "CORP", True), m
' "$WORK/inbox" 2>"$WORK/inbox-err" || fail "HEIDI's inbox: $(cat "$WORK/inbox" "$WORK/inbox-err")"
at WS-B "$VLMAIL" read 0 >"$WORK/read" 2>&1 || fail "HEIDI's vlmail read: $(cat "$WORK/read")"
grep -qx "Across the servers." "$WORK/read" && grep -qx "Second line." "$WORK/read" ||
    fail "the text HEIDI read: $(cat "$WORK/read")"

# The receipt went to ALICE's mailbox on CORP; her next look at the log collects it.
[ "$(status_of_log)" = "Y:HEIDI@SALES" ] || fail "ALICE's Mail-Log after the reading: '$(status_of_log)' $(cat "$WORK/log-err")"

# SALES's daemon started again (on the port it had) knows no session: HEIDI's
# workstation, asked, is cleanly not logged in, and logs in again.
kill "${PIDS[1]}"
while kill -0 "${PIDS[1]}" 2>/dev/null; do sleep 0.05; done
printf '%s\n%s\n' "$corp_line" "$sales_line" | as_server sh -c "cat >'$NET/nwserver.conf'"
if [ "$SEPARATE" = 1 ]; then
    setpriv --reuid=$SERVER_UID --regid=$SERVER_UID --clear-groups \
        "$NWSERVER" --root "$NET" --server SALES --ports-file "$SRV/SALES.ports" --log "$SRV/SALES.log" &
else
    "$NWSERVER" --root "$NET" --server SALES --ports-file "$SRV/SALES.ports" --log "$SRV/SALES.log" &
fi
PIDS[1]=$!
for _ in $(seq 200); do [ -s "$SRV/SALES.ports" ] && break; sleep 0.05; done
[ "$(cat "$SRV/SALES.ports" 2>/dev/null)" = "$sales_line" ] || fail "SALES came back as '$(cat "$SRV/SALES.ports" 2>/dev/null)'"
at WS-B "$NW" whoami >"$WORK/whoami-b" 2>&1
# The connection number goes with the session the state no longer holds.
grep -q "SALES  *(not logged in) *connection 0 " "$WORK/whoami-b" || fail "WS-B after the restart: $(cat "$WORK/whoami-b")"
if at WS-B "$VLMAIL" list >"$WORK/after" 2>&1; then fail "vlmail at WS-B still works on the forgotten session"; fi
grep -q "not logged in" "$WORK/after" || fail "vlmail at WS-B after the restart: $(cat "$WORK/after")"
echo heidi-secret | at WS-B "$NW" login SALES/HEIDI --password-stdin >"$WORK/login-b" 2>&1 ||
    fail "HEIDI's login after the restart: $(cat "$WORK/login-b")"
at WS-B "$VLMAIL" list >"$WORK/after" 2>&1 && grep -q "Between hosts" "$WORK/after" ||
    fail "HEIDI's inbox after the restart: $(cat "$WORK/after")"

# Nothing of the servers is in a workstation: its configuration and its state only.
for station in WS-A WS-B; do
    dir="$WORK/${station,,}"
    have=$(cd "$dir" && find . -type f | sort | tr '\n' ' ')
    [ "$have" = "./root/nwserver.conf ./state/velantrix/$station.dat " ] || fail "$station's directory holds: $have"
    mode=$(stat -c %a "$dir/state/velantrix/$station.dat")
    [ "$mode" = 600 ] || fail "$station's state file is mode $mode, not 600"
done

# And the workstations cannot read the servers' files: neither HEIDI's inbox nor a
# bindery, nor use them as a shared directory.
if [ "$SEPARATE" = 1 ]; then
    for station in WS-A WS-B; do
        if at "$station" cat "$NET/servers/SALES/SYS/MAIL/$heidi_id/MAIL.DAT" >/dev/null 2>&1; then
            fail "$station reads HEIDI's inbox on the servers' host"
        fi
        if at "$station" cat "$NET/servers/CORP/bindery/passwords.dat" >/dev/null 2>&1; then
            fail "$station reads CORP's password hashes"
        fi
    done
    if echo alice-secret | at WS-A env -u NWTRANSPORT NWROOT="$NET" "$NW" login CORP/ALICE --password-stdin \
        >"$WORK/shared" 2>&1; then
        fail "WS-A logged in on the servers' files directly: $(cat "$WORK/shared")"
    fi
    owner=$(stat -c %u "$NET/servers/SALES/SYS/MAIL/$heidi_id/MAIL.DAT")
    [ "$owner" = "$SERVER_UID" ] || fail "HEIDI's inbox belongs to uid $owner, not the servers' account"
else
    echo "note: not root, so the daemons and the workstations share one account"
fi

[ "$FAILURES" -eq 0 ] && echo "two hosts: all checks passed"
exit $((FAILURES > 0))
