#!/usr/bin/env bash
# Refreshes docs/carbon-copy.png: the carbon-copy dialog of a create window, with a
# group and a personal list expanded, shown by a window test on a private display.
# Needs the Windows build (./test makes it).
exec "$(dirname "$0")/window_test_shot.sh" CarbonCopyTest.DISABLED_Picture "${1:-docs/carbon-copy.png}" \
    "Carbon Copy Recipients:"
