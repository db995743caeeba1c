#!/usr/bin/env bash
# The address window in the real program on the demo network: F2 in ALICE's main
# window opens a create window, Insert in its To field the address window with the
# users of CORP (BACKUP is hidden); Enter on BOB makes him a To recipient and the CC
# button makes CAROL a CC recipient; closing puts BOB into the To field, and the
# message sent from there reaches both. With VL_E2E_SHOTS naming a directory, a
# screenshot of the address window is left there as address-window.png.
. "$(dirname "$0")/driver/two_clients.bash"

start_alice
MAIN=$A
drive move "$MAIN" 0 0 700 300

drive key "$MAIN" F2
CREATE=$(drive find ZRWinCreate --process-of "$MAIN" --timeout 20) || { echo "F2 opened no create window"; exit 1; }
drive move "$CREATE" 0 60 700 420
TO=$(drive child "$CREATE" 0) || { echo "the create window has no To field"; exit 1; }
drive key "$TO" INSERT
ADDR=$(drive find ZRWinAddress --process-of "$MAIN" --timeout 20) || { echo "Insert in To opened no address window"; exit 1; }
[ "$(drive text "$ADDR")" = "Select Message Recipients" ] || fail "the address window is '$(drive text "$ADDR")'"
drive move "$ADDR" 60 100 900 560
AVAILABLE=$(drive child "$ADDR" 98) || { echo "the address window has no book list"; exit 1; }
drive painted "$ADDR" --wait-for "PUBLIC Address Book" >"$WORK/titles" || fail "no title over the book"
grep -q "Selected Recipients" "$WORK/titles" || fail "no title over the recipients"

# A letter finds the first line that begins with it: BOB (BACKUP is not listed).
drive type "$AVAILABLE" "b"
drive key "$AVAILABLE" RETURN
drive type "$AVAILABLE" "c"
drive command "$ADDR" 101
drive front "$ADDR"
shot address-window

drive key "$AVAILABLE" ESCAPE
drive gone "$ADDR" --timeout 10 || fail "the address window stayed"
[ "$(drive text "$TO")" = "BOB" ] || fail "the To field says '$(drive text "$TO")'"

drive type "$(drive child "$CREATE" 2)" "Lunch on Friday"
drive type "$(drive child "$CREATE" 3)" "At noon?"
drive command "$CREATE" 40
said=$(drive box "$MAIN" 1 --timeout 30) || fail "no box after sending"
[ "$said" = "Message Sent to 2 User(s)." ] || fail "sending said '$said'"

inbox() {
    local id
    id=$("$BIN/nw" user list CORP | awk -v u="$1" '$2 == u { print $1 }')
    "$BIN/vlmail" dump "$NWROOT/servers/CORP/SYS/MAIL/$id/MAIL.DAT" 2>&1
}
for user in BOB CAROL; do
    inbox "$user" | grep -q "Lunch on Friday" || { fail "$user did not get the message"; inbox "$user" | sed 's/^/    /'; }
done
inbox ALICE | grep -q "Lunch on Friday" && fail "ALICE got a copy she did not ask for"

drive close "$CREATE"
conclude "address window end to end"
