#!/usr/bin/env bash
# The Windows build of nwserver under Wine serving the demo network made by the
# native nw: what it serves becomes its account's alone (a protected DACL, which
# Wine mirrors in the files' modes: nothing for others); the native workstation tools reach it over
# TCP only, ALICE sends BOB registered mail and the receipt comes back; the Windows
# client's wrong password and forged secret are refused; Ctrl+C (SIGINT, which Wine
# hands to the console control handler) stops it cleanly.
set -u
. "$(dirname "$0")/../../scripts/common.sh"
vl_native_and_wine
PID=
cleanup() {
    if [ -n "$PID" ]; then
        kill -INT "$PID" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$PID" 2>/dev/null
    fi
    rm -rf "$D"
}
trap cleanup EXIT
unset VLSERVER ZRSERVER NWTRANSPORT
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3

NET="$D/net" SRV="$D/srv" WS="$D/ws"
echo "e2e-secret" | NWROOT="$NET" "$N/nw" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
id_of() { NWROOT="$NET" "$N/nw" user list CORP | awk -v u="$1" '$2 == u { print $1 }' | sed 's/^0*//'; }
alice_id=$(id_of ALICE) bob_id=$(id_of BOB)
INBOX="$NET/servers/CORP/SYS/MAIL/$alice_id/MAIL.DAT"
[ -f "$INBOX" ] || "$N/vlmail" append "$INBOX" --subject first --from-user BOB --from-server CORP >/dev/null ||
    { echo "cannot give ALICE an inbox"; exit 1; }
# Open to everyone before the server starts: it is the server that narrows them.
chmod -R o+rX "$NET/servers"

mkdir -p "$SRV"
win() { winepath -w "$1"; }
# Started without a subshell between, so that the pid kept is the daemon's.
wine "$W/nwserver.exe" --root "$(win "$NET")" --ports-file "$(win "$SRV/ports")" --pid-file "$(win "$SRV/pid")" \
    --log "$(win "$SRV/log")" </dev/null >"$SRV/console" 2>&1 &
PID=$!
for _ in $(seq 400); do [ -s "$SRV/ports" ] && break; kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
[ -s "$SRV/ports" ] || { echo "nwserver.exe did not start:"; cat "$SRV/log" "$SRV/console" 2>/dev/null; exit 1; }
grep -q "^CORP 127.0.0.1 [0-9]" "$SRV/ports" || fail "CORP is not in the ports file: $(cat "$SRV/ports")"

# Every file and directory of the served servers, and the daemon's own files. (Wine
# maps the one ACE of the account to the owner's and the group's bits.)
for f in "$SRV/ports" "$SRV/pid" "$SRV/log"; do
    [ -z "$(find "$f" -perm /o+rwx)" ] || fail "others may use $f: mode $(stat -c %a "$f")"
done
open=$(find "$NET/servers" -mindepth 1 -perm /o+rwx -print -quit)
[ -z "$open" ] || fail "others may still use $open under the Windows server: mode $(stat -c %a "$open")"

# A workstation with the ports as its configuration and nothing of the servers.
mkdir -p "$WS/root" "$WS/state"
cp "$SRV/ports" "$WS/root/nwserver.conf"
at() {
    local station=$1; shift
    env NWROOT="$WS/root" XDG_STATE_HOME="$WS/state" NWSTATION="$station" NWTRANSPORT=tcp "$@"
}
echo e2e-secret | at DEMO-A "$N/nw" login CORP/ALICE --password-stdin >"$D/login-a" 2>&1 ||
    fail "ALICE's login: $(cat "$D/login-a")"
echo e2e-secret | at DEMO-B "$N/nw" login CORP/BOB --password-stdin >"$D/login-b" 2>&1 ||
    fail "BOB's login: $(cat "$D/login-b")"

printf 'Through the Windows server.\n' |
    at DEMO-A "$N/vlmail" send --to "BOB @ CORP" --subject "Served by Wine" --registered >"$D/send" 2>&1 ||
    fail "vlmail send: $(cat "$D/send")"
grep -q "Delivered to BOB @ CORP" "$D/send" || fail "no delivery to BOB @ CORP: $(cat "$D/send")"
status_of_log() {
    at DEMO-A "$N/vlmail" log --json 2>"$D/log-err" | "$PY" -c '
import json, sys
print(" ".join(m["status"] for m in json.load(sys.stdin) if m["subject"] == "Served by Wine"))'
}
[ "$(status_of_log)" = N ] || fail "ALICE's Mail-Log before the reading: '$(status_of_log)' $(cat "$D/log-err")"
at DEMO-B "$N/vlmail" list --json >"$D/inbox" 2>&1 || fail "BOB's vlmail list: $(cat "$D/inbox")"
index=$("$PY" -c '
import json, sys
rows = json.load(open(sys.argv[1]))
hits = [i for i, m in enumerate(rows) if m["subject"] == "Served by Wine"]
assert len(hits) == 1 and rows[hits[0]]["registered"] and rows[hits[0]]["from"]["user"] == "ALICE", rows
print(hits[0])' "$D/inbox" 2>"$D/inbox-err") || fail "BOB's inbox: $(cat "$D/inbox" "$D/inbox-err")"
at DEMO-B "$N/vlmail" read "${index:-0}" >"$D/read" 2>&1 || fail "BOB's vlmail read: $(cat "$D/read")"
grep -qx "Through the Windows server." "$D/read" || fail "the text BOB read: $(cat "$D/read")"
[ "$(status_of_log)" = Y ] || fail "ALICE's Mail-Log after the reading: '$(status_of_log)' $(cat "$D/log-err")"

# The Windows client's checks: wrong password and forged secret refused (it also
# changes BOB's password, so it comes last).
port=$(awk '$1 == "CORP" { print $3 }' "$SRV/ports")
wine "$W/vl_nwclient.exe" "$port" e2e-secret "$alice_id" "$bob_id" >"$D/out" 2>&1 || fail "vl_nwclient failed"
tr -d '\r' <"$D/out" >"$D/lines"
for line in "wrong password 255" "alice login 0" "bob reads it 5" "forged 253" "bob with the old one 255"; do
    grep -qxF -- "$line" "$D/lines" || fail "no line '$line' in: $(tr '\n' '|' <"$D/lines")"
done

# The clean stop: the handler's stop ends the listener and takes the pid and ports
# files away.
kill -INT "$PID"
for _ in $(seq 200); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$PID" 2>/dev/null; then
    fail "nwserver.exe still runs after Ctrl+C"
else
    wait "$PID" || fail "nwserver.exe ended with code $? after Ctrl+C"
    PID=
fi
grep -q "nwserver: stopping on Ctrl+C" "$SRV/log" && grep -q "nwserver: stopped" "$SRV/log" || fail "the log does not tell the stop: $(cat "$SRV/log")"
[ ! -e "$SRV/pid" ] && [ ! -e "$SRV/ports" ] || fail "the pid or ports file is left after the stop"
NWROOT="$NET" "$N/nw" user list CORP 2>&1 | grep -q ALICE || fail "the bindery after the stop"

[ "$FAILURES" -eq 0 ] && echo "nwserver.exe under Wine: all checks passed"
exit $((FAILURES > 0))
