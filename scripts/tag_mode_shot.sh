#!/usr/bin/env bash
# Refreshes docs/tag-mode.png: the main window in tag mode with tagged rows, shown
# by a window test on a private display. Needs the Windows build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" TagMode.DISABLED_Picture "${1:-docs/tag-mode.png}"
