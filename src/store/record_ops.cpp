#include "store/record_ops.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/help/help_contexts.h"
#include "resources/string_table.h"
#include "store/codepage.h"
#include "store/mailbox.h"
#include "store/text_utils.h"

namespace {

constexpr std::size_t kTransferBuffer = 5120;

// What a mailbox directory keeps for itself, upper case: no record names these.
constexpr std::string_view kMailboxOwnFiles[] = {"MAIL.DAT", "MAIL.LOG", "VELANTRW.INI", "ZRNICK.DAT"};
// Folder files, folder descriptions, receipts, mailing lists.
constexpr std::string_view kMailboxOwnExtensions[] = {"FLD", "DES", "RED", "LST"};

// The last byte of each text field that is always NUL in a well-formed record, so a
// damaged record cannot carry an unterminated text into the rest of the client.
// user is left alone: a whole address text runs on into host, which is terminated.
void terminateFields(MAILMESSAGE& r) {
    r.from_name.back() = '\0';
    r.subject.back() = '\0';
    r.host.back() = '\0';
}

void terminateLines(MESSAGETEXT& text) {
    for (TEXTLINE& line : text) line.back() = '\0';
}

// Reads whole bytes at offset from the open or a newly opened folder file.
struct FolderReader {
    DosFile own;
    DosFile* file;
    FolderReader(std::string_view path, DosFile* open) : file(open) {
        if (!file) {
            own = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
            file = &own;
        }
    }
    bool readAt(std::int64_t offset, void* buffer, std::size_t n) {
        return readSome(offset, buffer, n) == static_cast<std::int64_t>(n);
    }
    // The bytes read (fewer at the end of the file), or -1.
    std::int64_t readSome(std::int64_t offset, void* buffer, std::size_t n) {
        if (!*file || file->seek(offset, DosSeek::Begin) != offset) return -1;
        return file->read(buffer, n);
    }
};

std::string directoryForRecordFiles(std::string_view folderPath) {
    std::string dir = CURRENTMAILBOXDIRECTORY();
    return dir.empty() ? FOLDERDIRECTORY(std::string(folderPath)) : dir;
}

// The files an append makes for its record, in the folder's directory: removed
// again unless the record lands, so a failed append leaves nothing behind that no
// record names.
class NewRecordFiles {
public:
    explicit NewRecordFiles(std::string dir) : dir_(std::move(dir)) {}
    ~NewRecordFiles() {
        if (!kept_)
            for (const std::string& name : names_) DOSDELETE(dir_ + name);
    }
    NewRecordFiles(const NewRecordFiles&) = delete;
    NewRecordFiles& operator=(const NewRecordFiles&) = delete;

    // A new empty file under a unique name, which name receives.
    DosFile create(std::string& name) {
        DosFile f = DOSCREATEUNIQUE(dir_, name);
        if (f) names_.push_back(name);
        return f;
    }
    void keep() { kept_ = true; }

private:
    std::string dir_;
    std::vector<std::string> names_;
    bool kept_ = false;
};

// Writes all of buffer to a new unique file; false when it cannot be written whole.
bool writeUniqueFile(NewRecordFiles& files, const void* data, std::size_t size, std::string& name) {
    DosFile f = files.create(name);
    if (!f) return false;
    const bool whole = f.write(data, size) == static_cast<std::int64_t>(size);
    return f.close() && whole;
}

bool copyAttachment(NewRecordFiles& files, std::string_view source, std::string& name) {
    DosFile in = DOSOPEN(source, DosAccess::Read, DosShare::DenyNone);
    if (!in) return false;
    DosFile out = files.create(name);
    if (!out) return false;
    std::vector<char> buffer(kTransferBuffer);
    for (;;) {
        const std::int64_t n = in.read(buffer.data(), buffer.size());
        if (n <= 0) break;
        // A copy cut short by a full disk would pass for the whole file.
        if (out.write(buffer.data(), static_cast<std::size_t>(n)) != n) return false;
    }
    return out.close();
}

std::string upperName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Opens the folder file for appending, creating it when it does not exist. The
// create is exclusive: two workstations creating the same inbox must not truncate
// each other's first record.
DosFile openOrCreateForAppend(std::string_view path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        DosFile f = DOSOPEN(path, DosAccess::Write, DosShare::DenyWrite);
        if (f || f.error() != DOSERR_FILE_NOT_FOUND) return f;
        DosFile created = DOSCREATENEW(path);
        if (!created && created.error() != DOSERR_FILE_EXISTS) return created;
    }
    return DosFile();
}

