#include "compose/file_message.h"

#include <new>
#include <string>

#include "platform/dos/dos_file.h"
#include "reading/message_status.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
// Reads display index p of the folder as it is to be filed: read, no receipt
// wanted, the subject exactly as stored (a trip through the Windows set would
// turn the DOS characters it lacks into '?'); asRead keeps it as GETMAILMESSAGE
// gave it. False when the record is no longer there or its text cannot be read.
bool readForFiling(const std::string& path, FILINGBUFFERS& b, long p, long count) {
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!file) return false;
    if (GETMAILMESSAGE(path, b.record, &b.text, p, count, &file) != 0) return false;
    MAILMESSAGE stored;
    if (!READSTOREDRECORD(file, DISPLAYTORECORD(p, count), stored)) return false;
    b.asRead = b.record;
    b.record.subject = stored.subject;
    b.record.subject.back() = '\0';
    b.record.status = STATUS_READ;
    b.record.registered = REGISTERED_NO;
    return true;
}

// The attached file the filed copy takes along: path is its copy in the mailbox,
// or empty when the message has none. A long name that a rename gave the copy
// becomes the document name, so it outlives the new copy's short one. False when
// the record names no file of its own.
bool attachedFile(const std::string& mailbox, MAILMESSAGE& record, std::string& path) {
    path.clear();
    const std::string name(RECORDATTACHMENTNAME(record));
    if (name.empty()) return true;
    path = MAILBOXFILEPATH(mailbox, name);
    if (path.empty()) return false;
    if (name.size() >= record.attachment_name.size()) {
        // Twelve characters fill the field without a NUL, as stored names may.
        record.document_name.fill('\0');
        name.copy(record.document_name.data(), record.document_name.size());
    }
    return true;
}
}  // namespace

int FILECOMPOSEDMESSAGE(std::string_view folder, MAILMESSAGE& record, const MESSAGETEXT& text) {
    if (!USERFOLDERNAMEOK(folder)) return 0;
    record.status = STATUS_READ;
    record.registered = REGISTERED_NO;
    record.attachment_name.fill('\0');
    return APPENDMAILMESSAGE(mailFolderPath(folder), record, text);
}

std::unique_ptr<FILINGBUFFERS> NEWFILINGBUFFERS() {
    try {
        return std::make_unique<FILINGBUFFERS>();
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return nullptr;
    }
}

FILINGRESULT MOVEMAILMESSAGE(std::string_view folder, long p, long count, std::string_view target,
                             FILINGBUFFERS& b, const MAILMESSAGE* shown) {
    if (!USERFOLDERNAMEOK(target)) return FILINGRESULT::NotFiled;
    std::string attachment;
    if (!readForFiling(mailFolderPath(folder), b, p, count) || (shown && !sameMessage(*shown, b.asRead)) ||
        !attachedFile(CURRENTMAILBOXDIRECTORY(), b.record, attachment))
        return FILINGRESULT::NotFiled;
    if (APPENDMAILMESSAGE(mailFolderPath(target), b.record, b.text, attachment) != 1) return FILINGRESULT::NotFiled;
    return DELETEMOVEDMESSAGE(folder, p, count, b.asRead) ? FILINGRESULT::Moved : FILINGRESULT::Doubled;
}
