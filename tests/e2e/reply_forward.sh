#!/usr/bin/env bash
# Answering mail end to end on the demo network, with two real clients: ALICE at
# workstation DEMO-A and BOB at DEMO-B. ALICE mails BOB; BOB reads it and replies
# with the message quoted (F3, Yes), through his windows. ALICE's list shows the
# reply from Bob Baker, its text carrying the forwarded header of her own message;
# she reads it, opens a forward of it (F4) and lets it go, then forwards it with
# vlmail to HEIDI @ SALES, whose inbox on SALES holds it with both notes lines.
# With VL_E2E_SHOTS naming a directory, screenshots of BOB's reply and ALICE's
# forward are left there.
. "$(dirname "$0")/driver/two_clients.bash"

# Command numbers of the windows (src/resources/commands.h).
CREATE_CMD_SEND=40
IDOK=1 IDYES=6

# The texts of a list row that shows TEXT, one a line, from what the window painted.
row_of() {
    awk -F'\t' -v s="$2" 'NR == FNR { if ($3 == s) y = $2; next } $2 == y { print $3 }' <(printf '%s\n' "$1") \
        <(printf '%s\n' "$1")
}

SUBJECT="Figures for the board"
printf 'Bob,\nthe figures for the board are attached in my head.\nAlice\n' |
    NWSTATION=DEMO-A "$BIN/vlmail" send --to BOB --subject "$SUBJECT" >"$WORK/sent" 2>&1 ||
    { echo "ALICE could not mail BOB"; cat "$WORK/sent"; exit 1; }

start_clients

# BOB reads the newest message of his inbox and answers it with the message quoted.
drive painted "$B" --wait-for "$SUBJECT" --timeout 40 >/dev/null || fail "BOB's list does not show '$SUBJECT'"
drive key "$B" RETURN
BV=$(drive find ZRWinView --process-of "$B" --timeout 20) || { echo "Enter opened no view window for BOB"; exit 1; }
[ "$(drive text "$BV")" = "Message:  $SUBJECT" ] || fail "BOB's view window reads '$(drive text "$BV")'"
BVTEXT=$(drive child "$BV" 0) || { echo "BOB's view window has no text"; exit 1; }
drive key "$BVTEXT" F3
QUESTION=$(drive box "$B" $IDYES --timeout 20) || fail "F3 asked nothing"
[ "$QUESTION" = "Include Current Message in Reply?" ] || fail "F3 asked '$QUESTION'"
C=$(drive find ZRWinCreate --process-of "$B" --timeout 20) || { echo "the reply opened no create window"; exit 1; }
TO=$(drive child "$C" 0) && SUBJECTFIELD=$(drive child "$C" 2) && BODY=$(drive child "$C" 3) ||
    { echo "the create window lacks its fields"; exit 1; }
[ "$(drive text "$TO")" = "ALICE" ] || fail "the reply is addressed to '$(drive text "$TO")'"
[ "$(drive text "$SUBJECTFIELD")" = "RE: $SUBJECT" ] || fail "the reply's subject is '$(drive text "$SUBJECTFIELD")'"
REPLY_TEXT=$(drive text "$BODY")
grep -q "^FORWARDED MESSAGE from Alice Archer (ALICE @ CORP) at " <<<"$REPLY_TEXT" ||
    fail "the reply does not begin with the forwarded header: $REPLY_TEXT"
grep -q '^\*\+ NOTES from Bob Baker (BOB @ CORP) at ' <<<"$REPLY_TEXT" || fail "the reply has no notes line: $REPLY_TEXT"
drive type "$BODY" $'Alice,\nthe totals match mine. Go ahead.\nBob'
sleep 1
drive front "$C"
shot reply-window
drive command "$C" $CREATE_CMD_SEND
SENT=$(drive box "$B" $IDOK --timeout 30) || fail "no box after sending the reply"
[ "$SENT" = "Message Sent to 1 User(s)." ] || fail "after sending the reply: '$SENT'"

# ALICE's list shows the reply from Bob Baker, from her client's own check.
if LIST=$(drive painted "$A" --wait-for "RE: $SUBJECT" --timeout 40); then
    texts=$(row_of "$LIST" "RE: $SUBJECT")
    grep -qxF "Bob Baker" <<<"$texts" || fail "ALICE's row does not name Bob Baker: $texts"
    grep -qxF "NEW" <<<"$texts" || fail "ALICE's row is not NEW: $texts"
else
    fail "ALICE's list never showed the reply:"
    sed 's/^/    /' <<<"$LIST"
fi

