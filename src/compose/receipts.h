// Registered mail without a mail server: the reader's workstation drops a 14-byte
// receipt file (RECEIPTFILE) into the sender's mailbox, and the sender's client
// collects it and marks the matching mail log record read with the time of reading.
#pragma once
#include <cstdint>
#include <string_view>

#include "store/mail_message.h"

// Creation failures other than "the name exists" (no right to create, a full
// volume) end the search for a free receipt name after this many.
inline constexpr int RECEIPT_CREATE_FAILURES = 8;

// Posts the receipt for a registered copy just marked read: a new "????????.RED" in
// the sender's mailbox on the sender's server, the first free name from
// "AAAAAAAA.RED" on. Failures are reported to the user (strings 144, 155). True
// when the receipt was posted.
bool POSTRECEIPTNOTIFYCLASSIC(const MAILMESSAGE& record);

// Collects the receipts in the current user's mailbox and applies them to the mail
// log. A receipt still held by its writer is left for the next pass; a mail log that
// stays busy through one bounded retry, or cannot be written, ends the pass, leaving
// that receipt and the rest for the next one. One that is not a receipt (too short, no valid date and
// time) is deleted unread. Only names of eight capital letters and ".RED" are ever
// opened. Returns 0.
int ANYTHINGNEW();

// Marks every mail log record whose 8-byte stamp equals stamp (and, with a
// non-empty address, whose addressee is that address) with status; for 'Y' the
// stamp becomes newStamp. 1 when a record was rewritten, 0 when none matched or
// there is no mail log, -1 when the mail log stayed busy or a record could not be
// written (the records written before it stay changed).
int MAILLOGUPDATE(const TIMESTAMP& stamp, const TIMESTAMP& newStamp, std::string_view address, char status);

// After the user's confirmation, drops every read ('Y') record from the mail log,
// with its overflow text file and attachment copy; the others keep their order.
// When the log cannot be had or written it is left as it was, and a file that
// cannot be deleted stays; either is reported with "Cannot Access File:  %s".
void PURGEMAILLOG();
