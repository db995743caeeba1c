#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/TARGET/.

Folder files, grids and binderies are made by the tools themselves (vlmail append,
nw) in a scratch network; the formats no tool writes yet (address book, mailing
lists, receipts, request runs) are built here byte by byte. Run it again after a
format change: python3 tests/fuzz/make_corpus.py [NATIVE_BIN_DIR]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native", "bin")
OUT = os.path.join(ROOT, "tests", "fuzz", "corpus")
PART = b"\x00\xffPART\xff\x00"  # kPartMarker in fuzz_support.h
RECORD = 1096


def put(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def parts(*files):
    return PART.join(files)


def run(args, env=None, stdin=None):
    subprocess.run(args, check=True, env=env, input=stdin, stdout=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def field(text, size):
    b = text.encode("latin-1")[: size - 1]
    return b + b"\x00" * (size - len(b))


def folder_records(tmp):
    """Two deliveries by vlmail: one with an overflow text and an attachment."""
    vlmail = os.path.join(BIN, "vlmail")
    box = os.path.join(tmp, "box")
    os.makedirs(box)
    body = os.path.join(tmp, "body.txt")
    with open(body, "w") as f:
        f.write("".join("Line %d of a text long enough for its own file.\n" % i for i in range(14)))
    attach = os.path.join(tmp, "NOTES.TXT")
    with open(attach, "w") as f:
        f.write("attached bytes\n")
    folder = os.path.join(box, "MAIL.DAT")
    run([vlmail, "append", folder, "--subject", "Quarterly figures", "--from-user", "ALICE",
         "--from-server", "CORP", "--from-name", "Alice Archer", "--text-file", body,
         "--attach", attach, "--registered"])
    run([vlmail, "append", folder, "--subject", "Lunch?", "--from-user", "BOB", "--from-server", "SALES"])
    records = read(folder)
    first = records[:RECORD]
    overflow = first[206:218].split(b"\x00")[0].decode()
    attached = first[1070:1082].split(b"\x00")[0].decode()
    files = [records, read(os.path.join(box, overflow)), read(os.path.join(box, attached))]
    put("folder_records", "two-deliveries", parts(*files))
    put("folder_records", "one-short", records[RECORD:])
    # A record cut short by a failed write, and one naming the mailbox's own file.
    hostile = bytearray(records[RECORD:])
    hostile[205] = 0xFF
    hostile[206:218] = field("MAIL.DAT", 12)
    put("folder_records", "own-file-and-torn", bytes(hostile) + records[: RECORD // 2])
    # Devices named as a message's files: a port, the null device, a printer.
    devices = bytearray(records[RECORD:])
    devices[205] = 0xFF
    devices[206:218] = field("COM1", 12)
    devices[1070:1082] = field("nul.txt", 12)
    second = bytearray(devices)
    second[206:218] = field("LPT1.DAT", 12)
    second[1070:1082] = field("AUX", 12)
    put("folder_records", "device-names", parts(bytes(devices) + bytes(second), b"text", b"copy"))
    # A whole grid of text, and an overflow file longer than any grid.
    full = os.path.join(box, "FULL.DAT")
    with open(body, "w") as f:
        f.write("".join("%d %s\n" % (i, "word " * (i % 15)) for i in range(300)))
    run([vlmail, "append", full, "--subject", "Long", "--from-user", "CAROL", "--from-server", "CORP",
         "--text-file", body])
    record = read(full)
    grid = read(os.path.join(box, record[206:218].split(b"\x00")[0].decode()))
    put("folder_records", "full-grid-and-more", parts(record, grid + b"beyond the grid " * 8))
    return files[1], grid


def text_grid(grid, full_grid):
    put("text_grid", "overflow-grid", grid)
    put("text_grid", "full-grid", full_grid)
    put("text_grid", "paragraphs", b"Dear Bob,\n\nthe figures for the quarter are in. " * 3 +
        b"\n" + b"x" * 90 + b" end \n  indented\n\n")


def help_file():
    text = read(os.path.join(ROOT, "src", "resources", "help", "velantrw_help.txt"))
    put("help_file", "velantrw-help", text[:6000])
    put("help_file", "small", b".help Test\r\n.; note\r\n.topic 10 Main Window\r\nA line\r\ngoes on.\r\n\r\n"
        b"  indented\r\n..period\r\n.topic 20 Other\r\nText.\r\n")


def nickname(nick, desc, user, server):
    return field(nick, 9) + field(desc, 40) + field(user, 48) + field(server, 48)


def nicknames():
    book = nickname("BOBBY", "Bob Baker", "BOB", "CORP") + nickname("FAR", "Dave on Sales", "DAVE", "SALES")
    put("nicknames", "book", parts(book, b"BOBBY\nfar\nALICE @ CORP\nnobody"))
    put("nicknames", "damaged", book[:200] + b"\xff" * 30 + nickname("bobby", "", "", "CORP")[:100])


def member(user, server, kind):
    return field(user, 48) + bytes([kind]) + field(server, 49)


def mailing_lists():
    head = field("Project team", 41)
    fuzz = head + member("ALICE", "CORP", 0) + member("BOB", "CORP", 1) + member("##OTHER", "CORP", 0)
    other = head + member("DAVE", "SALES", 2) + member("##FUZZ", "CORP", 0) + member("#STAFF", "CORP", 9)
    put("mailing_lists", "nested", parts(fuzz, other, head + member("CAROL", "CORP", 0)))
    put("mailing_lists", "short", head[:20])


def receipts(tmp):
    """A mail log written by vlmail, with receipts for two of its records."""
    vlmail = os.path.join(BIN, "vlmail")
    log = os.path.join(tmp, "MAIL.LOG")
    for subject in ("Registered one", "Registered two", "Plain"):
        run([vlmail, "append", log, "--subject", subject, "--from-user", "BOB", "--from-server", "CORP",
             "--registered"])
    data = read(log)
    read_time = bytes([26, 3, 4, 10, 11, 12, 0xFF])
    rec = [data[i * RECORD + 7: i * RECORD + 14] + read_time for i in range(2)]
    put("receipts", "two-receipts", parts(data, rec[0], rec[1], b"short"))
    put("receipts", "bad-times", parts(data[:RECORD], rec[0][:7] + bytes([26, 13, 40, 25, 61, 61, 99])))


def nw_records(tmp):
    """A server made and used by the nw tool: users, a group, a login, a broadcast."""
    nw = os.path.join(BIN, "nw")
    root = os.path.join(tmp, "net")
    env = dict(os.environ, NWROOT=root, NWSTATION="WS-A", NWHASHITERATIONS="1000")
    run([nw, "server", "add", "FUZZ"], env)
    run([nw, "user", "add", "FUZZ/ALICE", "--full-name", "Alice Archer", "--password-stdin"], env, b"pw\n")
    run([nw, "user", "add", "FUZZ/BOB", "--no-password"], env)
    run([nw, "group", "add", "FUZZ/STAFF", "--full-name", "All Staff", "ALICE", "BOB"], env)
    run([nw, "login", "FUZZ/ALICE", "--password-stdin"], env, b"pw\n")
    run([nw, "login", "FUZZ/BOB", "--no-password"], dict(env, NWSTATION="WS-B"))
    run([nw, "send", "BOB", "hello"], env)
    server = os.path.join(root, "servers", "FUZZ")
    names = ["bindery/server.dat", "bindery/objects.dat", "bindery/properties.dat", "bindery/passwords.dat",
             "connections/slots.dat"]
    files = [read(os.path.join(server, n)) for n in names]
    put("nw_records", "used-server", parts(*files))
    # Torn writes: the newer copy of a record damaged.
    torn = [bytearray(f) for f in files]
    torn[1][8 + 20] ^= 0xFF
    torn[2][2 * 168 + 8 + 40] ^= 0x55
    put("nw_records", "torn-copies", parts(*map(bytes, torn)))
    # Hash counts no login may spend: none at all, and one that would take hours.
    for count, label in ((0, "no-hash-rounds"), (0x7FFFFFFF, "endless-hash-rounds")):
        put("nw_records", label, parts(files[0], files[1], files[2], with_iterations(files[3], count), files[4]))


def with_iterations(passwords, count):
    """passwords.dat with every stored hash count set to count: each record is two
    copies of generation, CRC-32 of generation and body, and the 64-byte body."""
    out = bytearray(passwords)
    copy = 8 + 64
    for at in range(0, len(out) - copy + 1, copy):
        if out[at:at + 4] == b"\0\0\0\0":
            continue
        out[at + 8 + 8: at + 8 + 12] = struct.pack("<I", count)
        out[at + 4: at + 8] = struct.pack("<I", zlib.crc32(bytes(out[at:at + 4]) + bytes(out[at + 8: at + copy])))
    return bytes(out)


class Provider:
    """Builds an input for FuzzedDataProvider: values taken from the end, bytes from
    the front, in the order the target consumes them."""

    def __init__(self):
        self.front = bytearray()
        self.back = []

    def range(self, value, low, high):
        span, x, chunks = high - low, value - low, []
        offset = 0
        while offset < 64 and (span >> offset) > 0:
            chunks.append(0)
            offset += 8
        for i in range(len(chunks)):
            chunks[len(chunks) - 1 - i] = (x >> (8 * i)) & 0xFF
        self.back.extend(chunks)  # the first taken is the most significant

    def bytes(self, data):
        self.range(len(data), 0, 320)
        self.front.extend(data)

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


PACKETS = [(0xE1, 0x00), (0xE1, 0x01), (0xE2, 0x12), (0xE2, 0x14), (0xE3, 0x11), (0xE3, 0x14),
           (0xE3, 0x15), (0xE3, 0x16), (0xE3, 0x35), (0xE3, 0x36), (0xE3, 0x37), (0xE3, 0x3D)]
CALLS = [(0xDC, 0), (0xF0, 0), (0xF0, 1), (0xF0, 2), (0xF0, 4), (0xF0, 5), (0xEF, 0), (0xEF, 1), (0xEF, 2),
         (0xEF, 3), (0xEF, 4), (0xF1, 0), (0xF1, 1), (0xF1, 2), (0xE9, 0), (0xB8, 2)]


def name(text):
    return bytes([len(text)]) + text.encode()


def packet(p, function, body, room):
    p.range(2, 0, 5)  # a buffer-based request
    p.range(1, 0, 1)  # of the shell's list
    p.range(PACKETS.index(function), 0, len(PACKETS) - 1)
    p.range(7, 0, 7)  # sizes given
    p.bytes(body)
    p.range(room, 0, 320)
    p.range(2, 0, 3)  # true request length word
    p.range(2, 0, 3)  # true reply length word


def call(p, which, dx=0, cx=0):
    p.range(0, 0, 5)
    p.range(1, 0, 1)
    p.range(CALLS.index(which), 0, len(CALLS) - 1)
    p.range(dx, 0, 0xFFFF)
    p.range(cx, 0, 100)


def nw_requests():
    bodies = {
        (0xE1, 0x00): (bytes([1, 1]) + name("hello"), 2),
        (0xE1, 0x01): (b"", 60),
        (0xE2, 0x12): (bytes([0, ord("M")]) + name("SYS:MAIL"), 2),
        (0xE2, 0x14): (bytes([13]), 0),
        (0xE3, 0x11): (b"", 128),
        (0xE3, 0x14): (b"\x00\x01" + name("GUEST") + name(""), 0),
        (0xE3, 0x15): (b"\x00\x01" + name("ALICE"), 101),
        (0xE3, 0x16): (bytes([1]), 62),
        (0xE3, 0x35): (b"\x00\x01" + name("ALICE"), 54),
        (0xE3, 0x36): (b"\x00\x01\x00\x01", 54),
        (0xE3, 0x37): (b"\xff\xff\xff\xff\xff\xff" + name("*"), 57),
        (0xE3, 0x3D): (b"\x00\x01" + name("ALICE") + bytes([1]) + name("IDENTIFICATION"), 130),
    }
    for (function, sub), (body, room) in bodies.items():
        p = Provider()
        packet(p, (function, sub), body, room)
        put("nw_requests", "%02X-%02X" % (function, sub), p.data())
    p = Provider()
    for which in CALLS:
        call(p, which, dx=1, cx=63)
    put("nw_requests", "register-calls", p.data())
    # Away from the server and back: detach, then a request that finds no connection.
    p = Provider()
    call(p, (0xF1, 2), dx=1)
    packet(p, (0xE3, 0x35), b"\x00\x01" + name("ALICE"), 54)
    call(p, (0xF1, 1), dx=1)
    packet(p, (0xE3, 0x11), b"", 128)
    put("nw_requests", "logout-detach", p.data())


def recipients():
    put("recipients", "fields", parts(b"BOBBY, ALICE @ CORP, ##TEAM, #STAFF", b"FAR,  dave@sales, {a, b}",
                                      b"carol @ corp extra, ,"))
    put("recipients", "long", b"x" * 260 + b"," + b" " * 255 + b"@" * 10 + b"##" + b"LOOP")


def print_jobs():
    """Two ready jobs as a captured port leaves them, and one whose header is cut."""
    def header(owner, station, form_feed, banner):
        return (b"VLPJOB01" + struct.pack("<IIQBBBB4x", 128, 5, 1797938999, 0, form_feed, banner, 1)
                + field(owner, 48) + field(station, 48))
    put("print_jobs", "two-jobs", parts(header("ALICE", "DEMO-A", 1, 0) + b"Hello\r\n",
                                        header("BOB", "DEMO-B", 0, 1) + b"Second\r\n\x0c"))
    put("print_jobs", "short-header", parts(header("ALICE", "DEMO-A", 1, 0)[:100], b"x"))


def drafts():
    def grid(lines):
        return b"".join(line[:76].ljust(77, b"\0") for line in lines).ljust(300 * 77, b"\0")
    ff = b"\xff" * 5
    put("drafts", "three-kinds", grid([b"TO:\xff\xffBOB/CORP", b"     CAROL(CC)/CORP", b"     DAVE/SALES(BCC)", ff,
                                       b"DOCUMENT:\xff\xffC:\\DOCS\\PLAN.TXT", ff, b"Dear Bob,", b"the plan."]))
    put("drafts", "continued", grid([b"TO:\xff\xff" + b"U" * 48 + b"/" + b"S" * 23, b"S" * 25 + b"(BCC)", ff,
                                     b"DOCUMENT:\xff\xff" + b"p" * 65, b"q" * 34, ff]))


def mail_import():
    # The first byte sets the piece size the reader is fed in.
    export = (b"From BOB@CORP Tue Dec 22 12:56:52 2026\n"
              b"Message-ID: <5a4f2ec8e639fa68ad5915392e72d5e1@velantrix.invalid>\n"
              b"Date: Tue, 22 Dec 2026 12:56:52 +0000\nFrom: Bob Baker <BOB@CORP>\n"
              b"To: ALICE@CORP, CAROL@CORP\nCc: HEIDI@SALES\nSubject: =?UTF-8?B?R3LDvMOfZSDilZA=?=\n"
              b"MIME-Version: 1.0\nX-Velantrix-Stamp: 26 12 22 12 56 52 44 0\nX-Velantrix-Date: 26 12 22 12 56\n"
              b"X-Velantrix-Copy: received\nContent-Type: multipart/mixed; boundary=\"=_vlmail_5a4f2ec8e639fa68\"\n\n"
              b"--=_vlmail_5a4f2ec8e639fa68\nContent-Type: text/plain; charset=UTF-8\n"
              b"Content-Transfer-Encoding: 8bit\n\nTO: ALICE, CAROL\n\nHello Alice,\n>From here on we go.\n\n"
              b"CC: HEIDI @ SALES\n--=_vlmail_5a4f2ec8e639fa68\nContent-Type: text/plain; name=plan.txt\n"
              b"Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=plan.txt\n\n"
              b"VGhlIHBsYW4g4pSAIGbDvHIgWC4K\n--=_vlmail_5a4f2ec8e639fa68--\n\n")
    put("mail_import", "export-with-file", b"\x05" + export)
    put("mail_import", "alternative-and-hostile", ALTERNATIVE_AND_HOSTILE)
    put("mail_import", "eml-grid", b"\x11Subject: no separator\nX-Velantrix-Stamp: 26 12 22 12 41 20 255 0\n\n"
                                   b"   leading\nlast \n\n\n")
    put("mail_import", "long-lines", b"\x00From a@b Mon Dec 21 10:00:00 2026\rFrom: A <A@B>\rSubject: " +
        b"s" * 20000 + b"\n\n" + b"x" * 20000 + b"\n--b\n")


ALTERNATIVE_AND_HOSTILE = b'\x00From a@b Mon Dec 21 10:00:00 2026\nFrom: =?ISO-8859-1?Q?J=F6rg?= <j@x>\nSubject: =?x-unknown?B?SGk=?=\nContent-Type: multipart/alternative; boundary="alt"\n\n--alt\nContent-Type: text/html\n\n<p>hi</p>\n--alt\nContent-Type: text/plain; charset=ISO-8859-1; format=flowed\nContent-Transfer-Encoding: quoted-printable\n\nA flowed =\nline =E9 \nends here.\n>From quoted\n--alt--\n\nFrom c@d Tue Dec 22 11:00:00 2026\nFrom: c@d\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: application/octet-stream; name="..\\\\..\\\\LPT1.TXT"\nContent-Transfer-Encoding: base64\n\naGVs!!bG8=\n--m\nContent-Type: image/png\nContent-Disposition: attachment; filename*0*=UTF-8%27%27%C3%A4; filename*1=.png\n\nxx\n--m\nContent-Type: multipart/mixed; boundary=never\n\n--never\n\nunclosed\n'


def frame(kind, payload, connection=0, sequence=1, version=2):
    return (b"VN" + bytes([version, kind]) + struct.pack(">II", len(payload), connection) + b"\0" * 4 +
            struct.pack(">Q", sequence) + payload + b"\0" * 32)


def text(s):
    b = s.encode("latin-1")
    return bytes([len(b)]) + b


def nw_wire():
    """Request streams for nwserver: flags byte (re-sign chunk n), then chunks. Alice's
    and Bob's mailboxes are 7FFF0001 and 7FFF0002 on the fuzz network."""
    alice, bob = "SYS:MAIL\\7FFF0001", "SYS:MAIL\\7FFF0002"
    fields = b"\x35" + struct.pack(">H", 1) + text("BOB")
    lookup = struct.pack("<H", len(fields)) + fields
    def queue(sub, fields, room=0):
        packet = bytes([sub]) + struct.pack(">I", 0x7FFF0005) + fields
        return frame(0x03, b"\xE3" + struct.pack(">H", room) + struct.pack("<H", len(packet)) + packet)
    requests = {
        "netware": frame(0x03, b"\xE3" + struct.pack(">H", 54) + lookup),
        "open-read": frame(0x10, b"\x00\x00" + text(alice + "\\MAIL.DAT")),
        "append": frame(0x10, b"\x01\x01" + text(bob + "\\MAIL.DAT")) +
                  frame(0x13, struct.pack(">IQ", 1, 0) + b"r" * RECORD),
        "create-unique": frame(0x11, b"\x02" + text(bob)) + frame(0x13, struct.pack(">IQ", 1, 0) + b"text"),
        "create-new": frame(0x11, b"\x01" + text(alice + "\\AAAAAAAA.RED")) + frame(0x15, struct.pack(">I", 1)),
        "read": frame(0x11, b"\x01" + text(alice + "\\NOTES.TXT")) + frame(0x13, struct.pack(">IQ", 1, 0) + b"x" * 40) +
                frame(0x12, struct.pack(">IQI", 1, 0, 100)),
        "search": frame(0x18, text(alice + "\\*.*") + b"\x10" + struct.pack(">I", 0)),
        "rename-delete": frame(0x11, b"\x01" + text(alice + "\\A.TXT")) +
                         frame(0x17, text(alice + "\\A.TXT") + text(alice + "\\B.TXT")) +
                         frame(0x16, text(alice + "\\B.TXT")),
        # The password block in the clear: the harness seals it for the session.
        "set-password": frame(0x04, struct.pack(">H", 1) + text("ALICE") +
                              (text("alice pw") + text("new pw")).ljust(512, b"\0")),
        "climb": frame(0x10, b"\x00\x00" + text("SYS:MAIL\\..\\..\\bindery\\objects.dat")),
        # A print job in PRINTQ_0: made, filled after its header, started, removed.
        "print-job": queue(0x68, b"\0" * 256, 54) + frame(0x13, struct.pack(">IQ", 1, 128) + b"printed\r\n") +
                     queue(0x69, struct.pack(">H", 1)) + queue(0x6A, struct.pack(">H", 1)),
    }
    for name, stream in requests.items():
        put("nw_wire", name, parts(b"\xff", stream))
    # Split across chunks, and a stream left as it came (tags not made again).
    whole = requests["read"]
    put("nw_wire", "chunks", parts(b"\xff", whole[:7], whole[7:30], whole[30:]))
    put("nw_wire", "unsigned", parts(b"\x00", requests["netware"]))
    def admin(sub, fields):
        packet = bytes([sub]) + fields
        return frame(0x03, b"\xE3" + struct.pack(">H", 0) + struct.pack("<H", len(packet)) + packet)
    user = struct.pack(">H", 1) + text("CAROL")
    group = struct.pack(">H", 2) + text("STAFF")
    put("nw_wire", "admin", parts(b"\xff\x01",
                                  admin(0x32, b"\x00\x31" + user) + admin(0x32, b"\x00\x31" + group) +
                                  admin(0x41, group + text("GROUP_MEMBERS") + user) +
                                  admin(0x3E, user + b"\x01\x00" + text("IDENTIFICATION") + b"Carol".ljust(128, b"\0")) +
                                  admin(0x42, group + text("GROUP_MEMBERS") + user) + admin(0x33, user)))
    # A challenge, then a login whose proof is a guess; and a frame of the first version.
    put("nw_wire", "login", parts(b"\x00", frame(0x06, text("CORP") + struct.pack(">H", 1) + text("ALICE")) +
                                  frame(0x01, text("CORP") + text("FUZZ") + b"\x00" + struct.pack(">H", 1) +
                                        text("ALICE") + b"n" * 32 + b"p" * 32, sequence=2)))
    put("nw_wire", "old-version", parts(b"\x00", frame(0x05, b"", version=1)))


def main():
    tmp = tempfile.mkdtemp(prefix="vlcorpus-")
    try:
        if os.path.isdir(OUT):
            shutil.rmtree(OUT)
        text_grid(*folder_records(tmp))
        help_file()
        nicknames()
        mailing_lists()
        receipts(tmp)
        nw_records(tmp)
        nw_requests()
        nw_wire()
        recipients()
        print_jobs()
        drafts()
        mail_import()
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
