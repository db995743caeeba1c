#!/usr/bin/env bash
# Refreshes docs/nickname-list.png: the personal address book's list of entries with
# a few of them, shown by a window test on a private display. Needs the Windows
# build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" NicknameDialogs.DISABLED_Picture "${1:-docs/nickname-list.png}" \
    "Personal Address Book Entries:"
