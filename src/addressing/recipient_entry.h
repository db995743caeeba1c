// The recipient entry: the unit of every recipient list, stored back to back.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

enum RecipientKind : std::uint8_t { RECIPIENT_TO = 0, RECIPIENT_CC = 1, RECIPIENT_BCC = 2 };

#pragma pack(push, 1)
struct RECIPIENTENTRY {
    std::array<char, 250> text;  // recipient address, NUL-terminated
    std::uint8_t kind;           // RecipientKind
};
#pragma pack(pop)
static_assert(sizeof(RECIPIENTENTRY) == 251);
static_assert(offsetof(RECIPIENTENTRY, kind) == 250);

// " @ " between a user name and a server name that is not the current mail server.
inline constexpr char MHS_SPACE_AT_SPACE[] = " @ ";
