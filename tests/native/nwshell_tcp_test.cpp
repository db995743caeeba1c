// The shell of a workstation that reaches its servers over TCP (NWTRANSPORT=tcp and
// a nwserver.conf): its state in a file of the OS user's own, attach by HELLO, login
// by LOGIN, requests and volume files over the wire to an in-process nwserver, and
// what a process that is not the workstation can get from it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/test_env.h"
#include "nwserver_fixture.h"
#include "nwshell_fixture.h"
#include "nwshell_tcp_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_config.h"
#include "platform/nwshell/nw_codes.h"
#include "reading/file_names.h"
#include "store/mail_message.h"
#include "store/record_ops.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

MAILMESSAGE mailFrom(const char* from, const char* subject) {
    MAILMESSAGE r{};
    r.status = 'N';
    r.registered = 'N';
    std::snprintf(r.from_name.data(), r.from_name.size(), "%s", from);
    std::snprintf(r.subject.data(), r.subject.size(), "%s", subject);
    return r;
}

class ShellOverTcp : public TcpShellFixture {
protected:
    std::string box(uint32_t id) const { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id); }
    std::string inbox(uint32_t id) const { return "SYS:MAIL\\" + nwnet::hexId(id) + "\\MAIL.DAT"; }
};

TEST_F(ShellOverTcp, LoginIsTheServersAndTheSessionStaysInTheUsersOwnFile) {
    ASSERT_EQ(attach(tcp(), "CORP"), 1);
    EXPECT_EQ(login(tcp(), 1, "ALICE", "wrong"), nwcc::kFailure);
    EXPECT_EQ(tcp().state().sessions[0].connection, 0u) << "no session for a wrong password";
    ASSERT_EQ(login(tcp(), 1, "ALICE", "s3cret pw"), nwcc::kOk);
    EXPECT_NE(tcp().state().sessions[0].connection, 0u);
    EXPECT_EQ(tcp().loginNameOf(0), "ALICE") << "asked of the server";

    const std::string path = NWCLIENTSTATEPATH("TEST-T");
    EXPECT_EQ(path, state.path + "/velantrix/TEST-T.dat");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((state.path + "/velantrix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(net.stationDir("TEST-T"))) << "nothing of it in the shared root";

    // A second program of the workstation maps the same state and uses the session
    // on a socket of its own, numbering from the shared counter.
    auto second = NwShell::open(root.path, "TEST-T");
    ASSERT_TRUE(second && second->overTcp());
    EXPECT_EQ(second->loginNameOf(0), "ALICE");
    EXPECT_EQ(tcp().loginNameOf(0), "ALICE");

    // Logged out, the session is the server's no more.
    const uint32_t connection = tcp().state().sessions[0].connection;
    nwwire::Secret secret{};
    std::memcpy(secret.data(), tcp().state().sessions[0].secret, secret.size());
    ASSERT_EQ(reg(tcp(), 0xF1, 0x02, 1).al, nwcc::kOk);
    EXPECT_EQ(tcp().loginNameOf(0), "");
    auto replay = wire.connect();
    replay->useSession(connection, secret, 1000);
    nwtest::Request rq;
    rq.u8(0x16).u8(static_cast<uint8_t>(connection)).done();
    EXPECT_TRUE(replay->netware(0xE3, rq.bytes, 62).refused);
}

TEST_F(ShellOverTcp, TheStoreWorksOnTheServersFilesWithinTheLoginsRights) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    MESSAGETEXT text{};
    std::snprintf(text[0].data(), text[0].size(), "%s", "Hello over the wire.");
    MAILMESSAGE own = mailFrom("ALICE", "To myself");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox(alice), own, text), 1);
    EXPECT_EQ(GETMAILMESSAGECOUNT(inbox(alice)), 1);
    EXPECT_EQ(fileText(box(alice) + "/MAIL.DAT").size(), sizeof(MAILMESSAGE)) << "written by the server";

    // Delivery to Bob works; his inbox gives nothing back.
    MAILMESSAGE forBob = mailFrom("ALICE", "For Bob");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox(bob), forBob, text), 1);
    EXPECT_EQ(fileText(box(bob) + "/MAIL.DAT").size(), sizeof(MAILMESSAGE));
    EXPECT_EQ(GETMAILMESSAGECOUNT(inbox(bob)), 0);
    EXPECT_EQ(DOSOPEN(inbox(bob), DosAccess::Read, DosShare::DenyNone).error(), DOSERR_ACCESS_DENIED);
}

