// The recipient entry: the unit of every recipient list, stored back to back.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/field_text.h"

enum RecipientKind : std::uint8_t { RECIPIENT_TO = 0, RECIPIENT_CC = 1, RECIPIENT_BCC = 2 };

#pragma pack(push, 1)
struct RECIPIENTENTRY {
    std::array<char, 250> text;  // recipient address, NUL-terminated
    std::uint8_t kind;           // RecipientKind
};
#pragma pack(pop)
static_assert(sizeof(RECIPIENTENTRY) == 251);
static_assert(offsetof(RECIPIENTENTRY, text) == 0);
static_assert(offsetof(RECIPIENTENTRY, kind) == 250);

// " @ " between a user name and a server name that is not the current mail server.
inline constexpr char MHS_SPACE_AT_SPACE[] = " @ ";

// Characters an entry's text holds at most (the 250th byte is its NUL).
inline constexpr std::size_t RECIPIENT_TEXT_MAX = 249;
// Characters of a user or server name as the parser copies them.
inline constexpr std::size_t RECIPIENT_NAME_MAX = 48;

// The recipients of one message, entries of all three kinds in the order they were
// added. An empty list stands for "no list".
using RECIPIENTLIST = std::vector<RECIPIENTENTRY>;

// The entry's text up to its NUL; never reads past the 250 text bytes.
inline std::string_view RECIPIENTTEXT(const RECIPIENTENTRY& entry) {
    return FIELDTEXT(entry.text.data(), RECIPIENT_TEXT_MAX);
}

// Replaces the entry's text, cut to what the entry holds; the rest of the text bytes
// become zero. The kind is left alone.
inline void SETRECIPIENTTEXT(RECIPIENTENTRY& entry, std::string_view text) {
    setFieldText(entry.text, text);
}

// A zero-filled entry with the given text and kind.
inline RECIPIENTENTRY MAKERECIPIENTENTRY(std::string_view text, std::uint8_t kind) {
    RECIPIENTENTRY entry{};
    SETRECIPIENTTEXT(entry, text);
    entry.kind = kind;
    return entry;
}
