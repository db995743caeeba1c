#!/usr/bin/env bash
# Addressing by choice in the real program on the demo network: F2 in ALICE's main
# window opens a create window, Insert in its To field the address window with the
# users of CORP (BACKUP is hidden). Enter on BOB makes him a To recipient, the CC
# button makes HEIDI of the SALES book (chosen with F2 in the address book dialog) a
# CC recipient, and the BCC button makes every member of her list ##TEAM, saved with
# vlmail, a BCC recipient. OK puts BOB into the To field, and the message sent from
# there reaches each addressee exactly once, the BCC notice only in the BCC copies.
# With VL_E2E_SHOTS naming a directory, a screenshot of the address window is left
# there as address-window.png.
. "$(dirname "$0")/driver/two_clients.bash"

# Command numbers and control ids (src/resources/commands.h, control_ids.h).
CREATE_CMD_SEND=40
ADDRESS_CMD_OK=10 ADDRESS_CMD_MAILINGLISTS=27 ADDRESS_CMD_CC=101 ADDRESS_CMD_BCC=102
ADDRESS_SELECTED_LIST=97 ADDRESS_AVAILABLE_LIST=98 ADDRBOOKLIST_LIST=201
IDOK=1

# ALICE's list TEAM, saved as a script would: CAROL stored as To, KEN on LAB as CC.
NWSTATION=DEMO-A "$BIN/vlmail" list-file save TEAM --description "Project team" --to CAROL --cc "KEN @ LAB" \
    >"$WORK/list" 2>&1 || { echo "vlmail could not save ALICE's list TEAM"; cat "$WORK/list"; exit 1; }

start_alice
MAIN=$A
drive move "$MAIN" 0 0 700 300

drive key "$MAIN" F2
CREATE=$(drive find ZRWinCreate --process-of "$MAIN" --timeout 20) || { echo "F2 opened no create window"; exit 1; }
drive move "$CREATE" 0 60 700 420
TO=$(drive child "$CREATE" 0) && SUBJECTFIELD=$(drive child "$CREATE" 2) && BODY=$(drive child "$CREATE" 3) ||
    { echo "the create window lacks its fields"; exit 1; }
drive key "$TO" INSERT
ADDR=$(drive find ZRWinAddress --process-of "$MAIN" --timeout 20) || { echo "Insert in To opened no address window"; exit 1; }
[ "$(drive text "$ADDR")" = "Select Message Recipients" ] || fail "the address window is '$(drive text "$ADDR")'"
drive move "$ADDR" 60 100 900 560
SELECTED=$(drive child "$ADDR" $ADDRESS_SELECTED_LIST) && AVAILABLE=$(drive child "$ADDR" $ADDRESS_AVAILABLE_LIST) ||
    { echo "the address window lacks its lists"; exit 1; }
drive painted "$ADDR" --wait-for "PUBLIC Address Book" >"$WORK/titles" || fail "no title over the book"
grep -q "Selected Recipients" "$WORK/titles" || fail "no title over the recipients"
drive items "$AVAILABLE" | grep -q "^BACKUP" && fail "the public book lists the hidden BACKUP"

