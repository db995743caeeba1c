#!/usr/bin/env bash
# Refreshes docs/broadcast-notice.png: the broadcast notice window with three
# messages beside the main window, while a message is being written in a create
# window, shown by a window test on a private display. Needs the Windows build
# (./test makes it).
VL_SHOT_OVER="Broadcast Messages" exec "$(dirname "$0")/window_test_shot.sh" BroadcastNotice.DISABLED_Picture "${1:-docs/broadcast-notice.png}"
