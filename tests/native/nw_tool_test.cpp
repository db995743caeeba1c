// The nw tool driven as a user drives it: real processes on a temporary network.
#include <algorithm>
#include <memory>
#include <optional>

#include "nwshell_fixture.h"
#ifndef _WIN32
#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwserver/nw_transport.h"
#endif

namespace {

// Runs the nw tool as separate processes against a temporary network root and checks exit codes,
// printed text and the state left on disk. Commands pass through start(), which builds the
// arguments and environment; nw() waits for the result, and ok() and out() also demand exit code
// 0. Tests usually build CORP and SALES with makeNetwork(), log stations in, and then often open
// the same root in this process to compare what the tool wrote. A derived fixture runs the server
// on threads here and switches later commands to TCP, so its setup must finish on the files first.
class NwTool : public ::testing::Test {
protected:
    nwtest::TempRoot root;
    std::map<std::string, std::string> env;  // more for every nw this test runs

    // Blocks with no time limit and passes any exit code through, so tests that expect a refusal
    // use this one rather than ok() or out().
    nwtest::ProcessResult nw(const std::vector<std::string>& args, const std::string& station = "WS-A",
                             const std::string& input = {}) {
        return start(args, station, input)->wait();
    }
    // Returns while the program may still be running, which lets a test overlap two stations or
    // use waitAtMost(). The input is written to a file before the program starts, so the tool
    // reads end of file after the last line instead of waiting for a terminal. Dropping the
    // pointer early still waits, through the destructor of Process.
    std::unique_ptr<nwtest::Process> start(const std::vector<std::string>& args, const std::string& station,
                                           const std::string& input = {}) {
        std::vector<std::string> argv{nwtest::toolPath("nw")};
        argv.insert(argv.end(), args.begin(), args.end());
        // The low iteration count keeps the many logins of these tests quick. It reaches only the
        // nw processes; code that hashes inside this process has to set its own count.
        std::map<std::string, std::string> all{{"NWROOT", root.path}, {"NWSTATION", station},
                                               {"NWHASHITERATIONS", "1000"}};
        // insert() keeps a key that is already there, so env can add variables but cannot replace
        // NWROOT, NWSTATION or NWHASHITERATIONS set above.
        all.insert(env.begin(), env.end());
        return std::make_unique<nwtest::Process>(argv, all, input);
    }
    void ok(const std::vector<std::string>& args, const std::string& station = "WS-A", const std::string& input = {}) {
        const auto r = nw(args, station, input);
        // ASSERT_EQ returns from ok() alone. The test is marked failed, but its body goes on with
        // the next statement.
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    // What a command that must succeed printed: a failed one is reported as such, not
    // as output that lacks something.
    std::string out(const std::vector<std::string>& args, const std::string& station = "WS-A",
                    const std::string& input = {}) {
        const auto r = nw(args, station, input);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the text. The caller therefore goes on with whatever was printed.
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        return r.out;
    }
    // The servers come first because each user is added to one of them. ALICE and BOB exist on
    // CORP only, and their passwords are repeated as literals in the tests. GUEST is not added
    // here, yet tests log in as it, so adding a server already provides it.
    void makeNetwork() {
        ok({"server", "add", "CORP"});
        ok({"server", "add", "SALES"});
        ok({"user", "add", "CORP/ALICE", "--full-name", "Alice Archer", "--password-stdin"}, "WS-A", "wonderland\n");
        ok({"user", "add", "CORP/BOB", "--full-name", "Bob Baker", "--password-stdin"}, "WS-A", "builder\n");
    }
};

}  // namespace

TEST_F(NwTool, EveryCommandHasHelpAndUsageErrorsSayHow) {
    EXPECT_EQ(nw({"--help"}).exitCode, 0);
    for (const char* c : {"server", "user", "group", "member", "prop", "alias", "login", "attach", "logout", "whoami",
                          "map", "capture", "send", "listen", "demo", "queue", "pserver", "print"}) {
        const auto r = nw({c, "--help"});
        EXPECT_EQ(r.exitCode, 0) << c;
        // The usage line must carry the command's own name, so help for the wrong command, or the
        // general help, does not pass.
        EXPECT_NE(r.out.find("usage: nw " + std::string(c)), std::string::npos) << c << ": " << r.out;
    }
    const auto bad = nw({"frobnicate"});
    // Exit code 2 stands for a command line that makes no sense; a well-formed command that is
    // refused gives 1. The tests below keep the two apart.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown command"), std::string::npos);
    EXPECT_EQ(nw({"user", "add"}).exitCode, 2);
    // A usage error must be found before anything is written, so the root still has no servers
    // directory after all of these runs.
    EXPECT_FALSE(std::filesystem::exists(root.path + "/servers"));
}

TEST_F(NwTool, LoginChecksThePasswordAndNeverStoresIt) {
    makeNetwork();
    // No terminal and no --password-stdin: refused rather than a user without one.
    const auto noPw = nw({"user", "add", "CORP/CAROL"});
    // Standard input is an empty file here, not a terminal, so there is nobody to ask for a
    // password. The message has to name the switch that would supply one.
    EXPECT_EQ(noPw.exitCode, 1);
    EXPECT_NE(noPw.err.find("--password-stdin"), std::string::npos);

    const auto wrong = nw({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "guess\n");
    const auto unknown = nw({"login", "CORP/MALLORY", "--password-stdin"}, "WS-A", "guess\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(wrong.err, unknown.err);  // the same answer, naming neither cause
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    const std::string who = out({"whoami"});
    EXPECT_NE(who.find("CORP"), std::string::npos);
    EXPECT_NE(who.find("ALICE"), std::string::npos);
    EXPECT_NE(who.find("Alice Archer"), std::string::npos);
    ok({"login", "CORP/GUEST", "--no-password"}, "WS-B");

    // Searches the raw bytes of each regular file under the root, whatever its format, so a plain
    // copy of a password in any record or log would be found. It runs after the logins, which
    // covers what a login writes as well as what adding the users wrote.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path)) {
        if (!e.is_regular_file()) continue;
        const std::string data = nwtest::readAll(e.path().string());
        EXPECT_EQ(data.find("wonderland"), std::string::npos) << e.path();
        EXPECT_EQ(data.find("builder"), std::string::npos) << e.path();
    }
    // A changed password: the old one stops working.
    ok({"user", "passwd", "CORP/ALICE", "--password-stdin"}, "WS-A", "looking glass\n");
    // WS-C has not logged in before, so no earlier connection of that station can hide the result
    // of the password check.
    EXPECT_EQ(nw({"login", "CORP/ALICE", "--password-stdin"}, "WS-C", "wonderland\n").exitCode, 1);
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-C", "looking glass\n");
}

// A bindery whose stored hash count is absurd, as a damaged or hostile file may hold
// it: the login is refused at once instead of hashing for hours, and the tool makes
// no hash with a count that a login would refuse.
TEST_F(NwTool, AStoredHashCountOutOfBoundsFailsTheLoginAtOnce) {
    makeNetwork();
    nwnet::Network net(root.path);
    nwbind::Bindery b(net.serverDir("CORP"));
    ASSERT_TRUE(b.open());
    const auto alice = b.find("ALICE", nwlayout::kTypeUser);
    ASSERT_TRUE(alice);
    nwrec::RecordFile passwords(sizeof(nwlayout::PasswordRecord));
    ASSERT_TRUE(passwords.open(net.serverDir("CORP") + "/bindery/passwords.dat", false));
    const auto all = passwords.all<nwlayout::PasswordRecord>();
    // A record that is not in use is passed over even if its objectId matches, so the one patched
    // below is the record a login reads.
    const auto it = std::find_if(all.begin(), all.end(), [&](const nwlayout::PasswordRecord& r) {
        return r.inUse && r.objectId == alice->id;
    });
    ASSERT_NE(it, all.end());
    // The position in the list serves as the record number for put(). This holds only while all()
    // returns every record in file order, unused ones included.
    const uint32_t index = static_cast<uint32_t>(it - all.begin());
    const nwlayout::PasswordRecord written = *it;
    ASSERT_EQ(written.iterations, 1000u);  // what NWHASHITERATIONS asked for

    // Far longer than any login takes, far shorter than a hash of 2^31 rounds.
    constexpr int kStallLimitMs = 60000;
    // Covers both sides of the accepted range and the extremes of 32 bits: 0x7FFFFFFF is the
    // largest value that stays positive in a signed integer, and 0xFFFFFFFF would read as -1 there
    // and might slip under an upper limit.
    for (const uint32_t count : {0u, 1u, nwbind::kMinIterations - 1, nwbind::kMaxIterations + 1, 0x7FFFFFFFu,
                                 0xFFFFFFFFu}) {
        // Each round starts from the record as first written, so the count is the only difference.
        // The password given is the right one, which leaves the count as the only reason for a
        // refusal.
        nwlayout::PasswordRecord patched = written;
        patched.iterations = count;
        ASSERT_TRUE(passwords.put(index, patched));
        // A login that really starts hashing is killed after the limit and reported as kKilled,
        // which is -2. That differs from the expected 1, so the test fails with "stalled" instead
        // of hanging.
        const auto r = start({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n")
                           ->waitAtMost(kStallLimitMs);
        EXPECT_EQ(r.exitCode, 1) << "count " << count << (r.exitCode == nwtest::Process::kKilled ? ": stalled" : "")
                                 << "\n" << r.err;
    }
    // With the original record back, the same login must succeed. This shows that the refusals
    // came from the count and not from harm done to the file by the patching.
    ASSERT_TRUE(passwords.put(index, written));
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");

    nwtest::TempRoot other;
    // The values sit just outside the range, at the top of 32 bits, beyond it, and outside numbers
    // altogether. 4294968296 is 2^32 + 1000: cut to 32 bits it would become 1000, a count that is
    // accepted, so the check has to come before any narrowing.
    for (const char* count : {"0", "999", "10000001", "4294967295", "4294968296", "x"}) {
        const auto r = nwtest::Process({nwtest::toolPath("nw"), "--root", other.path, "demo", "--iterations", count},
                                       {})
                           .wait();
        EXPECT_EQ(r.exitCode, 2) << count << ": " << r.err;
    }
    // The demo must reject the count before it creates its first server, so no half-made network
    // is left behind.
    EXPECT_FALSE(std::filesystem::exists(other.path + "/servers"));
}

TEST_F(NwTool, TwoWorkstationsExchangeABroadcast) {
    makeNetwork();
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    ok({"login", "CORP/BOB", "--password-stdin"}, "WS-B", "builder\n");
    // Nothing waits for the listener to be ready, so the message may be sent before or after it
    // begins to look. Both orders must work. The count of 1 ends it after one message, and the
    // timeout ends it if none comes.
    auto listener = start({"listen", "--count", "1", "--timeout", "20"}, "WS-B");
    // The text arrives as three arguments, and the tool must join them with single spaces, since
    // the receiver is checked for "lunch at noon?" in one piece.
    const auto sent = nw({"send", "BOB", "lunch", "at", "noon?"}, "WS-A");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const auto heard = listener->wait();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    EXPECT_NE(heard.out.find("From ALICE["), std::string::npos) << heard.out;
    EXPECT_NE(heard.out.find("lunch at noon?"), std::string::npos) << heard.out;
    // Nothing is left for the sender, and nothing more for the receiver.
    EXPECT_EQ(out({"listen", "--once"}, "WS-A"), "");
    EXPECT_EQ(out({"listen", "--once"}, "WS-B"), "");
    // GUEST has an account on CORP but no station is logged in as it, so the failure concerns the
    // missing connection and not an unknown name.
    const auto nobody = nw({"send", "CORP/GUEST", "hello"}, "WS-A");
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_NE(nobody.err.find("not logged in"), std::string::npos);
}

TEST_F(NwTool, TwoWorkstationsAtOnceKeepTheirOwnTables) {
    makeNetwork();
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    ok({"login", "CORP/BOB", "--password-stdin"}, "WS-B", "builder\n");
    // Both attach to and leave SALES over and over, at the same time.
    for (int round = 0; round < 4; ++round) {
        // Both processes are started before either is waited for, so they can overlap on the files
        // of SALES while each changes the table of its own station.
        auto a = start({"attach", "SALES"}, "WS-A");
        auto b = start({"attach", "SALES"}, "WS-B");
        EXPECT_EQ(a->wait().exitCode, 0);
        EXPECT_EQ(b->wait().exitCode, 0);
        // The logouts start only after both attaches have ended, so each station has an attachment
        // to give up and a failure here is a real one.
        auto a2 = start({"logout", "SALES"}, "WS-A");
        auto b2 = start({"logout", "SALES"}, "WS-B");
        EXPECT_EQ(a2->wait().exitCode, 0);
        EXPECT_EQ(b2->wait().exitCode, 0);
    }
    auto a = NwShell::open(root.path, "WS-A");
    auto b = NwShell::open(root.path, "WS-B");
    ASSERT_TRUE(a && b);
    // Slot 0 holds the CORP login made before the rounds. Its name must survive all the attaching
    // and leaving, and must not be mixed up with that of the other station.
    EXPECT_EQ(a->loginNameOf(0), "ALICE");
    EXPECT_EQ(b->loginNameOf(0), "BOB");
    for (NwShell* s : {a.get(), b.get()}) {
        int inUse = 0;
        // Each of the 8 entries counts as used when its first byte is 0xFF, the comparison adding
        // 1 or 0. Only CORP should remain, because every attach to SALES was followed by a logout.
        for (int i = 0; i < 8; ++i) inUse += s->state().connectionTable[i][0] == 0xFF;
        EXPECT_EQ(inUse, 1) << s->stationName();
    }
    nwnet::Network net(root.path);
    nwnet::Connections corp(net.serverDir("CORP")), sales(net.serverDir("SALES"));
    ASSERT_TRUE(corp.open() && sales.open());
    // The same state seen from the servers' side: one connection for each station on CORP, and
    // none left over on SALES. A lost update between the overlapping processes would show up in
    // these counts.
    EXPECT_EQ(corp.countInUse(), 2);
    EXPECT_EQ(sales.countInUse(), 0);

    // A second program of the same workstation sees the change in place, without
    // opening the table again.
    uint8_t* table = &a->state().connectionTable[0][0];
    ok({"attach", "SALES"}, "WS-A");
    // The pointer was taken before the other process attached, so the change has to appear in
    // memory that is already mapped. An entry is 32 bytes long, which makes table[32] the first
    // byte of entry 1, the same byte checked for WS-B as connectionTable[1][0].
    EXPECT_EQ(table[32], 0xFF);
    EXPECT_EQ(a->state().slots[1].attached, 1);
    EXPECT_EQ(b->state().connectionTable[1][0], 0);
}

TEST_F(NwTool, AdministrationMapsAndCapture) {
    makeNetwork();
    ok({"group", "add", "CORP/STAFF", "--full-name", "All Staff", "ALICE", "BOB"});
    ok({"prop", "set", "CORP/BOB", "IDENTIFICATION", "--text", ".Bob Hidden"});
    ok({"alias", "CORP/BOB", "SALES/BOB"});
    const std::string groups = out({"group", "list", "CORP"});
    EXPECT_NE(groups.find("All Staff"), std::string::npos);
    // The four leading spaces mark a member listed under its group, so the name appearing
    // elsewhere in the output does not satisfy this.
    EXPECT_NE(groups.find("    BOB"), std::string::npos);
    const std::string props = out({"prop", "show", "CORP/BOB"});
    EXPECT_NE(props.find("ALIAS"), std::string::npos);
    EXPECT_NE(props.find("\".Bob Hidden\""), std::string::npos);
    // "corp" differs from the existing CORP only in case. The two names after it would reach
    // outside a single directory under servers if they were used as a path. All are refused with
    // 1, since the command line itself is well formed.
    EXPECT_EQ(nw({"server", "add", "corp"}).exitCode, 1);
    EXPECT_EQ(nw({"server", "add", ".."}).exitCode, 1);
    EXPECT_EQ(nw({"server", "add", "A/B"}).exitCode, 1);
    EXPECT_EQ(nw({"user", "add", "NOWHERE/X", "--no-password"}).exitCode, 1);

    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    ok({"map", "M:", "SYS:MAIL"});
    EXPECT_NE(out({"map"}).find("Drive M: = CORP/SYS:MAIL"), std::string::npos);
    // Each target would leave the server's volumes if its parts were simply joined into a path.
    // For example, "..:SALES\SYS\MAIL" would climb from CORP to the directory of SALES, and
    // ".:bindery" would stay within CORP but reach the bindery files that lie beside SYS.
    for (const char* outside : {"SYS:..\\..", "..:SALES\\SYS\\MAIL", "CORP/..:SALES\\SYS", ".:bindery", "bindery:"})
        EXPECT_EQ(nw({"map", "N:", outside}).exitCode, 1) << outside;
    ok({"map", "--del", "M:"});
    EXPECT_EQ(out({"map"}), "");
    ok({"capture", "LPT1", "--no-form-feed"});
    auto s = NwShell::open(root.path, "WS-A");
    EXPECT_EQ(s->state().captureFlags[0][42], 0xFF);
    // Only bit 0x08 of the byte is compared, so the other flags in it may hold anything without
    // failing the test.
    EXPECT_EQ(s->state().captureFlags[0][1] & 0x08, 0x08);
    ok({"logout"});
    // The shell was opened before this logout, so the cleared entry shows that a change made by
    // another process reaches it without reopening.
    EXPECT_EQ(s->state().connectionTable[0][0], 0);
}

TEST_F(NwTool, DemoNetwork) {
    ok({"demo", "--help"});
    ok({"demo"});
    EXPECT_EQ(nw({"demo"}).exitCode, 1);  // never over an existing network
    EXPECT_NE(out({"user", "list", "CORP"}).find(".Backup Operator"), std::string::npos);
    nwnet::Network net(root.path);
    // Compares the whole list, so an extra server fails as well as a missing one, and the order
    // must be alphabetical.
    EXPECT_EQ(net.servers(), (std::vector<std::string>{"CORP", "LAB", "SALES"}));
    int people = 0;
    for (const std::string& s : net.servers()) {
        nwbind::Bindery b(net.serverDir(s));
        ASSERT_TRUE(b.open());
        ASSERT_TRUE(b.find("GUEST", 1)) << s;
        for (const auto& o : b.objects()) {
            if (o.type != 1) continue;
            // Counts every object of type 1 except GUEST, added up over all servers. SUPERVISOR is
            // therefore included, and a person with accounts on two servers counts twice.
            if (std::string(o.name) != "GUEST") ++people;
            // Each user, GUEST included, needs a mail directory named after the object's id in
            // hex, not after the user's name.
            EXPECT_TRUE(std::filesystem::is_directory(net.serverDir(s) + "/SYS/MAIL/" + nwnet::hexId(o.id)));
        }
    }
    EXPECT_GE(people, 12);
    EXPECT_NE(out({"prop", "show", "CORP/PAT"}).find("ALIAS"), std::string::npos);
    EXPECT_NE(out({"group", "list", "CORP"}).find(".Administrators"), std::string::npos);
    auto a = NwShell::open(root.path, "DEMO-A");
    auto b = NwShell::open(root.path, "DEMO-B");
    EXPECT_EQ(a->loginNameOf(a->defaultSlot()), "ALICE");
    EXPECT_EQ(b->loginNameOf(b->defaultSlot()), "BOB");
}

TEST_F(NwTool, TheDemoSupervisorsPasswordIsASettingOrAFileOfTheAccountsOwn) {
    const std::string file = root.path + "/nwserver/supervisor.password";
    struct Case {
        const char* set;  // NWSUPERVISORPASSWORD, or none
    } cases[] = {{"demo admin pw"}, {nullptr}};
    for (const Case& c : cases) {
        // The previous case left a complete network here, and the demo refuses to run over an
        // existing one. Clearing env as well keeps the password set in the first case out of the
        // second.
        std::filesystem::remove_all(root.path);  // the demo makes the root it is given
        env.clear();
        if (c.set) env["NWSUPERVISORPASSWORD"] = c.set;
        const std::string said = out({"demo"});
        std::string password = c.set ? c.set : "";
        if (c.set) {
            // A password that the caller chose is neither written to the file nor repeated in the
            // output.
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_EQ(said.find(c.set), std::string::npos);
        } else {
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_NE(said.find(file), std::string::npos);  // the user is told where
#ifndef _WIN32
            // Masking with perms::all drops the set-id and sticky bits, so what remains must be
            // exactly read and write for the owner, 0600.
            EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
            // getline leaves out the line end, so the password can be compared as it stands. The
            // output may name the file but must not contain what is in it.
            std::getline(std::ifstream(file), password);
            EXPECT_GE(password.size(), 12u);
            EXPECT_EQ(said.find(password), std::string::npos);
        }
        nwnet::Network net(root.path);
        for (const std::string& s : net.servers()) {
            nwbind::Bindery b(net.serverDir(s));
            ASSERT_TRUE(b.open());
            const auto sup = b.find("SUPERVISOR", 1);
            ASSERT_TRUE(sup) << s;
            // The same password has to work on every server of the demo, and the empty one on none
            // of them.
            EXPECT_TRUE(b.checkPassword(sup->id, password)) << s;
            EXPECT_FALSE(b.checkPassword(sup->id, "")) << s;
        }
    }
}

#ifndef _WIN32
// The network served by nwserver on threads of this process; nw reaches it over
// loopback TCP as an administrator elsewhere would.
class NwToolServed : public NwTool {
protected:
    // The listener is built from a reference to this server, so the server must outlive it.
    // Declaring it first gives that order on destruction too, should TearDown() not have reset
    // them.
    std::unique_ptr<nwserve::Server> server;
    std::unique_ptr<nwserve::Listener> listener;
    int port = 0;

    void SetUp() override {
        // The setup commands work directly on the files, because NWTRANSPORT is not in env yet and
        // no server is running to answer them.
        makeNetwork();
        ok({"user", "add", "CORP/SUPERVISOR", "--password-stdin"}, "WS-A", "super pw\n");
        // NWHASHITERATIONS is passed only to the nw processes. The server runs inside this one, so
        // it needs the same low count set directly.
        nwbind::setHashIterations(1000);  // the server hashes the passwords it is sent
        nwserve::Options o;
        o.root = root.path;
        o.failureDelayMs = 1;
        o.maxDelayMs = 2;
        server = std::make_unique<nwserve::Server>(o);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
        listener = std::make_unique<nwserve::Listener>(*server);
        // Port 0 lets the system pick a free port, which keeps test runs on one machine from
        // colliding. The port really in use is the return value, so the configuration can only be
        // written after this call.
        port = listener->listen("CORP", "127.0.0.1", 0, error);
        ASSERT_NE(port, 0) << error;
        ASSERT_TRUE(listener->start(error)) << error;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the first nw process reads it.
        std::ofstream(root.path + "/nwserver.conf") << "CORP 127.0.0.1 " << port << "\n";
        env["NWTRANSPORT"] = "tcp";
    }
    void TearDown() override {
        // The listener goes first because it refers to the server. The hash count belongs to the
        // whole process and not to this fixture, so it is reset for the tests that follow.
        listener.reset();
        server.reset();
        nwbind::setHashIterations(0);
    }
    // Opens the bindery files anew at each call, so it sees what the server has written so far and
    // does not rely on the server's own answers. Type 1 is a user, and the tests pass 2 for a
    // group.
    std::optional<nwlayout::ObjectRecord> find(const std::string& name, uint16_t type = 1) {
        nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
        EXPECT_TRUE(b.open());
        return b.find(name, type);
    }
    bool passwordIs(const std::string& name, const std::string& password) {
        nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
        EXPECT_TRUE(b.open());
        const auto o = b.find(name, 1);
        // False means either a missing object or a wrong password, so a test that expects false
        // must check separately that the object exists.
        return o && b.checkPassword(o->id, password);
    }
    // What a command printed that SUPERVISOR's login made, the password on standard input.
    std::string asSupervisor(std::vector<std::string> args) {
        args.push_back("--password-stdin");
        return out(args, "WS-A", "super pw\n");
    }
    std::vector<uint32_t> setOf(const std::string& name, uint16_t type, const char* property) {
        nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
        EXPECT_TRUE(b.open());
        const auto o = b.find(name, type);
        // An object that does not exist gives an empty set, just as one without members does.
        return o ? b.readSet(o->id, property) : std::vector<uint32_t>{};
    }
};

TEST_F(NwToolServed, ASupervisorAdministersTheBinderyThroughTheServer) {
    // With the files out of reach (a workstation elsewhere), only the server could do it.
    ok({"user", "add", "CORP/CAROL", "--full-name", "Carol Chen", "--password-stdin"}, "WS-A",
       "super pw\ncarol pw\n");
    const auto carol = find("CAROL");
    ASSERT_TRUE(carol);
    // The first input line was the password of the login and the second the one for the new user.
    // This check shows that the tool did not confuse them.
    EXPECT_TRUE(passwordIs("CAROL", "carol pw"));
    EXPECT_TRUE(std::filesystem::is_directory(root.path + "/servers/CORP/SYS/MAIL/" + nwnet::hexId(carol->id)));
    EXPECT_NE(asSupervisor({"user", "list", "CORP"}).find("Carol Chen"), std::string::npos);

    ok({"group", "add", "CORP/STAFF", "ALICE", "CAROL", "--password-stdin"}, "WS-A", "super pw\n");
    const auto staff = find("STAFF", 2);
    ASSERT_TRUE(staff);
    // Membership is kept on both sides, as a list in the group and a list in the user. Adding and
    // removing must change both, or the two would contradict each other.
    EXPECT_EQ(setOf("STAFF", 2, "GROUP_MEMBERS").size(), 2u);
    EXPECT_EQ(setOf("CAROL", 1, "GROUPS_I'M_IN"), std::vector<uint32_t>{staff->id});
    ok({"member", "del", "CORP/STAFF", "CAROL", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_EQ(setOf("STAFF", 2, "GROUP_MEMBERS").size(), 1u);
    EXPECT_TRUE(setOf("CAROL", 1, "GROUPS_I'M_IN").empty());
    ok({"alias", "CORP/BOB", "SALES/BOB", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_NE(asSupervisor({"prop", "show", "CORP/BOB"}).find("ALIAS"), std::string::npos);
    ok({"prop", "del", "CORP/BOB", "ALIAS", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_EQ(asSupervisor({"prop", "show", "CORP/BOB"}).find("ALIAS"), std::string::npos);
    // Sets the alias again after its removal, which shows that deleting the property left nothing
    // that blocks a new one.
    ok({"alias", "CORP/BOB", "SALES/BOB", "--password-stdin"}, "WS-A", "super pw\n");
    ok({"prop", "set", "CORP/BOB", "IDENTIFICATION", "--text", "Robert Baker", "--password-stdin"}, "WS-A",
       "super pw\n");
    EXPECT_NE(asSupervisor({"prop", "show", "CORP/BOB"}).find("\"Robert Baker\""), std::string::npos);

    // A supervisor gives only the login password and the new one. BOB's old password is not asked
    // for, unlike when users change their own.
    ok({"user", "passwd", "CORP/BOB", "--password-stdin"}, "WS-A", "super pw\nreset pw\n");
    EXPECT_TRUE(passwordIs("BOB", "reset pw"));
    ok({"user", "del", "CORP/CAROL", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_FALSE(find("CAROL"));
    // What the server keeps for itself stays, refused as any refusal is.
    const auto sup = nw({"user", "del", "CORP/SUPERVISOR", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_EQ(sup.exitCode, 1);
    EXPECT_TRUE(find("SUPERVISOR"));
}

TEST_F(NwToolServed, WithoutASupervisorLoginEveryChangeIsRefusedInOneLine) {
    const std::vector<std::vector<std::string>> commands = {
        {"user", "add", "CORP/MALLORY", "--no-password"},
        {"user", "del", "CORP/BOB"},
        {"user", "passwd", "CORP/BOB"},
        {"group", "add", "CORP/MALLORYS"},
        {"member", "add", "CORP/EVERYONE", "ALICE"},
        {"prop", "set", "CORP/BOB", "IDENTIFICATION", "--text", "Mallory"},
        {"prop", "del", "CORP/BOB", "IDENTIFICATION"},
        {"alias", "CORP/BOB", "CORP/ALICE"},
    };
    const auto bobBefore = find("BOB");
    for (auto args : commands) {
        for (const char* extra : {"--as", "ALICE", "--password-stdin"}) args.push_back(extra);
        // ALICE's login is valid, so what is refused is the change itself. The two further lines
        // are there for commands that read a new password; without them such a command could fail
        // for lack of input and hide the real answer.
        const auto r = nw(args, "WS-A", "wonderland\nmallory pw\nmallory pw\n");
        const std::string what = args[0] + " " + args[1];
        EXPECT_EQ(r.exitCode, 1) << what;
        // One line end in all, so the refusal is not followed by a second message or a usage text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find("no console rights (C6h)"), std::string::npos) << what << ": " << r.err;
    }
    EXPECT_FALSE(find("MALLORY"));
    EXPECT_FALSE(find("MALLORYS", 2));
    EXPECT_TRUE(passwordIs("BOB", "builder"));
    nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
    ASSERT_TRUE(b.open());
    EXPECT_EQ(b.properties(bobBefore->id).size(), 1u);  // IDENTIFICATION only: no ALIAS, the old name
    EXPECT_NE(out({"prop", "show", "CORP/BOB", "--as", "ALICE", "--password-stdin"}, "WS-A", "wonderland\n")
                  .find("\"Bob Baker\""),
              std::string::npos);

    // A wrong password is no login at all, named as neither cause.
    const auto wrong = nw({"user", "del", "CORP/BOB", "--password-stdin"}, "WS-A", "guess\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("wrong name or password"), std::string::npos) << wrong.err;
    EXPECT_TRUE(find("BOB"));
}

TEST_F(NwToolServed, OnesOwnPasswordChangesOnlyWithTheOldOne) {
    // The first line does double duty, as the password of the login and as the old password for
    // the change. The second is the new one.
    ok({"user", "passwd", "CORP/ALICE", "--as", "ALICE", "--password-stdin"}, "WS-A", "wonderland\nlooking glass\n");
    EXPECT_TRUE(passwordIs("ALICE", "looking glass"));
    // "wonderland" stopped being valid with the change above, so this attempt must fail and leave
    // the newer password in place.
    const auto wrong = nw({"user", "passwd", "CORP/ALICE", "--as", "ALICE", "--password-stdin"}, "WS-A",
                          "wonderland\nstolen\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(passwordIs("ALICE", "looking glass"));
}

// A workstation elsewhere, whose root holds nothing but nwserver.conf, lists the
// bindery as the server's own account does, or as much of it as its login may read.
TEST_F(NwToolServed, ListingsComeFromTheServerAsTheLoginMayReadThem) {
    ok({"group", "add", "CORP/STAFF", "--full-name", "All Staff", "ALICE", "BOB", "--local"});
    ok({"prop", "set", "CORP/BOB", "NOTE", "--text", "third", "--segment", "3", "--local"});  // 1 and 2 missing
    {
        nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
        ASSERT_TRUE(b.open());
        // Gives BOB a property that his own login and SUPERVISOR's may read but ALICE's may not,
        // which the cases below depend on. A return of 0 means success.
        ASSERT_EQ(b.addToSet(find("BOB")->id, "SECURITY_EQUALS", find("ALICE")->id), 0);
    }
    nwtest::TempRoot elsewhere;
    // Only the configuration is copied, so whatever a command on this root lists about CORP must
    // have come over TCP.
    std::filesystem::copy_file(root.path + "/nwserver.conf", elsewhere.path + "/nwserver.conf");
    struct Case {
        std::vector<std::string> args;
        const char* as;
        const char* password;
        bool asOnTheFiles;     // prints what the server's account prints on the files
        const char* shown;     // printed
        const char* withheld;  // not printed
    } cases[] = {
        {{"user", "list", "CORP"}, "SUPERVISOR", "super pw", true, "Alice Archer", nullptr},
        {{"group", "list", "CORP"}, "SUPERVISOR", "super pw", true, "    BOB", nullptr},
        {{"prop", "show", "CORP/BOB"}, "SUPERVISOR", "super pw", true, "SECURITY_EQUALS (set)", nullptr},
        {{"prop", "show", "CORP/BOB"}, "BOB", "builder", true, "SECURITY_EQUALS (set)", nullptr},
        {{"prop", "show", "CORP/BOB"}, "ALICE", "wonderland", false, "\"Bob Baker\"", "SECURITY_EQUALS"},
        {{"user", "list", "CORP"}, "GUEST", "", true, "Bob Baker", nullptr},
        {{"group", "list", "CORP"}, "GUEST", "", true, "All Staff", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--root", elsewhere.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* extra : {"--as", c.as, "--password-stdin"}) args.push_back(extra);
        const std::string what = c.args[0] + " " + c.args[1] + " as " + c.as;
        // For GUEST the password is empty and the input is a bare line end, which must count as an
        // empty password and not as missing input.
        const std::string served = out(args, "WS-A", std::string(c.password) + "\n");
        std::vector<std::string> local = c.args;
        local.push_back("--local");
        if (c.asOnTheFiles) {
            // The listing must match the one made from the files byte for byte. Only the case of
            // ALICE is exempt, because a property is withheld from her.
            EXPECT_EQ(served, out(local)) << what;
        }
        EXPECT_NE(served.find(c.shown), std::string::npos) << what << ":\n" << served;
        if (c.withheld) {
            EXPECT_EQ(served.find(c.withheld), std::string::npos) << what << ":\n" << served;
        }
    }
    // Segments 1 and 2 were not written, yet they are printed as empty lines, so the third keeps
    // its true number.
    EXPECT_NE(asSupervisor({"prop", "show", "CORP/BOB"}).find("NOTE\n  1: \n  2: \n  3: \"third\""),
              std::string::npos);
    // The servers as their nwservers name themselves, before any login.
    std::ofstream(elsewhere.path + "/nwserver.conf", std::ios::app) << "LAB 127.0.0.1 1\n";
    const std::string onFiles = out({"server", "list", "--local"});
    // Keeps the first line of the local listing, up to and including its line end, which is the
    // one for CORP. SALES follows there but is not in this configuration, so it must be absent,
    // while LAB is listed although nothing answers at its port.
    EXPECT_EQ(out({"--root", elsewhere.path, "server", "list"}),
              onFiles.substr(0, onFiles.find('\n') + 1) + "LAB                  (no nwserver answers at 127.0.0.1:1)\n");
    const auto none = nw({"--root", elsewhere.path, "prop", "show", "CORP/NOBODY", "--password-stdin"}, "WS-A",
                         "super pw\n");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no object NOBODY on CORP"), std::string::npos) << none.err;
}

// whoami asks the server for the full name, as a program would, not the files.
TEST_F(NwToolServed, WhoamiAsksTheServerForTheFullName) {
    nwtest::TempRoot state;
    env["XDG_STATE_HOME"] = state.path;
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    // With the directory moved away, nw cannot find the bindery by its path, while the running
    // server must still be able to answer. The name is put back before the check, so a failed
    // check does not leave the network broken for TearDown().
    std::filesystem::rename(root.path + "/servers/CORP/bindery", root.path + "/servers/CORP/bindery.away");
    const std::string who = out({"whoami"});
    std::filesystem::rename(root.path + "/servers/CORP/bindery.away", root.path + "/servers/CORP/bindery");
    EXPECT_NE(who.find("Alice Archer"), std::string::npos) << who;
}

// --no-password means one thing on the files and through the server: no password at
// all, so the object logs in with an empty one (as GUEST does) and with nothing else.
TEST_F(NwToolServed, NoPasswordLeavesNoPasswordInBothModes) {
    struct Case {
        const char* mode;
        std::vector<std::string> args;
    } cases[] = {
        {"--local", {"user", "add", "CORP/DAVE"}},
        {"served", {"user", "add", "CORP/ERIN"}},
        {"--local", {"user", "passwd", "CORP/ALICE"}},
        {"served", {"user", "passwd", "CORP/BOB"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--no-password");
        const std::string mode = c.mode;
        // "served" is only a label for messages and not a switch. That mode turns into a
        // SUPERVISOR login whose password comes from standard input.
        args.push_back(mode == "--local" ? "--local" : "--password-stdin");
        ok(args, "WS-A", "super pw\n");
        std::string user = c.args[2].substr(c.args[2].find('/') + 1);
        const std::string what = c.args[1] + " " + user + " " + mode;
        nwbind::Bindery b(nwnet::Network(root.path).serverDir("CORP"));
        ASSERT_TRUE(b.open());
        const auto o = b.find(user, 1);
        ASSERT_TRUE(o) << what;
        // Demands that no record exists at all. A stored hash of the empty string would also let
        // an empty password in, but it would not be the same state.
        EXPECT_FALSE(b.passwordCheck(o->id).record) << what << ": a password is stored";
        for (const auto& [password, code] : {std::pair<const char*, uint8_t>{"", nwcc::kOk}, {"anything", nwcc::kFailure}}) {
            // Logs in over a fresh connection without the tool, so the server's own completion
            // code can be compared instead of an exit code.
            nwserve::Transport t;
            std::string error;
            ASSERT_TRUE(t.connect("127.0.0.1", port, error)) << error;
            EXPECT_EQ(t.login("CORP", "WS-B", 0, 1, user, password), code) << what << " with '" << password << "'";
        }
    }
}

TEST_F(NwToolServed, TheSharedRootStaysForTheServersOwnAccount) {
    // --local: on the files, no login, as before.
    ok({"user", "add", "CORP/DAVE", "--no-password", "--local"});
    EXPECT_TRUE(find("DAVE"));
    // A server the configuration does not name is not quietly written to.
    std::ofstream(root.path + "/nwserver.conf") << "SALES 127.0.0.1 1\n";
    const auto r = nw({"user", "add", "CORP/ERIN", "--no-password", "--password-stdin"}, "WS-A", "super pw\n");
    EXPECT_EQ(r.exitCode, 1);
    // The configuration was overwritten and now names only SALES. The tool must stop with an error
    // rather than fall back to the files, which it could reach through the root.
    EXPECT_NE(r.err.find("no file server CORP in"), std::string::npos) << r.err;
    EXPECT_FALSE(find("ERIN"));
    // Without the switch nothing goes over TCP.
    env.erase("NWTRANSPORT");
    // This succeeds although the configuration still lacks CORP, so that file has no say once the
    // switch is gone.
    ok({"user", "add", "CORP/ERIN", "--no-password"});
    EXPECT_TRUE(find("ERIN"));
}
#endif

// A program that never ran is told apart from one that printed nothing.
TEST(ToolProcess, AProgramThatNeverRanSaysSo) {
    const auto r = nwtest::Process({nwtest::toolPath("no-such-tool")}, {}).wait();
    // With no process to wait for, wait() leaves the exit code at its initial -1. The text in err
    // comes from the recorded start error, not from any program.
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("could not start"), std::string::npos) << r.err;
}
