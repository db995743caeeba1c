#!/usr/bin/env bash
# print_cups.sh with the servers run by nwserver and reached over TCP.
VL_PRINT_OVER_TCP=1 exec bash "$(dirname "$0")/print_cups.sh" "$@"
