// Recipient expressions as a user types them into the To, CC and BCC fields (the
// parts of the input), against an address book, a mailing list that names itself
// and a group: parsed, expanded into a recipient list, shown and read back.
#include <cstring>
#include <string>

#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "addressing/recipient_form.h"
#include "addressing/recipient_list.h"
#include "fuzz_network.h"

namespace {

template <class Record>
std::string bytesOf(const Record& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

NICKNAMERECORD nickname(const char* nick, const char* user, const char* server) {
    NICKNAMERECORD r{};
    setFieldText(r.nickname, nick);
    setFieldText(r.user, user);
    setFieldText(r.server, server);
    return r;
}

MAILINGLISTMEMBER member(const char* user, const char* server, std::uint8_t kind) {
    MAILINGLISTMEMBER m{};
    setFieldText(m.user, user);
    setFieldText(m.server, server);
    m.kind = kind;
    return m;
}

// The book and the list the typed names can reach.
void writeAddressBook(const std::string& box) {
    vlfuzz::writeFile(box + NICKNAME_FILE, bytesOf(nickname("BOBBY", "BOB", "CORP")) +
                                               bytesOf(nickname("FAR", "DAVE", "SALES")) +
                                               bytesOf(nickname("LOOP", "LOOP", "CORP")) +
                                               bytesOf(nickname("EMPTY", "", "CORP")));
    MAILINGLISTHEADER header{};
    setFieldText(header.description, "Team");
    vlfuzz::writeFile(box + "TEAM" + LIST_EXTENSION,
                      bytesOf(header) + bytesOf(member("CAROL", "CORP", RECIPIENT_CC)) +
                          bytesOf(member("##TEAM", "CORP", RECIPIENT_TO)) + bytesOf(member("#STAFF", "CORP", 7)) +
                          bytesOf(member("FAR", "CORP", RECIPIENT_BCC)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    writeAddressBook(vlfuzz::network().mailboxHost() + "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vlfuzz::forgetBoxes();
    const auto parts = vlfuzz::splitParts(data, size);
    RECIPIENTLIST list;
    for (std::size_t k = 0; k < parts.size() && k <= RECIPIENT_BCC; ++k) {
        const std::string_view typed = vlfuzz::text(parts[k]);
        // Each expression is expanded (a bindery request or more) by the list below.
        for (std::string_view expression : SPLITRECIPIENTFIELD(typed)) {
            std::string user, server;
            PARSEMSGRECIPIENT(expression, user, server);
            VLFUZZ_CHECK(user.size() <= RECIPIENT_NAME_MAX && server.size() <= RECIPIENT_NAME_MAX);
        }
        ADDRESSSTRINGTOARRAY(typed, list, static_cast<std::uint8_t>(k));
    }
    for (const RECIPIENTENTRY& e : list) {
        const std::string_view text = RECIPIENTTEXT(e);
        VLFUZZ_CHECK(!text.empty() && text[0] != '#');
        VLFUZZ_CHECK(e.kind <= RECIPIENT_BCC);
        VLFUZZ_CHECK(INADDRESSARRAY(text, list) == 1);
        std::string display;
        ADDRESSENTRYTOLIST(e, display);
        RECIPIENTENTRY back;
        ADDRESSLISTTOENTRY(display, back);
    }
    std::string field;
    for (std::uint8_t kind = RECIPIENT_TO; kind <= RECIPIENT_BCC; ++kind) ADDRESSARRAYTOSTRING(list, field, kind);
    // The To field shown and read back, as the create window does when it loses the
    // focus; the other kinds take the same way.
    ADDRESSARRAYTOSTRING(list, field, RECIPIENT_TO);
    ADDRESSSTRINGTOARRAY(field, list, RECIPIENT_TO);
    return 0;
}
