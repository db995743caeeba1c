/*
 * Moves a folder's records out to Internet mail files and brings such files back as records.
 * EXPORTMAILFOLDER walks the folder record by record and hands each to EXPORTMAILMESSAGE, whose
 * bytes go into a PendingFile that takes its real name only at commit. IMPORTMAILFILE runs the
 * other way: it feeds blocks of the input to a MailImporter, which calls back with each message,
 * and the callback appends the record or drops its attachment copy. IMPORTTARGETFOLDER settles the
 * folder's name beforehand, as IMPORTMAILFILE refuses one that fails USERFOLDERNAMEOK.
 */
#include "exchange/folder_exchange.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "exchange/mail_import.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "reading/attachments.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr long kProgressEvery = 100;

// A path the DOS layer cannot resolve is used as it was given, so a bad one shows up in the file
// call that follows.
std::filesystem::path hostPath(const std::string& dosPath) {
    std::string host;
    if (!DOSRESOLVEPATH(dosPath, host)) host = dosPath;
    return std::filesystem::path(host);
}

// A path on a server reached over the network has no host path: only the DOS
// services reach it.
bool onServer(const std::string& dosPath) {
    std::string at;
    return DOSRESOLVE(dosPath, at) == DosPathResult::OnServer;
}

// Gives the complete file at `from` the name `to`, replacing a file there in one
// step: the old file stays until the new one is in its place.
bool replaceByRename(const std::string& from, const std::string& to, std::string& why) {
    // The host's rename can serve only when both ends have a host path; one end on a server sends
    // the pair through DOSREPLACE. The text in why is filled on success too, so it means something
    // only after false.
    if (!onServer(from) && !onServer(to)) {
        std::error_code ec;
        std::filesystem::rename(hostPath(from), hostPath(to), ec);
        why = ec.message();
        return !ec;
    }
    const int rc = DOSREPLACE(from, to);
    why = "DOS error " + std::to_string(rc);
    return rc == 0;
}

// A file made under a fresh name in the directory of its target and put in the
// target's place when it is complete; removed when it never is.
class PendingFile {
public:
    explicit PendingFile(const std::string& directory) {
        file_ = DOSCREATEUNIQUE(directory.empty() ? std::string(".") : directory, name_);
        // The name is joined to the directory as it stands, so a directory that is not empty must
        // end in a separator: "OUT/" and "A1" give "OUT/A1". The path stays empty when no file was
        // made, which keeps the destructor from deleting anything.
        if (file_) path_ = (directory.empty() ? std::string("./") : directory) + name_;
    }
    // Every early return of an export relies on this to clear away the unfinished file. After a
    // commit the path is empty and nothing is deleted.
    ~PendingFile() {
        file_.close();
        if (!path_.empty()) DOSDELETE(path_);
    }
    // A copy would delete the same file a second time, perhaps after the first had been committed.
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    bool write(std::string_view bytes) {
        // A short write, as on a full disk, counts as a failure.
        return file_.write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
    }
    // Closes it and gives it the target's name (replacing a file there).
    bool commit(const std::string& target, std::string& error) {
        // Closing comes before the rename, so a failure reported only at close still leaves the
        // old target untouched.
        if (!file_.close()) {
            error = "cannot write " + target;
            return false;
        }
        std::string why;
        if (!replaceByRename(path_, target, why)) {
            error = "cannot make " + target + ": " + why;
            return false;
        }
        // From here the file belongs to the target's name; clearing the path any earlier would
        // leave a stray file behind when the rename fails.
        path_.clear();
        return true;
    }

private:
    DosFile file_;
    std::string name_, path_;
};

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

// The attachment copies an import makes, in the user's mailbox directory under
// names as the store gives its copies.
class MailboxAttachment final : public ImportAttachment {
public:
    explicit MailboxAttachment(std::string directory) : directory_(std::move(directory)) {}
    bool open(std::string& storedName) override {
        file_ = DOSCREATEUNIQUE(directory_, storedName);
        return file_.isOpen();
    }
    bool write(std::string_view bytes) override {
        return file_.write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
    }
    bool close() override { return file_.close(); }
    // Called from the import's callback when no record will point to the copy. The file may still
    // be open at that moment, so it is closed first; a name that gives no mailbox path deletes
    // nothing.
    void remove(std::string_view storedName) {
        file_.close();
        const std::string path = MAILBOXFILEPATH(directory_, storedName);
        if (!path.empty()) DOSDELETE(path);
    }

private:
    std::string directory_;
    DosFile file_;
};

std::string place(long number, long line, std::int64_t byte) {
    return "message " + std::to_string(number) + " (line " + std::to_string(line) + ", byte " +
           std::to_string(byte) + ")";
}
}  // namespace

