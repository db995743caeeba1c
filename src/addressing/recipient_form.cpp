#include "addressing/recipient_form.h"

#include <cstddef>
#include <cstring>

#include "addressing/nicknames.h"
#include "addressing/recipient_entry.h"
#include "netware/bindery.h"
#include "netware/names.h"

namespace {
bool endOfText(std::string_view text, std::size_t i) { return i >= text.size() || text[i] == '\0'; }

void skipSpaces(std::string_view text, std::size_t& i) {
    while (!endOfText(text, i) && text[i] == ' ') ++i;
}

// Copies one name: up to a NUL, a space or an "@", at most 48 characters even inside
// a longer word (reading then goes on from there).
std::string copyName(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (!endOfText(text, i) && text[i] != ' ' && text[i] != '@' &&
           i - start < RECIPIENT_NAME_MAX)
        ++i;
    return std::string(text.substr(start, i - start));
}
}  // namespace

void PARSEMSGRECIPIENT(std::string_view text, std::string& user, std::string& server) {
    user.clear();
    server.clear();
    std::size_t i = 0;
    skipSpaces(text, i);
    user = copyName(text, i);
    if (user.empty()) return;
    skipSpaces(text, i);
    while (!endOfText(text, i) && text[i] == '@') ++i;
    skipSpaces(text, i);
    if (!endOfText(text, i)) server = copyName(text, i);
    if (server.empty()) server = currentServer();
}

void PARSEMSGRECIPIENTSHORT(std::string_view text, std::string& user, std::string& server) {
    PARSEMSGRECIPIENT(text, user, server);
}

void EXPANDMSGRECIPIENT(std::string& address, std::string& user, std::string& server) {
    address.clear();
    if (user.empty()) {
        server.clear();
        return;
    }
    if (server.empty()) server = currentServer();
    std::string expansion;
    CHECKFORNICKNAME(user, server, expansion);
    if (!expansion.empty()) {
        PARSEMSGRECIPIENT(expansion, user, server);
        // A damaged book record without a user names nobody.
        if (user.empty()) {
            server.clear();
            return;
        }
    }
    address = user;
    if (!NAMESEQUAL(server, currentServer())) {
        address += MHS_SPACE_AT_SPACE;
        address += server;
    }
}

void PARSEANDEXPANDMSGRECIPIENT(std::string& text) {
    std::string user, server;
    PARSEMSGRECIPIENT(text, user, server);
    EXPANDMSGRECIPIENT(text, user, server);
}

void setRecordAddress(MAILMESSAGE& record, std::string_view address) {
    constexpr std::size_t both = sizeof record.user + sizeof record.host;
    static_assert(offsetof(MAILMESSAGE, host) == offsetof(MAILMESSAGE, user) + sizeof(MAILMESSAGE::user));
    static_assert(RECORD_ADDRESS_MAX == both - 1);
    if (address.size() < record.user.size()) {
        setFieldText(record.user, address);
    } else if (address.size() <= RECORD_ADDRESS_MAX) {
        setFieldText(record.user.data(), both, address);
    } else {
        std::string user, server;
        PARSEMSGRECIPIENT(address, user, server);
        setFieldText(record.user, user);
        setFieldText(record.host, server);
    }
}
