// Receipt files and the mail log, as other workstations may leave them in the
// user's mailbox: the first part of the input is "MAIL.LOG", the others are files
// with receipt names (and some that only look like one). The timer tick's receipt
// pass runs over them, then a purge of the read records.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compose/receipts.h"
#include "fuzz_network.h"
#include "store/record_ops.h"

namespace {

// Names other workstations gave their files: receipts, then names the pass must
// leave alone.
constexpr const char* kNames[] = {
    "AAAAAAAA.RED", "BAAAAAAA.RED", "ZZZZZZZZ.RED", "QWERTYUI.RED", "aaaaaaab.red",
    "AAAAAAA.RED",  "AAAAAAAAA.RED", "AAAA0AAA.RED", "AAAAAAAA.REDX", "CAAAAAAA.RED",
};
// The mailbox's own files besides the mail log, which no record or receipt reaches.
constexpr const char* kOwnFiles[] = {"MAIL.DAT", "VELANTRW.INI", "ZRNICK.DAT", "WORK.FLD", "FRIENDS.LST"};

bool receiptShaped(const std::string& name) {
    return name.size() == 12 && name.substr(8) == ".RED" &&
           std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whole records of a folder file whose status is another than status.
long recordsOtherThan(const std::string& folder, char status) {
    long n = 0;
    for (std::size_t at = 0; at + MAILMESSAGE_SIZE <= folder.size(); at += MAILMESSAGE_SIZE)
        n += folder[at + offsetof(MAILMESSAGE, status)] != status;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlfuzz::network();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [box, parts] = vlfuzz::startMailboxInput(data, size);
    vlfuzz::writeFile(box + "MAIL.LOG", parts[0]);
    for (std::size_t i = 1; i < parts.size() && i - 1 < std::size(kNames); ++i)
        vlfuzz::writeFile(box + kNames[i - 1], parts[i]);
    for (const char* own : kOwnFiles) vlfuzz::writeFile(box + own, std::string("own file ") + own);

    ANYTHINGNEW();
    const std::string log = vlfuzz::readFile(box + "MAIL.LOG");
    // Receipts change records in place: the log keeps its size.
    VLFUZZ_CHECK(log.size() == parts[0].size());
    vlfuzz::removeFilesExcept(box, [](const std::string& name) {
        VLFUZZ_CHECK(!receiptShaped(name));  // every receipt was taken, valid or not
        return true;
    });

    if (log.size() >= MAILMESSAGE_SIZE) {
        // The delivery's update: the first record's stamp, to its own addressee.
        MAILMESSAGE first;
        std::memcpy(&first, log.data(), sizeof first);
        TIMESTAMP now{};
        MAILLOGUPDATE(first.stamp, now, RECORDADDRESS(first), STATUS_DELIVERED);
    }
    // The purge keeps every record but the read ones, and no piece of one.
    const long kept = recordsOtherThan(vlfuzz::readFile(box + "MAIL.LOG"), STATUS_READ);
    PURGEMAILLOG();
    const std::string purged = vlfuzz::readFile(box + "MAIL.LOG");
    VLFUZZ_CHECK(purged.size() == static_cast<std::size_t>(kept) * MAILMESSAGE_SIZE);
    VLFUZZ_CHECK(recordsOtherThan(purged, STATUS_READ) == kept);

    for (const char* own : kOwnFiles) VLFUZZ_CHECK(vlfuzz::readFile(box + own) == std::string("own file ") + own);
    return 0;
}
