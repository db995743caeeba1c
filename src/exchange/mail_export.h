// A message of the store as an Internet message (RFC 5322 with MIME): for a mbox
// file (a "From " line before it, "From " lines of its body quoted the mboxrd way,
// LF line ends) or for an .eml file of its own (CRLF). The text is the grid joined
// as the grid conversion joins it, in UTF-8; a grid whose line breaks that joining
// would not give back goes as format=flowed lines instead, which readers join the
// same way. What no header of Internet mail holds and a round trip needs (the
// stamp's seconds and hundredths, the record's own date, whose copy it is, the
// OEM font) goes into X-Velantrix- headers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_message.h"

enum class ExportFormat { Mbox, Eml };

// The logged-in user whose folder is exported: the sender of the own copies.
struct ExportOwner {
    std::string user, server, fullName;
};

// One message as the folder holds it.
struct ExportMessage {
    const MAILMESSAGE* stored = nullptr;  // as stored: subject in the OEM set
    const MESSAGETEXT* text = nullptr;
    bool mailLog = false;                 // a record of the Mail-Log (its stamp becomes the read time)
    bool hasAttachment = false;
    std::string documentName;             // LSTRCPY_ORIG_DOCNAME's name of the attached file
};

// Writes bytes out; false when they could not be written.
using ExportWrite = std::function<bool(std::string_view)>;
// Reads the next bytes of the attached file: the count, 0 at its end, -1 on failure.
using ExportRead = std::function<std::int64_t(char* buffer, std::size_t size)>;

// The Message-ID's 32 hex digits: a hash of the bytes of the record that never
// change while it lies in a folder: date, stamp (not in the Mail-Log, where the
// receipt replaces it), from_name, subject, user and host, document_name.
std::string EXPORTMESSAGEHASH(const MAILMESSAGE& stored, bool mailLog);

// The addresses a text's copy list names (the "TO: " lines at its top, after a BCC
// notice, and the "CC: " lines after its end), as address texts ("BOB",
// "HEIDI @ SALES").
void COPYLISTADDRESSES(const MESSAGETEXT& text, std::vector<std::string>& to, std::vector<std::string>& cc);

// The text as the body carries it: the joined paragraph lines, or with flowed the
// grid's own lines (space-stuffed), both in UTF-8 without line ends.
std::vector<std::string> EXPORTBODYLINES(const MESSAGETEXT& text, bool& flowed);

enum class ExportResult { Written, WriteFailed, AttachmentCut };
// Writes the message; readAttachment is asked for the attached file's bytes when
// message.hasAttachment. AttachmentCut: written whole as a message, but the file
// could not be read to its end (what was read is in it).
ExportResult EXPORTMAILMESSAGE(const ExportMessage& message, const ExportOwner& owner, ExportFormat format,
                               const ExportWrite& write, const ExportRead& readAttachment);
