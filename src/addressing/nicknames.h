// The personal address book "ZRNICK.DAT": nicknames that stand for addresses.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One entry of the book; the file is these records back to back, no header.
#pragma pack(push, 1)
struct NICKNAMERECORD {
    std::array<char, 9> nickname;      // upper case, at most 8 characters
    std::array<char, 40> description;  // at most 39 characters
    std::array<char, 48> user;         // user name of the address
    std::array<char, 48> server;       // its file server, always filled
};
#pragma pack(pop)
static_assert(sizeof(NICKNAMERECORD) == 145);
static_assert(offsetof(NICKNAMERECORD, nickname) == 0);
static_assert(offsetof(NICKNAMERECORD, description) == 9);
static_assert(offsetof(NICKNAMERECORD, user) == 49);
static_assert(offsetof(NICKNAMERECORD, server) == 97);

inline constexpr char NICKNAME_FILE[] = "ZRNICK.DAT";

// Looks name up in the bytes of a book: every whole record whose nickname equals
// the name (case ignored) sets expansion to its user, " @ " and server, so the last
// match wins. A trailing piece shorter than a record is not a record. Returns
// whether anything matched; expansion is left alone otherwise.
bool LOOKUPNICKNAME(std::span<const std::uint8_t> book, std::string_view name,
                    std::string& expansion);

// The expansion of name from the user's own book, or the empty string. Only names
// on the current mail server can be nicknames; a missing book has none.
void CHECKFORNICKNAME(std::string_view name, std::string_view server, std::string& expansion);

// While one lives, CHECKFORNICKNAME reads the book once, at its first lookup, and
// looks every name up in what it read: one expansion of many recipients reads it
// once instead of once per name. The next expansion reads it again.
class NicknameBookHold {
public:
    NicknameBookHold();
    ~NicknameBookHold();
    NicknameBookHold(const NicknameBookHold&) = delete;
    NicknameBookHold& operator=(const NicknameBookHold&) = delete;
};
