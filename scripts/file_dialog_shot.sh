#!/usr/bin/env bash
# Refreshes docs/file-dialog.png: the file-name dialog as exporting a message shows
# it, over a directory of a few subdirectories, shown by a window test on a private
# display. Needs the Windows build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" FileDialogs.DISABLED_Picture "${1:-docs/file-dialog.png}" \
    "Export/Save Message to ASCII File:"