// Drives stay in the workstation's tables; the server tells whether a directory is
// there and this login may list it.
TEST_F(ShellOverTcp, DrivesMapTheDirectoriesTheLoginMayListAndResolveOnTheServer) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    auto map = [&](char letter, const std::string& path) {
        nwtest::Request r;
        r.u8(0x12).u8(0).u8(static_cast<uint8_t>(letter)).name(path).done();
        nwtest::Reply rr(2);
        return nwtest::call(server(tcp()), 0xE2, r, rr);
    };
    const std::string own = "SYS:MAIL\\" + nwnet::hexId(alice);
    ASSERT_EQ(map('G', own), 0);
    EXPECT_EQ(tcp().state().driveFlag[6], nwlayout::kDrivePermanent);
    EXPECT_EQ(reg(tcp(), 0xE9, 0x00, 6).al, 7) << "Get Directory Handle answers the workstation's table";
    std::string at;
    EXPECT_EQ(DOSRESOLVE("G:MAIL.DAT", at), DosPathResult::OnServer);
    EXPECT_EQ(at, "CORP/SYS:MAIL\\" + nwnet::hexId(alice) + "\\MAIL.DAT");

    // What the server refuses to list or does not have is no drive.
    const struct {
        const char* what;
        std::string path;
    } refused[] = {
        {"another user's mailbox", "SYS:MAIL\\" + nwnet::hexId(bob)},
        {"a directory that is not there", "SYS:NOSUCH"},
        {"another volume", "VOL1:MAIL"},
        {"a way out of the volume", "SYS:MAIL\\..\\.."},
    };
    for (const auto& c : refused) {
        EXPECT_NE(map('H', c.path), 0) << c.what;
        EXPECT_EQ(tcp().state().driveFlag[7], 0) << c.what;
        EXPECT_EQ(DOSRESOLVE("H:MAIL.DAT", at), DosPathResult::NotNetwork) << c.what;
    }

    // The mapped drive made current: no host directory, the server's search checks it.
    std::filesystem::create_directory(box(alice) + "/SUB");
    const int before = DOSGETCURRENTDRIVE();
    ASSERT_EQ(DOSSETCURRENTDRIVE(6), 0);
    EXPECT_EQ(DOSGETCURRENTDRIVE(), 6);
    // The file dialog's list: the server's directory and the drive itself.
    const auto listed = LISTCURRENTDIRECTORY("*.*", true);
    auto has = [&](const std::string& text) {
        return std::any_of(listed.begin(), listed.end(), [&](const DirEntry& e) { return e.text == text; });
    };
    EXPECT_TRUE(has("[SUB]"));
    EXPECT_TRUE(has("[-g-]")) << "a drive on a server is a drive too";
    EXPECT_EQ(DOSSETCURRENTDIRECTORY("SUB"), 0);
    std::string dir;
    ASSERT_EQ(DOSGETCURRENTDIRECTORY(dir), 0);
    EXPECT_EQ(dir, "G:\\SUB");
    EXPECT_EQ(DOSSETCURRENTDIRECTORY("NOSUCH"), DOSERR_PATH_NOT_FOUND);
    DosFile made = DOSCREATENEW("HERE.TXT");
    ASSERT_TRUE(made) << "a relative name goes to the current directory on the server";
    made.close();
    EXPECT_TRUE(std::filesystem::exists(box(alice) + "/SUB/HERE.TXT"));
    EXPECT_EQ(DOSSETCURRENTDIRECTORY("\\"), 0);
    DOSSETCURRENTDRIVE(before);

    // Deallocated, the drive is gone from the table and resolves no more.
    nwtest::Request d;
    d.u8(0x14).u8(7).done();
    nwtest::Reply dr(0);
    ASSERT_EQ(nwtest::call(server(tcp()), 0xE2, d, dr), 0);
    EXPECT_EQ(DOSRESOLVE("G:MAIL.DAT", at), DosPathResult::NotNetwork);
}

