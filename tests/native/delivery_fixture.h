// A network of three file servers for delivery tests. Each server's SYS volume is a
// directory of one temporary root, and "SYS:" paths resolve to the volume of the
// server that is the shell's preferred connection at the time, as on NetWare. The
// sender ALICE is logged in on MAIN (slot 1, preferred); every other server is
// reached by attaching as GUEST. BOB on MAIN and HEIDI on SALES are logged in
// somewhere, so new-mail broadcasts have a connection to go to.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "addressing/recipient_entry.h"
#include "common/fake_netware.h"
#include "common/scripted_ui.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_path.h"
#include "store/mail_message.h"
#include "temp_root.h"

class DeliveryTest : public testing::Test {
public:
    static void setIdentity(std::string_view user, std::string_view server) {
        std::memset(CURRENT_USER, 0, sizeof CURRENT_USER);
        std::memset(CURRENT_SERVER, 0, sizeof CURRENT_SERVER);
        std::memcpy(CURRENT_USER, user.data(), user.size());
        std::memcpy(CURRENT_SERVER, server.data(), server.size());
    }
    static std::string line(const MESSAGETEXT& t, std::size_t i) {
        return std::string(FIELDTEXT(t[i].data(), TEXT_LINE_CHARS));
    }

protected:
    static constexpr std::uint8_t BOB_CONNECTION = 21;
    static constexpr std::uint8_t HEIDI_CONNECTION = 31;

    void SetUp() override {
        previousResolver_ = DOSSETPATHRESOLVER([this](std::string_view dos, std::string& host) {
            if (dos.size() < 4 || fakenw::upper(dos.substr(0, 4)) != "SYS:") return DosPathResult::NotNetwork;
            FakeServer* s = net.preferredServer();
            if (!s) return DosPathResult::Unreachable;
            host = (root_ / s->name).string() + "/" + std::string(dos.substr(4));
            return DosPathResult::Resolved;
        });

        for (FakeServer* s : {&main, &sales, &lab, &far}) {
            std::filesystem::create_directories(root_ / s->name / "MAIL");
            addUser(*s, "GUEST");
        }
        far.attachFails = true;
        addUser(main, "ALICE");
        addUser(main, "BOB");
        addUser(main, "CAROL");
        addUser(sales, "HEIDI");
        addUser(lab, "KEN");
        addUser(far, "JOE");
        main.connectionsOf["BOB"] = {BOB_CONNECTION};
        sales.connectionsOf["HEIDI"] = {HEIDI_CONNECTION};

        net.connect(0, main, "ALICE");
        net.preferred = 1;
        PREFERREDCONNECTION = 1;
        setIdentity("ALICE", "MAIN");
    }

    void TearDown() override {
        // Whatever happened, the shell is back on the mail server and every
        // connection made for a recipient is gone.
        EXPECT_EQ(net.preferred, 1);
        EXPECT_EQ(COUNTATTACHMENTS(), 1);
        setIdentity("", "");
        DOSSETPATHRESOLVER(std::move(previousResolver_));
    }

    // A user with a mailbox directory (unless told otherwise).
    FakeObject& addUser(FakeServer& s, const std::string& name, bool mailbox = true) {
        const std::uint32_t id = nextId_++;
        FakeObject& o = s.add(id, OT_USER, name);
        ids_[s.name + "/" + name] = id;
        if (mailbox) std::filesystem::create_directories(mailboxOf(s, name));
        return o;
    }

    static void setAlias(FakeServer& s, const std::string& user, std::string_view toUser, std::string_view toServer) {
        std::vector<std::uint8_t> value(128, 0);
        std::memcpy(value.data(), toUser.data(), toUser.size());
        std::memcpy(value.data() + 48, toServer.data(), toServer.size());
        s.setProperty(user, OT_USER, "ALIAS", value);
    }

    std::filesystem::path mailboxOf(const FakeServer& s, const std::string& user) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(ids_.at(s.name + "/" + user)));
        return root_ / s.name / "MAIL" / hex;
    }

    static std::vector<MAILMESSAGE> records(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<MAILMESSAGE> out;
        MAILMESSAGE r;
        while (in.read(reinterpret_cast<char*>(&r), sizeof r)) out.push_back(r);
        return out;
    }
    std::vector<MAILMESSAGE> inbox(const FakeServer& s, const std::string& user) {
        return records(mailboxOf(s, user) / "MAIL.DAT");
    }
    std::vector<MAILMESSAGE> mailLog() { return records(mailboxOf(main, "ALICE") / "MAIL.LOG"); }

    // The text a record carries: inline, or from its overflow text file beside it.
    static MESSAGETEXT textOf(const MAILMESSAGE& r, const std::filesystem::path& mailbox) {
        MESSAGETEXT t{};
        if (!r.isOverflow()) {
            std::memcpy(t.data(), r.inline_text.data(), INLINE_TEXT_SIZE);
        } else {
            std::ifstream in(mailbox / std::string(RECORDOVERFLOWNAME(r)), std::ios::binary);
            in.read(reinterpret_cast<char*>(t.data()), sizeof t);
        }
        return t;
    }

    // Connection numbers named by the broadcasts sent, in order.
    std::vector<int> broadcastTargets() const {
        std::vector<int> out;
        for (const FakeCall& c : net.callsOf(0xE1, 0x00))
            for (std::uint8_t i = 0; i < c.request[3]; ++i) out.push_back(c.request[4 + i]);
        return out;
    }

    ScriptedUi ui;
    FakeNetWare net;
    FakeServer& main = net.addServer("MAIN");
    FakeServer& sales = net.addServer("SALES");
    FakeServer& lab = net.addServer("LAB");
    FakeServer& far = net.addServer("FAR");  // known to every bindery, never answers

private:
    nwtest::TempRoot temp_{"deliver"};
    std::filesystem::path root_ = std::filesystem::path(temp_.path).make_preferred();
    DosPathResolver previousResolver_;
    std::uint32_t nextId_ = 0x2A000;
    std::map<std::string, std::uint32_t> ids_;
};

inline RECIPIENTLIST recipientsOf(const std::vector<std::pair<std::string, int>>& entries) {
    RECIPIENTLIST list;
    for (const auto& [text, kind] : entries) list.push_back(MAKERECIPIENTENTRY(text, static_cast<std::uint8_t>(kind)));
    return list;
}

// A grid whose lines are the given texts.
inline MESSAGETEXT gridOf(const std::vector<std::string>& lines) {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < lines.size() && i < TEXT_LINES; ++i)
        std::memcpy(t[i].data(), lines[i].data(), std::min(lines[i].size(), TEXT_LINE_CHARS));
    return t;
}

inline std::vector<std::string> numberedLines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("line " + std::to_string(i));
    return out;
}
