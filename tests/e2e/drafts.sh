#!/usr/bin/env bash
# A draft end to end on the demo network, with two real clients: ALICE at DEMO-A,
# BOB at DEMO-B. ALICE writes to BOB and saves the message as a draft; her list
# shows it as DRAFT. She closes her client, starts it again, opens the draft from
# the list with Enter, finds BOB, the subject and the text back, and sends it. BOB's
# list shows the message from Alice Archer, and ALICE's inbox keeps no draft.
# With VL_E2E_SHOTS naming a directory, screenshots of the draft in ALICE's list
# and of the resumed draft are left there.
. "$(dirname "$0")/driver/two_clients.bash"

# Command numbers of the create window (src/resources/commands.h).
CREATE_CMD_SAVEDRAFT=42 CREATE_CMD_SEND=40
IDOK=1

start_clients

SUBJECT="Budget notes, to finish"
drive key "$A" F2
C=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "F2 opened no create window"; exit 1; }
TO=$(drive child "$C" 0) && BODY=$(drive child "$C" 3) && SUBJECTFIELD=$(drive child "$C" 2) ||
    { echo "the create window lacks its fields"; exit 1; }
drive type "$TO" "bob"
drive key "$TO" TAB
drive type "$SUBJECTFIELD" "$SUBJECT"
drive type "$BODY" $'Bob,\nthe first half of the notes.'
sleep 1
drive command "$C" $CREATE_CMD_SAVEDRAFT
SAVED=$(drive box "$A" $IDOK --timeout 30) || fail "no box after saving the draft"
[ "$SAVED" = "Message Draft Saved" ] || fail "after saving: '$SAVED'"
drive gone "$C" --timeout 20 || fail "the create window stayed open after saving the draft"
if LIST=$(drive painted "$A" --wait-for "$SUBJECT" --timeout 30); then
    row=$(awk -F'\t' -v s="$SUBJECT" '$3 == s { print $2 }' <<<"$LIST")
    awk -F'\t' -v y="$row" '$2 == y { print $3 }' <<<"$LIST" | grep -qxF "DRAFT" || fail "ALICE's row is no DRAFT"
else
    fail "ALICE's list does not show the draft"
fi
drive front "$A"
shot draft-in-list

# A new day: the client starts again and the draft, the newest message, is selected.
drive close "$A"
drive gone "$A" --timeout 20 || fail "ALICE's client did not close"
NWSTATION=DEMO-A wine "$WIN/VELANTRW.EXE" >"$WORK/a2.log" 2>&1 &
PIDS+=($!)
A=$(drive find ZRWin --not "$B" --timeout 60) || { echo "ALICE's client did not start again"; cat "$WORK/a2.log"; exit 1; }
MAINS+=("$A")
drive painted "$A" --wait-for "$SUBJECT" --timeout 40 >/dev/null || fail "the restarted list lacks the draft"
drive key "$A" RETURN
C=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "Enter on the draft opened no create window"; exit 1; }
TO=$(drive child "$C" 0) && BODY=$(drive child "$C" 3) && SUBJECTFIELD=$(drive child "$C" 2) ||
    { echo "the resumed window lacks its fields"; exit 1; }
[ "$(drive text "$TO")" = "BOB" ] || fail "the resumed draft is addressed to '$(drive text "$TO")'"
[ "$(drive text "$SUBJECTFIELD")" = "$SUBJECT" ] || fail "the resumed subject is '$(drive text "$SUBJECTFIELD")'"
grep -q "the first half of the notes." <<<"$(drive text "$BODY")" || fail "the resumed text: $(drive text "$BODY")"
drive front "$C"
shot resumed-draft
drive command "$C" $CREATE_CMD_SEND
SENT=$(drive box "$A" $IDOK --timeout 30) || fail "no box after sending the draft"
[ "$SENT" = "Message Sent to 1 User(s)." ] || fail "after sending: '$SENT'"

# BOB receives it; ALICE's inbox holds no draft of it any more.
if LIST=$(drive painted "$B" --wait-for "$SUBJECT" --timeout 40); then
    row=$(awk -F'\t' -v s="$SUBJECT" '$3 == s { print $2 }' <<<"$LIST")
    texts=$(awk -F'\t' -v y="$row" '$2 == y { print $3 }' <<<"$LIST")
    grep -qxF "NEW" <<<"$texts" || fail "BOB's row is not NEW: $texts"
    grep -qxF "Alice Archer" <<<"$texts" || fail "BOB's row does not name Alice Archer: $texts"
else
    fail "BOB's list never showed the message"
fi
NWSTATION=DEMO-B VLSERVER=CORP "$BIN/vlmail" list >"$WORK/inbox" 2>&1 || fail "vlmail list as BOB"
[ "$(grep -c " NEW .*Alice Archer  *$SUBJECT" "$WORK/inbox")" -eq 1 ] || { fail "BOB's inbox"; sed 's/^/    /' "$WORK/inbox"; }
NWSTATION=DEMO-A "$BIN/vlmail" list >"$WORK/alice" 2>&1 || fail "vlmail list as ALICE"
grep -q "$SUBJECT" "$WORK/alice" && { fail "ALICE's inbox still holds the draft"; sed 's/^/    /' "$WORK/alice"; }

# Sent, the window is no draft any more: closing the client asks nothing.
drive close "$A"
drive gone "$A" --timeout 20 || fail "ALICE's client did not close after sending"
NWSTATION=DEMO-A "$BIN/vlmail" list >"$WORK/alice" 2>&1
grep -q "$SUBJECT" "$WORK/alice" && fail "closing the sent message saved it as a draft again"

conclude "a draft saved, resumed after a restart and sent"