bool EXPORTMAILFOLDER(std::string_view folder, ExportFormat format, const std::string& target,
                      const ExchangeReport& report, ExchangeCount& count) {
    const std::string path = mailFolderPath(folder);
    if (path.empty()) {
        count.error = "no folder named " + std::string(folder);
        return false;
    }
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    // A protected folder whose file does not open counts as an empty one: the total is 0, the loop
    // below does not run, and an mbox export still commits an empty file.
    if (!file && !isProtectedFolder(folder)) {
        count.error = "no folder named " + std::string(folder);
        return false;
    }
    count.total = file ? GETMAILMESSAGECOUNT(path) : 0;
    const bool mailLog = isMailLog(folder);
    const ExportOwner owner{CURRENT_USER, CURRENT_SERVER, CURRENT_FULLNAME};

    std::unique_ptr<PendingFile> mbox;
    std::string emlDirectory;
    if (format == ExportFormat::Mbox) {
        // Made in the target's own directory, so the commit is a rename within one directory and
        // not a copy across volumes.
        mbox = std::make_unique<PendingFile>(FOLDERDIRECTORY(target));
        if (!mbox->isOpen()) {
            count.error = "cannot write a file beside " + target;
            return false;
        }
    } else {
        std::error_code ec;
        // A server's directories are made by its administrator; one there is used.
        if (!onServer(target)) std::filesystem::create_directory(hostPath(target), ec);
        // This check decides, not the error code above: it covers a directory just made, one that
        // was there before and one on a server alike.
        if (DOSDIRECTORYCHECK(target) != 0) {
            count.error = "cannot make the directory " + target;
            return false;
        }
        emlDirectory = withSlash(target);
    }

    const auto buffers = std::make_unique<std::pair<MESSAGETEXT, MAILMESSAGE>>();
    MESSAGETEXT& text = buffers->first;
    std::set<std::string> names;
    const std::string mailbox = CURRENTMAILBOXDIRECTORY();
    for (long record = 0; record < count.total; ++record) {
        MAILMESSAGE stored, shown;
        const std::string where = "message " + std::to_string(record + 1) + " of " + std::string(folder);
        if (!READSTOREDRECORD(file, record, stored)) {
            count.error = "the folder changed while it was read; " + where + " is no longer there";
            return false;
        }
        // The same message is read a second time for its text, and this call counts from the other
        // end of the folder: of 5 messages, record 0 is asked for as 4 and record 4 as 0. The
        // headers and the hash use the stored record; of this read only the text goes on.
        if (GETMAILMESSAGE(path, shown, &text, count.total - 1 - record, count.total, &file) < 0)
            report.problem(where + ": its text file is missing; exported as the store shows it");
        ExportMessage message{&stored, &text, mailLog, false, {}};
        DosFile attached;
        const std::string_view storedName = RECORDATTACHMENTNAME(stored);
        if (!storedName.empty()) {
            const std::string copy = MAILBOXFILEPATH(mailbox, storedName);
            // When the name gives no path the file stays closed, and the message is reported and
            // exported like one whose copy is gone.
            if (!copy.empty()) attached = DOSOPEN(copy, DosAccess::Read, DosShare::DenyNone);
            LSTRCPY_ORIG_DOCNAME(message.documentName, stored);
            message.hasAttachment = attached.isOpen();
            if (!attached)
                report.problem(where + ": its attached file " + message.documentName +
                               " is missing; exported without it");
        }
        // Lives for one pass of the loop, so a return before its commit removes this message's
        // file, while the .eml files already committed stay. The mbox file lives across all
        // passes.
        std::unique_ptr<PendingFile> eml;
        if (format == ExportFormat::Eml) {
            eml = std::make_unique<PendingFile>(emlDirectory);
            if (!eml->isOpen()) {
                count.error = "cannot write a file in " + target;
                return false;
            }
        }
        PendingFile& out = eml ? *eml : *mbox;
        const ExportResult result = EXPORTMAILMESSAGE(
            message, owner, format, [&out](std::string_view bytes) { return out.write(bytes); },
            [&attached](char* buffer, std::size_t size) { return attached.read(buffer, size); });
        if (result == ExportResult::WriteFailed) {
            count.error = "cannot write " + target + " (" + where + ")";
            return false;
        }
        if (result == ExportResult::AttachmentCut)
            report.problem(where + ": its attached file could not be read to its end; exported as far as it was read");
        if (eml) {
            // The first 16 of the hash's 32 hex digits name the file. The set knows only the names
            // of this run: a third copy of a message ends in "-3", while a file left by an earlier
            // export is replaced.
            std::string name = EXPORTMESSAGEHASH(stored, mailLog).substr(0, 16);
            // A message filed twice is the same message; its second file gets a number.
            for (int n = 2; !names.insert(name).second; ++n)
                name = EXPORTMESSAGEHASH(stored, mailLog).substr(0, 16) + "-" + std::to_string(n);
            if (!eml->commit(emlDirectory + name + ".eml", count.error)) return false;
        }
        ++count.messages;
        if (report.progress && (count.messages % kProgressEvery == 0 || count.messages == count.total))
            report.progress(count.messages, count.total, 0, 0);
    }
    file.close();
    // The mbox file takes the target's name only here, after the last message; .eml files have
    // been committed one by one above.
    return !mbox || mbox->commit(target, count.error);
}

