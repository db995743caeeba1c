#!/usr/bin/env bash
# vlmail's JSON read by another program: on the demo network BOB gets messages whose
# subjects, sender names and user names hold quotes, backslashes, control bytes and
# OEM bytes, with an attached file; list --json, log --json and search --json must
# each be one JSON document in UTF-8 that holds those texts as vlmail shows them.
set -u
. "$(dirname "$0")/driver/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-json.XXXXXX")
trap 'e2e_transport_stop; rm -rf "$WORK"' EXIT
export NWROOT="$WORK/net"
unset VLSERVER ZRSERVER
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
alice() { NWSTATION=DEMO-A "$VLMAIL" "$@"; }
bob() { NWSTATION=DEMO-B VLSERVER=CORP "$VLMAIL" "$@"; }
command -v python3 >/dev/null || { echo "needs python3"; exit 1; }

echo e2e-secret | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
e2e_transport_start
bob_id=$(e2e_nw_admin user list CORP | awk '$2 == "BOB" { print $1 }' | sed 's/^0*//')
BOX="$NWROOT/servers/CORP/SYS/MAIL/$bob_id"
[ -d "$BOX" ] || { echo "no mailbox for BOB at $BOX"; exit 1; }
rm -f "$BOX/MAIL.DAT"  # the demo's own mail aside

# Typed in the Windows set: a quote, a backslash, a control byte, e acute (0xE9).
printf 'attached\n' >"$WORK/notes.txt"
printf 'Body\n' | alice send --to BOB --subject $'Q "x" \\ y\x01\xe9' --registered --attach "$WORK/notes.txt" \
    >"$WORK/out" 2>&1 || { fail "send"; cat "$WORK/out"; }
# Another workstation's record: hostile sender name and user, a tab and an escape.
"$VLMAIL" append "$BOX/MAIL.DAT" --subject $'Tab\there\x1b[0m end' --from-user 'EV"IL\' --from-server CORP \
    --from-name $'Name "q" \\ \x7f' >/dev/null || fail "append"
# And one whose stored subject holds OEM box-drawing bytes (0xC4 0xB3), which the
# Windows set lacks, and a newline.
"$VLMAIL" append "$BOX/MAIL.DAT" --subject "BOXES" --from-user CAROL --from-server CORP >/dev/null || fail "append"
python3 - "$BOX/MAIL.DAT" <<'PY' || fail "patching the stored subject"
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
rec = len(data) - 1096
data[rec + 58:rec + 58 + 8] = b'\xc4\xb3\n\x82\x00\x00\x00\x00'
open(path, 'wb').write(data)
PY

bob list --json >"$WORK/list.json" 2>"$WORK/err" || { fail "list --json"; cat "$WORK/err"; }
[ -s "$WORK/err" ] && { fail "list --json wrote to standard error"; cat "$WORK/err"; }
python3 - "$WORK/list.json" <<'PY' || fail "the list's JSON"
import json, sys
raw = open(sys.argv[1], 'rb').read()
rows = json.loads(raw.decode('utf-8', errors='strict'))
assert isinstance(rows, list) and len(rows) == 3, rows
newest, middle, oldest = rows
assert [r['index'] for r in rows] == [0, 1, 2], rows
assert oldest['subject'] == 'Q "x" \\ y\x01\u00e9', repr(oldest['subject'])
assert oldest['registered'] is True and oldest['status'] == 'N' and oldest['status_text'] == 'NEW', oldest
assert oldest['from'] == {'user': 'ALICE', 'server': 'CORP', 'full_name': 'Alice Archer'}, oldest['from']
assert oldest['to']['user'] == 'BOB' and oldest['to']['server'] == 'CORP', oldest['to']
assert oldest['attachment'] == {'name': 'notes.txt', 'size': 9}, oldest['attachment']
assert len(oldest['date']) == 16 and oldest['date'][10] == 'T', oldest['date']
assert middle['subject'] == 'Tab\there\x1b[0m end', repr(middle['subject'])
assert middle['from']['full_name'] == 'Name "q" \\ \x7f', repr(middle['from'])
assert middle['from']['user'] == 'EV"IL\\', repr(middle['from'])
assert middle['registered'] is False and middle['attachment'] is None, middle
assert newest['subject'] == '??\n\u00e9', repr(newest['subject'])
PY

# The Mail-Log of the registered message, and a search across the folders.
alice log --json >"$WORK/log.json" 2>"$WORK/err" || { fail "log --json"; cat "$WORK/err"; }
python3 - "$WORK/log.json" <<'PY' || fail "the log's JSON"
import json, sys
rows = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', errors='strict'))
assert len(rows) == 1, rows
e = rows[0]
assert e['folder'] == 'Mail-Log' and e['status'] == 'N' and e['status_text'] == 'Unread', e
assert e['read_at'] is None and e['to']['user'] == 'BOB' and e['from']['user'] == 'ALICE', e
assert e['subject'] == 'Q "x" \\ y\x01\u00e9', e
PY
bob read 2 >/dev/null || fail "BOB reads the registered message"
alice log --json >"$WORK/log.json" 2>"$WORK/err" || { fail "log --json after reading"; cat "$WORK/err"; }
python3 - "$WORK/log.json" <<'PY' || fail "the log's JSON after reading"
import json, sys
e = json.load(open(sys.argv[1], encoding='utf-8'))[0]
assert e['status'] == 'Y' and e['status_text'].startswith('Read '), e
assert e['read_at'] is not None and len(e['read_at']) == 19, e
PY
bob search --text end --json >"$WORK/search.json" 2>"$WORK/err" || { fail "search --json"; cat "$WORK/err"; }
python3 - "$WORK/search.json" <<'PY' || fail "the search's JSON"
import json, sys
rows = json.load(open(sys.argv[1], encoding='utf-8'))
assert [(r['folder'], r['index']) for r in rows] == [('NEW-Mail', 1)], rows
PY
bob list NOSUCH --json >"$WORK/out" 2>"$WORK/err" && fail "list of a folder that is not there succeeded"
[ -s "$WORK/out" ] && fail "a failed list --json wrote output"
[ "$(wc -l <"$WORK/err")" -eq 1 ] || { fail "a failed list --json: not one line"; cat "$WORK/err"; }

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "vlmail JSON end to end: all checks passed"
