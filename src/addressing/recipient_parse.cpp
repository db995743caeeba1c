#include "addressing/recipient_parse.h"

#include <cstddef>

#include "addressing/recipient_entry.h"
#include "netware/bindery.h"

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