TEST_F(ShellOverTcp, ABroadcastIsTakenFromTheServerWithItsSender) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    const auto to = static_cast<uint8_t>(tcp().state().sessions[0].connection);
    auto bobs = wire.loggedIn("TEST-B", "BOB", "b0b pw");
    nwtest::Request send;
    send.u8(0x00).u8(1).u8(to).name("Lunch?").done();
    ASSERT_EQ(bobs->netware(0xE1, send.bytes, 2).code, nwcc::kOk);
    std::string text;
    uint8_t sender = 0;
    ASSERT_EQ(tcp().takeBroadcast(0, text, &sender), 1);
    EXPECT_EQ(text, "Lunch?");
    EXPECT_EQ(sender, bobs->connection());
    EXPECT_EQ(tcp().takeBroadcast(0, text, &sender), 0);
}

TEST_F(ShellOverTcp, AProcessWithoutTheWorkstationsStateGetsNoSession) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    const uint32_t alices = tcp().state().sessions[0].connection;
    // Another OS user names the same station: its own state file has no session.
    nwtest::TempRoot otherState{"otherstate"};
    setTestEnv("XDG_STATE_HOME", otherState.path.c_str());
    ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-T"), 1);
    EXPECT_EQ(tcp().state().sessions[0].connection, 0u);
    EXPECT_EQ(tcp().loginNameOf(0), "");
    EXPECT_EQ(DOSOPEN(inbox(alice), DosAccess::Read, DosShare::DenyNone).error(), DOSERR_PATH_NOT_FOUND);
    // And a request under Alice's connection without her secret is refused.
    auto forged = wire.connect();
    forged->useSession(alices, nwwire::Secret{}, 1);
    nwtest::Request rq;
    rq.u8(0x16).u8(static_cast<uint8_t>(alices)).done();
    const nwserve::Reply r = forged->netware(0xE3, rq.bytes, 62);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.code, nwcc::kNotLoggedIn);
}

// The server started again on its port, as the daemon starts: every connection slot
// free and no session known.
void restartOnTheSamePort(nwtest::InProcessServer& wire, const std::string& root) {
    const int port = wire.port;
    wire.stop();
    nwserve::Options o;
    o.root = root;
    o.freeStaleSlots = true;
    wire.server = std::make_unique<nwserve::Server>(o);
    std::string error;
    ASSERT_TRUE(wire.server->open(error)) << error;
    wire.listener = std::make_unique<nwserve::Listener>(*wire.server);
    ASSERT_EQ(wire.listener->listen("CORP", "127.0.0.1", port, error), port) << error;
    wire.port = wire.ports["CORP"] = port;
    ASSERT_TRUE(wire.listener->start(error)) << error;
}

