// The on-disk formats of the mail store: the 1096-byte message record, the text grid,
// the time stamp. Every workstation on the network reads and writes these files, so
// every byte is at a fixed offset; nothing here is left to the compiler's layout.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/field_text.h"

inline constexpr std::size_t MAILMESSAGE_SIZE = 1096;
inline constexpr std::size_t TEXT_LINE_CELL = 77;   // 76 characters and NUL
inline constexpr std::size_t TEXT_LINE_CHARS = 76;
inline constexpr std::size_t TEXT_LINES = 300;
inline constexpr std::size_t TEXT_GRID_SIZE = TEXT_LINES * TEXT_LINE_CELL;
inline constexpr std::size_t INLINE_LINES = 11;
inline constexpr std::size_t INLINE_TEXT_OFFSET = 127;
inline constexpr std::size_t INLINE_TEXT_SIZE = INLINE_LINES * TEXT_LINE_CELL;
inline constexpr std::size_t OVERFLOW_MARK_OFFSET = 205;
inline constexpr std::size_t OVERFLOW_NAME_OFFSET = 206;
inline constexpr std::size_t OVERFLOW_NAME_CHARS = 12;
inline constexpr std::uint8_t OVERFLOW_MARK = 0xFF;
// own_mark, name_mark and font_mark are set exactly when they hold this byte.
inline constexpr std::uint8_t MARK_SET = 0xB1;
// The first and last parts of a record, all that list painting reads.
inline constexpr std::size_t BRIEF_HEAD_SIZE = INLINE_TEXT_OFFSET;
inline constexpr std::size_t BRIEF_TAIL_OFFSET = INLINE_TEXT_OFFSET + INLINE_TEXT_SIZE;
inline constexpr std::size_t BRIEF_TAIL_SIZE = MAILMESSAGE_SIZE - BRIEF_TAIL_OFFSET;
// The longest name a mailbox file named by a record may have (8.3 form).
inline constexpr std::size_t MAILBOX_NAME_CHARS = 12;

// Status letters. The client writes N, Y and F; D, I and X reach the Mail-Log from
// outside and are only shown.
enum : char {
    STATUS_UNREAD = 'N',
    STATUS_READ = 'Y',
    STATUS_DRAFT = 'F',
    STATUS_DELIVERED = 'D',
    STATUS_INTRANSIT = 'I',
    STATUS_UNDELIVERABLE = 'X',
};
enum : char { REGISTERED_YES = 'Y', REGISTERED_NO = 'N' };

// Byte indexes of the 5-byte date and the 8-byte stamp.
enum : std::size_t { DATE_YEAR, DATE_MONTH, DATE_DAY, DATE_HOUR, DATE_MINUTE };
enum : std::size_t {
    STAMP_YEAR, STAMP_MONTH, STAMP_DAY, STAMP_HOUR, STAMP_MINUTE, STAMP_SECOND, STAMP_HUNDREDTHS, STAMP_ZERO
};

// Year modulo 100, month, day, hour, minute, second, hundredths, 0.
using TIMESTAMP = std::array<std::uint8_t, 8>;

// One grid line cell, and the grid: 300 lines of 76 characters and a NUL, OEM set.
using TEXTLINE = std::array<char, TEXT_LINE_CELL>;
using MESSAGETEXT = std::array<TEXTLINE, TEXT_LINES>;
static_assert(sizeof(TEXTLINE) == TEXT_LINE_CELL);
static_assert(sizeof(MESSAGETEXT) == TEXT_GRID_SIZE);

#pragma pack(push, 1)
struct MAILMESSAGE {
    std::array<std::uint8_t, 5> date;     // year % 100, month, day, hour, minute (numbers)
    char status;                          // STATUS_*
    char registered;                      // 'Y' when a read receipt is wanted
    TIMESTAMP stamp;                      // identifies the message; read time in a read log record
    std::uint8_t reserved1;
    std::array<char, 42> from_name;       // as typed in the From field
    std::array<char, 69> subject;         // OEM set on disk
    std::array<char, INLINE_TEXT_SIZE> inline_text;  // lines 0-10, or the overflow form
    std::array<char, 48> user;            // may run on into host with a whole address text
    std::array<char, 48> host;
    std::array<char, 9> attachment_name;  // a renamed copy's name runs on into document_name
    std::array<char, 12> document_name;   // NUL-terminated only when shorter than 12
    std::uint8_t own_mark;
    std::uint8_t name_mark;
    std::uint8_t font_mark;
    std::array<std::uint8_t, 2> reserved2;

