#!/usr/bin/env bash
# Refreshes docs/window-list.png: the window list of a create window over the main
# window and a view window, shown by a window test on a private display. Needs the
# Windows build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" WindowList.DISABLED_Picture "${1:-docs/window-list.png}" \
    "${2-Velantrix! Open Windows:}"
