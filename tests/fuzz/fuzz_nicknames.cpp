// The personal address book "ZRNICK.DAT" as any program may have written it: the
// first part of the input is the book in the user's mailbox, the second (when there
// is one) the names typed, one a line. Each name, and each nickname the book holds,
// is looked up in the bytes and through the file, and expanded as an address; the
// book is also read whole as the dialogs read it.
#include <cstring>
#include <string>
#include <vector>

#include "addressing/nicknames.h"
#include "addressing/recipient_form.h"
#include "fuzz_network.h"
#include "netware/names.h"
#include "store/field_text.h"

namespace {

// Looked up in the file and in the bytes alike.
void lookUp(vlfuzz::Bytes book, std::string_view name) {
    std::string inBytes, inFile;
    LOOKUPNICKNAME(book, name, inBytes);
    CHECKFORNICKNAME(name, currentServer(), inFile);
    VLFUZZ_CHECK(inFile == inBytes);
    CHECKFORNICKNAME(name, "SALES", inFile);
    VLFUZZ_CHECK(inFile.empty());  // only names on the mail server are nicknames
    NICKNAMERECORD first;
    if (FINDNICKNAME(name, first)) VLFUZZ_CHECK(!inBytes.empty() && NAMESEQUAL(FIELDTEXT(first.nickname), name));
    else VLFUZZ_CHECK(inBytes.empty());

    std::string typed(name);
    PARSEANDEXPANDMSGRECIPIENT(typed);
    std::string user(name), server, address;
    EXPANDMSGRECIPIENT(address, user, server);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlfuzz::network();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [box, parts] = vlfuzz::startMailboxInput(data, size);
    const vlfuzz::Bytes book = parts[0];
    vlfuzz::writeFile(box + NICKNAME_FILE, book);

    std::vector<std::string> names{"ALICE", "", "bob"};
    for (std::size_t at = 0; at + sizeof(NICKNAMERECORD) <= book.size() && names.size() < 16;
         at += sizeof(NICKNAMERECORD)) {
        NICKNAMERECORD r;
        std::memcpy(&r, book.data() + at, sizeof r);
        names.emplace_back(FIELDTEXT(r.nickname));
    }
    if (parts.size() > 1) {
        const std::string_view typed = vlfuzz::text(parts[1]);
        std::size_t start = 0;
        for (std::size_t end; start <= typed.size() && names.size() < 32; start = end + 1) {
            end = std::min(typed.find('\n', start), typed.size());
            names.emplace_back(typed.substr(start, end - start));
        }
    }
    VLFUZZ_CHECK(READNICKNAMEBOOK().size() == book.size() / sizeof(NICKNAMERECORD));
    for (const std::string& name : names) lookUp(book, name);
    return 0;
}