    // The overflow form lives inside inline_text: byte 205 marks it, the overflow
    // text file's name follows from byte 206.
    std::uint8_t& overflow_mark() {
        return reinterpret_cast<std::uint8_t&>(inline_text[OVERFLOW_MARK_OFFSET - INLINE_TEXT_OFFSET]);
    }
    std::uint8_t overflow_mark() const {
        return static_cast<std::uint8_t>(inline_text[OVERFLOW_MARK_OFFSET - INLINE_TEXT_OFFSET]);
    }
    char* overflow_name() { return &inline_text[OVERFLOW_NAME_OFFSET - INLINE_TEXT_OFFSET]; }
    const char* overflow_name() const { return &inline_text[OVERFLOW_NAME_OFFSET - INLINE_TEXT_OFFSET]; }
    bool isOverflow() const { return overflow_mark() == OVERFLOW_MARK; }

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};
#pragma pack(pop)

static_assert(sizeof(MAILMESSAGE) == MAILMESSAGE_SIZE);
static_assert(offsetof(MAILMESSAGE, date) == 0);
static_assert(offsetof(MAILMESSAGE, status) == 5);
static_assert(offsetof(MAILMESSAGE, registered) == 6);
static_assert(offsetof(MAILMESSAGE, stamp) == 7);
static_assert(offsetof(MAILMESSAGE, reserved1) == 15);
static_assert(offsetof(MAILMESSAGE, from_name) == 16);
static_assert(offsetof(MAILMESSAGE, subject) == 58);
static_assert(offsetof(MAILMESSAGE, inline_text) == INLINE_TEXT_OFFSET);
static_assert(offsetof(MAILMESSAGE, user) == 974);
static_assert(offsetof(MAILMESSAGE, host) == 1022);
static_assert(offsetof(MAILMESSAGE, attachment_name) == 1070);
static_assert(offsetof(MAILMESSAGE, document_name) == 1079);
static_assert(offsetof(MAILMESSAGE, own_mark) == 1091);
static_assert(offsetof(MAILMESSAGE, name_mark) == 1092);
static_assert(offsetof(MAILMESSAGE, font_mark) == 1093);
static_assert(offsetof(MAILMESSAGE, reserved2) == 1094);
static_assert(BRIEF_HEAD_SIZE + BRIEF_TAIL_SIZE == 249);

// The user text, which may be a whole address running on over the host bytes.
inline std::string_view RECORDUSERTEXT(const MAILMESSAGE& r) {
    return FIELDTEXT(r.user.data(), r.user.size() + r.host.size());
}
// The record's whole address: the user text alone when it names a server (an '@'
// after its first character), else the user text, " @ " and host.
inline std::string RECORDADDRESS(const MAILMESSAGE& r) {
    std::string address(RECORDUSERTEXT(r));
    if (address.find('@', 1) == std::string::npos) {
        address += " @ ";
        address += FIELDTEXT(r.host);
    }
    return address;
}
// The attachment copy's stored name: up to 12 characters from byte 1070.
inline std::string_view RECORDATTACHMENTNAME(const MAILMESSAGE& r) {
    return FIELDTEXT(r.attachment_name.data(), MAILBOX_NAME_CHARS);
}
// The overflow text file's stored name; empty unless the record is in overflow form.
inline std::string_view RECORDOVERFLOWNAME(const MAILMESSAGE& r) {
    return r.isOverflow() ? FIELDTEXT(r.overflow_name(), OVERFLOW_NAME_CHARS) : std::string_view();
}

// May a name taken from a record name one of a message's own files, its overflow
// text file or attachment copy? Records come from any workstation, so the name must
// be a plain file name of the mailbox directory (no drive, directory or way up, nor
// a trailing dot or blank the file system would drop) and none of the files the
// mailbox keeps for itself: the folder files "MAIL.DAT", "MAIL.LOG" and "*.FLD",
// folder descriptions "*.DES", receipts "*.RED", mailing lists "*.LST", the settings
// file "VELANTRW.INI", the address book "ZRNICK.DAT", nor a DOS device such as
// "LPT1". Every name read from a record is refused as a file that is not there
// unless this holds, and a name an attachment copy is given later must hold it too.
bool MESSAGEFILENAMEOK(std::string_view storedName);