TEST_F(ShellOverTcp, ASessionARestartedServerForgotEndsAtTheFirstRefusal) {
    // Whatever a program asks after the restart, the workstation is then not logged
    // in: the state holds no session, and a path on the server goes nowhere. The
    // first question meets the socket the restart closed, the next one the refusal.
    const struct {
        const char* what;
        std::function<bool(NwShell&)> notLoggedIn;
    } cases[] = {
        {"a NetWare request", [](NwShell& s) {
             nwtest::Request rq;
             rq.u8(0x35).hl16(nwlayout::kTypeUser).name("BOB").done();
             nwtest::Reply rep(54);
             return nwtest::call(server(s), 0xE3, rq, rep) == nwcc::kNotLoggedIn;
         }},
        {"the login name", [](NwShell& s) { return s.loginNameOf(0).empty(); }},
        {"a broadcast", [](NwShell& s) {
             std::string text;
             return s.takeBroadcast(0, text) == 0;
         }},
        // The file services' refusals end the session the same way.
        {"a file's open", [this](NwShell& s) {
             std::unique_ptr<DosRemoteFile> f;
             return s.remoteFiles()->open("CORP/" + inbox(alice), DosAccess::Read, DosShare::DenyNone, f) ==
                    DOSERR_PATH_NOT_FOUND;
         }},
        {"a listing", [this](NwShell& s) {
             std::vector<DosFindData> found;
             return s.remoteFiles()->search("CORP/SYS:MAIL\\" + nwnet::hexId(alice) + "\\*.*", 0, found) ==
                    DOSERR_PATH_NOT_FOUND;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
        auto second = NwShell::open(root.path, "TEST-T");
        ASSERT_TRUE(second);
        ASSERT_EQ(second->loginNameOf(0), "ALICE");
        restartOnTheSamePort(wire, root.path);
        if (HasFatalFailure()) return;

        c.notLoggedIn(*second);
        EXPECT_TRUE(c.notLoggedIn(*second));
        const nwlayout::SlotSession none{};
        EXPECT_EQ(std::memcmp(&tcp().state().sessions[0], &none, sizeof none), 0) << "the session is wiped";
        EXPECT_EQ(tcp().state().slots[0].attached, 1) << "still attached";
        EXPECT_EQ(tcp().state().slots[0].connection, 0);
        const auto rec = tcp().connectionOf(0);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->state, nwlayout::kConnAttached);
        EXPECT_TRUE(c.notLoggedIn(tcp())) << "the other program of the workstation too";
        std::string host;
        EXPECT_EQ(tcp().resolve(inbox(alice), host), DosPathResult::Unreachable);

        // A login on the slot is a fresh session again, for both programs.
        ASSERT_EQ(login(tcp(), 1, "ALICE", "s3cret pw"), nwcc::kOk);
        EXPECT_EQ(tcp().loginNameOf(0), "ALICE");
        EXPECT_EQ(second->loginNameOf(0), "ALICE");
        ASSERT_EQ(reg(tcp(), 0xF1, 0x01, 1).al, nwcc::kOk);
    }
}

// A file still open when the slot logs out and in again is the old session's: it
// reaches nothing of the new session, whose files the server numbers from 1 again.
TEST_F(ShellOverTcp, AFileOpenBeforeALogoutReachesNothingAfterTheNextLogin) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    std::ofstream(box(alice) + "/OLD.TXT", std::ios::binary) << "old session's";
    std::ofstream(box(alice) + "/NEW.TXT", std::ios::binary) << "new session's";
    const std::string dir = "SYS:MAIL\\" + nwnet::hexId(alice) + "\\";
    DosFile old = DOSOPEN(dir + "OLD.TXT", DosAccess::ReadWrite, DosShare::DenyNone);
    ASSERT_TRUE(old);
    ASSERT_EQ(reg(tcp(), 0xF1, 0x02, 1).al, nwcc::kOk);
    ASSERT_EQ(login(tcp(), 1, "ALICE", "s3cret pw"), nwcc::kOk);
    DosFile fresh = DOSOPEN(dir + "NEW.TXT", DosAccess::Read, DosShare::DenyNone);
    ASSERT_TRUE(fresh);
    char got[32] = {};
    EXPECT_EQ(old.read(got, sizeof got), -1) << got;
    EXPECT_EQ(old.write("x", 1), -1);
    EXPECT_FALSE(old.close());
    EXPECT_EQ(fileText(box(alice) + "/NEW.TXT"), "new session's");
    EXPECT_EQ(fresh.read(got, sizeof got), 13);
}

TEST_F(ShellOverTcp, AProgramThatHeldTheOldSessionTakesTheLoginMadeAfterTheRestart) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    const uint32_t before = tcp().state().sessions[0].connection;
    auto second = NwShell::open(root.path, "TEST-T");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->loginNameOf(0), "ALICE");
    restartOnTheSamePort(wire, root.path);
    if (HasFatalFailure()) return;
    ASSERT_EQ(login(tcp(), 1, "ALICE", "s3cret pw"), nwcc::kOk);
    // The restarted server hands out the same connection number, with a new secret.
    ASSERT_EQ(tcp().state().sessions[0].connection, before);

    EXPECT_EQ(second->loginNameOf(0), "ALICE") << "the second program takes the new session";
    EXPECT_EQ(tcp().state().sessions[0].connection, before) << "and leaves it in place";
    EXPECT_EQ(tcp().loginNameOf(0), "ALICE");
}

TEST(ShellOverTcpSwitch, WithoutAServerConfigurationTheShellDoesNotStart) {
    nwtest::TempRoot bare{"bare"};
    nwnet::Network n(bare.path);
    ASSERT_EQ(n.createServer("CORP"), 0);
    setTestEnv("NWTRANSPORT", "tcp");
    EXPECT_FALSE(NwShell::open(bare.path, "TEST-T")) << "not quietly on the shared directory";
    setTestEnv("NWTRANSPORT", nullptr);
    auto shared = NwShell::open(bare.path, "TEST-T");
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->overTcp());
}

}  // namespace
#endif