FolderRetryPause& retryPause() {
    static FolderRetryPause pause;
    return pause;
}

// Opens with open() until it gives a file (1), fails for a reason other than
// another holder (-1), or has found the folder busy FOLDER_UPDATE_ATTEMPTS times (0).
template <class Open>
int openWhileBusy(DosFile& file, Open open) {
    for (int attempt = 1;; ++attempt) {
        file = open();
        if (file) return 1;
        if (file.error() != DOSERR_SHARING_VIOLATION && file.error() != DOSERR_LOCK_VIOLATION) return -1;
        if (attempt >= FOLDER_UPDATE_ATTEMPTS) return 0;
        if (retryPause()) retryPause()();
        else std::this_thread::sleep_for(std::chrono::milliseconds(FOLDER_UPDATE_RETRY_MS));
    }
}

}  // namespace

bool MESSAGEFILENAMEOK(std::string_view storedName) {
    if (storedName.empty() || storedName.size() > MAILBOX_NAME_CHARS) return false;
    if (storedName.find("..") != std::string_view::npos) return false;
    // Windows opens "MAIL.DAT." and "MAIL.DAT " as "MAIL.DAT".
    if (storedName.back() == '.' || storedName.back() == ' ') return false;
    std::string name;
    for (char c : storedName) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (std::string_view own : kMailboxOwnFiles)
        if (name == own) return false;
    // An extension counts by its first three letters: the file's 8.3 name has those.
    const std::size_t lastDot = name.rfind('.');
    if (lastDot != std::string::npos) {
        const std::string_view extension = std::string_view(name).substr(lastDot + 1, 3);
        for (std::string_view own : kMailboxOwnExtensions)
            if (extension == own) return false;
    }
    // A device is one in every directory, whatever extension follows its name.
    return !DOSDEVICENAME(name);
}

std::string MAILBOXFILEPATH(std::string_view storedName) {
    if (!MESSAGEFILENAMEOK(storedName)) return {};
    return MAILBOXFILEPATH(CURRENTMAILBOXDIRECTORY(), storedName);
}

std::string MAILBOXFILEPATH(std::string_view mailboxDirectory, std::string_view storedName) {
    if (!MESSAGEFILENAMEOK(storedName) || mailboxDirectory.empty()) return {};
    std::string path(mailboxDirectory);
    path += storedName;
    return path;
}

bool DELETERECORDFILES(DosFile& folder, std::string_view mailboxDirectory, std::span<const MAILMESSAGE> gone,
                       std::string* failedPath) {
    // Upper-case name -> the DOS path it is deleted by.
    std::map<std::string, std::string> files;
    try {
        for (const MAILMESSAGE& r : gone)
            for (std::string_view name : {RECORDOVERFLOWNAME(r), RECORDATTACHMENTNAME(r)}) {
                const std::string path = MAILBOXFILEPATH(mailboxDirectory, name);
                if (!path.empty()) files.emplace(upperName(name), path);
            }
        if (files.empty()) return true;
        if (folder.seek(0, DosSeek::Begin) != 0) return false;
        std::vector<MAILMESSAGE> block(static_cast<std::size_t>(NEWMAILCHECK_BLOCK));
        const std::int64_t blockBytes = static_cast<std::int64_t>(block.size() * sizeof(MAILMESSAGE));
        for (std::int64_t got = blockBytes; got == blockBytes && !files.empty();) {
            got = folder.read(block.data(), block.size() * sizeof(MAILMESSAGE));
            if (got < 0) return false;
            for (std::int64_t i = 0; i < wholeRecords(got); ++i)
                for (std::string_view name : {RECORDOVERFLOWNAME(block[static_cast<std::size_t>(i)]),
                                              RECORDATTACHMENTNAME(block[static_cast<std::size_t>(i)])})
                    if (!name.empty()) files.erase(upperName(name));
        }
    } catch (const std::bad_alloc&) {
        return false;  // files that stay cost room, not mail
    }
    bool all = true;
    for (const auto& [name, path] : files) {
        const int rc = DOSDELETE(path);
        if (rc != 0 && rc != DOSERR_FILE_NOT_FOUND) {
            if (all && failedPath) *failedPath = path;
            all = false;
        }
    }
    return all;
}

