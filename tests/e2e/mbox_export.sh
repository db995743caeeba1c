#!/usr/bin/env bash
# A folder of 50 messages exported with vlmail export and read by two mail readers
# of the outside world, mblaze (its mbox delivery, headers and MIME parts) and
# Python's mailbox and email modules: every sender, subject, date and text matches
# the records, the attached file decodes byte for byte, box drawing and umlauts of
# the DOS set come through as UTF-8, a body line "From " survives the mbox, and the
# overflow text of a long message is there whole. The export imported again into a
# new folder gives the same folder file back, exported again the same mbox.
set -u
. "$(dirname "$0")/driver/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-mbox.XXXXXX")
trap 'e2e_transport_stop; rm -rf "$WORK"' EXIT
export NWROOT="$WORK/net"
export TZ=Europe/Berlin
unset VLSERVER ZRSERVER
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
alice() { NWSTATION=DEMO-A "$VLMAIL" "$@"; }

for tool in mdeliver mmkdir mlist mhdr mshow python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

echo "e2e-secret" | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
e2e_transport_start
alice_id=$(e2e_nw_admin user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
BOX="$NWROOT/servers/CORP/SYS/MAIL/$alice_id"
[ -d "$BOX" ] || { echo "no mailbox for ALICE at $BOX"; exit 1; }
alice folders create BIG "fifty messages" >/dev/null || fail "folders create BIG"

# The folder's records, written as other workstations would have delivered them;
# what they hold goes to expected.json.
python3 - "$BOX" "$WORK/expected.json" <<'PY' || { echo "FAIL: could not write the folder"; exit 1; }
import json, os, sys
box, out = sys.argv[1], sys.argv[2]
senders = [("Bob Baker", "BOB", "CORP"), ("J\u00f6rg M\u00fcller", "JOERG", "SALES"), ("", "CAROL", "CORP"),
           ('Heidi "H" Hirsch', "HEIDI", "SALES")]
attachment = bytes(range(256)) * 40 + b"\r\n\x00 end"
records, expected = b"", []
for i in range(50):
    name, user, host = senders[i % len(senders)]
    subject = "Msg %02d Gr\u00fc\u00dfe \u2550\u2557" % i
    month, day = 1 + i % 12, 1 + i % 28
    stamp = [26, month, day, (7 + i) % 24, (13 * i) % 60, (29 * i) % 60, i, 0]
    lines = ["\u2554\u2550\u2550\u2557 Hallo, Gr\u00fc\u00dfe aus M\u00fcnchen (message %d)" % i, "",
             "\u2502 \u00e4\u00f6\u00fc \u00c4\u00d6\u00dc \u00df \u2502"]
    if i == 3:
        lines += ["From the start of a line, a mbox must quote this.", ">From already quoted."]
    if i == 5:
        lines += ["A paragraph the word wrap ended at column sixty or so, ", "and it goes on here."]
    overflow = i == 7
    if overflow:
        lines += ["line %02d of a long text \u2500\u2500" % k for k in range(40)]
    grid = b"".join(l.encode("cp437").ljust(77, b"\0") for l in lines)
    r = bytearray(1096)
    r[0:5] = bytes(stamp[:5])
    r[5], r[6] = ord("Y"), ord("N")
    r[7:15] = bytes(stamp)
    r[16:16 + len(name.encode("cp1252"))] = name.encode("cp1252")
    r[58:58 + len(subject.encode("cp437"))] = subject.encode("cp437")
    if overflow:
        oname = "OVFL0007"
        with open(os.path.join(box, oname), "wb") as f:
            f.write(grid)
        r[127:127 + 21] = b"MESSAGE TEXT MISSING!"
        r[205] = 0xFF
        r[206:206 + len(oname)] = oname.encode()
    else:
        r[127:127 + len(grid)] = grid
    r[974:974 + len(user)] = user.encode()
    r[1022:1022 + len(host)] = host.encode()
    doc = None
    if i == 9:
        doc = "DATA.BIN"
        with open(os.path.join(box, "ATT00009"), "wb") as f:
            f.write(attachment)
        r[1070:1078] = b"ATT00009"
        r[1079:1079 + len(doc)] = doc.encode()
    records += bytes(r)
    # The text as the grid conversion joins it.
    text = ""
    for l in lines:
        text += l
        if not l and text and not text.endswith("\n"):
            text += "\n"
        if not l or not l.endswith(" "):
            text += "\n"
    expected.append({"name": name or user, "address": "%s@%s" % (user, host), "subject": subject,
                     "stamp": stamp, "text": text.rstrip(" \n") + "\n", "document": doc})
with open(os.path.join(box, "BIG.FLD"), "wb") as f:
    f.write(records)
with open(out, "w") as f:
    json.dump({"messages": expected, "attachment": attachment.hex()}, f)
PY

alice export BIG --mbox "$WORK/big.mbox" >"$WORK/out" 2>&1 || { fail "export"; cat "$WORK/out"; }
grep -qxF "exported 50 messages of BIG to $WORK/big.mbox" "$WORK/out" || { fail "export said:"; cat "$WORK/out"; }
ls "$WORK" | grep -q '^big.mbox$' || fail "no mbox written"
[ "$(find "$WORK" -maxdepth 1 -newer "$WORK/expected.json" -type f | wc -l)" -eq 2 ] || fail "the export left other files beside it"

# mblaze: deliver the mbox into a maildir, read each message's headers and parts.
mmkdir "$WORK/md" && mdeliver -M "$WORK/md" <"$WORK/big.mbox" || fail "mdeliver -M"
mkdir -p "$WORK/mb"
n=0
mlist "$WORK/md" | while read -r m; do
    n=$((n + 1))
    {
        printf 'subject\t%s\n' "$(mhdr -d -h subject "$m")"
        printf 'from\t%s\n' "$(mhdr -A -h from "$m")"
        printf 'date\t%s\n' "$(mhdr -D -h date "$m")"
    } >"$WORK/mb/$n.hdr"
    parts=$(mshow -t "$m")
    body=$(printf '%s\n' "$parts" | awk '/text\/plain/ && !/name=/ { sub(":", "", $1); print $1; exit }')
    file=$(printf '%s\n' "$parts" | awk '/name=/ { sub(":", "", $1); print $1; exit }')
    mshow -O "$m" "$body" >"$WORK/mb/$n.body"
    [ -n "$file" ] && mshow -O "$m" "$file" >"$WORK/mb/$n.file"
    mhdr -h content-type "$m" >"$WORK/mb/$n.type"
done

python3 - "$WORK" <<'PY' || FAILURES=$((FAILURES + 1))
import email, email.policy, email.utils, glob, json, mailbox, os, re, sys, time
work = sys.argv[1]
exp = json.load(open(os.path.join(work, "expected.json")))
msgs, attachment = exp["messages"], bytes.fromhex(exp["attachment"])
by_subject = {m["subject"]: m for m in msgs}
bad = []
def epoch(stamp):
    y, mo, d, h, mi, s = 2000 + stamp[0], *stamp[1:6]
    return int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))
