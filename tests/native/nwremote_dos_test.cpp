// The DOS file services on a server reached over TCP: paths the resolver answers
// "on a server" go through the remote services to an in-process nwserver, and the
// store's own operations work on them as on the shared directory, within the
// rights the server grants the workstation's login.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nw_test_support.h"
#include "nwserver_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/nwserver/nw_remote_dos.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"
#include "store/mail_message.h"
#include "store/record_ops.h"

namespace {

// Reads the host's file directly, past the DOS services, to see what the server really stored. A
// file that cannot be opened also comes back as an empty string.
std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// One read of at most 4096 bytes from the current position, so callers seek first if they want the
// start. An error and the end of the file both give an empty string.
std::string readAll(DosFile& f) {
    std::string out(4096, 0);
    const std::int64_t n = f.read(out.data(), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Runs a server in this process over a temporary directory, with ALICE and BOB each logged in on a
// transport of their own. Tests reach files by DOS path through the remote services and compare
// them with the same files on the host.
class RemoteDosTest : public ::testing::Test {
protected:
    nwtest::TempRoot root{"remotedos"};
    nwnet::Network net{root.path};
    uint32_t alice = 0, bob = 0;
    nwtest::InProcessServer wire;
    std::unique_ptr<nwserve::Transport> asAlice, asBob;
    nwserve::Transport* current = nullptr;  // whose workstation this process is
    // The lambda reads `current` at each lookup, so assigning it is enough to act as another
    // workstation. A null `current` makes CORP as unknown as any other server name.
    nwserve::RemoteDos remote{[this](std::string_view server) { return server == "CORP" ? current : nullptr; }};
    DosPathResolver previousResolver;
    DosRemote* previousRemote = nullptr;

    void SetUp() override {
        nwbind::setHashIterations(1000);
        ASSERT_EQ(net.createServer("CORP"), 0);
        nwtest::addUser(net, "ALICE", "alice pw", alice);
        nwtest::addUser(net, "BOB", "bob pw", bob);
        // A fatal assertion inside a helper returns only from that helper, so SetUp has to ask
        // before it goes on to use the users or the server.
        if (HasFatalFailure()) return;
        wire.start({}, root.path);  // nobody here sends a wrong password
        if (HasFatalFailure()) return;
        asAlice = wire.loggedIn("TEST-A", "ALICE", "alice pw");
        asBob = wire.loggedIn("TEST-B", "BOB", "bob pw");
        current = asAlice.get();
        // Volume paths are on CORP, reached over the network, as a shell with the
        // switch on answers them.
        previousResolver = DOSSETPATHRESOLVER([](std::string_view dos, std::string& out) {
            // Other paths stay with the host, which lets a test mix both kinds. The comparison is
            // case-sensitive, so volume paths here must begin with a capital SYS:.
            if (dos.size() < 4 || dos.substr(0, 4) != "SYS:") return DosPathResult::NotNetwork;
            // SYS:MAIL\X becomes CORP/SYS:MAIL\X; CORP is the name the lookup in `remote` answers
            // to.
            out = "CORP/" + std::string(dos);
            return DosPathResult::OnServer;
        });
        previousRemote = DOSSETREMOTE(&remote);
    }
    // The hooks go back first, because the installed pointer leads to a member of this fixture and
    // would dangle after it. The transports go before the server they talk to. This also runs
    // after a SetUp that stopped early, when reset() on an empty pointer does nothing.
    void TearDown() override {
        DOSSETREMOTE(previousRemote);
        DOSSETPATHRESOLVER(std::move(previousResolver));
        asAlice.reset();
        asBob.reset();
        wire.stop();
        nwbind::setHashIterations(0);
    }

    // Host side and DOS side of the same mail directory: what is written through dosBox() can be
    // checked through box().
    std::string box(uint32_t id) const { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id); }
    std::string dosBox(uint32_t id) const { return "SYS:MAIL\\" + nwnet::hexId(id); }
};

TEST_F(RemoteDosTest, TheFileServicesWorkOnTheServersFiles) {
    const std::string dir = dosBox(alice);
    DosFile f = DOSCREATENEW(dir + "\\NOTES.TXT");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f.native(), DosFile::kClosed) << "no host handle for a remote file";
    EXPECT_EQ(f.write("hello world", 11), 11);
    // From here the file goes from "hello world" to "hello there", still 11 bytes long; the empty
    // write at position 5 then cuts it to "hello".
    EXPECT_EQ(f.seek(6, DosSeek::Begin), 6);
    EXPECT_EQ(f.write("there", 5), 5);
    EXPECT_EQ(f.seek(0, DosSeek::End), 11);
    EXPECT_EQ(f.seek(5, DosSeek::Begin), 5);
    EXPECT_EQ(f.write("", 0), 0) << "a zero-byte write cuts the file";
    EXPECT_EQ(f.seek(0, DosSeek::Begin), 0);
    EXPECT_EQ(readAll(f), "hello");
    EXPECT_TRUE(f.close());
    EXPECT_EQ(fileText(box(alice) + "/NOTES.TXT"), "hello");

    // The lower-case name must meet the existing NOTES.TXT, even where the host's file system
    // tells the two apart.
    EXPECT_EQ(DOSCREATENEW(dir + "\\notes.txt").error(), DOSERR_FILE_EXISTS);
    {
        DosFile again = DOSCREATE(dir + "\\NOTES.TXT");
        ASSERT_TRUE(again);
    }
    EXPECT_EQ(fileText(box(alice) + "/NOTES.TXT"), "") << "a create truncates";

    std::string unique;
    DosFile u = DOSCREATEUNIQUE(dir, unique);
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(unique.size(), 8u);
    EXPECT_TRUE(std::filesystem::exists(box(alice) + "/" + unique));
    // Closed here so that the refused rename onto this file below is due to its being there and
    // not to an open handle.
    u.close();

    EXPECT_EQ(DOSRENAME(dir + "\\NOTES.TXT", dir + "\\OLD.TXT"), 0);
    EXPECT_EQ(DOSRENAME(dir + "\\OLD.TXT", dir + "\\" + unique), DOSERR_ACCESS_DENIED) << "never over a file";
    // The target is a host path, so the rename would cross from the server to the local disk. It
    // fails without moving anything: OLD.TXT is used again below.
    EXPECT_EQ(DOSRENAME(dir + "\\OLD.TXT", root.path + "/HOST.TXT"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(DOSOPEN(dir + "\\NOTES.TXT", DosAccess::Read, DosShare::DenyNone).error(), DOSERR_FILE_NOT_FOUND);

    ASSERT_EQ(DOSREPLACEFILE(dir + "\\OLD.TXT", "new content", 11), 0);
    EXPECT_EQ(fileText(box(alice) + "/OLD.TXT"), "new content");
    ASSERT_EQ(DOSREPLACEFILE(dir + "\\FRESH.TXT", "first", 5), 0) << "a file that was not there";
    EXPECT_EQ(fileText(box(alice) + "/FRESH.TXT"), "first");

    DosSearch search;
    DosFindData found{};
    std::vector<std::string> names;
    for (int rc = search.first(dir + "\\*.TXT", 0, found); rc == 0; rc = search.next(found))
        names.push_back(found.name + "=" + std::to_string(found.size));
    // The comparison fixes the order as well: FRESH.TXT comes first although it was made last. The
    // sizes are those of "first" and "new content".
    EXPECT_EQ(names, (std::vector<std::string>{"FRESH.TXT=5", "OLD.TXT=11"})) << "no replacement left behind";
    EXPECT_EQ(search.first(dir + "\\*.NONE", 0, found), DOSERR_NO_MORE_FILES);

    EXPECT_EQ(DOSDELETE(dir + "\\OLD.TXT"), 0);
    EXPECT_FALSE(std::filesystem::exists(box(alice) + "/OLD.TXT"));
    EXPECT_EQ(DOSDELETE(dir + "\\OLD.TXT"), DOSERR_FILE_NOT_FOUND);
    // Paths that climb out never reach the server.
    EXPECT_EQ(DOSOPEN("SYS:MAIL\\..\\..\\X", DosAccess::Read, DosShare::DenyNone).error(), DOSERR_PATH_NOT_FOUND);
    std::string host;
    EXPECT_FALSE(DOSHOSTPATH(dir + "\\MAIL.DAT", host)) << "a remote file has no host path";
}

TEST_F(RemoteDosTest, SharingConflictsComeBackAsTheLocalCodes) {
    const std::string inbox = dosBox(alice) + "\\MAIL.DAT";
    DosFile(DOSCREATENEW(inbox)).close();
    // This handle is held through the next opens. DenyWrite turns away a second writer, whether
    // from the same workstation or from Bob's, while a reader that denies nothing gets in.
    DosFile update = DOSOPEN(inbox, DosAccess::ReadWrite, DosShare::DenyWrite);
    ASSERT_TRUE(update) << update.error();
    EXPECT_EQ(DOSOPEN(inbox, DosAccess::ReadWrite, DosShare::DenyWrite).error(), DOSERR_SHARING_VIOLATION);
    current = asBob.get();
    EXPECT_EQ(DOSOPEN(inbox, DosAccess::Write, DosShare::DenyWrite).error(), DOSERR_SHARING_VIOLATION)
        << "a delivery waits for the owner's update";
    current = asAlice.get();
    EXPECT_TRUE(DOSOPEN(inbox, DosAccess::Read, DosShare::DenyNone)) << "reads go on";
    update.close();
    // The very open that was refused above now succeeds, so the close did release the lock on the
    // server.
    EXPECT_TRUE(DOSOPEN(inbox, DosAccess::ReadWrite, DosShare::DenyWrite));
}

TEST_F(RemoteDosTest, AnotherUsersInboxTakesDeliveryButGivesNothingBack) {
    MESSAGETEXT text{};
    for (int i = 0; i < 20; ++i) std::snprintf(text[i].data(), text[i].size(), "Line %d of the text.", i + 1);
    MAILMESSAGE record{};
    record.status = 'N';
    record.registered = 'N';
    std::snprintf(record.from_name.data(), record.from_name.size(), "%s", "BOB");
    std::snprintf(record.subject.data(), record.subject.size(), "%s", "Over the wire");
    const std::string inbox = dosBox(alice) + "\\MAIL.DAT";

    current = asBob.get();
    // Appending reports success as 1, whereas GETMAILMESSAGE below reports it as 0.
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, record, text), 1) << "delivery: an overflow text and a record";
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, record, text), 1);
    // A count of 0 does not mean an empty inbox: two messages are in it, and the open that follows
    // shows the refusal.
    EXPECT_EQ(GETMAILMESSAGECOUNT(inbox), 0) << "Bob cannot read Alice's inbox";
    EXPECT_EQ(DOSOPEN(inbox, DosAccess::Read, DosShare::DenyNone).error(), DOSERR_ACCESS_DENIED);
    EXPECT_NE(DOSDELETE(inbox), 0);

    current = asAlice.get();
    ASSERT_EQ(GETMAILMESSAGECOUNT(inbox), 2);
    MAILMESSAGE got{};
    MESSAGETEXT back{};
    ASSERT_EQ(GETMAILMESSAGE(inbox, got, &back, 0, 2), 0);
    EXPECT_STREQ(got.subject.data(), "Over the wire");
    // Index 19 is the last of the 20 lines, so the text arrived whole.
    EXPECT_STREQ(back[19].data(), "Line 20 of the text.");
}

