#include "compose/receipts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "addressing/recipient_form.h"
#include "compose/receipt_file.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/help/help_contexts.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_utils.h"

namespace {
constexpr unsigned kPurgeMailLog = 112;  // "All Messages marked as READ will be Deleted."
constexpr unsigned kCannotAttach = 144;  // "Cannot Attach to File Server %s!"
constexpr unsigned kNoReceipt = 155;     // "Unable to Post Registered Mail Receipt for this Message!"
constexpr char kFirstReceiptName[] = "AAAAAAAA.RED";
constexpr std::size_t kLetters = 8;

void cannotPost() {
    UI().beep();
    MESSAGEERRORBOX(nullptr, STRING(kNoReceipt), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_RECEIPT_NOT_POSTED);
}

// The next name, like an odometer whose first letter turns fastest; false once
// the eighth letter would have to carry.
bool advanceName(std::string& name) {
    for (std::size_t i = 0; i < kLetters; ++i) {
        if (name[i] < 'Z') {
            ++name[i];
            return true;
        }
        name[i] = 'A';
    }
    return false;
}

bool receiptName(std::string_view name) {
    if (name.size() != kLetters + 4 || name.substr(kLetters) != ".RED") return false;
    return std::all_of(name.begin(), name.begin() + kLetters, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Seven bytes of a date and time as receipts carry them; the last byte is
// hundredths (0-99) in a stamp and FFh in a time of reading.
bool validTime(const std::array<std::uint8_t, 7>& t, bool readTime) {
    const bool last = readTime ? t[STAMP_HUNDREDTHS] == RECEIPT_READ_MARK : t[STAMP_HUNDREDTHS] <= 99;
    return t[STAMP_YEAR] <= 99 && t[STAMP_MONTH] >= 1 && t[STAMP_MONTH] <= 12 && t[STAMP_DAY] >= 1 &&
           t[STAMP_DAY] <= 31 && t[STAMP_HOUR] <= 23 && t[STAMP_MINUTE] <= 59 && t[STAMP_SECOND] <= 59 && last;
}

TIMESTAMP withNul(const std::array<std::uint8_t, 7>& seven) {
    TIMESTAMP t{};
    std::copy(seven.begin(), seven.end(), t.begin());
    return t;
}

bool remember(std::vector<MAILMESSAGE>& records, const MAILMESSAGE& r) {
    try {
        records.push_back(r);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string mailboxDirectory(std::string_view user) {
    std::array<char, MAILBOXPATH_ROOM> dir{};
    if (!BUILDFILENAME(dir, user, "")) return {};
    return dir.data();
}

// Creates the receipt under the first free name; the receipt bytes are written
// whole or the file is removed again. False when no name could be had.
bool createReceipt(const std::string& dir, const RECEIPTFILE& receipt) {
    std::string name = kFirstReceiptName;
    int failures = 0;
    for (;;) {
        DosFile file = CREATENEWFILE(dir + name);
        if (file) {
            const bool whole = file.write(&receipt, sizeof receipt) == static_cast<std::int64_t>(sizeof receipt);
            const bool closed = file.close();
            if (whole && closed) return true;
            DOSDELETE(dir + name);
            return false;
        }
        if (file.error() != DOSERR_FILE_EXISTS && ++failures >= RECEIPT_CREATE_FAILURES) return false;
        if (!advanceName(name)) return false;
    }
}

// Compacts the open mail log in place: each read record is dropped (into
// dropped), each other one moves down to the next free place, and the file is cut
// behind the last. When a write or the cut fails, every place that changed gets its
// record back, so the log is as before; dropped is then empty and the result false.
bool dropReadRecords(DosFile& file, std::vector<MAILMESSAGE>& dropped) {
    // Where each record read went: a place in the file, or -1 - its index in dropped.
    std::vector<long> went;
    const std::int64_t size = file.seek(0, DosSeek::End);
    const long records = size < 0 ? 0 : static_cast<long>(wholeRecords(size));
    long kept = 0;
    bool intact = size >= 0;
    MAILMESSAGE r, there;
    try {
        for (long k = 0; intact && k < records; ++k) {
            // A record that cannot be read is no reason to cut the file before it.
            intact = READSTOREDRECORD(file, k, r);
            if (!intact) break;
            // Without room to remember its files a read record stays for a later purge.
            if (r.status == STATUS_READ && remember(dropped, r)) {
                went.push_back(-static_cast<long>(dropped.size()));
                continue;
            }
            went.push_back(kept);
            if (k != kept) intact = READSTOREDRECORD(file, kept, there) && REWRITESTOREDRECORD(file, kept, r, there);
            if (intact) ++kept;
        }
    } catch (const std::bad_alloc&) {
        intact = false;
    }
    const std::int64_t end = RECORDOFFSET(kept);
    if (intact && file.seek(end, DosSeek::Begin) == end && file.write(nullptr, 0) == 0) return true;
    // From the top down, each changed place takes its own record back: from dropped,
    // or from the place below it that the record moved to.
    for (long k = kept - 1; k >= 0; --k) {
        const long from = went[static_cast<std::size_t>(k)];
        if (from == k) continue;
        if (from < 0) r = dropped[static_cast<std::size_t>(-1 - from)];
        else if (!READSTOREDRECORD(file, from, r)) break;
        if (!WRITESTOREDRECORD(file, k, r)) break;
    }
    dropped.clear();
    return false;
}

// MAILLOGUPDATE on the mail log at mailLogPath, for a caller that names it once.
int mailLogUpdate(std::string_view mailLogPath, const TIMESTAMP& stamp, const TIMESTAMP& newStamp,
                  std::string_view address, char status) {
    std::string user, server;
    if (!address.empty()) PARSEMSGRECIPIENT(address, user, server);
    DosFile file;
    const int opened = OPENFOLDERFORUPDATE(mailLogPath, file);
    if (opened < 0) return 0;
    if (opened == 0) return -1;

    int written = 0;
    MAILMESSAGE r;
    for (long k = 0; READSTOREDRECORD(file, k, r); ++k) {
        if (r.stamp != stamp) continue;
        if (!address.empty()) {
            std::string recordUser, recordServer;
            PARSEMSGRECIPIENT(RECORDADDRESS(r), recordUser, recordServer);
            if (!NAMESEQUAL(recordUser, user) || !NAMESEQUAL(recordServer, server)) continue;
        }
        const MAILMESSAGE stored = r;
        r.status = status;
        if (status == STATUS_READ) r.stamp = newStamp;
        // A record that could not be changed keeps its stamp, and the receipt waits
        // for a pass that can change it.
        if (!REWRITESTOREDRECORD(file, k, r, stored)) return -1;
        written = 1;
    }
    return written;
}
}  // namespace

bool POSTRECEIPTNOTIFYCLASSIC(const MAILMESSAGE& record) {
    std::string user, server;
    PARSEMSGRECIPIENT(RECORDADDRESS(record), user, server);
    if (user.empty()) {
        cannotPost();
        return false;
    }
    FileServerAttachment attachment(server);
    if (!attachment) {
        UI().beep();
        char text[200];
        std::snprintf(text, sizeof text, STRING(kCannotAttach), server.c_str());
        MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_CANNOT_ATTACH_SERVER);
        return false;
    }
    // The sender must be a user of that server: the receipt goes nowhere else.
    const std::string dir = mailboxDirectory(user);

    RECEIPTFILE receipt{};
    std::copy_n(record.stamp.begin(), receipt.stamp.size(), receipt.stamp.begin());
    TIMESTAMP now;
    BUILDTIMESTAMP(now);
    std::copy_n(now.begin(), receipt.readTime.size(), receipt.readTime.begin());
    receipt.readTime[STAMP_HUNDREDTHS] = RECEIPT_READ_MARK;

    const bool posted = !dir.empty() && createReceipt(dir, receipt);
    attachment.end();
    if (!posted) cannotPost();
    return posted;
}

int ANYTHINGNEW() {
    const std::string dir = mailboxDirectory(currentUser());
    if (dir.empty()) return 0;
    std::vector<std::string> names;
    try {
        DosSearch search;
        DosFindData found;
        for (int rc = search.first(dir + "*.RED", DOS_ATTR_NORMAL, found); rc == 0; rc = search.next(found))
            if (receiptName(found.name)) names.push_back(found.name);
    } catch (const std::bad_alloc&) {
        // The names found so far are taken now, the others on the next pass.
    }
    if (names.empty()) return 0;

    void* wait = BEGINWAIT();
    // Named for the first valid receipt, then kept for the others.
    std::optional<std::string> mailLog;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        RECEIPTFILE receipt{};
        std::int64_t got = 0;
        {
            // Denying writers: a receipt its writer still has open is not taken.
            DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyWrite);
            if (!file) continue;
            got = file.read(&receipt, sizeof receipt);
        }
        const bool valid = got == static_cast<std::int64_t>(sizeof receipt) && validTime(receipt.stamp, false) &&
                           validTime(receipt.readTime, true);
        // A busy mail log ends the pass: each receipt would wait out the whole retry
        // again, so this one and the rest wait, undeleted, for the next tick.
        if (valid) {
            if (!mailLog) mailLog = mailFolderPath(MAIL_LOG);
            if (mailLogUpdate(*mailLog, withNul(receipt.stamp), withNul(receipt.readTime), "", STATUS_READ) < 0)
                break;
        }
        DOSDELETE(path);
    }
    ENDWAIT(wait);
    return 0;
}

int MAILLOGUPDATE(const TIMESTAMP& stamp, const TIMESTAMP& newStamp, std::string_view address, char status) {
    return mailLogUpdate(mailFolderPath(MAIL_LOG), stamp, newStamp, address, status);
}

void PURGEMAILLOG() {
    if (MESSAGEERRORBOX(nullptr, STRING(kPurgeMailLog), PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONQUESTION,
                        HELP_PURGE_MAIL_LOG) != VL_IDOK)
        return;
    const std::string path = mailFolderPath(MAIL_LOG);
    if (path.empty() || !DOSOPEN(path, DosAccess::Read, DosShare::DenyNone)) return;

    void* wait = BEGINWAIT();
    bool purged = false, filesGone = true;
    std::string leftOver;
    {
        DosFile file;
        if (OPENFOLDERFORUPDATE(path, file) != 1) {
            showCannotAccessFile(path);
            ENDWAIT(wait);
            return;
        }
        std::vector<MAILMESSAGE> dropped;
        purged = dropReadRecords(file, dropped);
        if (!dropped.empty()) filesGone = DELETERECORDFILES(file, CURRENTMAILBOXDIRECTORY(), dropped, &leftOver);
    }
    ENDWAIT(wait);
    if (!purged) showCannotAccessFile(path);
    else if (!filesGone) showCannotAccessFile(leftOver.empty() ? path : leftOver);
}