def unflow(text, content_type):
    if "format=flowed" not in content_type:
        return text
    out = ""
    for line in text.split("\n"):
        if line.startswith(" "):
            line = line[1:]
        out += line if line.endswith(" ") else line + "\n"
    return out
def same_text(got, want, who):
    if got.rstrip("\n") + "\n" != want:
        bad.append("%s: text %r, not %r" % (who, got, want))

# mblaze's reading.
hdrs = sorted(glob.glob(os.path.join(work, "mb", "*.hdr")))
if len(hdrs) != 50:
    bad.append("mblaze found %d messages" % len(hdrs))
seen = set()
for h in hdrs:
    f = dict(l.rstrip("\n").split("\t", 1) for l in open(h, encoding="utf-8") if "\t" in l)
    m = by_subject.get(f.get("subject"))
    if not m:
        bad.append("mblaze: no record has the subject %r" % f.get("subject"))
        continue
    seen.add(m["subject"])
    who = "mblaze " + m["subject"]
    if f.get("from") != m["address"] and not f.get("from", "").endswith("<%s>" % m["address"]):
        bad.append("%s: from %r" % (who, f.get("from")))
    if int(f.get("date", "0")) != epoch(m["stamp"]):
        bad.append("%s: date %s, not %s" % (who, f.get("date"), epoch(m["stamp"])))
    base = h[:-4]
    ctype = open(base + ".type", encoding="utf-8").read()
    same_text(unflow(open(base + ".body", encoding="utf-8").read(), ctype), m["text"], who)
    if m["document"]:
        if not os.path.exists(base + ".file") or open(base + ".file", "rb").read() != attachment:
            bad.append("%s: the attached file is not byte for byte the original" % who)
