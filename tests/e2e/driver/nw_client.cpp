// vl_nwclient: the workstation's end of nwserver's protocol as the Windows build has
// it (Winsock, CNG: the login's proofs, the sealed password change), run by the
// end-to-end scripts against a real daemon. Prints one
// line per step, "what code", and exits 0 when every step could be asked.
//
//   vl_nwclient PORT PASSWORD ALICE-ID BOB-ID   (the demo network's CORP on 127.0.0.1)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwwire/nw_wire.h"

namespace {
int port = 0;

bool open(nwserve::Transport& t) {
    std::string error;
    if (t.connect("127.0.0.1", port, error)) return true;
    std::fprintf(stderr, "vl_nwclient: %s\n", error.c_str());
    return false;
}
void say(const char* what, int code) { std::printf("%s %d\n", what, code); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vl_nwclient PORT PASSWORD ALICE-ID BOB-ID\n");
        return 2;
    }
    port = std::atoi(argv[1]);
    const std::string password = argv[2];
    const std::string aliceBox = std::string("SYS:MAIL\\") + argv[3];
    (void)argv[4];

    nwserve::Transport wrong, alice, bob, forged;
    if (!open(wrong) || !open(alice) || !open(bob) || !open(forged)) return 1;
    say("wrong password", wrong.login("CORP", "WINE", 0, nwlayout::kTypeUser, "ALICE", "not it"));
    say("alice login", alice.login("CORP", "WINE", 0, nwlayout::kTypeUser, "ALICE", password));
    say("bob login", bob.login("CORP", "WINE", 1, nwlayout::kTypeUser, "BOB", password));

    const std::string inbox = aliceBox + "\\MAIL.DAT";
    const nwserve::Reply own = alice.open(inbox, DosAccess::Read, DosShare::DenyNone);
    say("alice reads her inbox", own.ok ? own.code : -1);
    const nwserve::Reply other = bob.open(inbox, DosAccess::Read, DosShare::DenyNone);
    say("bob reads it", other.ok ? other.code : -1);

    const nwserve::Reply append = bob.open(inbox, DosAccess::Write, DosShare::DenyWrite);
    uint64_t size = 0;
    for (std::size_t i = 4; i < 12 && append.body.size() >= 12; ++i) size = size << 8 | append.body[i];
    const nwserve::Reply wrote = bob.write(nwserve::handleOf(append), size, std::vector<uint8_t>(1096, 'w'));
    say("bob appends", wrote.ok ? wrote.code : -1);
    bob.closeFile(nwserve::handleOf(append));

    nwwire::Secret guess{};
    guess.fill(0x42);
    forged.useSession(alice.connection(), guess, 1000);
    const nwserve::Reply refused = forged.open(inbox, DosAccess::Read, DosShare::DenyNone);
    say("forged", refused.refused ? refused.code : -1);
    say("alice logout", alice.logout().code);

    // A password change travels sealed; the new one logs in, the old one no more.
    say("bob sets a password", bob.setPassword(nwlayout::kTypeUser, "BOB", password, password + "-new").code);
    nwserve::Transport newer, older;
    if (!open(newer) || !open(older)) return 1;
    say("bob with the new one", newer.login("CORP", "WINE", 2, nwlayout::kTypeUser, "BOB", password + "-new"));
    say("bob with the old one", older.login("CORP", "WINE", 3, nwlayout::kTypeUser, "BOB", password));
    return 0;
}
