// Whole folders of the logged-in user to and from Internet mail files: a folder
// exported to one mbox file or to a directory of .eml files, and a mbox file or
// .eml files imported into one of the user's own folders. Both read and write one
// message at a time. An export writes its file under a temporary name beside the
// target and renames it at the end, so a failure leaves no half-written file; an
// .eml export writes each message that way.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/mail_export.h"

// Where the operations tell what happened: one line for each problem (a message's
// place and what was wrong with it), and how far they are.
struct ExchangeReport {
    std::function<void(const std::string& line)> problem;
    // Messages done, and for an import the bytes read of the bytes in all.
    std::function<void(long messages, long total, std::int64_t bytes, std::int64_t allBytes)> progress;
};

struct ExchangeCount {
    long messages = 0;   // exported, or imported
    long skipped = 0;    // imports with nothing readable in them
    long total = 0;      // in the folder, or read from the input
    std::string error;   // why it failed, when it did
};

// Exports the user's folder (NEW-Mail, Mail-Log or an own folder) to a mbox file
// (Mbox) or into a directory of .eml files (Eml), made when it is missing; each
// .eml file is named by the message's hash, so an export again gives the same
// names. True when every message was written; a message whose overflow text or
// attached file is missing is written as the store has it, and reported.
bool EXPORTMAILFOLDER(std::string_view folder, ExportFormat format, const std::string& target,
                      const ExchangeReport& report, ExchangeCount& count);

// The folder an import goes into: one of the user's own folders, made as filing
// makes one when it is not there. The inbox and the mail log take no imports:
// mail arrives in the inbox only by delivery, and the log's records stand for
// receipts still awaited. False with the reason in error; created tells whether it
// was made.
bool IMPORTTARGETFOLDER(std::string_view typed, std::string& folder, bool& created, std::string& error);

// Imports a mbox file (Mbox) or one .eml message (Eml) into the user's folder:
// every message as a filed copy (read, asking for no receipt), its text wrapped
// into the grid, an attached file copied into the mailbox. A message that cannot
// be read whole is imported as far as it can be, one with nothing readable in it
// skipped, and each is reported with its place. False when the input cannot be
// read or the folder cannot be written (the import stops there).
bool IMPORTMAILFILE(const std::string& path, bool eml, std::string_view folder, const ExchangeReport& report,
                    ExchangeCount& count);