// Handles are the server's per session, numbered from 1: a file opened before a
// logout never reaches the file that has its number in the login after, nor in
// another user's; a new socket of the same session goes on serving it.
TEST_F(RemoteDosTest, AFileIsServedOnlyInTheSessionItWasOpenedIn) {
    // Written straight to the host, each with its own words, so a read shows which file it
    // reached. The temporary streams are closed at the end of their statements, before anything is
    // opened through the server.
    std::ofstream(box(alice) + "/OLD.TXT", std::ios::binary) << "old session's";
    std::ofstream(box(alice) + "/NEW.TXT", std::ios::binary) << "new session's";
    std::ofstream(box(bob) + "/BOBS.TXT", std::ios::binary) << "bob's own";
    const struct {
        const char* who;
        const char* name;
        const char* password;
        std::string file;
    } cases[] = {{"the same user again", "ALICE", "alice pw", dosBox(alice) + "\\NEW.TXT"},
                 {"another user", "BOB", "bob pw", dosBox(bob) + "\\BOBS.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // Declared before the files of this round, so it is destroyed after them and they never
        // outlive the transport they were opened through.
        auto t = wire.loggedIn("TEST-A", "ALICE", "alice pw");
        current = t.get();
        DosFile old = DOSOPEN(dosBox(alice) + "\\OLD.TXT", DosAccess::Read, DosShare::DenyNone);
        ASSERT_TRUE(old);
        char three[3];
        ASSERT_EQ(old.read(three, 3), 3);

        // The session on a socket of its own, as a program connects again.
        auto again = wire.connect();
        // The new socket takes over connection, secret and sequence instead of logging in, so the
        // server sees the same session.
        again->useSession(t->connection(), t->secret(), t->sequence());
        current = again.get();
        ASSERT_EQ(old.read(three, 3), 3);
        // The first read took "old" from "old session's", so the next three bytes are " se": the
        // handle and its position survived the change of socket.
        EXPECT_EQ(std::string(three, 3), " se");

        // Logged out, and a new login on the transport the file was opened through.
        current = t.get();
        // Logging out through the second socket ends the session both transports share; `t` then
        // logs in to a new one.
        ASSERT_TRUE(again->logout().ok);
        ASSERT_EQ(t->login("CORP", "TEST-A", 0, nwlayout::kTypeUser, c.name, c.password), nwcc::kOk);
        // The first file of the new session, as `old` was of its own, so both have the number 1 on
        // the server.
        DosFile fresh = DOSOPEN(c.file, DosAccess::Read, DosShare::DenyNone);
        ASSERT_TRUE(fresh);
        char got[32] = {};
        // The buffer is zeroed and longer than the file texts, so the message prints a terminated
        // string even if the read wrongly succeeds.
        EXPECT_EQ(old.read(got, sizeof got), -1) << "read " << got;
        EXPECT_FALSE(old.close());
        // The refused close of `old` must not have closed this file, which has the same number.
        EXPECT_NE(readAll(fresh), "");
    }
}

TEST_F(RemoteDosTest, WithoutALoggedInTransportServerPathsLeadNowhere) {
    current = nullptr;
    EXPECT_EQ(DOSOPEN(dosBox(alice) + "\\MAIL.DAT", DosAccess::Read, DosShare::DenyNone).error(),
              DOSERR_PATH_NOT_FOUND);
    // Now the transport is back but the services are gone, while the resolver still answers
    // OnServer. The create must fail rather than fall back to a local file.
    DOSSETREMOTE(nullptr);
    current = asAlice.get();
    EXPECT_EQ(DOSCREATENEW(dosBox(alice) + "\\X.TXT").error(), DOSERR_PATH_NOT_FOUND)
        << "no remote services installed";
    EXPECT_FALSE(std::filesystem::exists(box(alice) + "/X.TXT"));
}

}  // namespace
#endif
