#!/usr/bin/env bash
# Refreshes docs/attachment-window.png: an attached text file that no program of
# the workstation takes, shown in the attachment window by a window test on a
# private display. Needs the Windows build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" AttachmentWindows.DISABLED_Picture "${1:-docs/attachment-window.png}" \
    "FIGURES (391 bytes)"
