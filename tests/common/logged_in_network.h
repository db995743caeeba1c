// A temporary network whose workstation TEST-A is this process, logged in to CORP
// as ALICE ("Alice Archer") with CORP preferred, as the start-up leaves things:
// identity globals, the mailbox of the store and the program's strings are set.
// CORP also has BOB and CAROL; SALES has DAVE. Mail for a user goes in with
// appendTo.
//
// With VL_TEST_TRANSPORT=tcp in the environment (POSIX) the same network is reached
// the way a workstation with the switch on reaches it: an nwserver on threads of
// this process serves it, and the shell is its client (NWTRANSPORT=tcp). A server
// a test makes later comes with addServer, which serves it too.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "native/nwshell_fixture.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "shell/program_globals.h"
#include "shell/startup.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"
#ifndef _WIN32
#include "native/nwserver_fixture.h"
#include "platform/nwserver/nw_config.h"
#endif

class LoggedInNetwork : public NetworkFixture {
protected:
    uint32_t dave = 0;

    void SetUp() override {
        NetworkFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(net.createUser("SALES", "DAVE", dave), 0);
        startServers();
        if (HasFatalFailure()) return;
        ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);
#ifndef _WIN32
        if (wire) {
            ASSERT_TRUE(NWCURRENTSHELL()->overTcp());
        }
#endif
        ASSERT_NE(attachAndLogin(*NWCURRENTSHELL(), "CORP", "ALICE", "s3cret pw"), 0);
        LOADPROGRAMSTRINGS();
        CHOOSEMAILSERVER();
        LOADIDENTITY();
        ASSERT_STREQ(CURRENT_USER, "ALICE");
    }
    void TearDown() override {
        NWSTOPSHELL();
        PREFERREDCONNECTION = SAVEPREFERREDCONNECTION = DEFAULTCONNECTION = 0;
#ifndef _WIN32
        if (wire) {
            setTestEnv("NWTRANSPORT", nullptr);
            setTestEnv("XDG_STATE_HOME", nullptr);
            added.clear();
            wire.reset();
            state.reset();
        }
#endif
        NetworkFixture::TearDown();
    }

#ifndef _WIN32
    std::unique_ptr<nwtest::InProcessServer> wire;
    std::vector<std::unique_ptr<nwtest::InProcessServer>> added;  // servers of addServer
    std::unique_ptr<nwtest::TempRoot> state;
#endif
    void startServers() {
#ifndef _WIN32
        const char* transport = std::getenv("VL_TEST_TRANSPORT");
        if (!transport || std::string(transport) != "tcp") return;
        wire = std::make_unique<nwtest::InProcessServer>();
        wire->start({}, root.path, {}, {"CORP", "SALES"});
        if (::testing::Test::HasFatalFailure()) return;
        std::ofstream(nwserve::configPath(root.path))
            << "CORP 127.0.0.1 " << wire->ports["CORP"] << "\nSALES 127.0.0.1 " << wire->ports["SALES"] << "\n";
        state = std::make_unique<nwtest::TempRoot>("state");
        setTestEnv("NWTRANSPORT", "tcp");
        setTestEnv("XDG_STATE_HOME", state->path.c_str());
#endif
    }

    // A new file server of the network. Over TCP an nwserver of its own serves it
    // and its line joins nwserver.conf; the shell reads that file as it starts, so
    // it starts again, keeping the workstation's state (its logins and tables).
    void addServer(const char* name) {
        ASSERT_EQ(net.createServer(name), 0);
#ifndef _WIN32
        if (!wire) return;
        nwserve::Options o;
        o.servers = {name};
        added.push_back(std::make_unique<nwtest::InProcessServer>());
        added.back()->start(o, root.path, {}, {name});
        if (::testing::Test::HasFatalFailure()) return;
        std::ofstream(nwserve::configPath(root.path), std::ios::app)
            << name << " 127.0.0.1 " << added.back()->ports[name] << "\n";
        NWSTOPSHELL();
        ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-A"), 1);
#endif
    }

    // A file server CORP's bindery knows by name but without its "NET_ADDRESS": no
    // workstation can attach to it.
    void addServerWithoutAddress(const char* name) {
        ASSERT_EQ(net.createServer(name), 0);
        nwbind::Bindery b = corp();
        const auto server = b.find(name, nwlayout::kTypeFileServer);
        ASSERT_TRUE(server);
        ASSERT_EQ(b.deleteProperty(server->id, "NET_ADDRESS"), 0);
    }

    // A record as another workstation would have delivered it to ALICE's folder.
    static MAILMESSAGE mail(const char* from, const char* subject, char status = 'N',
                            int day = 9, int hour = 14) {
        MAILMESSAGE r{};
        r.date = {26, 12, static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(hour), 30};
        r.status = status;
        r.registered = 'N';
        std::snprintf(r.from_name.data(), r.from_name.size(), "%s", from);
        std::snprintf(r.subject.data(), r.subject.size(), "%s", subject);
        std::snprintf(r.user.data(), r.user.size(), "%s", "ALICE");
        std::snprintf(r.host.data(), r.host.size(), "%s", "CORP");
        return r;
    }
    // Appends to ALICE's folder; the text is one line.
    static void appendTo(const char* folder, MAILMESSAGE r, const char* line = "Hello.") {
        MESSAGETEXT text{};
        std::snprintf(text[0].data(), text[0].size(), "%s", line);
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(folder), r, text), 1);
    }
};
