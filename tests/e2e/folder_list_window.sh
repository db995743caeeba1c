#!/usr/bin/env bash
# Change Folder in the real program on the demo network: ALICE has three folders of
# her own, made with vlmail; F9 in her main window brings up the folder list with
# them, NEW-Mail and Mail-Log, each with its description; Insert there makes a new
# folder from the keyboard; choosing one by its first letter and Enter shows it in
# the main window. With VL_E2E_SHOTS naming a directory, screenshots of the folder
# list and of the create dialog are left there.
. "$(dirname "$0")/driver/two_clients.bash"

folder() { NWSTATION=DEMO-A "$BIN/vlmail" folders create "$@" >/dev/null || fail "vlmail folders create $1"; }
folder PROJECTS "Project X and the budget"
folder FAMILY "Letters from home"
folder ARCHIVE "Everything before 2026"
printf 'Kept for later.\n' | NWSTATION=DEMO-A "$BIN/vlmail" send --to ALICE --subject "Budget" >/dev/null ||
    fail "vlmail send"

start_alice
MAIN=$A
drive move "$MAIN" 0 0 760 420

drive key "$MAIN" F9
DLG=$(drive find '#32770' --process-of "$MAIN" --title "Select Mail Folder:" --timeout 20) ||
    { echo "F9 brought up no folder dialog; a dialog there is '$(drive text "$(drive find '#32770' --process-of "$MAIN" --timeout 1)")'"; exit 1; }
LIST=$(drive child "$DLG" 200) || { echo "the folder list has no list"; exit 1; }
drive front "$DLG"
shot folder-list "Select Mail Folder:"

# Insert in the list makes a folder: the name is cut at its blank, Enter walks on
# to the description and to OK, and Enter there creates it.
drive key "$LIST" INSERT
NEW=$(drive find '#32770' --process-of "$MAIN" --not "$DLG" --title "Create Mail Folder:" --timeout 20) ||
    { echo "Insert brought up no create dialog; a dialog there is '$(drive text "$(drive find '#32770' --process-of "$MAIN" --not "$DLG" --timeout 1)")'"; exit 1; }
NAME=$(drive child "$NEW" 103) && DESCRIPTION=$(drive child "$NEW" 104) || { echo "the create dialog lacks its fields"; exit 1; }
drive type "$NAME" "travel 26"
drive key "$NAME" RETURN
drive type "$DESCRIPTION" "Trips and tickets"
shot create-folder "Create Mail Folder:"
# The keys go to the dialog's queue in order: Enter on OK finds the focus there.
drive key "$DESCRIPTION" RETURN
drive key "$(drive child "$NEW" 105)" RETURN
drive gone "$NEW" --timeout 10 || fail "the create dialog stayed"
NWSTATION=DEMO-A "$BIN/vlmail" folders >"$WORK/folders" 2>&1
grep -qx "TRAVEL        0  Trips and tickets" "$WORK/folders" || { fail "no folder TRAVEL"; sed 's/^/    /' "$WORK/folders"; }

# P chooses PROJECTS, Enter selects it.
drive type "$LIST" "p"
drive key "$LIST" RETURN
drive gone "$DLG" --timeout 10 || fail "the folder list stayed"
want="Velantrix! E-Mail:  PROJECTS Folder"
for _ in $(seq 1 50); do [ "$(drive text "$MAIN")" = "$want" ] && break; sleep 0.2; done
[ "$(drive text "$MAIN")" = "$want" ] || fail "the main window shows '$(drive text "$MAIN")'"

conclude "folder list end to end"
