# Sourced by the end-to-end scripts after `nw demo`. With VL_E2E_TRANSPORT=tcp the
# demo network is served by its nwserver: every client, nw and vlmail reach it over
# TCP, the workstations' state in files of their own under WORK, and the demo's
# logins are made again, now checked by the server. Needs BIN, WORK and NWROOT.
e2e_transport_start() {
    [ "${VL_E2E_TRANSPORT:-}" = tcp ] || return 0
    "$BIN/nw" server start >"$WORK/server.log" 2>&1 || { echo "nw server start failed:"; cat "$WORK/server.log"; exit 1; }
    # The ports the daemon took are where the workstations find it.
    cp "$NWROOT/nwserver/ports" "$NWROOT/nwserver.conf"
    export NWTRANSPORT=tcp XDG_STATE_HOME="$WORK/state"
    local login
    for login in DEMO-A:CORP/ALICE DEMO-B:SALES/HEIDI DEMO-B:CORP/BOB; do
        NWSTATION=${login%%:*} "$BIN/nw" login "${login#*:}" --password-stdin <<<"e2e-secret" >/dev/null ||
            { echo "nw login ${login#*:} at ${login%%:*} over TCP failed"; exit 1; }
    done
}

e2e_transport_stop() {
    [ "${VL_E2E_TRANSPORT:-}" = tcp ] && "$BIN/nw" server stop >/dev/null 2>&1
    return 0
}

# Runs an nw command that reads or changes a bindery. On the shared directory that is
# the server's own account working on its files; over TCP it logs in to the server as
# its SUPERVISOR, whose password the demo took from NWSUPERVISORPASSWORD or wrote to
# the daemon's owner-only directory.
e2e_nw_admin() {
    if [ "${VL_E2E_TRANSPORT:-}" != tcp ]; then
        "$BIN/nw" "$@"
        return
    fi
    local password=${NWSUPERVISORPASSWORD:-}
    if [ -z "$password" ]; then
        password=$(cat "$NWROOT/nwserver/supervisor.password") || { echo "no supervisor password for nw $1" >&2; return 1; }
    fi
    # Through a pipe from the shell itself: the password is in no argument and no file.
    printf '%s\n' "$password" | "$BIN/nw" "$@" --as SUPERVISOR --password-stdin
}
