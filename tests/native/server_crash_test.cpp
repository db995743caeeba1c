// nwserver killed with SIGKILL at each point where it writes while it applies a
// workstation's request: an nwserver in a child process stops before its write,
// truncate, create, rename, delete or sync numbered n of one operation, says so and
// is killed; then another starts on the same root, the workstation logs in again
// and does the operation once more. Point after point until the operation gets
// through without meeting the one the server was to stop at.
//
// What must hold after every kill: the mailboxes hold only whole records (a torn
// one at the end of an inbox counts as none, and the next append takes its place),
// every operation reported done is there once, the bindery opens with everyone in
// it, and the operation after the restart goes through.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "addressing/recipient_entry.h"
#include "common/mailbox_state.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "compose/delivery.h"
#include "nwserver_fixture.h"
#include "nwshell_fixture.h"
#include "platform/dos/dos_faults.h"
#include "platform/nwserver/nw_config.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "shell/program_globals.h"
#include "shell/startup.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {

// An nwserver serving CORP of a root from a child process. Armed, it stops before
// its write (truncate, create, rename, delete, sync) numbered stopAt from then on,
// and is killed there.
class ServerProcess {
public:
    ServerProcess(const std::string& root, int stopAt) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const int out = up[1];
            static std::atomic<bool> armed{false};
            static std::atomic<int> ops{0};
            DOSSETFAULTHOOK([stopAt, out](DosFaultOp) {
                if (armed && ++ops == stopAt) {
                    say(out, 's');
                    for (;;) ::pause();
                }
                return DosFault::None;
            });
            nwserve::Options o;
            o.root = root;
            o.servers = {"CORP"};
            nwserve::Server server(o);
            std::string error;
            if (!server.open(error)) ::_exit(1);
            nwserve::Listener listener(server, {});
            const int port = listener.listen("CORP", "127.0.0.1", 0, error);
            if (port == 0 || !listener.start(error)) ::_exit(1);
            say(out, 'p');
            (void)!::write(out, &port, sizeof port);
            char c = 0;
            while (::read(down[0], &c, 1) < 0 && errno == EINTR) {
            }
            armed = true;
            say(out, 'a');
            for (;;) ::pause();
        }
        ::close(up[1]);
        ::close(down[0]);
        in_ = up[0];
        arm_ = down[1];
        if (expect('p')) readFull(&port_, sizeof port_);
    }
    ~ServerProcess() { kill9(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    // From now on it counts its writes; it is killed when it stops.
    bool arm() {
        say(arm_, 'a');
        if (!expect('a')) return false;
        watcher_ = std::thread([this] {
            if (expect('s')) {
                stopped_ = true;
                ::kill(pid_, SIGKILL);
            }
        });
        return true;
    }
    // Kills it (if it is not dead yet); whether it had stopped at its point.
    bool kill9() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            if (watcher_.joinable()) watcher_.join();
            ::close(in_);
            ::close(arm_);
            pid_ = -1;
        }
        return stopped_;
    }

