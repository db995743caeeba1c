#include "reading/message_status.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "compose/receipts.h"
#include "platform/help/help_contexts.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kToLabel = 55;        // "To:"
constexpr unsigned kFromLabel = 56;      // "From:"
constexpr unsigned kWillBeDeleted = 13;  // "Message will be deleted.\r\r%s  %s\rSubject:  %s\r"
constexpr unsigned kAttachedFile = 98;   // "Attached File:  %s"

bool confirmDelete(const MAILMESSAGE& r) {
    std::string name;
    GETMAILMESSAGEFULLNAME(r, name);
    // The record is read as stored: its subject is still in the DOS set.
    std::string subject(FIELDTEXT(r.subject));
    OEMTOANSI(subject);
    const char* label = STRING(r.own_mark == MARK_SET ? kToLabel : kFromLabel);
    const char* format = STRING(kWillBeDeleted);
    std::vector<char> text(std::strlen(format) + std::strlen(label) + name.size() + subject.size() + 1);
    std::snprintf(text.data(), text.size(), format, label, name.c_str(), subject.c_str());
    std::string message(text.data());
    if (!RECORDATTACHMENTNAME(r).empty()) {
        std::string document;
        LSTRCPY_ORIG_DOCNAME(document, r);
        char line[160];
        std::snprintf(line, sizeof line, STRING(kAttachedFile), document.c_str());
        message += line;
    }
    return MESSAGEERRORBOX(nullptr, message, PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONQUESTION,
                           HELP_CONFIRM_DELETE) == VL_IDOK;
}

// Moves the records after `removed` (which holds `gone`) down one place and cuts
// the file behind the last whole record; a trailing piece shorter than a record
// goes with the cut. When a read, write or the cut fails on the way, the records
// that moved are put back, so the folder is as before; each write that fails
// writes back what its place held, so no record is left torn.
bool closeGap(DosFile& file, long removed, const MAILMESSAGE& gone) {
    const std::int64_t size = file.seek(0, DosSeek::End);
    if (size < 0) return false;
    const long records = static_cast<long>(wholeRecords(size));
    MAILMESSAGE moving, below = gone;
    long next = removed + 1;
    for (; next < records; ++next) {
        if (!READSTOREDRECORD(file, next, moving) || !REWRITESTOREDRECORD(file, next - 1, moving, below)) break;
        below = moving;
    }
    const std::int64_t end = RECORDOFFSET(records - 1);
    if (next == records && file.seek(end, DosSeek::Begin) == end && file.write(nullptr, 0) == 0) return true;
    // Places removed .. next - 2 hold the records after them; from the top down,
    // each takes back its own from the place below.
    for (long k = next - 2; k > removed; --k)
        if (!READSTOREDRECORD(file, k - 1, moving) || !WRITESTOREDRECORD(file, k, moving)) return false;
    if (next - 1 > removed) WRITESTOREDRECORD(file, removed, gone);
    return false;
}

// n record buffers; none, after the memory report, when there is no room.
std::unique_ptr<MAILMESSAGE[]> recordBuffers(std::size_t n) {
    try {
        return std::make_unique<MAILMESSAGE[]>(n);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return nullptr;
    }
}

// Takes record `at`, which holds `stored`, out of the open folder of path, then
// deletes the files that were its own. 1 when removed.
int removeRecord(const std::string& path, DosFile& file, long at, const MAILMESSAGE& stored) {
    if (!closeGap(file, at, stored)) {
        file.close();
        showCannotAccessFile(path);
        return 0;
    }
    // The folder stays held while its records are asked whether they still name
    // the files, so that no twin of the record comes or goes meanwhile.
    std::string leftOver;
    const bool filesGone = DELETERECORDFILES(file, CURRENTMAILBOXDIRECTORY(), {&stored, 1}, &leftOver);
    file.close();
    if (!filesGone) showCannotAccessFile(leftOver.empty() ? path : leftOver);
    return 1;
}

// Opens the folder for an in-place change the user started; tells the user when it
// cannot be had.
bool openForWriteBack(std::string_view path, DosFile& file) {
    if (OPENFOLDERFORUPDATE(path, file) == 1) return true;
    showCannotAccessFile(path);
    return false;
}
}  // namespace

