#!/usr/bin/env bash
# Attached files end to end on the demo network, with two real clients: ALICE at
# workstation DEMO-A and BOB at DEMO-B. ALICE attaches a 200 KB binary file in her
# create window (F5 and the attach dialog) and sends it to BOB; BOB receives it
# (F5 in his view window) into a file of his choosing, byte for byte. Two text
# files ALICE mailed him before: one of a type the prefix opens with the test's
# recording program, which is handed the file in BOB's mailbox under its document
# name; one of a type nothing opens, which BOB reads in the attachment window.
# With VL_E2E_SHOTS naming a directory, a screenshot of the attachment window is
# left there.
. "$(dirname "$0")/driver/two_clients.bash"

# Command numbers of the windows (src/resources/commands.h), control ids
# (src/resources/control_ids.h).
MAIN_CMD_CREATE=20 CREATE_CMD_SEND=40 CREATE_CMD_ATTACH=50
FILEDLG_NAME=101
IDOK=1

# The test's own file types in the prefix, gone again at the end.
forget_types() {
    wine reg delete 'HKCR\.VLT' /f >/dev/null 2>&1
    wine reg delete 'HKCR\Velantrix.E2E.VLT' /f >/dev/null 2>&1
    wine reg delete 'HKCR\.VLN' /f >/dev/null 2>&1
}
trap 'forget_types; finish' EXIT
forget_types
recorder=$(winepath -w "$WIN/vl_openrecorder.exe")
wine reg add 'HKCR\.VLT' /ve /d Velantrix.E2E.VLT /f >/dev/null 2>&1 &&
    wine reg add 'HKCR\Velantrix.E2E.VLT\shell\open\command' /ve /d "\"$recorder\" \"%1\"" /f >/dev/null 2>&1 ||
    { echo "cannot register the test's file type"; exit 1; }
export VL_OPEN_RECORD
VL_OPEN_RECORD=$(winepath -w "$WORK/opened.txt")

# The two text files, mailed before the clients start; they are the older messages.
printf 'Notes for the meeting:\r\n1. figures\r\n2. plans\r\n' >"$WORK/NOTES.VLT"
printf 'Plain words in a file of no known type.\r\n' >"$WORK/PLAIN.VLN"
for f in NOTES.VLT PLAIN.VLN; do
    echo "A file for you." | NWSTATION=DEMO-A "$BIN/vlmail" send --to BOB --subject "File $f" --attach "$WORK/$f" \
        >"$WORK/sent-$f" 2>&1 || { echo "ALICE could not mail $f"; cat "$WORK/sent-$f"; exit 1; }
done
head -c 204800 /dev/urandom >"$WORK/BIG.BIN"

start_clients

# ALICE writes to BOB and attaches the binary file through the attach dialog.
drive command "$A" $MAIN_CMD_CREATE
C=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "ALICE's Create opened no window"; exit 1; }
TO=$(drive child "$C" 0) && SUBJECTFIELD=$(drive child "$C" 2) && BODY=$(drive child "$C" 3) ||
    { echo "the create window lacks its fields"; exit 1; }
drive type "$TO" "BOB"
drive type "$SUBJECTFIELD" "The big file"
drive type "$BODY" "Bob, the file is attached."
drive command "$C" $CREATE_CMD_ATTACH
D=$(drive find '#32770' --process-of "$A" --title "Attach a File:" --timeout 20) ||
    { echo "no attach dialog; a dialog there is '$(drive text "$(drive find '#32770' --process-of "$A" --timeout 1)")'"; exit 1; }
drive settext "$(drive child "$D" $FILEDLG_NAME)" "$(winepath -w "$WORK/BIG.BIN")"
drive command "$D" $IDOK
drive gone "$D" --timeout 20 || fail "the attach dialog stayed open"
drive painted "$C" --wait-for "Attached File:  " --timeout 20 >/dev/null || fail "the create window shows no attached file"
drive command "$C" $CREATE_CMD_SEND
SENT=$(drive box "$A" $IDOK --timeout 30) || fail "no box after sending"
[ "$SENT" = "Message Sent to 1 User(s)." ] || fail "after sending: '$SENT'"

