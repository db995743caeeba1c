// A small network for tests of the NetWare layer: the mail server ALPHA in slot 1,
// logged in as ALICE and preferred; BRAVO known to ALPHA's bindery but not attached.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/fake_netware.h"
#include "common/scripted_ui.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/netware_call.h"

// Expected packets, built field by field.
struct Packet {
    std::vector<std::uint8_t> bytes;
    Packet& u8(std::initializer_list<int> v) {
        for (int x : v) bytes.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    Packet& text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Zero bytes up to a total size.
    Packet& zerosTo(std::size_t total) {
        bytes.resize(total, 0);
        return *this;
    }
};

inline std::string hex(const std::vector<std::uint8_t>& b) {
    std::string s;
    char x[4];
    for (std::uint8_t v : b) {
        std::snprintf(x, sizeof x, "%02X ", v);
        s += x;
    }
    return s;
}

#define EXPECT_PACKET(actual, expected) EXPECT_EQ(hex(actual), hex((expected).bytes))

class NetWareTest : public testing::Test {
protected:
    void SetUp() override {
        alpha.add(0x00012A3F, OT_USER, "ALICE");
        alpha.add(0x00020001, OT_USER, "BOB");
        alpha.add(0x00030001, OT_GROUP, "STAFF");
        alpha.add(0x00040001, OT_USER, "GUEST");
        bravo.add(0x0B000001, OT_USER, "GUEST");
        bravo.add(0x0B000002, OT_USER, "ALICE");
        net.connect(0, alpha, "ALICE", 0x0A);
        net.preferred = 1;
        PREFERREDCONNECTION = 1;
        SAVEPREFERREDCONNECTION = 1;
        nwpacket::copyText(CURRENT_USER, "ALICE");
        MAPPEDDRIVE = 0;
    }
    void TearDown() override {
        EXPECT_TRUE(ui.boxes.empty()) << "the NetWare layer shows nothing";
        EXPECT_EQ(ui.beeps, 0);
    }

    // Table state, for "left unchanged" checks.
    std::vector<std::uint8_t> tables() const {
        std::vector<std::uint8_t> t(net.connectionTable.begin(), net.connectionTable.end());
        t.insert(t.end(), net.nameTable.begin(), net.nameTable.end());
        return t;
    }

    ScriptedUi ui;
    FakeNetWare net;
    FakeServer& alpha = net.addServer("ALPHA");
    FakeServer& bravo = net.addServer("BRAVO");
};