int GETMAILMESSAGE(std::string_view folderPath, MAILMESSAGE& record, MESSAGETEXT* text,
                   long displayIndex, long count, DosFile* open) {
    std::memset(&record, 0, sizeof record);
    if (text) std::memset(text->data(), 0, sizeof *text);
    const long index = DISPLAYTORECORD(displayIndex, count);
    if (index >= 0) {
        FolderReader reader(folderPath, open);
        if (!reader.readAt(RECORDOFFSET(index), &record, sizeof record))
            std::memset(&record, 0, sizeof record);
    }
    terminateFields(record);
    OEMTOANSIBUFF(record.subject.data(), record.subject.size());
    if (!text) return 0;

    std::memcpy(text->data(), record.inline_text.data(), INLINE_TEXT_SIZE);
    int result = 0;
    if (record.isOverflow()) {
        const std::string_view name = RECORDOVERFLOWNAME(record);
        DosFile overflow;
        if (MESSAGEFILENAMEOK(name))
            overflow = DOSOPEN(directoryForRecordFiles(folderPath) + std::string(name), DosAccess::Read,
                               DosShare::DenyNone);
        if (!overflow) {
            result = -1;
        } else {
            std::memset(text->data(), 0, sizeof *text);
            if (overflow.read(text->data(), sizeof *text) < 0) std::memset(text->data(), 0, sizeof *text);
        }
    }
    terminateLines(*text);
    return result;
}

void GETMAILMESSAGEBRIEF(std::string_view folderPath, MAILMESSAGE& record, long displayIndex, long count,
                         DosFile* open) {
    GETMAILMESSAGEPAGE(folderPath, {&record, 1}, displayIndex, count, open);
}

void GETMAILMESSAGEPAGE(std::string_view folderPath, std::span<MAILMESSAGE> rows, long first, long count,
                        DosFile* open) {
    std::memset(rows.data(), 0, rows.size_bytes());
    // The display indexes inside the folder are one ascending range of records in the
    // file, newest last: read whole into their rows, then turned round.
    const long from = std::max(first, 0L);
    const long to = std::min(first + static_cast<long>(rows.size()), count);
    if (from < to) {
        const std::size_t n = static_cast<std::size_t>(to - from);
        MAILMESSAGE* at = rows.data() + (from - first);
        FolderReader reader(folderPath, open);
        const std::int64_t got = reader.readSome(RECORDOFFSET(count - to), at, n * MAILMESSAGE_SIZE);
        const std::size_t whole = got > 0 ? static_cast<std::size_t>(wholeRecords(got)) : 0;
        std::memset(at + whole, 0, (n - whole) * MAILMESSAGE_SIZE);
        std::reverse(at, at + n);
    }
    for (MAILMESSAGE& r : rows) {
        std::memset(r.inline_text.data(), 0, INLINE_TEXT_SIZE);
        terminateFields(r);
        OEMTOANSIBUFF(r.subject.data(), r.subject.size());
    }
}

