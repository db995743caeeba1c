// Internet messages read into records of the store: a mbox file (mboxrd or the
// older forms) or one .eml message, fed in pieces of any size, so that a file of
// any length costs the memory of one message. Every input is hostile: lines are
// cut into pieces of at most IMPORT_LINE_PIECE bytes and never held whole, header
// fields and texts have bounds, MIME nesting has a depth limit, and what cannot be
// read is reported with the message's place and imported as far as it goes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_message.h"

inline constexpr std::size_t IMPORT_LINE_PIECE = 16384;
inline constexpr std::size_t IMPORT_HEADER_CHARS = 8192;  // of one header field kept
inline constexpr int IMPORT_MIME_DEPTH = 8;
inline constexpr std::size_t IMPORT_LISTED_PARTS = 20;

// Where the bytes of the one attached file of a message go (the mailbox's new
// attachment copy). open() is called at most once per message.
class ImportAttachment {
public:
    virtual ~ImportAttachment() = default;
    // A new file for the message; its stored name, or false when none can be had.
    virtual bool open(std::string& storedName) = 0;
    virtual bool write(std::string_view bytes) = 0;
    // Closes it; false when the file could not be completed.
    virtual bool close() = 0;
};

struct ImportedMessage {
    long number = 0;            // 1 for the first message of the input
    std::int64_t offset = 0;    // byte offset of its first line
    long line = 0;              // and that line's number, from 1
    MAILMESSAGE record{};       // subject in the OEM set; status 'Y', no receipt wanted
    MESSAGETEXT text{};
    // The attachment copy made for it; when the record's attachment_name stayed
    // empty, a copy that could not be completed, which the caller removes.
    std::string storedName;
    std::vector<std::string> problems;  // one line each, in the order met
    bool skipped = false;       // nothing of it was readable
};

// The logged-in user, whose own messages (From his address) become own copies.
struct ImportOwner {
    std::string user, server;
};

class MailImporter {
public:
    enum class Input { Mbox, Eml };
    using Done = std::function<void(ImportedMessage&)>;
    MailImporter(Input input, ImportOwner owner, ImportAttachment& attachment, Done done);
    ~MailImporter();
    MailImporter(const MailImporter&) = delete;
    MailImporter& operator=(const MailImporter&) = delete;

    // The next bytes of the input; each message is handed to done as soon as its
    // end is seen.
    void feed(std::string_view bytes);
    // The input ended: the last message is handed on.
    void finish();
    std::int64_t bytesRead() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The name an attached file keeps as its document name: the last part of the
// given name (no drive, directory or way up), in the characters DOS allows, cut to
// 8.3, and no device or file of the mailbox's own; else "ATTACH" with the
// extension the name or the type suggests.
std::string SAFEDOCUMENTNAME(std::string_view given, std::string_view mimeType);
