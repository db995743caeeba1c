// A mailbox directory seen from the host, in a form two runs can be compared by:
// each folder's records with the names of their own files replaced by what those
// files hold, the mailbox's other files by what they hold, and the rules a mailbox
// must keep whatever failed in it (whole records only, every file a record names
// there and named by no other record, no file that nothing names).
#pragma once
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/mail_message.h"

struct MailboxState {
    // Folder file name (upper case) -> its records, oldest first.
    std::map<std::string, std::vector<std::string>> folders;
    // The mailbox's own files that are no folders -> what they hold. Receipts go by
    // the stamp they carry, not by their name or time of reading, which differ
    // between runs.
    std::map<std::string, std::string> ownFiles;
    std::multiset<std::string> receipts;
    // Files no record names.
    std::vector<std::string> orphans;
    // Broken rules, in words.
    std::vector<std::string> faults;
    // Readable records per folder ("MAIL.DAT: M0 N, M1 Y"), for messages.
    std::string summary;

    bool sameMessagesAs(const MailboxState& o) const {
        return folders == o.folders && ownFiles == o.ownFiles && receipts == o.receipts;
    }
};

namespace mailboxstate {

inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

inline bool isFolder(const std::string& upperName) {
    return upperName == "MAIL.DAT" || upperName == "MAIL.LOG" || endsWith(upperName, ".FLD");
}

inline bool isOwnFile(const std::string& upperName) {
    return upperName == "VELANTRW.INI" || upperName == "ZRNICK.DAT" || endsWith(upperName, ".RED") ||
           endsWith(upperName, ".LST") || endsWith(upperName, ".DES");
}

inline std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace mailboxstate

// Reads the mailbox directory at hostDir. withoutStamps leaves the records' stamps
// out, for records stamped from the clock as they were written.
inline MailboxState READMAILBOXSTATE(const std::filesystem::path& hostDir, bool withoutStamps = false) {
    using namespace mailboxstate;
    MailboxState s;
    std::map<std::string, std::string> files;  // upper-case name -> name as stored
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(hostDir, ec))
        if (e.is_regular_file()) files[upper(e.path().filename().string())] = e.path().filename().string();

    std::map<std::string, std::string> namedBy;  // a message file -> the record naming it
    std::ostringstream summary;
    for (const auto& [name, stored] : files) {
        if (isOwnFile(name)) {
            const std::string bytes = contents(hostDir / stored);
            if (endsWith(name, ".RED")) s.receipts.insert(bytes.substr(0, 7) + "/" + std::to_string(bytes.size()));
            else s.ownFiles[name] = bytes;
            continue;
        }
        if (!isFolder(name)) continue;
        const std::string bytes = contents(hostDir / stored);
        // An empty folder file is an empty folder, as a missing one is.
        if (bytes.empty()) continue;
        if (bytes.size() % MAILMESSAGE_SIZE != 0)
            s.faults.push_back(name + " holds " + std::to_string(bytes.size()) + " bytes, not whole records");
        std::vector<std::string>& records = s.folders[name];
        summary << name << ":";
        for (std::size_t at = 0; at + MAILMESSAGE_SIZE <= bytes.size(); at += MAILMESSAGE_SIZE) {
            MAILMESSAGE r;
            std::memcpy(&r, bytes.data() + at, sizeof r);
            const std::string label = std::string(FIELDTEXT(r.subject)) + " " + static_cast<char>(r.status);
            summary << " " << label << ",";
            std::string normal;
            for (const std::string_view fileName : {RECORDOVERFLOWNAME(r), RECORDATTACHMENTNAME(r)}) {
                normal += '|';
                if (fileName.empty()) continue;
                const std::string key = upper(std::string(fileName));
                const auto it = files.find(key);
                if (it == files.end()) {
                    s.faults.push_back(name + ": " + label + " names " + std::string(fileName) + ", which is missing");
                    normal += "<missing>";
                    continue;
                }
                const auto [other, fresh] = namedBy.emplace(key, name + ": " + label);
                if (!fresh)
                    s.faults.push_back(name + ": " + label + " shares " + std::string(fileName) + " with " +
                                       other->second);
                normal += contents(hostDir / it->second);
            }
            if (withoutStamps) r.stamp = {};
            if (r.isOverflow()) std::memset(r.overflow_name(), 0, OVERFLOW_NAME_CHARS);
            if (!RECORDATTACHMENTNAME(r).empty()) std::memset(r.attachment_name.data(), 0, r.attachment_name.size());
            normal.insert(0, reinterpret_cast<const char*>(&r), sizeof r);
            records.push_back(std::move(normal));
        }
        summary << "\n";
    }
    for (const auto& [name, stored] : files)
        if (!isOwnFile(name) && !isFolder(name) && !namedBy.count(name)) s.orphans.push_back(stored);
    s.summary = summary.str();
    return s;
}
