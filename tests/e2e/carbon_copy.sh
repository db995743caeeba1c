#!/usr/bin/env bash
# The carbon-copy dialog end to end with the real program: ALICE opens a create
# window, then "&Carbon Copy", names a group in TO and users in CC and BCC, and
# sees each field expanded when she leaves it; Enter leads her to OK, the create
# window's To field shows the group's members, and the message reaches all of them.
. "$(dirname "$0")/driver/two_clients.bash"
start_clients

# What a window reads once it reads WANT, or what it reads when 100 looks did not see it.
text_once() {
    local got i
    for i in $(seq 1 100); do
        got=$(drive text "$1")
        [ "$got" = "$2" ] && break
        sleep 0.2
    done
    echo "$got"
}

drive key "$A" F2
C=$(drive find ZRWinCreate --process-of "$A" --timeout 20) || { echo "F2 opened no create window"; exit 1; }
TO=$(drive child "$C" 0) && SUBJECT=$(drive child "$C" 2) && BODY=$(drive child "$C" 3) ||
    { echo "the create window lacks its fields"; exit 1; }
drive type "$SUBJECT" "Design review on Friday"
drive type "$BODY" $'The review is on Friday at ten, in the small room.\n\nAlice'

drive command "$C" 20
D=$(drive find "#32770" --process-of "$A" --timeout 20) || { echo "Carbon Copy opened no dialog"; exit 1; }
[ "$(drive text "$D")" = "Carbon Copy Recipients:" ] || fail "dialog caption '$(drive text "$D")'"
DTO=$(drive child "$D" 200) && DCC=$(drive child "$D" 201) && DBCC=$(drive child "$D" 202) ||
    { echo "the dialog lacks its fields"; exit 1; }

# Each field shows what it stands for once it is left with Enter.
drive type "$DTO" "#developers"
drive key "$DTO" RETURN
drive type "$DCC" "dave, heidi @ sales"
drive key "$DCC" RETURN
drive type "$DBCC" "erin"
drive key "$DBCC" RETURN
got=$(text_once "$DBCC" "ERIN") && [ "$got" = "ERIN" ] || fail "BCC after leaving it: '$got'"
got=$(text_once "$DTO" "ALICE, BOB, CAROL") && [ "$got" = "ALICE, BOB, CAROL" ] || fail "TO after leaving it: '$got'"
got=$(text_once "$DCC" "DAVE, HEIDI @ SALES") && [ "$got" = "DAVE, HEIDI @ SALES" ] || fail "CC after leaving it: '$got'"

# Enter on OK is OK: the dialog goes, and the To field names the group's members.
OK=$(drive child "$D" 203)
drive key "$OK" RETURN
drive gone "$D" --timeout 10 || fail "Enter on OK left the dialog open"
got=$(text_once "$TO" "ALICE, BOB, CAROL") && [ "$got" = "ALICE, BOB, CAROL" ] || fail "To field after OK: '$got'"

drive key "$BODY" F10 --alt
SENT=$(drive box "$A" 1 --timeout 30) || fail "no box after sending"
[ "$SENT" = "Message Sent to 6 User(s)." ] || fail "after sending: '$SENT'"

# BOB got it with the copy list; HEIDI on her own server too.
NWSTATION=DEMO-B VLSERVER=CORP "$BIN/vlmail" list >"$WORK/bob" 2>&1 || fail "vlmail list as BOB"
grep -q "Design review on Friday" "$WORK/bob" || { fail "BOB's inbox"; sed 's/^/    /' "$WORK/bob"; }
NWSTATION=DEMO-B VLSERVER=SALES "$BIN/vlmail" list >"$WORK/heidi" 2>&1 || fail "vlmail list as HEIDI"
grep -q "Design review on Friday" "$WORK/heidi" || { fail "HEIDI's inbox"; sed 's/^/    /' "$WORK/heidi"; }

conclude "carbon copy end to end"
