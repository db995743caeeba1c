/*
 * Finds, renames, copies and deletes the file attached to a mail message, and keeps the message's
 * record in step with it. The path is built from the name stored in the record, and an empty path
 * stands for an attachment that cannot be reached. A change to the folder goes through
 * holdShownRecord, which opens it and compares the stored record with the shown one, and then
 * through writeBack. The caller's shown copy is changed last.
 */
#include "reading/attachments.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kCannotCreate = 20;  // "Cannot Create File:  %s"
constexpr unsigned kMissing = 39;       // "Message File Attachment is Missing!"
constexpr unsigned kCopied = 42;        // "Attached File Copied to File %s"
constexpr unsigned kWillDelete = 117;   // "File Attachment will be Deleted.\r%s (%lu bytes)"
constexpr unsigned kNotDeleted = 118;   // "Error Deleting File Attachment!"
constexpr std::size_t kCopyBuffer = 5000;
constexpr std::size_t kBaseChars = 8;

bool fileThere(std::string_view path) {
    if (path.empty()) return false;
    DosSearch search;
    DosFindData found;
    return search.first(path, DOS_ATTR_NORMAL, found) == 0;
}

// Measures the text with a first snprintf, then writes it into a buffer with one more byte for the
// NUL. The format comes from the string table at run time, so the arguments must match its
// conversions in number and type, such as an unsigned long for %lu.
template <class... Args>
std::string formatted(unsigned string, Args... args) {
    const char* format = STRING(string);
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return format;
    std::vector<char> out(static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), format, args...);
    return out.data();
}

void tell(UiWindow owner, const std::string& text, unsigned icon, std::uint32_t help) {
    MESSAGEERRORBOX(owner, text, PROGRAM_NAME_HEADER, icon, help);
}

// The stored name in the record's 9 + 12 bytes: up to 12 characters, NUL after.
void setStoredName(MAILMESSAGE& r, std::string_view name) {
    char* field = r.attachment_name.data();
    // The room reaches past attachment_name into document_name: REPORT01.DOC leaves its last three
    // characters and the NUL there. A caller that needs the document name must read it before the
    // stored name is set.
    constexpr std::size_t room = MAILBOX_NAME_CHARS + 1;
    static_assert(sizeof r.attachment_name + sizeof r.document_name >= room);
    // Clearing the whole room first ends a short name with a NUL and leaves nothing of a longer
    // old one.
    std::memset(field, 0, room);
    std::memcpy(field, name.data(), std::min(name.size(), MAILBOX_NAME_CHARS));
}

// Opens the shown record's folder for a change and checks that its place still
// holds the shown message (another window may have deleted one meanwhile). The
// record as stored, or false after telling the user when the folder cannot be had.
bool holdShownRecord(const VIEWPOSITION& at, const MAILMESSAGE& shown, DosFile& file, MAILMESSAGE& stored) {
    const long record = DISPLAYTORECORD(at.displayIndex, at.count);
    const std::string path = mailFolderPath(at.folder);
    if (record < 0 || OPENFOLDERFORUPDATE(path, file) != 1) {
        showCannotAccessFile(path);
        return false;
    }
    if (!READSTOREDRECORD(file, record, stored)) return false;
    // The shown copy holds its subject in the Windows set.
    MAILMESSAGE asStored = shown;
    // With the subject taken from the folder, the comparison rests on the other fields and a
    // converted subject does not count as a different message.
    asStored.subject = stored.subject;
    return sameMessage(asStored, stored);
}

bool writeBack(const VIEWPOSITION& at, DosFile& file, const MAILMESSAGE& changed, const MAILMESSAGE& stored) {
    if (REWRITESTOREDRECORD(file, DISPLAYTORECORD(at.displayIndex, at.count), changed, stored)) return true;
    // The folder is closed before the message box, so it is not held while the user reads.
    file.close();
    showCannotAccessFile(mailFolderPath(at.folder));
    return false;
}
}  // namespace