# BOB reads it and receives the file into a name of his own.
drive painted "$B" --wait-for "The big file" --timeout 40 >/dev/null || fail "BOB's list does not show the message"
drive key "$B" RETURN
BV=$(drive find ZRWinView --process-of "$B" --timeout 20) || { echo "Enter opened no view window for BOB"; exit 1; }
BVTEXT=$(drive child "$BV" 0) || { echo "BOB's view window has no text"; exit 1; }
drive painted "$BV" --wait-for "Attached File:  BIG.BIN" --timeout 20 >/dev/null || fail "BOB's view shows no BIG.BIN"
drive key "$BVTEXT" F5
R=$(drive find '#32770' --process-of "$B" --title "Receive Attached File:" --timeout 20) ||
    { echo "F5 opened no receive dialog; a dialog there is '$(drive text "$(drive find '#32770' --process-of "$B" --timeout 1)")'"; exit 1; }
RNAME=$(drive child "$R" $FILEDLG_NAME)
[ "$(drive text "$RNAME")" = "BIG.BIN" ] || fail "the receive dialog suggests '$(drive text "$RNAME")'"
TARGET=$(winepath -w "$WORK/bobs-copy.bin")
drive settext "$RNAME" "$TARGET"
drive command "$R" $IDOK
COPIED=$(drive box "$B" $IDOK --timeout 30) || fail "no box after receiving"
[ "$COPIED" = "Attached File Copied to File $TARGET" ] || fail "after receiving: '$COPIED'"
cmp -s "$WORK/BIG.BIN" "$WORK/bobs-copy.bin" || fail "BOB's copy differs from ALICE's file"

# The next older message: no program for its type, so the attachment window shows it.
drive type "$BVTEXT" "+"
drive painted "$BV" --wait-for "Attached File:  PLAIN.VLN" --timeout 20 >/dev/null || fail "the next message is not PLAIN.VLN's"
drive key "$BVTEXT" F2
W=$(drive find ZRWinAttach --process-of "$B" --timeout 20) || fail "no attachment window for PLAIN.VLN"
if [ -n "${W:-}" ]; then
    size=$(stat -c %s "$WORK/PLAIN.VLN")
    [ "$(drive text "$W")" = "PLAIN.VLN ($size bytes)" ] || fail "the attachment window's title is '$(drive text "$W")'"
    WTEXT=$(drive child "$W" 0) || fail "the attachment window has no text"
    [ "$(drive text "$WTEXT" | tr -d '\r')" = "Plain words in a file of no known type." ] ||
        fail "the attachment window shows '$(drive text "$WTEXT")'"
    drive front "$W"
    shot attachment-window "PLAIN.VLN ($size bytes)"
    drive key "$WTEXT" ESCAPE
    drive gone "$W" --timeout 10 || fail "Esc left the attachment window open"
fi

# The oldest: its type's program gets the file, now under its document name.
drive type "$BVTEXT" "+"
drive painted "$BV" --wait-for "Attached File:  NOTES.VLT" --timeout 20 >/dev/null || fail "the next message is not NOTES.VLT's"
drive key "$BVTEXT" F2
for _ in $(seq 1 100); do [ -s "$WORK/opened.txt" ] && break; sleep 0.2; done
if [ -s "$WORK/opened.txt" ]; then
    opened=$(head -n 1 "$WORK/opened.txt" | tr -d '\r')
    [ "$(basename "$(winepath -u "$opened" 2>/dev/null)")" = "NOTES.VLT" ] || fail "the program was handed '$opened'"
    cmp -s "$(winepath -u "$opened" 2>/dev/null)" "$WORK/NOTES.VLT" || fail "the file handed over is not NOTES.VLT's copy"
    # A mailbox on a server reached over TCP has no path another program can open:
    # the program gets a copy of the file instead.
    case "${VL_E2E_TRANSPORT:-}:$(winepath -u "$opened" 2>/dev/null)" in
    tcp:"$NWROOT"/*) fail "the program was handed a file of the server's own: $opened" ;;
    tcp:*) ;;
    *:"$NWROOT"/servers/CORP/SYS/MAIL/*/NOTES.VLT) ;;
    *) fail "the file handed over is not in BOB's mailbox: $opened" ;;
    esac
else
    fail "the program of the file's type was never started"
fi
[ -z "$(drive find ZRWinAttach --process-of "$B" --timeout 2 2>/dev/null)" ] || fail "an attachment window opened for NOTES.VLT"
NWSTATION=DEMO-B "$BIN/vlmail" list >"$WORK/bob-list" 2>&1
grep -q 'NOTES.VLT' "$WORK/bob-list" || { fail "BOB's inbox does not name NOTES.VLT"; sed 's/^/    /' "$WORK/bob-list"; }

conclude "attachments end to end"