bool IMPORTTARGETFOLDER(std::string_view typed, std::string& folder, bool& created, std::string& error) {
    created = false;
    if (isInbox(typed) || isMailLog(typed)) {
        error = std::string(typed) + " takes no imports: import into a folder of your own";
        return false;
    }
    folder = CUTFOLDERNAME(typed);
    if (!USERFOLDERNAMEOK(folder)) {
        error = "no name for a folder of your own: " + std::string(typed);
        return false;
    }
    // The listed spelling replaces the typed one, so the import goes to the folder that exists
    // instead of making a second one.
    for (const MailFolder& f : LISTMAILFOLDERS())
        if (NAMESEQUAL(f.name, folder)) {
            folder = f.name;
            return true;
        }
    if (SAVEMAILFOLDER({}, folder, {}) != 1) {
        error = "Error Creating Folder:  " + folder + "!";
        return false;
    }
    created = true;
    return true;
}

bool IMPORTMAILFILE(const std::string& path, bool eml, std::string_view folder, const ExchangeReport& report,
                    ExchangeCount& count) {
    const std::string folderPath = mailFolderPath(folder);
    if (!USERFOLDERNAMEOK(folder) || folderPath.empty()) {
        count.error = "no folder of your own named " + std::string(folder);
        return false;
    }
    // Binary mode keeps line ends as they are, so the byte positions in the reports match the
    // file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        count.error = "cannot read " + path;
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    // A size that cannot be had is passed to progress as 0 and does not stop the import.
    const std::int64_t allBytes = ec ? 0 : static_cast<std::int64_t>(size);

    // The attachments and the callback are declared before the importer that is given them, so
    // they are still there when it is destroyed.
    MailboxAttachment attachments(CURRENTMAILBOXDIRECTORY());
    bool stopped = false;
    const MailImporter::Done done = [&](ImportedMessage& m) {
        // The rest of a block, and finish() after it, can still deliver messages once the import
        // has stopped. They are neither filed nor counted, and their attachment copies are
        // deleted.
        if (stopped) {
            if (!m.storedName.empty()) attachments.remove(m.storedName);
            return;
        }
        ++count.total;
        const std::string at = path + ": " + place(m.number, m.line, m.offset);
        if (m.skipped) {
            if (!m.storedName.empty()) attachments.remove(m.storedName);
            ++count.skipped;
            std::string line = at + ":";
            for (const std::string& p : m.problems) line += " " + p + ";";
            report.problem(line + " skipped");
            return;
        }
        // When the record does not carry the attachment's name, nothing would lead to the copy, so
        // it is deleted. Clearing the name keeps the failure branch below from removing it again.
        if (!m.storedName.empty() && RECORDATTACHMENTNAME(m.record).empty()) {
            attachments.remove(m.storedName);
            m.storedName.clear();
        }
        if (APPENDMAILMESSAGE(folderPath, m.record, m.text) != 1) {
            if (!m.storedName.empty()) attachments.remove(m.storedName);
            count.error = "cannot append to folder " + std::string(folder) + "; stopped at " + at;
            stopped = true;
            return;
        }
        ++count.messages;
        if (!m.problems.empty()) {
            std::string line = at + ":";
            for (const std::string& p : m.problems) line += " " + p + ";";
            report.problem(line + " imported as far as readable");
        }
    };
    MailImporter importer(eml ? MailImporter::Input::Eml : MailImporter::Input::Mbox,
                          ImportOwner{CURRENT_USER, CURRENT_SERVER}, attachments, done);
    std::vector<char> block(kReadBlock);
    long shown = 0;
    for (std::size_t got; !stopped && (got = std::fread(block.data(), 1, block.size(), in.get())) > 0;) {
        importer.feed(std::string_view(block.data(), got));
        // One block can hold many messages, so the hundreds are compared instead of testing for an
        // exact multiple: going from 90 to 230 messages moves the quotient from 0 to 2 and gives
        // one report. The total is passed as -1 because it is not known before the end.
        if (report.progress && count.total / kProgressEvery != shown) {
            shown = count.total / kProgressEvery;
            report.progress(count.messages, -1, importer.bytesRead(), allBytes);
        }
    }
    // A read of 0 bytes means either the end or an error, and only this tells them apart. Setting
    // stopped before finish() keeps a message cut off by the error from being filed as if it were
    // complete.
    if (std::ferror(in.get()) && !stopped) {
        count.error = "cannot read " + path + " to its end";
        stopped = true;
    }
    // Called after a stop as well, so a message still in progress reaches the callback, which
    // files it or deletes its attachment copy.
    importer.finish();
    if (report.progress) report.progress(count.messages, -1, importer.bytesRead(), allBytes);
    return !stopped;
}
