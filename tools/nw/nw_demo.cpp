// nw demo: a small ready network to run the mail program on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "netware/netware_call.h"
#include "nw_client.h"
#include "nw_tool.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_queue.h"
#include "platform/nwshell/nw_shell.h"

namespace nwtool {

namespace {

// Builds a complete small network in an empty root and leaves two workstations logged in. The
// constant tables describe the users, groups and logins, and demo turns them into servers, bindery
// objects and shell state. The order matters: servers come before users, users before groups and
// aliases that look them up by name, and queues before the printer captures that name them.
// Passwords stay in memory from the making of a user until the logins have used them, then are
// wiped. A step that fails ends the run with a non-zero code, without undoing the steps before it.
struct DemoUser {
    const char* server;
    const char* name;
    const char* fullName;
};

const DemoUser kUsers[] = {
    {"CORP", "ALICE", "Alice Archer"},    {"CORP", "BOB", "Bob Baker"},       {"CORP", "CAROL", "Carol Chen"},
    {"CORP", "DAVE", "Dave Dunn"},        {"CORP", "ERIN", "Erin Evans"},     {"CORP", "FRANK", "Frank Fischer"},
    {"SALES", "GRACE", "Grace Green"},    {"SALES", "HEIDI", "Heidi Hall"},   {"SALES", "IVAN", "Ivan Ivanov"},
    {"SALES", "JUDY", "Judy Jones"},      {"LAB", "KEN", "Ken Kato"},         {"LAB", "LINDA", "Linda Lopez"},
    // Hidden from every list: a full name that begins with a period.
    {"CORP", "BACKUP", ".Backup Operator"},
    // An alias chain: CORP/PAT -> SALES/PAT -> LAB/PAT, whose mailbox gets the mail.
    {"CORP", "PAT", "Pat Porter"},        {"SALES", "PAT", "Pat Porter"},     {"LAB", "PAT", "Pat Porter"},
};

// Members are named without a server: demo looks them up in the bindery of the group's own server,
// so a user of another server can't be listed here.
struct DemoGroup {
    const char* server;
    const char* name;
    const char* fullName;
    // Ends with nullptr, which stops the loop in demo. Eight places hold seven names and the end
    // mark, and EVERYONE fills them, so an eighth member needs a larger array.
    const char* members[8];
};

const DemoGroup kGroups[] = {
    {"CORP", "EVERYONE", "Everyone at Corp", {"ALICE", "BOB", "CAROL", "DAVE", "ERIN", "FRANK", "PAT", nullptr}},
    {"CORP", "DEVELOPERS", "Development Team", {"ALICE", "BOB", "CAROL", nullptr}},
    {"CORP", "ADMINS", ".Administrators", {"DAVE", "BACKUP", nullptr}},
    {"SALES", "SALESTEAM", "Sales Team", {"GRACE", "HEIDI", "IVAN", "JUDY", nullptr}},
    {"LAB", "RESEARCH", "Research Group", {"KEN", "LINDA", "PAT", nullptr}},
};

// Order counts for a station with several entries: each login sets the preferred connection and
// LPT1 anew, so the last one decides. For DEMO-B that is CORP.
struct DemoLogin {
    const char* station;
    const char* server;
    const char* user;
};

// DEMO-A is Alice; DEMO-B is Bob on CORP and Heidi on SALES, so it has two servers.
const DemoLogin kLogins[] = {
    {"DEMO-A", "CORP", "ALICE"},
    {"DEMO-B", "SALES", "HEIDI"},
    {"DEMO-B", "CORP", "BOB"},
};

constexpr uint32_t kDemoIterations = 20000;

// Turns a completion code into a bool and reports a failure itself, so callers just return. The
// value of what is built even on success, hence the short texts.
bool check(uint8_t cc, const std::string& what) {
    if (cc == nwcc::kOk) return true;
    fail("demo: " + what + " failed (code " + std::to_string(cc) + ")");
    return false;
}

// Twelve characters, one for each random byte. The alphabet leaves out l, o, I, O, 0 and 1, which
// are easily misread when someone copies the password from the file.
std::string randomPassword() {
    uint8_t r[12] = {};
    nwhost::randomBytes(r);
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    // The size less one drops the string's closing zero and leaves 56 characters. A byte of 200
    // gives 200 % 56 = 32, which is J.
    for (uint8_t b : r) out.push_back(alphabet[b % (sizeof alphabet - 1)]);
    nwhost::secureZero(r, sizeof r);
    return out;
}

// The demo's SUPERVISOR password: NWSUPERVISORPASSWORD, or a random one kept in a
// file of this account's alone (said where). Never one built in.
bool supervisorPassword(const std::string& root, std::string& out, std::string& file) {
    // An empty file name on return tells demo that the password came from the environment, and its
    // closing message depends on that.
    out = nwhost::environment("NWSUPERVISORPASSWORD");
    file.clear();
    if (!out.empty()) return true;
    out = randomPassword();
    const std::string dir = root + "/nwserver";
    file = dir + "/supervisor.password";
    const std::string line = out + "\n";
#ifdef _WIN32
    nwhost::makeDirectories(dir);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << line;
    const bool ok = static_cast<bool>(f.flush());
#else
    nwhost::makeDirectories(dir);  // the root too, when the demo is the first to use it
    ::chmod(dir.c_str(), 0700);
    // The mode given to open counts just when the file is created, so fchmod narrows a file left
    // from an earlier run before the password goes in. O_NOFOLLOW refuses a symbolic link in the
    // file's place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // The close stands first in the condition so that the descriptor is released after a failed
    // write too, and an error reported at closing still counts.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
#endif
    if (!ok) fail("demo: cannot write " + file);
    return ok;
}

}  // namespace

int demo(Context& ctx, const std::vector<std::string>& args) {
    bool fromStdin = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--password-stdin") {
            fromStdin = true;
        } else if (args[i] == "--iterations" && i + 1 < args.size()) {
            // Only a count that a login accepts: a hash made with another one could
            // never be checked.
            char* end = nullptr;
            const unsigned long n = std::strtoul(args[++i].c_str(), &end, 10);
            // The upper limit is tested on the unsigned long, before the cast to 32 bits.
            // Otherwise, where long has 64 bits, 4294987296 would wrap to 20000 and pass.
            if (!*args[i].c_str() || *end || n > nwbind::kMaxIterations ||
                !nwbind::usableIterations(static_cast<uint32_t>(n))) {
                fail("demo: --iterations takes " + std::to_string(nwbind::kMinIterations) + " to " +
                     std::to_string(nwbind::kMaxIterations));
                return 2;
            }
            nwbind::setHashIterations(static_cast<uint32_t>(n));
        } else {
            fail("usage: nw demo [--password-stdin] [--iterations N]");
            return 2;
        }
    }
    // The demo's passwords are random and known to nobody, so it makes its hashes with
    // a lighter count unless told otherwise; every other command keeps the strong default.
    if (nwhost::environment("NWHASHITERATIONS").empty() && nwbind::hashIterations() == nwbind::kDefaultIterations)
        nwbind::setHashIterations(kDemoIterations);
    nwnet::Network net(ctx.root);
    // Tested before anything is written, so an existing network is left as it is. A run that
    // failed after making a server is refused here as well until the root is emptied.
    if (!net.servers().empty()) {
        fail("demo: " + ctx.root + " already holds a network");
        return 1;
    }
    std::string shared, error;
    if (fromStdin && !readPassword(true, false, shared, error)) {
        fail(error);
        return 1;
    }

    std::string supervisor, supervisorFile;
    // Done before the first server is made: if the password can't be stored, the root still holds
    // no network and the command can be repeated.
    if (!supervisorPassword(ctx.root, supervisor, supervisorFile)) return 1;
    for (const char* s : {"CORP", "SALES", "LAB"}) {
        if (!check(net.createServer(s), std::string("server ") + s)) return 1;
        // Each server's administrator, for its administration through nwserver.
        uint32_t id = 0;
        if (!check(net.createUser(s, "SUPERVISOR", id), "user SUPERVISOR")) return 1;
        nwbind::Bindery b(net.serverDir(s));
        if (!b.open() || !check(b.setPassword(id, supervisor), "password of SUPERVISOR")) return 1;
    }
    nwhost::secureZero(supervisor.data(), supervisor.size());

    struct Made {
        std::string server, user, password;
    };
    // Keeps the passwords in clear because the logins further down need them; the bindery is given
    // them for hashing.
    std::vector<Made> made;
    for (const DemoUser& u : kUsers) {
        uint32_t id = 0;
        if (!check(net.createUser(u.server, u.name, id), std::string("user ") + u.name)) return 1;
        nwbind::Bindery b(net.serverDir(u.server));
        if (!b.open()) return 1;
        nwbind::Segment seg{};
        std::memcpy(seg.data(), u.fullName, std::strlen(u.fullName));
        if (!check(b.writeSegment(id, "IDENTIFICATION", 1, seg, 0), "full name")) return 1;
        // Nobody learns a demo password unless one was given for them all.
        std::string pw = fromStdin ? shared : randomPassword();
        if (!check(b.setPassword(id, pw), "password")) return 1;
        made.push_back({u.server, u.name, std::move(pw)});
    }
    for (const DemoGroup& g : kGroups) {
        nwbind::Bindery b(net.serverDir(g.server));
        if (!b.open()) return 1;
        // The members' IDs come from find, so the users must exist by now. A name that isn't found
        // is skipped without a message.
        uint32_t id = 0;
        if (!check(b.createObject(g.name, nwlayout::kTypeGroup, 0, id), std::string("group ") + g.name)) return 1;
        nwbind::Segment seg{};
        std::memcpy(seg.data(), g.fullName, std::strlen(g.fullName));
        b.writeSegment(id, "IDENTIFICATION", 1, seg, 0);
        b.writeSegment(id, "GROUP_MEMBERS", 1, nwbind::Segment{}, nwlayout::kPropSet);
        for (const char* const* m = g.members; *m; ++m)
            if (auto u = b.find(*m, nwlayout::kTypeUser)) {
                // Membership is written on both sides, in the group's set and in the user's, so
                // that it can be read from either object.
                b.addToSet(id, "GROUP_MEMBERS", u->id);
                b.addToSet(u->id, "GROUPS_I'M_IN", id);
            }
    }
    const struct {
        const char *server, *user, *toServer, *toUser;
    } aliases[] = {{"CORP", "PAT", "SALES", "PAT"}, {"SALES", "PAT", "LAB", "PAT"}};
    for (const auto& al : aliases) {
        nwbind::Bindery b(net.serverDir(al.server));
        if (!b.open()) return 1;
        auto u = b.find(al.user, nwlayout::kTypeUser);
        if (!u) return 1;
        nwbind::Segment seg{};
        std::memcpy(seg.data(), al.toUser, std::strlen(al.toUser));
        // The target user's name starts at byte 0 and its server's at byte 48, the layout the
        // alias command writes. For CORP/PAT that is PAT, then SALES.
        std::memcpy(seg.data() + 48, al.toServer, std::strlen(al.toServer));
        if (!check(b.writeSegment(u->id, "ALIAS", 1, seg, 0), "alias")) return 1;
    }

    for (const char* s : {"CORP", "SALES", "LAB"}) {
        uint32_t id = 0;
        if (!check(nwqueue::create(net, s, "PRINTQ_0", id), std::string("print queue of ") + s)) return 1;
    }

    // The workstations log in through their own shells, as a user at them would.
    for (const DemoLogin& l : kLogins) {
        if (!NWSTARTSHELL(ctx.root, l.station)) {
            fail(std::string("demo: cannot load the shell of ") + l.station);
            return 1;
        }
        bool fresh = false;
        const int id = nwc::attach(l.server, fresh, error);
        // The pointer into made stays good because the vector no longer grows. It stays null for a
        // login that kUsers doesn't list, and the test below then stops the run.
        const Made* m = nullptr;
        for (const Made& x : made)
            if (x.server == l.server && x.user == l.user) m = &x;
        if (!id || !m || !check(nwc::login(id, l.user, m->password), std::string("login of ") + l.user)) return 1;
        SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
        // LPT1 prints to the queue of the server the workstation's mail is on (its last login).
        if (!capturePrinter(1, l.server, "PRINTQ_0", 0, error)) {
            fail("demo: " + error);
            return 1;
        }
        // Stopped before the next entry, which starts a shell for its own station, even when that
        // is DEMO-B again.
        NWSTOPSHELL();
    }
    for (Made& m : made) nwhost::secureZero(m.password.data(), m.password.size());
    nwhost::secureZero(shared.data(), shared.size());

    std::printf("Demo network in %s:\n", ctx.root.c_str());
    for (const std::string& s : net.servers()) std::printf("  file server %s\n", s.c_str());
    // The user count follows kUsers, 16 as it stands. The group count is written out and must be
    // changed by hand along with kGroups.
    std::printf("  %zu users, 5 groups, GUEST and SUPERVISOR on every server; CORP/PAT -> SALES/PAT -> LAB/PAT\n",
                sizeof kUsers / sizeof kUsers[0]);
    if (!supervisorFile.empty())
        std::printf("  the password of SUPERVISOR (every server) is in %s, readable by this account only\n",
                    supervisorFile.c_str());
    else
        std::printf("  the password of SUPERVISOR (every server) is NWSUPERVISORPASSWORD's\n");
    std::printf("  workstation DEMO-A: ALICE on CORP\n  workstation DEMO-B: BOB on CORP, HEIDI on SALES\n");
    std::printf("  print queue PRINTQ_0 on every server; LPT1 of both workstations captured to CORP/PRINTQ_0\n");
    return 0;
}

}  // namespace nwtool
