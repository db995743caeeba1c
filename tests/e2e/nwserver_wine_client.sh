#!/usr/bin/env bash
# The Windows build's client of nwserver (Winsock, CNG's hashes) under Wine against the
# real daemon on the demo network: logins by proof, a wrong password and a forged
# secret are refused, ALICE reads her inbox and BOB may not, but appends one whole
# record to it; BOB changes his password and only the new one logs in.
set -u
. "$(dirname "$0")/../../scripts/common.sh"
vl_native_and_wine
export NWROOT="$D/net"
trap '"$N/nw" server stop >/dev/null 2>&1; rm -rf "$D"' EXIT
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }

echo "e2e-secret" | "$N/nw" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
id_of() { "$N/nw" user list CORP | awk -v u="$1" '$2 == u { print $1 }' | sed 's/^0*//'; }
alice_id=$(id_of ALICE) bob_id=$(id_of BOB)
INBOX="$NWROOT/servers/CORP/SYS/MAIL/$alice_id/MAIL.DAT"
[ -f "$INBOX" ] || "$N/vlmail" append "$INBOX" --subject first --from-user BOB --from-server CORP >/dev/null ||
    { echo "cannot give ALICE an inbox"; exit 1; }
before=$(stat -c %s "$INBOX")

"$N/nw" server start >"$D/start" 2>&1 || { echo "nw server start failed:"; cat "$D/start"; exit 1; }
port=$(awk '$1 == "CORP" { print $3 }' "$NWROOT/nwserver/ports")

wine "$W/vl_nwclient.exe" "$port" e2e-secret "$alice_id" "$bob_id" >"$D/out" 2>&1 || fail "vl_nwclient failed"
tr -d '\r' <"$D/out" >"$D/lines"
for line in "wrong password 255" "alice login 0" "bob login 0" "alice reads her inbox 0" "bob reads it 5" \
            "bob appends 0" "forged 253" "alice logout 0" "bob sets a password 0" "bob with the new one 0" \
            "bob with the old one 255"; do
    grep -qxF -- "$line" "$D/lines" || fail "no line '$line' in: $(tr '\n' '|' <"$D/lines")"
done
after=$(stat -c %s "$INBOX")
[ "$after" -eq $((before + 1096)) ] || fail "ALICE's inbox went from $before to $after bytes, not one record more"

[ "$FAILURES" -eq 0 ] && echo "nwserver with the Windows client: all checks passed"
exit $((FAILURES > 0))
