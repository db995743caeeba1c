#!/usr/bin/env bash
# Mail folders end to end with vlmail on the demo network: ALICE at DEMO-A makes a
# folder (a hostile name makes nothing), files the Mail-Log record of a registered
# message with its attached file into it, renames the folder with its message and
# deletes it with the message's files; the unread inbox message is refused.
set -u
. "$(dirname "$0")/driver/transport.bash"

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
VLMAIL="$BIN/vlmail"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-folders.XXXXXX")
trap 'e2e_transport_stop; rm -rf "$WORK"' EXIT
export NWROOT="$WORK/net"
unset VLSERVER ZRSERVER
FAILURES=0

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
alice() { NWSTATION=DEMO-A "$VLMAIL" "$@"; }
# Runs vlmail as ALICE; the output goes to $WORK/out.
run() { alice "$@" >"$WORK/out" 2>&1; }
says() {  # text: a whole line of the last run's output
    grep -qxF -- "$1" "$WORK/out" || { fail "no line '$1' in:"; sed 's/^/    /' "$WORK/out"; }
}

echo "e2e-secret" | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
e2e_transport_start
alice_id=$(e2e_nw_admin user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
BOX="$NWROOT/servers/CORP/SYS/MAIL/$alice_id"
[ -d "$BOX" ] || { echo "no mailbox for ALICE at $BOX"; exit 1; }

run folders create "proj x" "Project X, all of it" || fail "folders create"
says "created folder PROJ"
run folders || fail "folders"
says "Folders of ALICE @ CORP: 1"
says "PROJ          0  Project X, all of it"

# Names that are no plain folder file of the mailbox make nothing.
before=$(ls "$BOX" "$BOX/.." | sort)
for name in CON nul LPT1 NEW-Mail mail-log '$SEARCH$' 'A\B' 'C:X' '..\UP' 'A*B'; do
    if run folders create "$name" "hostile"; then fail "folders create '$name' succeeded"; fi
done
[ "$(ls "$BOX" "$BOX/.." | sort)" = "$before" ] || fail "a hostile name made a file"
run folders create CON x
says "vlmail: Error Creating Folder:  CON!"

# A registered message with a file, to BOB and to ALICE herself.
printf 'The plan for project X.\n' >"$WORK/plan.txt"
printf 'Milestones\n' | alice send --to "BOB, ALICE" --subject "Plans" --attach "$WORK/plan.txt" --registered \
    >"$WORK/out" 2>&1 || fail "send"
says "Message Sent to 2 User(s)."

# Her own unread copy in NEW-Mail is refused; the log record is filed.
if run file 0 PROJ; then fail "filing an unread NEW-Mail message succeeded"; fi
says "vlmail: Selected function is not supported for 'DRAFT' or 'NEW' messages!"
if run file Mail-Log 0 NEW-Mail; then fail "filing into NEW-Mail succeeded"; fi
run file Mail-Log 0 proj || { fail "file Mail-Log 0 proj"; sed 's/^/    /' "$WORK/out"; }
says "Message filed in Mail Folder PROJ."
run list Mail-Log
[ "$(tail -n +3 "$WORK/out" | wc -l)" -eq 1 ] || { fail "the Mail-Log still holds the filed record"; sed 's/^/    /' "$WORK/out"; }
"$VLMAIL" dump "$BOX/PROJ.FLD" >"$WORK/dump" 2>&1 || fail "dump PROJ.FLD"
grep -q "Y  N  To: [A-Z]* @ CORP  Subject: Plans  Attachment: plan.txt \[" "$WORK/dump" ||
    { fail "the filed copy"; sed 's/^/    /' "$WORK/dump"; }
copy=$(sed -n 's/.*Attachment: plan.txt \[\([A-Z0-9]*\)\].*/\1/p' "$WORK/dump")
[ -n "$copy" ] && cmp -s "$BOX/$copy" "$WORK/plan.txt" || fail "the filed copy's attachment '$copy'"

# Renamed with its message; then deleted with the message's file.
run folders modify PROJ "archive.old" || fail "folders modify"
says "folder PROJ is now ARCHIVE"
run list ARCHIVE
grep -q "Plans" "$WORK/out" || { fail "the renamed folder lost its message"; sed 's/^/    /' "$WORK/out"; }
[ -e "$BOX/PROJ.FLD" ] && fail "PROJ.FLD is still there"
run folders
says "ARCHIVE       1  Project X, all of it"
if run folders delete NEW-Mail; then fail "deleting NEW-Mail succeeded"; fi
says "vlmail: The NEW-Mail folder may not be deleted!"
run folders delete archive || fail "folders delete"
says "deleted folder ARCHIVE with 1 message"
for f in ARCHIVE.FLD ARCHIVE.DES "$copy"; do [ -e "$BOX/$f" ] && fail "$f is still there"; done
run folders
says "Folders of ALICE @ CORP: 0"

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "folders end to end: all checks passed"
