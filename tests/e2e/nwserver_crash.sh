#!/usr/bin/env bash
# nwserver killed with SIGKILL while three native workstations deliver registered
# mail to one inbox through it without pause (vlmail send in loops, each logging in
# again whenever its session is gone), started again on the same root, three times
# over. Afterwards the store's own reading (vlmail list --json, vlmail log --json)
# finds every message a sender was told was delivered in DAVE's inbox exactly once
# and in its sender's Mail-Log, nothing it does not know of, and only whole records.
set -u

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
PY=python3
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-nwcrash.XXXXXX")
export NWROOT="$WORK/net"
SENDERS="ALICE BOB CAROL"
KILLS=3
PIDS=()
cleanup() {
    touch "$WORK/stop"
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
    "$NW" server stop >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }

echo "e2e-secret" | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
# The workstations find the daemon's ports by nwserver.conf, written again at
# each start.
start() { "$NW" server start >"$WORK/start" 2>&1 && cp "$NWROOT/nwserver/ports" "$NWROOT/nwserver.conf"; }
start || { echo "nw server start failed:"; cat "$WORK/start"; exit 1; }

# A workstation of its own per user, reaching the servers through the daemon.
at() {
    local user=$1
    shift
    env XDG_STATE_HOME="$WORK/state-$user" NWSTATION="WS-$user" NWTRANSPORT=tcp "$@"
}
login() { echo e2e-secret | at "$1" "$NW" login "CORP/$1" --password-stdin >/dev/null 2>&1; }
for u in $SENDERS DAVE; do
    mkdir -m 700 "$WORK/state-$u"
    login "$u" || { echo "$u cannot log in through the daemon"; exit 1; }
done

# A sender: one message after another until told to stop; what vlmail reported
# delivered goes into its sent file. A failed send is tried again after a new login.
sender() {
    local user=$1 n=0
    : >"$WORK/sent-$user"
    : >"$WORK/logged-$user"
    while [ ! -e "$WORK/stop" ]; do
        n=$((n + 1))
        local subject="$user $n"
        if printf 'Message %s from %s.\nSecond line.\n' "$n" "$user" |
            at "$user" "$VLMAIL" send --to DAVE --subject "$subject" --registered >"$WORK/out-$user" 2>&1 &&
            grep -q "Delivered to DAVE" "$WORK/out-$user"; then
            echo "$subject" >>"$WORK/sent-$user"
            # A Mail-Log copy the kill cut short is told of, as the store tells it.
            grep -q "Cannot Access File" "$WORK/out-$user" || echo "$subject" >>"$WORK/logged-$user"
        else
            login "$user"
        fi
    done
}
for u in $SENDERS; do
    sender "$u" &
    PIDS+=($!)
done

# Waits until every sender has had at least n more deliveries reported (bounded:
# a sender that stops getting through fails the test rather than hanging it).
sent_total() { cat "$WORK"/sent-* 2>/dev/null | wc -l; }
wait_for_more() {
    local want=$(($(sent_total) + $1)) tries=0
    while [ "$(sent_total)" -lt "$want" ]; do
        tries=$((tries + 1))
        [ "$tries" -gt 1200 ] && return 1
        sleep 0.05
    done
}

for kill in $(seq "$KILLS"); do
    wait_for_more 6 || fail "no mail got through before kill $kill"
    pid=$(cat "$NWROOT/nwserver/nwserver.pid")
    kill -9 "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    start || fail "no start after kill $kill: $(cat "$WORK/start")"
done
wait_for_more 6 || fail "no mail got through after the last restart"
touch "$WORK/stop"
for p in "${PIDS[@]}"; do wait "$p"; done
PIDS=()

login DAVE || fail "DAVE cannot log in after the restarts"
at DAVE "$VLMAIL" list --json >"$WORK/inbox" 2>"$WORK/inbox-err" || fail "DAVE's vlmail list: $(cat "$WORK/inbox-err")"
cat "$WORK"/sent-* >"$WORK/sent"
"$PY" - "$WORK/inbox" "$WORK/sent" <<'PY' || fail "DAVE's inbox"
import collections, json, sys
rows = json.load(open(sys.argv[1]))
sent = [l.strip() for l in open(sys.argv[2]) if l.strip()]
got = collections.Counter(m["subject"] for m in rows)
lost = [s for s in sent if got[s] == 0]
twice = [s for s, n in got.items() if n > 1]
unknown = [s for s in got if s not in set(sent)]
bad = [m["subject"] for m in rows if not m["registered"] or m["from"]["user"] != m["subject"].split()[0]]
for what, items in (("lost", lost), ("twice", twice), ("torn", bad)):
    if items:
        print(what + ":", items)
# One cut short at each kill may have got through unreported (its reply lost).
if len(unknown) > 3 * len({s.split()[0] for s in sent}):
    print("too many never reported:", unknown)
    sys.exit(1)
sys.exit(1 if lost or twice or bad else 0)
PY
echo "$(wc -l <"$WORK/sent") deliveries reported ($(cat "$WORK"/logged-* | wc -l) with their Mail-Log copy), $(grep -o '"subject"' "$WORK/inbox" | wc -l) messages in DAVE's inbox"

dave_id=$("$NW" user list CORP | awk '$2 == "DAVE" { print $1 }')
inbox="$NWROOT/servers/CORP/SYS/MAIL/$dave_id/MAIL.DAT"
size=$(stat -c %s "$inbox")
[ $((size % 1096)) -eq 0 ] || fail "DAVE's MAIL.DAT holds $size bytes, not whole records"

# Every delivery reported without a word of its Mail-Log copy has that copy in its
# sender's Mail-Log.
for u in $SENDERS; do
    at "$u" "$VLMAIL" log --json >"$WORK/log-$u" 2>"$WORK/log-err" || { fail "$u's vlmail log: $(cat "$WORK/log-err")"; continue; }
    "$PY" - "$WORK/log-$u" "$WORK/logged-$u" <<'PY' || fail "$u's Mail-Log: $(cat "$WORK/out-$u")"
import json, sys
logged = {m["subject"] for m in json.load(open(sys.argv[1]))}
missing = [l.strip() for l in open(sys.argv[2]) if l.strip() and l.strip() not in logged]
if missing:
    print("not in the Mail-Log:", missing)
sys.exit(1 if missing else 0)
PY
done

[ "$FAILURES" -eq 0 ] && echo "nwserver crash: all checks passed"
exit $((FAILURES > 0))
