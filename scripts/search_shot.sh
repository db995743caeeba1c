#!/usr/bin/env bash
# Refreshes docs/search-dialog.png and docs/search-results.png: the message search
# dialog with a sender and two words typed, and what that search found shown in the
# main window, each from a window test on a private display. Needs the Windows build
# (./test makes it).
set -u
dir=${1:-docs}
"$(dirname "$0")/window_test_shot.sh" SearchPictures.DISABLED_Dialog "$dir/search-dialog.png" "Message Search:" &&
    exec "$(dirname "$0")/window_test_shot.sh" SearchPictures.DISABLED_Results "$dir/search-results.png" \
        "Velantrix! E-Mail:  \$SEARCH\$ Folder"