bool sameMessage(const MAILMESSAGE& a, const MAILMESSAGE& b) {
    const auto* x = a.bytes();
    const auto* y = b.bytes();
    constexpr std::size_t status = offsetof(MAILMESSAGE, status);
    return std::memcmp(x, y, status) == 0 &&
           std::memcmp(x + status + 1, y + status + 1, MAILMESSAGE_SIZE - status - 1) == 0;
}

bool marksReadWhenShown(const MAILMESSAGE& record, std::string_view folder) {
    return record.status == STATUS_UNREAD && !isMailLog(folder);
}

int UPDATEMESSAGEREAD(std::string_view folder, long displayIndex, long count) {
    std::unique_ptr<MAILMESSAGE> record;
    try {
        record = std::make_unique<MAILMESSAGE>();
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
    const long at = DISPLAYTORECORD(displayIndex, count);
    if (at < 0) return 0;
    {
        const std::string path = mailFolderPath(folder);
        DosFile file;
        if (!openForWriteBack(path, file)) return 0;
        // Read and written back as stored, so the subject keeps its OEM bytes.
        if (!READSTOREDRECORD(file, at, *record)) return 0;
        const MAILMESSAGE unread = *record;
        record->status = STATUS_READ;
        // Left unread, it is marked (and its receipt posted) when next shown.
        if (!REWRITESTOREDRECORD(file, at, *record, unread)) {
            file.close();
            showCannotAccessFile(path);
            return 0;
        }
    }
    // The folder is closed before the sender's server is reached.
    if (record->registered == REGISTERED_YES && !POSTRECEIPTNOTIFYCLASSIC(*record)) return -1;
    return 1;
}

int DELETEMAILMESSAGE(std::string_view folder, long displayIndex, long count, bool withoutAsking) {
    const std::unique_ptr<MAILMESSAGE[]> records = recordBuffers(2);
    if (!records) return 0;
    MAILMESSAGE& shown = records[0];
    MAILMESSAGE& now = records[1];
    const long at = DISPLAYTORECORD(displayIndex, count);
    if (at < 0) return 0;
    const std::string path = mailFolderPath(folder);
    {
        DosFile file;
        if (!openForWriteBack(path, file)) return 0;
        if (!READSTOREDRECORD(file, at, shown)) return 0;
    }
    // The folder stays closed while the user thinks it over.
    if (!withoutAsking && !confirmDelete(shown)) return 0;

    DosFile file;
    if (!openForWriteBack(path, file)) return 0;
    if (!READSTOREDRECORD(file, at, now) || !sameMessage(shown, now)) return 0;
    return removeRecord(path, file, at, now);
}

int DELETEMOVEDMESSAGE(std::string_view folder, long displayIndex, long count, const MAILMESSAGE& shown) {
    const std::unique_ptr<MAILMESSAGE[]> records = recordBuffers(2);
    if (!records) return 0;
    MAILMESSAGE& asRead = records[0];
    MAILMESSAGE& stored = records[1];
    const long at = DISPLAYTORECORD(displayIndex, count);
    if (at < 0) return 0;
    const std::string path = mailFolderPath(folder);
    DosFile file;
    if (!openForWriteBack(path, file)) return 0;
    GETMAILMESSAGE(path, asRead, nullptr, displayIndex, count, &file);
    if (!sameMessage(shown, asRead) || !READSTOREDRECORD(file, at, stored)) return 0;
    return removeRecord(path, file, at, stored);
}

int UPDATEMESSAGE(const MAILMESSAGE& record, std::string_view folder, long displayIndex, long count) {
    const long at = DISPLAYTORECORD(displayIndex, count);
    if (at < 0) return 0;
    const std::string path = mailFolderPath(folder);
    DosFile file;
    if (!openForWriteBack(path, file)) return 0;
    MAILMESSAGE stored;
    if (!READSTOREDRECORD(file, at, stored)) return 0;
    MAILMESSAGE out = record;
    out.subject = stored.subject;
    if (REWRITESTOREDRECORD(file, at, out, stored)) return 1;
    file.close();
    showCannotAccessFile(path);
    return 0;
}