int APPENDMAILMESSAGE(std::string_view folderPath, MAILMESSAGE& record, const MESSAGETEXT& text,
                      std::string_view attachPath) {
    std::memset(record.inline_text.data(), 0, INLINE_TEXT_SIZE);
    NewRecordFiles files(FOLDERDIRECTORY(std::string(folderPath)));

    if (!attachPath.empty()) {
        std::string name;
        if (!copyAttachment(files, attachPath, name)) return 0;
        setFieldText(record.attachment_name, name);
    }

    const int lines = COUNTMESSAGELINES(text);
    if (lines > static_cast<int>(INLINE_LINES)) {
        std::string name;
        if (!writeUniqueFile(files, text.data(), static_cast<std::size_t>(lines) * TEXT_LINE_CELL, name))
            return 0;
        const std::string_view missing = STRINGTABLETEXT(76);  // "MESSAGE TEXT MISSING!"
        std::memcpy(record.inline_text.data(), missing.data(), std::min(missing.size(), TEXT_LINE_CHARS));
        record.inline_text[TEXT_LINE_CELL] = '\0';  // byte 204: line 1 reads as empty
        record.overflow_mark() = OVERFLOW_MARK;
        std::memcpy(record.overflow_name(), name.data(), std::min(name.size(), OVERFLOW_NAME_CHARS));
    } else {
        std::memcpy(record.inline_text.data(), text.data(), INLINE_TEXT_SIZE);
    }

    // Two workstations delivering to one inbox at once is ordinary: the append waits
    // out the other's write as an update would, within the same bound.
    DosFile folder;
    if (openWhileBusy(folder, [folderPath] { return openOrCreateForAppend(folderPath); }) != 1) return 0;
    const std::int64_t size = folder.seek(0, DosSeek::End);
    if (size < 0) return 0;
    // A partial record left by an earlier failed write is overwritten.
    const std::int64_t offset = RECORDOFFSET(wholeRecords(size));
    if (offset != size && folder.seek(offset, DosSeek::Begin) != offset) return 0;
    if (folder.write(&record, sizeof record) == static_cast<std::int64_t>(sizeof record)) {
        files.keep();
        return 1;
    }
    folder.seek(offset, DosSeek::Begin);
    folder.write(nullptr, 0);
    return 0;
}

long GETMAILMESSAGECOUNT(std::string_view folderPath) {
    DosFile f = DOSOPEN(folderPath, DosAccess::Read, DosShare::DenyNone);
    if (!f) return 0;
    const std::int64_t size = f.seek(0, DosSeek::End);
    return size < 0 ? 0 : static_cast<long>(wholeRecords(size));
}

int COUNTMESSAGELINES(const MESSAGETEXT& text) {
    for (int i = static_cast<int>(TEXT_LINES); i >= 1; --i)
        if (text[static_cast<std::size_t>(i - 1)][0] != '\0') return i;
    return 0;
}

std::uint32_t GETFILESIZE(std::string_view path) {
    DosSearch search;
    DosFindData found;
    return search.first(path, DOS_ATTR_NORMAL, found) == 0 ? found.size : 0;
}

DosFile CREATENEWFILE(std::string_view path) { return DOSCREATENEW(path); }

bool MAKEFILEEXIST(std::string_view path) {
    if (DOSOPEN(path, DosAccess::Read, DosShare::DenyNone)) return true;
    DosFile created = DOSCREATENEW(path);
    return created || created.error() == DOSERR_FILE_EXISTS;
}

bool NEWMAILCHECK() {
    const std::string dir = CURRENTMAILBOXDIRECTORY();
    if (dir.empty()) return false;
    DosFile f = DOSOPEN(dir + "MAIL.DAT", DosAccess::Read, DosShare::DenyNone);
    if (!f) return false;
    const std::int64_t size = f.seek(0, DosSeek::End);
    return FOLDERHOLDSUNREAD(size, [&f](std::int64_t offset, std::span<std::uint8_t> buffer) -> std::int64_t {
        if (f.seek(offset, DosSeek::Begin) != offset) return -1;
        return f.read(buffer.data(), buffer.size());
    });
}