# She reads it: her own message under its forwarded header, then BOB's notes and text.
drive key "$A" RETURN
AV=$(drive find ZRWinView --process-of "$A" --timeout 20) || { echo "Enter opened no view window for ALICE"; exit 1; }
AVTEXT=$(drive child "$AV" 0) || { echo "ALICE's view window has no text"; exit 1; }
READ_TEXT=$(drive text "$AVTEXT" | tr -d '\r')
expected_start="FORWARDED MESSAGE from Alice Archer (ALICE @ CORP) at "
[ "$(head -n 1 <<<"$READ_TEXT" | cut -c1-${#expected_start})" = "$expected_start" ] ||
    fail "the reply ALICE reads does not begin with her forwarded header: $READ_TEXT"
for want in "the figures for the board are attached in my head." "the totals match mine. Go ahead."; do
    grep -qxF "$want" <<<"$READ_TEXT" || fail "the reply ALICE reads lacks '$want': $READ_TEXT"
done

# F4 opens the forward: no addressee, "FWD: ", the notes line last. She lets it go.
drive key "$AVTEXT" F4
F=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "F4 opened no create window"; exit 1; }
FTO=$(drive child "$F" 0) && FSUBJECT=$(drive child "$F" 2) && FBODY=$(drive child "$F" 3) ||
    { echo "the forward's create window lacks its fields"; exit 1; }
[ -z "$(drive text "$FTO")" ] || fail "the forward starts addressed to '$(drive text "$FTO")'"
[ "$(drive text "$FSUBJECT")" = "FWD: RE: $SUBJECT" ] || fail "the forward's subject is '$(drive text "$FSUBJECT")'"
FORWARD_TEXT=$(drive text "$FBODY" | tr -d '\r')
tail -n 1 <<<"$FORWARD_TEXT" | grep -q '^\*\+ NOTES from Alice Archer (ALICE @ CORP) at ' ||
    fail "the forward does not end in ALICE's notes line: $FORWARD_TEXT"
[ "$(grep -c '^FORWARDED MESSAGE' <<<"$FORWARD_TEXT")" -eq 1 ] || fail "the forward has a second header: $FORWARD_TEXT"
drive type "$FTO" "heidi @ sales"
sleep 1
drive front "$F"
shot forward-window
drive key "$FBODY" ESCAPE
DISCARD=$(drive box "$A" $IDOK --timeout 20) || fail "closing the forward asked nothing"
drive gone "$F" --timeout 10 || fail "the forward's window stayed after OK"
drive key "$AVTEXT" ESCAPE
drive gone "$AV" --timeout 10 || fail "ALICE's view window did not close"

# She forwards it with vlmail, through the same rules, and HEIDI finds it on SALES.
echo "Heidi, for the board." | NWSTATION=DEMO-A "$BIN/vlmail" forward 0 --to "heidi @ sales" >"$WORK/forward" 2>&1 ||
    { fail "vlmail forward"; sed 's/^/    /' "$WORK/forward"; }
grep -qxF "Delivered to HEIDI @ SALES" "$WORK/forward" || { fail "the forward did not reach HEIDI"; cat "$WORK/forward"; }
NWSTATION=DEMO-B VLSERVER=SALES "$BIN/vlmail" list >"$WORK/heidi" 2>&1 || fail "vlmail list as HEIDI"
grep -q " NEW .*Alice Archer  *FWD: RE: $SUBJECT" "$WORK/heidi" || { fail "HEIDI's inbox"; sed 's/^/    /' "$WORK/heidi"; }
index=$(awk -v s="FWD: RE: $SUBJECT" 'index($0, s) { print $1; exit }' "$WORK/heidi")
NWSTATION=DEMO-B VLSERVER=SALES "$BIN/vlmail" read "${index:-0}" >"$WORK/heidi-read" 2>&1 || fail "vlmail read as HEIDI"
body=$(sed '1,/^$/d' "$WORK/heidi-read")
[ "$(head -n 1 <<<"$body" | cut -c1-${#expected_start})" = "$expected_start" ] ||
    fail "HEIDI's copy does not begin with ALICE's forwarded header"
grep -q '^\*\+ NOTES from Bob Baker (BOB @ CORP) at ' <<<"$body" || fail "HEIDI's copy lacks BOB's notes line"
grep -q '^\*\+ NOTES from Alice Archer (ALICE @ CORP) at ' <<<"$body" || fail "HEIDI's copy lacks ALICE's notes line"
grep -qxF "Heidi, for the board." <<<"$body" || fail "HEIDI's copy lacks ALICE's words"
[ "$FAILURES" -eq 0 ] || sed 's/^/    /' "$WORK/heidi-read"

conclude "reply and forward end to end"
