// A small network for the addressing tests: server MAIN with the logged-in user
// ALICE, whose mailbox directory lies on a temporary SYS volume, plus helpers that write
// her address book and mailing lists byte for byte and put groups into the bindery.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/fake_netware.h"
#include "common/list_file.h"
#include "netware/bindery.h"
#include "temp_volume.h"

class AddressingNetwork {
public:
    static constexpr std::uint32_t ALICE_ID = 0x1A2B;

    AddressingNetwork() : main(nw.addServer("MAIN")) {
        mailbox = volume.host("MAIL/1A2B");
        std::filesystem::create_directories(mailbox);
        main.add(ALICE_ID, 1, "ALICE");
        nw.connect(0, main, "ALICE");
        nw.preferred = 1;
        setIdentity("ALICE", "MAIN");
    }
    ~AddressingNetwork() { setIdentity("", ""); }
    AddressingNetwork(const AddressingNetwork&) = delete;
    AddressingNetwork& operator=(const AddressingNetwork&) = delete;

    static void setIdentity(std::string_view user, std::string_view server) {
        std::memset(CURRENT_USER, 0, sizeof CURRENT_USER);
        std::memset(CURRENT_SERVER, 0, sizeof CURRENT_SERVER);
        std::memcpy(CURRENT_USER, user.data(), user.size());
        std::memcpy(CURRENT_SERVER, server.data(), server.size());
    }

    void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    static void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view text) {
        std::memcpy(bytes.data() + at, text.data(), text.size());
    }

    // One 145-byte book record appended to ZRNICK.DAT.
    void addNickname(std::string_view nickname, std::string_view user, std::string_view server) {
        std::vector<std::uint8_t> record(145, 0);
        put(record, 0, nickname);
        put(record, 9, "some description");
        put(record, 49, user);
        put(record, 97, server);
        book_.insert(book_.end(), record.begin(), record.end());
        writeFile(mailbox / "ZRNICK.DAT", book_);
    }

    // NAME.LST: the 41-byte description, 98 bytes per member, then `tail` stray bytes.
    void writeListAt(const std::filesystem::path& path, const std::vector<ListMember>& members,
                     std::size_t tail = 0) {
        writeListFile(path, members, tail);
    }
    void writeList(std::string_view name, const std::vector<ListMember>& members,
                   std::size_t tail = 0) {
        writeListAt(mailbox / (std::string(name) + ".LST"), members, tail);
    }

    void addUser(std::uint32_t id, const std::string& name, std::string_view fullName) {
        main.add(id, 1, name);
        main.setText(name, 1, "IDENTIFICATION", fullName);
    }

    // A group whose "GROUP_MEMBERS" holds the given segments of IDs (high-low order,
    // zero-filled after the last ID of each).
    void addGroup(const std::string& name, const std::vector<std::vector<std::uint32_t>>& segments) {
        main.add(0x9000 + static_cast<std::uint32_t>(main.objects.size()), 2, name);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            std::vector<std::uint8_t> value(128, 0);
            for (std::size_t i = 0; i < segments[s].size(); ++i)
                fakenw::putHL32(&value[4 * i], segments[s][i]);
            main.setProperty(name, 2, "GROUP_MEMBERS", value, s + 1);
        }
    }

    TempVolume volume;  // SYS: of MAIN
    FakeNetWare nw;
    FakeServer& main;
    std::filesystem::path mailbox;

private:
    std::vector<std::uint8_t> book_;
};