bool FOLDERHOLDSUNREAD(std::int64_t size, const FolderBlockReader& read) {
    std::vector<std::uint8_t> block;
    try {
        block.resize(static_cast<std::size_t>(RECORDOFFSET(NEWMAILCHECK_BLOCK)));
    } catch (const std::bad_alloc&) {
        return false;  // only the start-up's choice of window state depends on it
    }
    for (std::int64_t end = wholeRecords(size); end > 0;) {
        const std::int64_t first = std::max<std::int64_t>(0, end - NEWMAILCHECK_BLOCK);
        const std::int64_t want = RECORDOFFSET(end - first);
        const std::int64_t got = read(RECORDOFFSET(first), std::span(block).first(static_cast<std::size_t>(want)));
        if (got < 0) return false;
        // A folder that shrank meanwhile gives fewer records; those that came count.
        for (std::int64_t r = wholeRecords(std::min(got, want)); r-- > 0;)
            if (block[static_cast<std::size_t>(RECORDOFFSET(r)) + offsetof(MAILMESSAGE, status)] == STATUS_UNREAD)
                return true;
        end = first;
    }
    return false;
}

void BUILDTIMESTAMP(TIMESTAMP& stamp) {
    const DosDateTime now = DOSGETDATETIME();
    stamp = {static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
             static_cast<std::uint8_t>(now.day),        static_cast<std::uint8_t>(now.hour),
             static_cast<std::uint8_t>(now.minute),     static_cast<std::uint8_t>(now.second),
             static_cast<std::uint8_t>(now.hundredths), 0};
}

void SETMAILMESSAGECURRENTTIME(MAILMESSAGE& record) {
    const DosDateTime now = DOSGETDATETIME();
    record.date = {static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
                   static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(now.hour),
                   static_cast<std::uint8_t>(now.minute)};
}

void GETMAILMESSAGEFULLNAME(const MAILMESSAGE& record, std::string& out) {
    out.assign(FIELDTEXT(record.from_name));
    if (record.name_mark == MARK_SET) {
        const std::size_t mark = out.find_first_of("*|");
        if (mark != std::string::npos) {
            std::size_t start = mark + 1;
            while (start < out.size() && out[start] == ' ') ++start;
            if (start < out.size()) out.erase(0, start);
        }
    }
    if (out.empty()) {
        out.assign(RECORDUSERTEXT(record));
        STRSTRIP(out);
    }
}

void LSTRCPY_ORIG_DOCNAME(std::string& out, const MAILMESSAGE& record) {
    if (FIELDTEXT(record.attachment_name).size() < record.attachment_name.size())
        out.assign(FIELDTEXT(record.document_name));
    else
        out.assign(FIELDTEXT(record.attachment_name.data(),
                             record.attachment_name.size() + record.document_name.size()));
}

FolderRetryPause SETFOLDERRETRYPAUSE(FolderRetryPause pause) { return std::exchange(retryPause(), std::move(pause)); }

int OPENFOLDERFORUPDATE(std::string_view folderPath, DosFile& file) {
    if (folderPath.empty()) return -1;
    return openWhileBusy(file, [folderPath] { return DOSOPEN(folderPath, DosAccess::ReadWrite, DosShare::DenyWrite); });
}

bool READSTOREDRECORD(DosFile& file, long record, MAILMESSAGE& out) {
    if (record < 0) return false;
    const std::int64_t at = RECORDOFFSET(record);
    return file.seek(at, DosSeek::Begin) == at &&
           file.read(&out, sizeof out) == static_cast<std::int64_t>(MAILMESSAGE_SIZE);
}

bool WRITESTOREDRECORD(DosFile& file, long record, const MAILMESSAGE& in) {
    if (record < 0) return false;
    const std::int64_t at = RECORDOFFSET(record);
    return file.seek(at, DosSeek::Begin) == at &&
           file.write(&in, sizeof in) == static_cast<std::int64_t>(MAILMESSAGE_SIZE);
}

bool REWRITESTOREDRECORD(DosFile& file, long record, const MAILMESSAGE& in, const MAILMESSAGE& old) {
    if (WRITESTOREDRECORD(file, record, in)) return true;
    WRITESTOREDRECORD(file, record, old);
    return false;
}