# BOB from the public book: a letter finds his line (BACKUP is not there), Enter
# makes him a To recipient.
drive type "$AVAILABLE" "b"
drive key "$AVAILABLE" RETURN
# HEIDI from the SALES book (F2, the address book dialog), with "&CC".
drive key "$AVAILABLE" F2
BOOKDLG=$(drive find '#32770' --process-of "$MAIN" --timeout 20) || { echo "F2 opened no address book dialog"; exit 1; }
BOOKS=$(drive child "$BOOKDLG" $ADDRBOOKLIST_LIST) || { echo "the address book dialog has no list"; exit 1; }
drive pick "$BOOKS" SALES >/dev/null || fail "the address book dialog does not offer SALES: $(drive items "$BOOKS")"
drive key "$BOOKS" RETURN
drive gone "$BOOKDLG" --timeout 20 || fail "Enter did not close the address book dialog"
drive pick "$AVAILABLE" "HEIDI"$'\t' --timeout 30 >/dev/null || fail "the SALES book does not list HEIDI: $(drive items "$AVAILABLE")"
drive command "$ADDR" $ADDRESS_CMD_CC
# Her list ##TEAM, with "&BCC": every member BCC, whatever the list stored.
drive command "$ADDR" $ADDRESS_CMD_MAILINGLISTS
drive pick "$AVAILABLE" "##TEAM" --timeout 20 >/dev/null || fail "the mailing lists do not show ##TEAM: $(drive items "$AVAILABLE")"
drive command "$ADDR" $ADDRESS_CMD_BCC

want=$(printf '%s\n' "(BCC) CAROL" "(BCC) KEN @ LAB" "(CC) HEIDI @ SALES" "BOB" | LC_ALL=C sort)
for _ in $(seq 1 50); do
    got=$(drive items "$SELECTED" | LC_ALL=C sort)
    [ "$got" = "$want" ] && break
    sleep 0.2
done
[ "$got" = "$want" ] || fail "the selected recipients are: $(tr '\n' ';' <<<"$got")"
drive front "$ADDR"
shot address-window

drive command "$ADDR" $ADDRESS_CMD_OK
drive gone "$ADDR" --timeout 10 || fail "OK did not close the address window"
[ "$(drive text "$TO")" = "BOB" ] || fail "the To field says '$(drive text "$TO")'"

SUBJECT="Plans for the spring"
drive type "$SUBJECTFIELD" "$SUBJECT"
drive type "$BODY" $'Everyone,\nthe plans are in the usual place.\nAlice'
sleep 1
drive command "$CREATE" $CREATE_CMD_SEND
said=$(drive box "$MAIN" $IDOK --timeout 30) || fail "no box after sending"
[ "$said" = "Message Sent to 4 User(s)." ] || fail "sending said '$said'"

# Each inbox, read straight from its folder file: one copy, the notice only for BCC.
inbox() {  # SERVER USER: the inbox file
    local id
    # The server's own account on its host reads its files; over TCP nw would log in.
    id=$(NWTRANSPORT= "$BIN/nw" user list "$1" | awk -v u="$2" '$2 == u { print $1 }')
    printf '%s/servers/%s/SYS/MAIL/%s/MAIL.DAT' "$NWROOT" "$1" "$id"
}
NOTICE="MESSAGE RECEIVED AS A BLIND CARBON COPY (BCC)."
for who in CORP/BOB/no SALES/HEIDI/no CORP/CAROL/yes LAB/KEN/yes; do
    IFS=/ read -r server user bcc <<<"$who"
    box=$(inbox "$server" "$user")
    copies=$("$BIN/vlmail" dump "$box" 2>&1 | grep -cF "$SUBJECT")
    [ "$copies" = 1 ] || { fail "$user @ $server has $copies copies"; continue; }
    index=$("$BIN/vlmail" dump "$box" | grep -F "$SUBJECT" | awk '{ print $1 }')
    text=$("$BIN/vlmail" show "$box" "$index" | tr -d '\r')
    if [ "$bcc" = yes ]; then
        grep -qF "$NOTICE" <<<"$text" || fail "$user @ $server's BCC copy lacks the notice"
    else
        grep -qF "$NOTICE" <<<"$text" && fail "$user @ $server's copy carries the BCC notice"
    fi
    grep -qxF "the plans are in the usual place." <<<"$text" || fail "$user @ $server's copy lacks the text"
done
grep -qF "$SUBJECT" <("$BIN/vlmail" dump "$(inbox CORP ALICE)" 2>&1) && fail "ALICE got a copy she did not ask for"

drive close "$CREATE"
conclude "addressing by choice end to end"
