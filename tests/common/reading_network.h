// The logged-in network with what tests of reading and receipts look at: folder
// files and mailbox directories seen from the host, records exactly as stored.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/logged_in_network.h"
#include "compose/receipt_file.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/nwshell/nw_network.h"

class ReadingNetwork : public LoggedInNetwork {
protected:
    // A user's mailbox directory on the host, ending in '/'.
    std::string mailboxOf(const char* server, uint32_t id) {
        return net.serverDir(server) + "/SYS/MAIL/" + nwnet::hexId(id) + "/";
    }
    std::string aliceBox() { return mailboxOf("CORP", alice); }

    // Over TCP a volume path names the server's file; the test looks at it on the
    // server's disk, which is this host's.
    static std::string host(const std::string& dosPath) {
        std::string h;
        if (DOSRESOLVE(dosPath, h) == DosPathResult::OnServer) {
            const std::size_t slash = h.find('/');
            std::string rest = h.substr(slash + 1);
            rest.replace(0, rest.find(':') + 1, "/");
            std::replace(rest.begin(), rest.end(), '\\', '/');
            return NWCURRENTSHELL()->network().serverDir(h.substr(0, slash)) + "/SYS" + rest;
        }
        EXPECT_TRUE(DOSHOSTPATH(dosPath, h)) << dosPath;
        return h;
    }
    static std::vector<MAILMESSAGE> stored(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        std::vector<MAILMESSAGE> out;
        MAILMESSAGE r;
        while (in.read(reinterpret_cast<char*>(&r), sizeof r)) out.push_back(r);
        return out;
    }
    static std::vector<MAILMESSAGE> folder(const char* name) { return stored(host(mailFolderPath(name))); }
    static std::vector<std::string> subjects(const char* name) {
        std::vector<std::string> out;
        for (const MAILMESSAGE& r : folder(name)) out.emplace_back(FIELDTEXT(r.subject));
        return out;
    }
    static std::uintmax_t sizeOf(const std::string& hostPath) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(hostPath, ec);
        return ec ? 0 : n;
    }
    static bool exists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }
    static void writeFile(const std::string& hostPath, const std::string& bytes) {
        std::ofstream(hostPath, std::ios::binary) << bytes;
    }
    // File names of a host directory matching the ending, sorted.
    static std::vector<std::string> filesIn(const std::string& dir, const std::string& ending) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.size() >= ending.size() && n.compare(n.size() - ending.size(), ending.size(), ending) == 0)
                out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Appends a record with a 12-line text (an overflow text file) and an attached
    // file; returns the names of the two files it got.
    std::pair<std::string, std::string> appendWithFiles(const char* folderName, MAILMESSAGE r) {
        MESSAGETEXT text{};
        for (int i = 0; i < 12; ++i) std::snprintf(text[i].data(), text[i].size(), "line %d", i);
        const std::string attach = root.path + "/report.txt";
        writeFile(attach, "quarterly figures");
        std::snprintf(r.document_name.data(), r.document_name.size(), "%s", "REPORT.TXT");
        EXPECT_EQ(APPENDMAILMESSAGE(mailFolderPath(folderName), r, text, attach), 1);
        return {std::string(RECORDOVERFLOWNAME(r)), std::string(RECORDATTACHMENTNAME(r))};
    }

    // A registered copy from a sender, as delivery leaves it in ALICE's inbox.
    static MAILMESSAGE registeredFrom(const char* user, const char* server, const char* subject,
                                      TIMESTAMP stamp) {
        MAILMESSAGE r = mail("Sender", subject);
        r.registered = 'Y';
        r.stamp = stamp;
        std::snprintf(r.user.data(), r.user.size(), "%s", user);
        std::snprintf(r.host.data(), r.host.size(), "%s", server);
        return r;
    }
    // A log record of ALICE's for a registered copy with this stamp.
    static MAILMESSAGE logRecord(const char* to, const char* subject, TIMESTAMP stamp, char status = 'N') {
        MAILMESSAGE r = mail("", subject, status);
        r.registered = 'Y';
        r.stamp = stamp;
        r.own_mark = MARK_SET;
        std::snprintf(r.user.data(), r.user.size(), "%s", to);
        return r;
    }
    static std::string receiptBytes(const TIMESTAMP& stamp, std::array<std::uint8_t, 7> read) {
        RECEIPTFILE f{};
        std::copy_n(stamp.begin(), 7, f.stamp.begin());
        f.readTime = read;
        return std::string(reinterpret_cast<const char*>(&f), sizeof f);
    }
};