if len(seen) != 50:
    bad.append("mblaze saw %d of the 50 subjects" % len(seen))

# Python's reading: the mbox as mailbox reads it, mboxrd quotes taken off.
box = mailbox.mbox(os.path.join(work, "big.mbox"), create=False)
keys = list(box.keys())
if len(keys) != 50:
    bad.append("python found %d messages" % len(keys))
for i, key in enumerate(keys):
    raw = box.get_bytes(key)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    m = msgs[i]
    who = "python message %d" % i
    if str(msg["subject"]) != m["subject"]:
        bad.append("%s: subject %r" % (who, str(msg["subject"])))
    a = msg["from"].addresses[0]
    if a.addr_spec != m["address"] or a.display_name != m["name"]:
        bad.append("%s: from %r <%r>" % (who, a.display_name, a.addr_spec))
    if int(msg["date"].datetime.timestamp()) != epoch(m["stamp"]):
        bad.append("%s: date %s" % (who, msg["date"]))
    if not msg["message-id"] or msg["mime-version"] != "1.0":
        bad.append("%s: no Message-ID or MIME-Version" % who)
    body = msg.get_body(("plain",))
    text = re.sub(r"(?m)^>(>*From )", r"\1", body.get_content())
    same_text(unflow(text, "format=flowed" if body.get_param("format") == "flowed" else ""), m["text"], who)
    files = list(msg.iter_attachments())
    if bool(files) != bool(m["document"]):
        bad.append("%s: %d attached files" % (who, len(files)))
    for p in files:
        if p.get_filename() != m["document"] or p.get_content() != attachment:
            bad.append("%s: attached file %r differs" % (who, p.get_filename()))
for b in bad[:40]:
    print("FAIL:", b)
sys.exit(1 if bad else 0)
PY

# Back in through the import: the same records, and the same mbox again.
alice import --mbox "$WORK/big.mbox" BACK >"$WORK/out" 2>&1 || { fail "import"; cat "$WORK/out"; }
grep -qxF "imported 50 of 50 messages into BACK" "$WORK/out" || { fail "import said:"; cat "$WORK/out"; }
alice export BACK --mbox "$WORK/back.mbox" >/dev/null 2>&1 || fail "export BACK"
cmp -s "$WORK/big.mbox" "$WORK/back.mbox" || { fail "the re-imported folder exports differently"; diff "$WORK/big.mbox" "$WORK/back.mbox" | head -20; }
alice export BIG --eml "$WORK/eml" >/dev/null 2>&1 || fail "export --eml"
[ "$(ls "$WORK/eml" | grep -c '\.eml$')" -eq 50 ] || fail "not 50 .eml files"
alice export BIG --eml "$WORK/eml" >/dev/null 2>&1 || fail "export --eml again"
[ "$(ls "$WORK/eml" | wc -l)" -eq 50 ] || fail "a second .eml export made other names"

alice export BIG >/dev/null 2>&1; [ $? -eq 2 ] || fail "export without a target is no usage error"
alice export NOSUCH --mbox "$WORK/x.mbox" >/dev/null 2>&1; [ $? -eq 1 ] || fail "export of no folder did not fail"
alice import --mbox "$WORK/big.mbox" NEW-Mail >/dev/null 2>&1; [ $? -eq 1 ] || fail "an import into NEW-Mail was not refused"
alice export --help >/dev/null || fail "export --help"
alice import --help >/dev/null || fail "import --help"

[ "$FAILURES" -eq 0 ] && echo "mbox export: all checks passed"
exit "$FAILURES"
