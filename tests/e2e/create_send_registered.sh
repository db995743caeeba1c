#!/usr/bin/env bash
# Writing and sending mail end to end with the real program: two clients run on the
# demo network, ALICE at workstation DEMO-A and BOB at DEMO-B. ALICE opens a create
# window with F2, types recipient, subject and text and sends it registered with
# Alt+F10; BOB's list then shows the new message, and ALICE's Mail-Log holds the
# Unread record of it. The clients are driven from outside, through their windows.
# With VL_E2E_SHOTS naming a directory, screenshots of the create window and of
# BOB's list are left there.
. "$(dirname "$0")/driver/two_clients.bash"
start_clients

# ALICE writes.
drive key "$A" F2
C=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "F2 opened no create window"; exit 1; }
[ "$(drive text "$C")" = "Velantrix! Create Message" ] || fail "create window title '$(drive text "$C")'"
TO=$(drive child "$C" 0) && FROM=$(drive child "$C" 1) && SUBJECT=$(drive child "$C" 2) && BODY=$(drive child "$C" 3) ||
    { echo "the create window lacks its fields"; exit 1; }
[ "$(drive text "$FROM")" = "Alice Archer" ] || fail "From is '$(drive text "$FROM")'"
drive type "$TO" "bob"
drive key "$TO" TAB
sleep 1
[ "$(drive text "$TO")" = "BOB" ] || fail "To after leaving it: '$(drive text "$TO")'"
SUBJECT_TEXT="Quarterly figures, registered"
drive type "$SUBJECT" "$SUBJECT_TEXT"
drive type "$BODY" $'Bob,\nthe figures for the quarter are in. Could you look them over before Friday and tell me whether the totals match your own?\n\nAlice'
sleep 1
drive front "$C"
shot create-window

# Send Registered with Alt+F10 from the text.
drive key "$BODY" F10 --alt
SENT=$(drive box "$A" 1 --timeout 30) || fail "no box after sending"
[ "$SENT" = "Message Sent to 1 User(s)." ] || fail "after sending: '$SENT'"
drive gone "$C" --timeout 2 >/dev/null 2>&1 && fail "the create window closed after sending"
[ "$(drive text "$TO")" = "BOB" ] || fail "To after sending: '$(drive text "$TO")'"

# BOB's list shows it, from his client's own check for new mail.
if LIST=$(drive painted "$B" --wait-for "$SUBJECT_TEXT" --timeout 40); then
    row=$(awk -F'\t' -v s="$SUBJECT_TEXT" '$3 == s { print $2 }' <<<"$LIST")
    texts=$(awk -F'\t' -v y="$row" '$2 == y { print $3 }' <<<"$LIST")
    grep -qxF "NEW" <<<"$texts" || fail "BOB's row is not NEW: $texts"
    grep -qxF "Alice Archer" <<<"$texts" || fail "BOB's row does not name Alice Archer: $texts"
else
    fail "BOB's list never showed the message:"
    sed 's/^/    /' <<<"$LIST"
fi
drive front "$B"
shot bob-list

# What the files say: one copy in BOB's inbox, one Unread record in ALICE's log.
NWSTATION=DEMO-B VLSERVER=CORP "$BIN/vlmail" list >"$WORK/inbox" 2>&1 || fail "vlmail list as BOB"
[ "$(grep -c " NEW .*Alice Archer  *$SUBJECT_TEXT" "$WORK/inbox")" -eq 1 ] ||
    { fail "BOB's inbox"; sed 's/^/    /' "$WORK/inbox"; }
NWSTATION=DEMO-A "$BIN/vlmail" list Mail-Log >"$WORK/log" 2>&1 || fail "vlmail list Mail-Log as ALICE"
[ "$(tail -n +3 "$WORK/log" | wc -l)" -eq 1 ] && grep -q "Unread  *BOB  *$SUBJECT_TEXT" "$WORK/log" ||
    { fail "ALICE's Mail-Log"; sed 's/^/    /' "$WORK/log"; }

# Closing ALICE's client closes the sent message's window without a question.
drive close "$A"
drive gone "$A" --timeout 20 || fail "ALICE's client did not close"

conclude "create and send end to end"