private:
    static void say(int fd, char c) {
        while (::write(fd, &c, 1) < 0 && errno == EINTR) {
        }
    }
    bool readFull(void* p, std::size_t n) {
        auto* b = static_cast<char*>(p);
        while (n > 0) {
            const ssize_t got = ::read(in_, b, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            b += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    bool expect(char want) {
        char c = 0;
        return readFull(&c, 1) && c == want;
    }

    pid_t pid_ = -1;
    int in_ = -1, arm_ = -1;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
    std::thread watcher_;
};

class ServerCrashes : public NetworkFixture {
protected:
    std::unique_ptr<nwtest::TempRoot> state;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ScriptedUi> ui;
    uint32_t supervisor = 0;
    std::string attachment;

    void SetUp() override {
        NetworkFixture::SetUp();
        if (HasFatalFailure()) return;
        nwtest::addUser(net, "SUPERVISOR", "super pw", supervisor);
        ASSERT_EQ(corp().setPassword(bob, "b0b pw"), 0);
        attachment = root.path + "/attach.bin";
        std::ofstream(attachment, std::ios::binary) << std::string(900, 'q');
        setTestEnv("NWTRANSPORT", "tcp");
        ui = std::make_unique<ScriptedUi>();
    }
    void TearDown() override {
        NWSTOPSHELL();
        PREFERREDCONNECTION = SAVEPREFERREDCONNECTION = DEFAULTCONNECTION = 0;
        server.reset();
        ui.reset();
        state.reset();
        setTestEnv("NWTRANSPORT", nullptr);
        setTestEnv("XDG_STATE_HOME", nullptr);
        NetworkFixture::TearDown();
    }

    // A server on the root (the one before it killed), and the workstation TEST-A
    // started again and logged in to it as ALICE.
    void start(int stopAt) {
        NWSTOPSHELL();
        state = std::make_unique<nwtest::TempRoot>("state");
        setTestEnv("XDG_STATE_HOME", state->path.c_str());
        server = std::make_unique<ServerProcess>(root.path, stopAt);
        ASSERT_NE(server->port(), 0);
        std::ofstream(nwserve::configPath(root.path)) << "CORP 127.0.0.1 " << server->port() << "\n";
        ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);
        ASSERT_TRUE(NWCURRENTSHELL()->overTcp());
        const int id = attach(*NWCURRENTSHELL(), "CORP");
        ASSERT_NE(id, 0);
        ASSERT_EQ(login(*NWCURRENTSHELL(), id, "ALICE", "s3cret pw"), 0);
        LOADPROGRAMSTRINGS();
        CHOOSEMAILSERVER();
        LOADIDENTITY();
        ASSERT_STREQ(CURRENT_USER, "ALICE");
    }

    std::string mailboxOf(uint32_t id) { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(id) + "/"; }
    static MAILMESSAGE mail(const std::string& subject) {
        MAILMESSAGE r{};
        r.date = {26, 12, 9, 14, 30};
        r.status = 'N';
        r.registered = 'N';
        std::snprintf(r.from_name.data(), r.from_name.size(), "%s", "Alice Archer");
        std::snprintf(r.subject.data(), r.subject.size(), "%s", subject.c_str());
        std::snprintf(r.user.data(), r.user.size(), "%s", "ALICE");
        std::snprintf(r.host.data(), r.host.size(), "%s", "CORP");
        return r;
    }
    static MESSAGETEXT text(const std::string& tag) {
        MESSAGETEXT t{};
        for (int i = 0; i < 20; ++i) std::snprintf(t[i].data(), t[i].size(), "%s line %d", tag.c_str(), i);
        return t;
    }
    // How often each subject is in a folder file, read as the store reads it.
    static std::map<std::string, int> subjects(const std::string& hostFile) {
        std::ifstream in(hostFile, std::ios::binary);
        std::map<std::string, int> out;
        MAILMESSAGE r;
        while (in.read(reinterpret_cast<char*>(&r), sizeof r)) ++out[std::string(FIELDTEXT(r.subject))];
        return out;
    }
    // A login of its own to the server now running; null when it is refused.
    std::unique_ptr<nwserve::Transport> loginAs(const std::string& name, const std::string& password) {
        auto t = std::make_unique<nwserve::Transport>();
        std::string error;
        if (!t->connect("127.0.0.1", server->port(), error)) return nullptr;
        t->setTimeout(10000);
        if (t->login("CORP", "TEST-B", 0, nwlayout::kTypeUser, name, password) != nwcc::kOk) return nullptr;
        return t;
    }
    // tornInbox: a torn record at the end of MAIL.DAT is one no append took the place of yet.
    void expectWhole(const std::string& box, const std::string& when, bool tornInbox = false) {
        const MailboxState s = READMAILBOXSTATE(box);
        for (const std::string& f : s.faults)
            if (!tornInbox || f.rfind("MAIL.DAT holds ", 0) != 0)
                ADD_FAILURE() << when << ": " << f << "\n" << s.summary;
    }
    void expectBindery(const std::string& when) {
        nwbind::Bindery b(net.serverDir("CORP"));
        ASSERT_TRUE(b.open()) << when;
        for (const char* name : {"ALICE", "BOB", "CAROL", "SUPERVISOR"})
            EXPECT_TRUE(b.find(name, nwlayout::kTypeUser)) << when << ": " << name;
    }

    // Kills servers at point after point of one operation (run(tag): whether it
    // reported success) and checks after each kill and after the restart.
    void walk(const char* what, const std::function<bool(const std::string&)>& run,
              const std::function<void(const std::string& when)>& check) {
        reported.clear();
        int point = 1;
        for (;; ++point) {
            const std::string tag = "P" + std::to_string(point);
            start(point);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(server->arm());
            const bool done = run(tag);
            const bool stopped = server->kill9();
            const std::string when = std::string(what) + ", killed at point " + std::to_string(point);
            if (done) reported.push_back(tag);
            check(when);
            start(0);
            if (HasFatalFailure()) return;
            const std::string again = tag + "A";
            ASSERT_TRUE(run(again)) << when << ": the same again after the restart";
            reported.push_back(again);
            check(when + ", then again");
            server->kill9();
            if (HasFailure() || !stopped) break;
            ASSERT_LT(point, 200) << what << " never got past its writes";
        }
        std::fprintf(stderr, "[ crashes  ] %s: the server killed at %d points\n", what, point - 1);
    }
    std::vector<std::string> reported;
};

TEST_F(ServerCrashes, KilledAtEachWriteOfAnAppendOrADeliveryLeavesFoldersWholeAndMailFlowsAfterTheRestart) {
    // Mail: every operation reported done is there once; the one cut short may be
    // there too, when the server died after its record.
    auto expectMail = [this](const std::string& file, const std::string& when) {
        const auto now = subjects(file);
        for (const std::string& s : reported)
            EXPECT_EQ(now.count(s) ? now.at(s) : 0, 1) << when << ": " << s << " was reported";
        for (const auto& [s, n] : now) EXPECT_EQ(n, 1) << when << ": " << s;
    };
    std::string folder;  // WORK's file, named as the store names it while logged in
    walk(
        "an append to a folder",
        [&](const std::string& tag) {
            const std::string path = mailFolderPath("WORK");
            folder = mailboxOf(alice) + path.substr(path.rfind('\\') + 1);
            MAILMESSAGE r = mail(tag);
            return APPENDMAILMESSAGE(path, r, text(tag), attachment) == 1;
        },
        [&](const std::string& when) {
            expectWhole(mailboxOf(alice), when);
            expectMail(folder, when);
        });
    // A server that died while it wrote left half a record at the end of BOB's inbox.
    std::filesystem::create_directories(mailboxOf(bob));
    std::ofstream(mailboxOf(bob) + "MAIL.DAT", std::ios::binary) << std::string(MAILMESSAGE_SIZE / 2, 'T');
    walk(
        "a registered delivery to BOB",
        [&](const std::string& tag) {
            RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
            MAILMESSAGE r = mail(tag);
            r.own_mark = 0;
            r.registered = REGISTERED_YES;
            MESSAGETEXT t = text(tag);
            return POSTMAILMESSAGE(to, r, t, attachment) == 1;
        },
        [&](const std::string& when) {
            const bool delivered = !reported.empty();
            expectWhole(mailboxOf(bob), when, !delivered);
            if (delivered)
                EXPECT_EQ(std::filesystem::file_size(mailboxOf(bob) + "MAIL.DAT") % MAILMESSAGE_SIZE, 0u)
                    << when << ": the torn record is still there";
            expectWhole(mailboxOf(alice), when);
            expectMail(mailboxOf(bob) + "MAIL.DAT", when);
        });
}

TEST_F(ServerCrashes, KilledAtEachWriteOfAPasswordChangeOrAUserAddLeavesTheBinderyWhole) {
    std::string bobPassword = "b0b pw", attempted;
    walk(
        "BOB's password change",
        [&](const std::string& tag) {
            auto t = loginAs("BOB", bobPassword);
            if (!t) return false;
            attempted = "pw " + tag;
            const nwserve::Reply r = t->setPassword(nwlayout::kTypeUser, "BOB", bobPassword, attempted);
            if (!r.ok || r.code != nwcc::kOk) return false;
            bobPassword = attempted;
            return true;
        },
        [&](const std::string& when) {
            expectBindery(when);
            // The change cut short is there or not; BOB has one of the two passwords.
            nwbind::Bindery b(net.serverDir("CORP"));
            ASSERT_TRUE(b.open());
            if (!b.checkPassword(bob, bobPassword) && b.checkPassword(bob, attempted)) bobPassword = attempted;
            EXPECT_TRUE(b.checkPassword(bob, bobPassword)) << when;
        });
    walk(
        "a new user",
        [&](const std::string& tag) {
            auto t = loginAs("SUPERVISOR", "super pw");
            if (!t) return false;
            nwtest::Request p;
            p.u8(0x32).u8(0).u8(0x31).hl16(nwlayout::kTypeUser).name("NEW" + tag).done();
            const nwserve::Reply r = t->netware(0xE3, p.bytes, 0);
            return r.ok && r.code == nwcc::kOk;
        },
        [&](const std::string& when) {
            expectBindery(when);
            nwbind::Bindery b(net.serverDir("CORP"));
            ASSERT_TRUE(b.open());
            for (const std::string& tag : reported) EXPECT_TRUE(b.find("NEW" + tag, nwlayout::kTypeUser)) << when;
        });
}

}  // namespace

#endif
