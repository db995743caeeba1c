#!/usr/bin/env bash
# Fills the demo network's mailboxes with a little mail, sent the way users send it:
# from workstation DEMO-B (Bob on CORP, Heidi on SALES) to Alice at DEMO-A and back.
# Usage: demo_mail.sh BINDIR   (NWROOT names the network)
set -u
bin=$1
send() {  # station server text -- vlmail send arguments
    local station=$1 server=$2 text=$3; shift 3
    printf '%b' "$text" | NWSTATION=$station VLSERVER=$server "$bin/vlmail" send "$@" >/dev/null
}
send DEMO-B CORP "Hi Alice,\n\nthe budget figures for the first quarter are ready. Could you look\nthem over before Thursday's meeting?\n\nThanks,\nBob" \
    --to ALICE --subject "Budget figures for Q1"
send DEMO-B SALES "Alice,\n\nthe customer visit is confirmed for Monday at ten. I have booked the\nsmall meeting room on the second floor.\n\nHeidi" \
    --to "ALICE @ CORP" --subject "Customer visit on Monday"
send DEMO-A CORP "Bob,\n\nhere are the minutes of yesterday's meeting. Please reply if I\nmissed anything.\n\nAlice" \
    --to BOB --subject "Minutes of the project meeting" --registered
send DEMO-B CORP "Lunch is on the team today: noon in the cafeteria.\n\nBob" \
    --to "#DEVELOPERS" --subject "Team lunch"
send DEMO-B SALES "The new price list is in the shared folder on SALES.\n\nHeidi" \
    --to "ALICE @ CORP, BOB @ CORP" --subject "New price list"
