#!/usr/bin/env bash
# nwserver as a real daemon on the demo network: nw server start runs it in the
# background on a free loopback port; a client written apart from ours (Python's
# hashlib and hmac) logs in by proof, checks the server's, makes signed requests and
# is refused what another user's mailbox
# keeps to itself; what the server creates is its account's alone; killed with
# SIGKILL it leaves the bindery whole and starts again; nw server stop ends it.
set -u

BIN=${VL_NATIVE_BIN:?VL_NATIVE_BIN names the native tools directory}
NW="$BIN/nw"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-nwserver.XXXXXX")
export NWROOT="$WORK/net"
trap '"$NW" server stop >/dev/null 2>&1; rm -rf "$WORK"' EXIT
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }

echo "e2e-secret" | "$NW" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
alice_id=$("$NW" user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
BOX="$NWROOT/servers/CORP/SYS/MAIL/$alice_id"
[ -d "$BOX" ] || { echo "no mailbox for ALICE at $BOX"; exit 1; }

# The demo's workstations are logged in on the shared root; the daemon that takes
# the servers over starts with every connection slot free.
"$NW" server start >"$WORK/start" 2>&1 || { echo "nw server start failed:"; cat "$WORK/start"; exit 1; }
NWSTATION=DEMO-A "$NW" whoami >"$WORK/whoami" 2>&1
grep -q ALICE "$WORK/whoami" && fail "DEMO-A is still logged in on the served CORP: $(cat "$WORK/whoami")"
port=$(awk '$1 == "CORP" { print $3 }' "$NWROOT/nwserver/ports")
"$NW" server status >"$WORK/status" 2>&1 || fail "nw server status: $(cat "$WORK/status")"
grep -qx "CORP 127.0.0.1 $port  answers" "$WORK/status" || fail "CORP does not answer: $(cat "$WORK/status")"
[ -n "$port" ] || { echo "no port for CORP in the ports file"; exit 1; }

# A client of the protocol as docs/nwserver.md describes it. Prints one line per check.
cat >"$WORK/client.py" <<'PY'
import hashlib, hmac, os, socket, struct, sys

port, box, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def text(s):
    b = s.encode()
    return bytes([len(b)]) + b

class Conn:
    def __init__(self):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.conn, self.secret, self.seq = 0, None, 0

    def frame(self, kind, payload):
        self.seq += 1
        head = b"VN\x02" + bytes([kind]) + struct.pack(">II", len(payload), self.conn) + b"\0" * 4 + struct.pack(">Q", self.seq)
        body = head + payload
        tag = hmac.new(self.secret, body, hashlib.sha256).digest() if self.secret else b"\0" * 32
        self.s.sendall(body + tag)
        head = self.recv(24)
        n = struct.unpack(">I", head[4:8])[0]
        rest = self.recv(n + 32)
        payload, tag = rest[:n], rest[n:]
        if head[3] != 0xFF and self.secret and kind not in (1, 6):
            want = hmac.new(self.secret, head + payload, hashlib.sha256).digest()
            assert hmac.compare_digest(want, tag), "reply tag"
        return head[3], payload

    def recv(self, n):
        b = b""
        while len(b) < n:
            c = self.s.recv(n - len(b))
            if not c:
                raise EOFError
            b += c
        return b

    def login(self, name, password):
        # CHALLENGE: salt, iteration count, the server's nonce; then LOGIN with the proof.
        kind, p = self.frame(6, text("CORP") + struct.pack(">H", 1) + text(name))
        if p[0] != 0:
            return p[0]
        salt, count, server_nonce = p[1:17], struct.unpack(">I", p[17:21])[0], p[21:53]
        assert 1000 <= count <= 10000000, "iteration count"
        client_nonce = os.urandom(32)
        mac = lambda k, m: hmac.new(k, m, hashlib.sha256).digest()
        salted = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, count)
        client_key = mac(salted, b"Client Key")
        stored_key = hashlib.sha256(client_key).digest()
        who = text("CORP") + text("E2E") + b"\0" + struct.pack(">H", 1) + text(name)
        message = text("VN login 2") + who + salt + struct.pack(">I", count) + server_nonce + client_nonce
        proof = bytes(a ^ b for a, b in zip(client_key, mac(stored_key, message)))
        kind, p = self.frame(1, who + client_nonce + proof)
        if p[0] == 0:
            assert hmac.compare_digest(p[5:37], mac(mac(salted, b"Server Key"), message)), "server proof"
            prk = mac(server_nonce + client_nonce, salted)
            self.conn = struct.unpack(">I", p[1:5])[0]
            self.secret = mac(prk, b"VN session secret" + message + b"\x01")
            self.seq = 0
        return p[0]

