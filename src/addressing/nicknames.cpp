#include "addressing/nicknames.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "addressing/recipient_entry.h"
#include "addressing/recipient_parse.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "store/field_text.h"
#include "store/record_ops.h"
#include "store/text_utils.h"

namespace {
constexpr std::size_t kRecord = sizeof(NICKNAMERECORD);

// Hands each whole record of the book's bytes to visit, with its offset, in file
// order until visit returns false; a trailing piece shorter than a record is none.
template <class Visit>
void forEachRecord(std::span<const std::uint8_t> book, Visit&& visit) {
    for (std::size_t at = 0; book.size() - at >= kRecord; at += kRecord) {
        NICKNAMERECORD record;
        std::memcpy(&record, book.data() + at, kRecord);
        if (!visit(record, at)) return;
    }
}

// The file from its start to its end; a short read ends it, as the end does.
// False when a read failed or memory ran out: what was read stays in bytes.
bool readWhole(DosFile& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (file.seek(0, DosSeek::Begin) != 0) return false;
    try {
        std::uint8_t chunk[16 * kRecord];
        for (;;) {
            const std::int64_t n = file.read(chunk, sizeof chunk);
            if (n < 0) return false;
            if (n == 0) return true;
            bytes.insert(bytes.end(), chunk, chunk + n);
            if (n < static_cast<std::int64_t>(sizeof chunk)) return true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

bool LOOKUPNICKNAME(std::span<const std::uint8_t> book, std::string_view name,
                    std::string& expansion) {
    bool found = false;
    if (name.empty()) return false;
    forEachRecord(book, [&](const NICKNAMERECORD& record, std::size_t) {
        if (!NAMESEQUAL(FIELDTEXT(record.nickname), name)) return true;
        expansion.assign(FIELDTEXT(record.user));
        expansion += MHS_SPACE_AT_SPACE;
        expansion += FIELDTEXT(record.server);
        found = true;
        return true;
    });
    return found;
}

namespace {
// The user's book as one hold read it.
struct HeldBook {
    int holds = 0;
    bool read = false;
    std::vector<std::uint8_t> bytes;
};
HeldBook& heldBook() {
    static HeldBook book;
    return book;
}

// The whole book as readers see it (shared reading); a missing book is empty, and
// a read that failed part way leaves what came before it.
std::vector<std::uint8_t> readBook() {
    std::vector<std::uint8_t> bytes;
    const std::string path = NICKNAMEBOOKPATH();
    if (path.empty()) return bytes;
    DosFile book = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (book) readWhole(book, bytes);
    return bytes;
}
}  // namespace

std::string NICKNAMEBOOKPATH() {
    char directory[MAILBOXPATH_ROOM];
    if (!BUILDFILENAME(directory, currentUser(), "")) return {};
    return std::string(directory) + NICKNAME_FILE;
}

NicknameBookHold::NicknameBookHold() { ++heldBook().holds; }
NicknameBookHold::~NicknameBookHold() {
    HeldBook& book = heldBook();
    if (--book.holds > 0) return;
    book.read = false;
    std::vector<std::uint8_t>().swap(book.bytes);
}

namespace {
// The book's bytes as readers see them: while a hold lives, the one reading it made
// (taken at the first reader); otherwise a fresh read into scratch.
const std::vector<std::uint8_t>& bookBytes(std::vector<std::uint8_t>& scratch) {
    HeldBook& held = heldBook();
    if (held.holds == 0) {
        scratch = readBook();
        return scratch;
    }
    if (!held.read) {
        held.bytes = readBook();
        held.read = true;
    }
    return held.bytes;
}
}  // namespace

void CHECKFORNICKNAME(std::string_view name, std::string_view server, std::string& expansion) {
    expansion.clear();
    if (!NAMESEQUAL(server, currentServer())) return;
    std::vector<std::uint8_t> scratch;
    LOOKUPNICKNAME(bookBytes(scratch), name, expansion);
}

std::vector<NICKNAMERECORD> READNICKNAMEBOOK() {
    std::vector<NICKNAMERECORD> records;
    try {
        std::vector<std::uint8_t> scratch;
        const std::vector<std::uint8_t>& bytes = bookBytes(scratch);
        records.reserve(bytes.size() / kRecord);
        forEachRecord(bytes, [&](const NICKNAMERECORD& record, std::size_t) {
            records.push_back(record);
            return true;
        });
    } catch (const std::bad_alloc&) {
        records.clear();
    }
    return records;
}

bool FINDNICKNAME(std::string_view nickname, NICKNAMERECORD& record) {
    bool found = false;
    if (nickname.empty()) return false;
    std::vector<std::uint8_t> scratch;
    forEachRecord(bookBytes(scratch), [&](const NICKNAMERECORD& r, std::size_t) {
        found = NAMESEQUAL(FIELDTEXT(r.nickname), nickname);
        if (found) record = r;
        return !found;
    });
    return found;
}

std::string NICKNAMEADDRESS(const NICKNAMERECORD& record) {
    std::string address(FIELDTEXT(record.user));
    const std::string_view server = FIELDTEXT(record.server);
    if (address.empty() || server.empty() || NAMESEQUAL(server, currentServer())) return address;
    address += MHS_SPACE_AT_SPACE;
    address += server;
    return address;
}

NICKNAMERECORD MAKENICKNAMERECORD(std::string_view name, std::string_view description,
                                  std::string_view address) {
    NICKNAMERECORD record{};
    std::string nickname(name);
    STRSTRIP(nickname);
    for (char& c : nickname)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    setFieldText(record.nickname, nickname);
    setFieldText(record.description, description);
    std::string user, server;
    PARSEMSGRECIPIENT(address, user, server);
    setFieldText(record.user, user);
    setFieldText(record.server, server);
    return record;
}

namespace {
// The book open for reading and writing, other writers denied, under the bounded
// retry of every in-place update. 1 open; 0 busy through the retry; -1 missing or
// unreachable.
int openForUpdate(DosFile& file) {
    const std::string path = NICKNAMEBOOKPATH();
    if (path.empty()) return -1;
    return OPENFOLDERFORUPDATE(path, file);
}

bool writeAt(DosFile& file, std::size_t at, const void* bytes, std::size_t size) {
    const auto offset = static_cast<std::int64_t>(at);
    return file.seek(offset, DosSeek::Begin) == offset &&
           file.write(bytes, size) == static_cast<std::int64_t>(size);
}

// Makes `end` the end of the file (a write of no bytes cuts it there).
bool cutAt(DosFile& file, std::size_t end) {
    const auto offset = static_cast<std::int64_t>(end);
    return file.seek(offset, DosSeek::Begin) == offset && file.write(nullptr, 0) == 0;
}

// Puts the bytes of the book from `at` on back as they were, and the end where it
// was: what a failed write changed is undone as far as the disk lets it.
void restoreFrom(DosFile& file, const std::vector<std::uint8_t>& old, std::size_t at) {
    if (at < old.size()) writeAt(file, at, old.data() + at, old.size() - at);
    cutAt(file, old.size());
}
}  // namespace

NicknameSave SAVENICKNAME(const NICKNAMERECORD& record, std::string_view formerNickname,
                          std::string* replaced) {
    const std::string path = NICKNAMEBOOKPATH();
    if (path.empty() || !MAKEFILEEXIST(path)) return NicknameSave::CannotCreate;
    DosFile book;
    const int opened = openForUpdate(book);
    if (opened == 0) return NicknameSave::Busy;
    if (opened < 0) return NicknameSave::CannotCreate;

    std::vector<std::uint8_t> bytes;
    if (!readWhole(book, bytes)) return NicknameSave::Failed;
    const std::string_view nickname = FIELDTEXT(record.nickname);
    std::size_t match = bytes.size();
    forEachRecord(bytes, [&](const NICKNAMERECORD& r, std::size_t at) {
        const std::string_view held = FIELDTEXT(r.nickname);
        if (!NAMESEQUAL(held, nickname) && (formerNickname.empty() || !NAMESEQUAL(held, formerNickname)))
            return true;
        match = at;
        if (replaced) replaced->assign(held);
        return false;
    });
    if (match < bytes.size()) {
        if (writeAt(book, match, &record, kRecord)) return NicknameSave::Replaced;
        restoreFrom(book, bytes, match);
        return NicknameSave::Failed;
    }
    // After the last whole record: a piece a writer left torn is no record, and a
    // record put after it would be read out of step.
    const std::size_t end = bytes.size() - bytes.size() % kRecord;
    if (writeAt(book, end, &record, kRecord)) return NicknameSave::Appended;
    restoreFrom(book, bytes, end);
    return NicknameSave::Failed;
}

NicknameDelete DELETENICKNAME(std::string_view nickname) {
    DosFile book;
    const int opened = openForUpdate(book);
    if (opened == 0) return NicknameDelete::Busy;
    if (opened < 0 || nickname.empty()) return NicknameDelete::NotFound;

    std::vector<std::uint8_t> bytes;
    if (!readWhole(book, bytes)) return NicknameDelete::Failed;
    std::size_t match = bytes.size();
    forEachRecord(bytes, [&](const NICKNAMERECORD& r, std::size_t at) {
        if (!NAMESEQUAL(FIELDTEXT(r.nickname), nickname)) return true;
        match = at;
        return false;
    });
    if (match == bytes.size()) return NicknameDelete::NotFound;
    // Every later byte one record towards the start in one write, then the end
    // one record sooner.
    const std::size_t later = match + kRecord;
    const bool moved = later == bytes.size() || writeAt(book, match, bytes.data() + later, bytes.size() - later);
    if (moved && cutAt(book, bytes.size() - kRecord)) return NicknameDelete::Deleted;
    restoreFrom(book, bytes, match);
    return NicknameDelete::Failed;
}