std::string ATTACHMENTFILEPATH(const MAILMESSAGE& record) {
    return MAILBOXFILEPATH(RECORDATTACHMENTNAME(record));
}

bool ATTACHMENTEXISTS(const MAILMESSAGE& record) { return fileThere(ATTACHMENTFILEPATH(record)); }

void showAttachmentMissing(UiWindow owner) {
    UI().beep();
    tell(owner, STRING(kMissing), VL_MB_ICONERROR, HELP_ATTACHMENT_MISSING);
}

// Only the first period counts: REPORT.DOCX gives DOC, and A.B.C gives B.C. A name ending in its
// only period gives an empty extension.
std::string DOCUMENTEXTENSION(std::string_view document) {
    const std::size_t period = document.find('.');
    if (period == std::string_view::npos) return {};
    return std::string(document.substr(period + 1, 3));
}

// REPORT.DOC leads to REPORT0.DOC, REPORT00.DOC and then REPORT01.DOC. After REPORT99.DOC both
// nines turn to zero and the carry replaces the T, which gives REPOR000.DOC. Character 0 is not
// changed by the counting.
std::string NEXTVIEWNAME(std::string_view name, std::string_view extension) {
    std::string base(name.substr(0, name.find('.')));
    if (base.size() < kBaseChars) {
        base += '0';
    } else {
        std::size_t i = kBaseChars - 1;
        for (; i >= 1; --i) {
            char& c = base[i];
            if (c < '0' || c > '9') {
                c = '0';
                break;
            }
            if (c < '9') {
                ++c;
                break;
            }
            c = '0';
        }
        // The loop reaches 0 only when no character took the carry; the empty result ends the
        // search in CHOOSEVIEWNAME.
        if (i == 0) return {};  // round again: every name after this one was tried
    }
    base += '.';
    base += extension;
    return base;
}

std::string CHOOSEVIEWNAME(std::string_view document, std::string_view stored,
                           const std::function<bool(std::string_view)>& taken) {
    // Only a name that could itself be a file of the mailbox leads to others that can.
    if (!MESSAGEFILENAMEOK(document)) return {};
    // The stored spelling is returned, not the document's, so that the exact comparison in
    // RENAMEATTACHMENTFORVIEW sees that nothing has to be renamed.
    if (NAMESEQUAL(document, stored)) return std::string(stored);
    const std::string extension = DOCUMENTEXTENSION(document);
    if (extension.empty()) return {};
    // A refused or taken name does not end the search; NEXTVIEWNAME supplies another until one is
    // free or it returns an empty name.
    for (std::string name(document); !name.empty(); name = NEXTVIEWNAME(name, extension))
        if (MESSAGEFILENAMEOK(name) && !taken(name)) return name;
    return {};
}

int RENAMEATTACHMENTFORVIEW(const VIEWPOSITION& at, MAILMESSAGE& shown) {
    const std::string stored(RECORDATTACHMENTNAME(shown));
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, shown);
    const std::string directory = CURRENTMAILBOXDIRECTORY();
    const std::string from = MAILBOXFILEPATH(directory, stored);
    if (from.empty()) return 0;
    const std::string name = CHOOSEVIEWNAME(document, stored, [&](std::string_view candidate) {
        return fileThere(MAILBOXFILEPATH(directory, candidate));
    });
    if (name.empty()) return 0;
    if (name == stored) return 1;

    DosFile file;
    MAILMESSAGE before;
    // The folder is held before the file is touched, so a failure here leaves both the file and
    // the record as they were.
    if (!holdShownRecord(at, shown, file, before)) return 0;
    const std::string to = MAILBOXFILEPATH(directory, name);
    if (DOSRENAME(from, to) != 0) return 0;
    // The change starts from the stored record, not the shown one, whose subject is in another
    // character set and must not reach the folder.
    MAILMESSAGE after = before;
    setStoredName(after, name);
    if (!writeBack(at, file, after, before)) {
        // A record naming a file that is not there would lose the attachment.
        DOSRENAME(to, from);
        return 0;
    }
    // The shown record follows only once the folder has the new name.
    setStoredName(shown, name);
    return 1;
}