alice = Conn()
if mode == "after-kill":
    print("login", alice.login("ALICE", "e2e-secret"))
    sys.exit(0)
print("wrong password", alice.login("ALICE", "not it"))
print("login", alice.login("ALICE", "e2e-secret"))
fields = b"\x35" + struct.pack(">H", 1) + text("BOB")
lookup = struct.pack("<H", len(fields)) + fields
kind, p = alice.frame(3, b"\xE3" + struct.pack(">H", 54) + lookup)
print("bindery", p[0], p[7:10].decode())
kind, p = alice.frame(0x11, b"\x02" + text("SYS:MAIL\\" + box))
print("create", p[0], p[13:13 + p[13] + 1][1:].decode())
bob = Conn()
bob.login("BOB", "e2e-secret")
kind, p = bob.frame(0x10, b"\x00\x00" + text("SYS:MAIL\\" + box + "\\MAIL.DAT"))
print("bob reads", p[0])
forged = Conn()
forged.conn, forged.secret, forged.seq = alice.conn, b"x" * 32, 100
kind, p = forged.frame(3, b"\xE3" + struct.pack(">H", 54) + lookup)
print("forged", hex(kind), p[0])
PY

python3 "$WORK/client.py" "$port" "$alice_id" first >"$WORK/out" 2>&1 || fail "the client failed: $(cat "$WORK/out")"
expect() { grep -qxF -- "$1" "$WORK/out" || fail "no line '$1' in: $(tr '\n' '|' <"$WORK/out")"; }
expect "wrong password 255"
expect "login 0"
expect "bindery 0 BOB"
expect "bob reads 5"
expect "forged 0xff 253"
made=$(awk '$1 == "create" && $2 == "0" { print $3 }' "$WORK/out")
if [ -z "$made" ] || [ ! -f "$BOX/$made" ]; then
    fail "create-unique made no file in ALICE's mailbox"
else
    mode=$(stat -c %a "$BOX/$made")
    [ "$mode" = 600 ] || fail "the server made $made with mode $mode, not 600"
fi

hashes=$(stat -c %a "$NWROOT/servers/CORP/bindery/passwords.dat")
[ "$hashes" = 600 ] || fail "the password hashes are mode $hashes under the server, not 600"

# Killed at any moment, the server leaves every record file whole.
pid=$(cat "$NWROOT/nwserver/nwserver.pid")
kill -9 "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
"$NW" user list CORP >"$WORK/users" 2>&1 && grep -q ALICE "$WORK/users" || fail "the bindery after SIGKILL: $(cat "$WORK/users")"
"$NW" server start >"$WORK/start" 2>&1 || fail "no start after SIGKILL: $(cat "$WORK/start")"
port=$(awk '$1 == "CORP" { print $3 }' "$NWROOT/nwserver/ports")
python3 "$WORK/client.py" "$port" "$alice_id" after-kill >"$WORK/out" 2>&1 || fail "the client after the restart: $(cat "$WORK/out")"
expect "login 0"

"$NW" server stop >"$WORK/stop" 2>&1 || fail "nw server stop: $(cat "$WORK/stop")"
if "$NW" server status >/dev/null 2>&1; then fail "nwserver still runs after nw server stop"; fi
grep -q "stopping on" "$NWROOT/nwserver/nwserver.log" || fail "the log does not say the server stopped"

[ "$FAILURES" -eq 0 ] && echo "nwserver daemon: all checks passed"
exit $((FAILURES > 0))
