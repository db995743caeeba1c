// The nw tool driven as a user drives it: real processes on a temporary network.
#include <algorithm>

#include "nwshell_fixture.h"

namespace {

class NwTool : public ::testing::Test {
protected:
    nwtest::TempRoot root;

    nwtest::ProcessResult nw(const std::vector<std::string>& args, const std::string& station = "WS-A",
                             const std::string& input = {}) {
        return start(args, station, input)->wait();
    }
    std::unique_ptr<nwtest::Process> start(const std::vector<std::string>& args, const std::string& station,
                                           const std::string& input = {}) {
        std::vector<std::string> argv{nwtest::toolPath("nw")};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<nwtest::Process>(
            argv, std::map<std::string, std::string>{{"NWROOT", root.path}, {"NWSTATION", station},
                                                     {"NWHASHITERATIONS", "1000"}},
            input);
    }
    void ok(const std::vector<std::string>& args, const std::string& station = "WS-A", const std::string& input = {}) {
        const auto r = nw(args, station, input);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    // What a command that must succeed printed: a failed one is reported as such, not
    // as output that lacks something.
    std::string out(const std::vector<std::string>& args, const std::string& station = "WS-A") {
        const auto r = nw(args, station);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        return r.out;
    }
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
        EXPECT_NE(r.out.find("usage: nw " + std::string(c)), std::string::npos) << c << ": " << r.out;
    }
    const auto bad = nw({"frobnicate"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown command"), std::string::npos);
    EXPECT_EQ(nw({"user", "add"}).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(root.path + "/servers"));
}

TEST_F(NwTool, LoginChecksThePasswordAndNeverStoresIt) {
    makeNetwork();
    // No terminal and no --password-stdin: refused rather than a user without one.
    const auto noPw = nw({"user", "add", "CORP/CAROL"});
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

    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path)) {
        if (!e.is_regular_file()) continue;
        const std::string data = nwtest::readAll(e.path().string());
        EXPECT_EQ(data.find("wonderland"), std::string::npos) << e.path();
        EXPECT_EQ(data.find("builder"), std::string::npos) << e.path();
    }
    // A changed password: the old one stops working.
    ok({"user", "passwd", "CORP/ALICE", "--password-stdin"}, "WS-A", "looking glass\n");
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
    const auto it = std::find_if(all.begin(), all.end(), [&](const nwlayout::PasswordRecord& r) {
        return r.inUse && r.objectId == alice->id;
    });
    ASSERT_NE(it, all.end());
    const uint32_t index = static_cast<uint32_t>(it - all.begin());
    const nwlayout::PasswordRecord written = *it;
    ASSERT_EQ(written.iterations, 1000u);  // what NWHASHITERATIONS asked for