// The buffer must not be empty, since a read that yields 0 bytes is taken as the end of the file
// and reported as a full copy.
int WRITEATTACHMENTINTO(const MAILMESSAGE& record, DosFile& out, std::span<char> buffer) {
    const std::string path = ATTACHMENTFILEPATH(record);
    DosFile in = path.empty() ? DosFile() : DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!in) return -1;
    for (;;) {
        const std::int64_t got = in.read(buffer.data(), buffer.size());
        if (got < 0) return 0;
        if (got == 0) return 1;
        // A write of fewer bytes than were read, as on a full disk, counts as a failure.
        if (out.write(buffer.data(), static_cast<std::size_t>(got)) != got) return 0;
    }
}

int COPYATTACHMENTTO(const MAILMESSAGE& record, std::string_view target) {
    std::unique_ptr<char[]> buffer;
    try {
        // The buffer is obtained before the target is created, so running out of memory does not
        // empty an existing file.
        buffer = std::make_unique<char[]>(kCopyBuffer);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
    // The messages print the name with %s, which needs a NUL that a string_view does not promise.
    const std::string targetName(target);
    DosFile out = DOSCREATE(target);
    if (!out) {
        tell(nullptr, formatted(kCannotCreate, targetName.c_str()), VL_MB_ICONERROR, HELP_CANNOT_CREATE_FILE);
        return 0;
    }
    const int copied = WRITEATTACHMENTINTO(record, out, {buffer.get(), kCopyBuffer});
    out.close();
    if (copied < 0) {
        showAttachmentMissing(nullptr);
        return 0;
    }
    if (copied == 0) {
        // A copy cut short must not be reported as the file.
        tell(nullptr, formatted(kCannotCreate, targetName.c_str()), VL_MB_ICONERROR, HELP_CANNOT_CREATE_FILE);
        return 0;
    }
    tell(nullptr, formatted(kCopied, targetName.c_str()), VL_MB_ICONINFORMATION, HELP_ATTACHMENT_COPIED);
    return 1;
}

int DELETEATTACHMENT(UiWindow owner, const VIEWPOSITION& at, MAILMESSAGE& shown) {
    const std::string path = ATTACHMENTFILEPATH(shown);
    const unsigned long size = path.empty() ? 0 : GETFILESIZE(path);
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, shown);
    if (MESSAGEERRORBOX(owner, formatted(kWillDelete, document.c_str(), size), PROGRAM_NAME_HEADER,
                        VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_DELETE_ATTACHMENT) != VL_IDOK)
        return 0;
    if (!path.empty()) {
        // The result of the deletion is not used: what counts is whether the file is still there,
        // so one that was already gone passes.
        DOSDELETE(path);
        if (fileThere(path)) {
            tell(owner, STRING(kNotDeleted), VL_MB_ICONERROR, HELP_ATTACHMENT_NOT_DELETED);
            return 0;
        }
    }
    MAILMESSAGE cleared = shown;
    cleared.attachment_name.fill('\0');
    cleared.document_name.fill('\0');
    DosFile file;
    MAILMESSAGE stored;
    if (holdShownRecord(at, shown, file, stored)) {
        // Only the two name fields are replaced in the stored record; all its other fields go back
        // as they were read.
        MAILMESSAGE out = stored;
        out.attachment_name = cleared.attachment_name;
        out.document_name = cleared.document_name;
        if (!writeBack(at, file, out, stored)) return 0;
    }
    // The file is gone whatever the folder now holds; the window shows that.
    shown.attachment_name = cleared.attachment_name;
    shown.document_name = cleared.document_name;
    return 1;
}
