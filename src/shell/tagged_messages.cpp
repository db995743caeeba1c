#include "shell/tagged_messages.h"

#include <memory>
#include <new>
#include <string>

#include "platform/dos/dos_file.h"
#include "reading/message_status.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
// Reads display index p of the folder as it is to be filed: read, no receipt
// wanted, the subject exactly as stored (a trip through the Windows set would
// turn the DOS characters it lacks into '?'). False when the record is no longer
// there or its text cannot be read: filing it would lose the text.
bool readForFiling(const std::string& path, MAILMESSAGE& record, MESSAGETEXT& text, long p, long count) {
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!file) return false;
    if (GETMAILMESSAGE(path, record, &text, p, count, &file) != 0) return false;
    MAILMESSAGE stored;
    if (!READSTOREDRECORD(file, DISPLAYTORECORD(p, count), stored)) return false;
    record.subject = stored.subject;
    record.subject.back() = '\0';
    record.status = STATUS_READ;
    record.registered = REGISTERED_NO;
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

int fileTaggedMessages(std::string_view folder, const MessageTags& tags, long& count, std::string_view target,
                       const std::function<void()>& started) {
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    try {
        record = std::make_unique<MAILMESSAGE>();
        text = std::make_unique<MESSAGETEXT>();
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return -1;
    }
    if (started) started();
    const std::string from = mailFolderPath(folder);
    const std::string to = mailFolderPath(target);
    const std::string mailbox = CURRENTMAILBOXDIRECTORY();
    int filed = 0;
    tags.forEachTaggedOldestFirst([&](int p) {
        std::string attachment;
        if (!readForFiling(from, *record, *text, p, count) || !attachedFile(mailbox, *record, attachment)) return;
        if (APPENDMAILMESSAGE(to, *record, *text, attachment) != 1) return;
        ++filed;
        if (DELETEMAILMESSAGE(folder, p, count, true)) --count;
    });
    return filed;
}

int deleteTaggedMessages(std::string_view folder, const MessageTags& tags, long& count) {
    int removed = 0;
    tags.forEachTaggedOldestFirst([&](int p) {
        if (!DELETEMAILMESSAGE(folder, p, count, true)) return;
        --count;
        ++removed;
    });
    return removed;
}