    // Far longer than any login takes, far shorter than a hash of 2^31 rounds.
    constexpr int kStallLimitMs = 60000;
    for (const uint32_t count : {0u, 1u, nwbind::kMinIterations - 1, nwbind::kMaxIterations + 1, 0x7FFFFFFFu,
                                 0xFFFFFFFFu}) {
        nwlayout::PasswordRecord patched = written;
        patched.iterations = count;
        ASSERT_TRUE(passwords.put(index, patched));
        const auto r = start({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n")
                           ->waitAtMost(kStallLimitMs);
        EXPECT_EQ(r.exitCode, 1) << "count " << count << (r.exitCode == nwtest::Process::kKilled ? ": stalled" : "")
                                 << "\n" << r.err;
    }
    ASSERT_TRUE(passwords.put(index, written));
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");

    nwtest::TempRoot other;
    for (const char* count : {"0", "999", "10000001", "4294967295", "4294968296", "x"}) {
        const auto r = nwtest::Process({nwtest::toolPath("nw"), "--root", other.path, "demo", "--iterations", count},
                                       {})
                           .wait();
        EXPECT_EQ(r.exitCode, 2) << count << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(other.path + "/servers"));
}

TEST_F(NwTool, TwoWorkstationsExchangeABroadcast) {
    makeNetwork();
    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    ok({"login", "CORP/BOB", "--password-stdin"}, "WS-B", "builder\n");
    auto listener = start({"listen", "--count", "1", "--timeout", "20"}, "WS-B");
    const auto sent = nw({"send", "BOB", "lunch", "at", "noon?"}, "WS-A");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const auto heard = listener->wait();
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    EXPECT_NE(heard.out.find("From ALICE["), std::string::npos) << heard.out;
    EXPECT_NE(heard.out.find("lunch at noon?"), std::string::npos) << heard.out;
    // Nothing is left for the sender, and nothing more for the receiver.
    EXPECT_EQ(out({"listen", "--once"}, "WS-A"), "");
    EXPECT_EQ(out({"listen", "--once"}, "WS-B"), "");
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
        auto a = start({"attach", "SALES"}, "WS-A");
        auto b = start({"attach", "SALES"}, "WS-B");
        EXPECT_EQ(a->wait().exitCode, 0);
        EXPECT_EQ(b->wait().exitCode, 0);
        auto a2 = start({"logout", "SALES"}, "WS-A");
        auto b2 = start({"logout", "SALES"}, "WS-B");
        EXPECT_EQ(a2->wait().exitCode, 0);
        EXPECT_EQ(b2->wait().exitCode, 0);
    }
    auto a = NwShell::open(root.path, "WS-A");
    auto b = NwShell::open(root.path, "WS-B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->loginNameOf(0), "ALICE");
    EXPECT_EQ(b->loginNameOf(0), "BOB");
    for (NwShell* s : {a.get(), b.get()}) {
        int inUse = 0;
        for (int i = 0; i < 8; ++i) inUse += s->state().connectionTable[i][0] == 0xFF;
        EXPECT_EQ(inUse, 1) << s->stationName();
    }
    nwnet::Network net(root.path);
    nwnet::Connections corp(net.serverDir("CORP")), sales(net.serverDir("SALES"));
    ASSERT_TRUE(corp.open() && sales.open());
    EXPECT_EQ(corp.countInUse(), 2);
    EXPECT_EQ(sales.countInUse(), 0);

    // A second program of the same workstation sees the change in place, without
    // opening the table again.
    uint8_t* table = &a->state().connectionTable[0][0];
    ok({"attach", "SALES"}, "WS-A");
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
    EXPECT_NE(groups.find("    BOB"), std::string::npos);
    const std::string props = out({"prop", "show", "CORP/BOB"});
    EXPECT_NE(props.find("ALIAS"), std::string::npos);
    EXPECT_NE(props.find("\".Bob Hidden\""), std::string::npos);
    EXPECT_EQ(nw({"server", "add", "corp"}).exitCode, 1);
    EXPECT_EQ(nw({"server", "add", ".."}).exitCode, 1);
    EXPECT_EQ(nw({"server", "add", "A/B"}).exitCode, 1);
    EXPECT_EQ(nw({"user", "add", "NOWHERE/X", "--no-password"}).exitCode, 1);

    ok({"login", "CORP/ALICE", "--password-stdin"}, "WS-A", "wonderland\n");
    ok({"map", "M:", "SYS:MAIL"});
    EXPECT_NE(out({"map"}).find("Drive M: = CORP/SYS:MAIL"), std::string::npos);
    for (const char* outside : {"SYS:..\\..", "..:SALES\\SYS\\MAIL", "CORP/..:SALES\\SYS", ".:bindery", "bindery:"})
        EXPECT_EQ(nw({"map", "N:", outside}).exitCode, 1) << outside;
    ok({"map", "--del", "M:"});
    EXPECT_EQ(out({"map"}), "");
    ok({"capture", "LPT1", "--no-form-feed"});
    auto s = NwShell::open(root.path, "WS-A");
    EXPECT_EQ(s->state().captureFlags[0][42], 0xFF);
    EXPECT_EQ(s->state().captureFlags[0][1] & 0x08, 0x08);
    ok({"logout"});
    EXPECT_EQ(s->state().connectionTable[0][0], 0);
}

TEST_F(NwTool, DemoNetwork) {
    ok({"demo", "--help"});
    ok({"demo"});
    EXPECT_EQ(nw({"demo"}).exitCode, 1);  // never over an existing network
    EXPECT_NE(out({"user", "list", "CORP"}).find(".Backup Operator"), std::string::npos);
    nwnet::Network net(root.path);
    EXPECT_EQ(net.servers(), (std::vector<std::string>{"CORP", "LAB", "SALES"}));
    int people = 0;
    for (const std::string& s : net.servers()) {
        nwbind::Bindery b(net.serverDir(s));
        ASSERT_TRUE(b.open());
        ASSERT_TRUE(b.find("GUEST", 1)) << s;
        for (const auto& o : b.objects()) {
            if (o.type != 1) continue;
            if (std::string(o.name) != "GUEST") ++people;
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

// A program that never ran is told apart from one that printed nothing.
TEST(ToolProcess, AProgramThatNeverRanSaysSo) {
    const auto r = nwtest::Process({nwtest::toolPath("no-such-tool")}, {}).wait();
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("could not start"), std::string::npos) << r.err;
}
