#include "addressing/nicknames.h"

#include <cstring>
#include <new>
#include <vector>

#include "addressing/recipient_entry.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "store/field_text.h"

bool LOOKUPNICKNAME(std::span<const std::uint8_t> book, std::string_view name,
                    std::string& expansion) {
    bool found = false;
    if (name.empty()) return false;
    for (std::size_t at = 0; book.size() - at >= sizeof(NICKNAMERECORD);
         at += sizeof(NICKNAMERECORD)) {
        NICKNAMERECORD record;
        std::memcpy(&record, book.data() + at, sizeof record);
        if (!NAMESEQUAL(FIELDTEXT(record.nickname), name)) continue;
        expansion.assign(FIELDTEXT(record.user));
        expansion += MHS_SPACE_AT_SPACE;
        expansion += FIELDTEXT(record.server);
        found = true;
    }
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

// The whole book; a short read ends the book, as the end of the file does.
std::vector<std::uint8_t> readBook() {
    char directory[MAILBOXPATH_ROOM];
    BUILDFILENAME(directory, currentUser(), "");
    std::string path = directory;
    path += NICKNAME_FILE;

    std::vector<std::uint8_t> bytes;
    DosFile book = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!book) return bytes;
    try {
        std::uint8_t chunk[16 * sizeof(NICKNAMERECORD)];
        for (;;) {
            const std::int64_t n = book.read(chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + n);
            if (n < static_cast<std::int64_t>(sizeof chunk)) break;
        }
    } catch (const std::bad_alloc&) {
        // Looked up in what could be held.
    }
    return bytes;
}
}  // namespace

NicknameBookHold::NicknameBookHold() { ++heldBook().holds; }
NicknameBookHold::~NicknameBookHold() {
    HeldBook& book = heldBook();
    if (--book.holds > 0) return;
    book.read = false;
    std::vector<std::uint8_t>().swap(book.bytes);
}

void CHECKFORNICKNAME(std::string_view name, std::string_view server, std::string& expansion) {
    expansion.clear();
    if (!NAMESEQUAL(server, currentServer())) return;
    HeldBook& held = heldBook();
    if (held.holds == 0) {
        LOOKUPNICKNAME(readBook(), name, expansion);
        return;
    }
    if (!held.read) {
        held.bytes = readBook();
        held.read = true;
    }
    LOOKUPNICKNAME(held.bytes, name, expansion);
}
