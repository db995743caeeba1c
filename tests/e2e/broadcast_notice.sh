#!/usr/bin/env bash
# Broadcast messages on screen in the real program on the demo network: a message
# BOB sends ALICE with "nw send" shows in her client's notice window on its next
# timer tick, with BOB as its sender. With "Broadcast Notices" turned off in her
# Utilities menu, a message sent is taken but not shown, and mail BOB delivers with
# vlmail still comes into her list; turned on again, the next message shows alone.
# With VL_E2E_SHOTS naming a directory, a screenshot of the notice window is left
# there.
. "$(dirname "$0")/driver/two_clients.bash"

WININI="$WINEPREFIX/drive_c/windows/win.ini"
# The choice lives in the prefix's profile: every run starts, and leaves it, on.
profile_default() { [ -f "$WININI" ] && sed -i '/^broadcasts=/Id' "$WININI"; return 0; }
profile_default
trap 'profile_default; finish' EXIT

bob_sends() { NWSTATION=DEMO-B "$BIN/nw" send ALICE "$@" >>"$WORK/send.log" 2>&1 || fail "nw send $*"; }
# Waits (bounded) until the command the menu gave has been carried out: it writes
# the choice into the profile.
await_choice() {
    for _ in $(seq 1 100); do grep -qiE "^broadcasts=$1"$'\r?$' "$WININI" 2>/dev/null && return 0; sleep 0.2; done
    fail "Broadcast Notices did not turn $1"
}
# The lines of the notice window N's list, "time<tab>sender<tab>text" each.
notice_lines() { drive items "$(drive child "$1" 200)"; }

start_alice
MAIN=$A
drive move "$MAIN" 0 0 700 400

bob_sends "Meeting at three?"
# One timer period is ten seconds; the window comes within it, twice that at most.
N=$(drive find ZRWinNotice --process-of "$MAIN" --timeout 25) || { echo "no notice window came"; cat "$WORK/send.log"; exit 1; }
[ "$(drive text "$N")" = "Broadcast Messages" ] || fail "the notice window is '$(drive text "$N")'"
notice_lines "$N" >"$WORK/lines"
grep -qP '^\d{1,2}:\d\d \S+\tBOB\tFrom BOB\[\d+\]: Meeting at three\?$' "$WORK/lines" ||
    { fail "the notice does not list BOB's message:"; sed 's/^/    /' "$WORK/lines"; }
shot broadcast-notice "Broadcast Messages"
drive close "$N"
drive gone "$N" --timeout 10 || fail "the notice window stayed"

# Off: the message is taken, nothing shows, and delivered mail still reaches the
# list. The client looks at its folder before it takes broadcasts, so once the list
# shows the mail, the message sent before it has been taken too.
drive command "$MAIN" 600
await_choice off
bob_sends "Nobody sees this"
printf 'Sent while notices were off.\n' |
    NWSTATION=DEMO-B "$BIN/vlmail" send --to ALICE --subject "Quiet delivery" >/dev/null || fail "vlmail send"
drive painted "$MAIN" --wait-for "Quiet delivery" --timeout 25 >/dev/null || fail "the list did not show the mail"
if drive find ZRWinNotice --process-of "$MAIN" --timeout 0 >/dev/null 2>&1; then fail "a notice window showed while off"; fi

# On again: the next message shows, and the one sent while off does not.
drive command "$MAIN" 600
await_choice on
bob_sends "Back again"
N=$(drive find ZRWinNotice --process-of "$MAIN" --timeout 25) || { fail "no notice window after turning on"; conclude "broadcast notices end to end"; }
for _ in $(seq 1 50); do notice_lines "$N" >"$WORK/lines"; grep -q 'Back again' "$WORK/lines" && break; sleep 0.2; done
grep -q 'From BOB\[[0-9]*\]: Back again$' "$WORK/lines" || { fail "no 'Back again' in:"; sed 's/^/    /' "$WORK/lines"; }
if grep -q 'Nobody sees this' "$WORK/lines"; then fail "the message sent while off was shown later"; fi

conclude "broadcast notices end to end"
