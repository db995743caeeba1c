// The personal address book "ZRNICK.DAT": nicknames that stand for addresses.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// While one lives, the book's readers (CHECKFORNICKNAME, READNICKNAMEBOOK,
// FINDNICKNAME) read it once, at the first of them, and work on what was read: one
// expansion of many recipients, or one refill of a list, reads it once instead of
// once per name. The next hold reads it again.
class NicknameBookHold {
public:
    NicknameBookHold();
    ~NicknameBookHold();
    NicknameBookHold(const NicknameBookHold&) = delete;
    NicknameBookHold& operator=(const NicknameBookHold&) = delete;
};

// ---- the book as a whole: one reader and one writer for the dialogs, the address
// window and vlmail. A book written by another program may end in a partial record
// or lack NULs inside a field: only whole records count, and every field is read
// cut at its width.

// The path of the current user's book; empty when there is no mailbox.
std::string NICKNAMEBOOKPATH();

// Every whole record of the user's book in file order; a missing book has none.
std::vector<NICKNAMERECORD> READNICKNAMEBOOK();

// The first record whose nickname equals nickname (case ignored).
bool FINDNICKNAME(std::string_view nickname, NICKNAMERECORD& record);

// The address a record holds, in the stored form: its user alone on the current
// mail server, else user, " @ ", server. Not looked up as a nickname again, so it
// shows what the entry stands for.
std::string NICKNAMEADDRESS(const NICKNAMERECORD& record);

// A record as the entry dialog builds it from what was typed: the name cut at its
// first blank, '@', tab or period, upper case, 8 characters; the description cut
// to 39; the address parsed into user and server (the current mail server when it
// names none).
NICKNAMERECORD MAKENICKNAMERECORD(std::string_view name, std::string_view description,
                                  std::string_view address);

enum class NicknameSave {
    Replaced,      // a record was overwritten in place; the file did not grow
    Appended,      // no record matched: the record was added at the end
    CannotCreate,  // the book did not exist and could not be created
    Busy,          // another workstation held the book through every retry
    Failed,        // the write failed (a full disk): the book is as it was
};
// Writes record into the book: over the first record whose nickname equals the
// record's or formerNickname (when not empty), else after the last whole record; a
// missing book is created empty first. The book is opened for reading and writing,
// other writers denied, under the bounded retry of every in-place update
// (OPENFOLDERFORUPDATE). replaced, when given, gets the nickname of the record
// overwritten. Callers never save a record whose nickname is empty.
NicknameSave SAVENICKNAME(const NICKNAMERECORD& record, std::string_view formerNickname,
                          std::string* replaced = nullptr);

enum class NicknameDelete {
    Deleted,   // the first record of that nickname is gone; the file is one record shorter
    NotFound,  // no whole record has it (another workstation changed the book): nothing removed
    Busy,      // another workstation held the book through every retry
    Failed,    // a read or write failed
};
// Removes the first record with that nickname: later records close up, the file is
// cut at the end of the last one. Opened and retried as SAVENICKNAME does; a failed
// write is undone, so Failed leaves the book as it was.
NicknameDelete DELETENICKNAME(std::string_view nickname);
