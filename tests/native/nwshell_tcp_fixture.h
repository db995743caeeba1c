// The network of NetworkFixture served by an in-process nwserver (CORP), and the
// shell of workstation TEST-T as its client over TCP, with its state in a directory
// of the test's own.
#pragma once
#ifndef _WIN32
#include <fstream>

#include "common/test_env.h"
#include "nwserver_fixture.h"
#include "nwshell_fixture.h"
#include "platform/nwserver/nw_config.h"

class TcpShellFixture : public NetworkFixture {
protected:
    nwtest::TempRoot state{"state"};
    nwtest::InProcessServer wire;

    void SetUp() override {
        NetworkFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(corp().setPassword(bob, "b0b pw"), 0);
        wire.start({}, root.path);
        if (HasFatalFailure()) return;
        std::ofstream(nwserve::configPath(root.path)) << "CORP 127.0.0.1 " << wire.port << "\n";
        setTestEnv("NWTRANSPORT", "tcp");
        setTestEnv("XDG_STATE_HOME", state.path.c_str());
        ASSERT_EQ(NWSTARTSHELL(root.path, "TEST-T"), 1);
        ASSERT_TRUE(NWCURRENTSHELL()->overTcp());
    }
    void TearDown() override {
        NWSTOPSHELL();
        setTestEnv("NWTRANSPORT", nullptr);
        setTestEnv("XDG_STATE_HOME", nullptr);
        wire.stop();
        NetworkFixture::TearDown();
    }
    NwShell& tcp() { return *NWCURRENTSHELL(); }
};
#endif
