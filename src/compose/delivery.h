// Delivery without a mail server: the sending workstation appends one copy of the
// message to every recipient's inbox on that recipient's file server, follows
// "ALIAS" redirections, sends the new-mail broadcast, and for registered mail writes
// a mail log copy per recipient. Every switch of the shell's preferred connection is
// undone before the operation goes on; connections made for a recipient are logged
// out and detached before the next one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "addressing/recipient_entry.h"
#include "store/mail_message.h"

// Redirections followed for one recipient; needing one more is an alias loop.
inline constexpr int MAX_ALIAS_REDIRECTIONS = 8;
// More recipients than this, or a text of more lines than MAX_COPYLIST_TEXT_LINES,
// gets the one-line summary instead of the list of names.
inline constexpr std::size_t MAX_COPYLIST_RECIPIENTS = 30;
inline constexpr int MAX_COPYLIST_TEXT_LINES = 297;

// The mailbox a copy reached, after aliases.
struct DELIVEREDMAILBOX {
    std::string user;
    std::string server;
};

// Told of every copy appended, in delivery order: the recipient's entry and where
// the copy went. Refused recipients are reported through message boxes instead.
using DeliveryListener = std::function<void(const RECIPIENTENTRY& entry, const DELIVEREDMAILBOX& mailbox)>;

// Checks every recipient (server reachable, user exists) and drops the others, each
// reported in its own box; adds the copy list to the text when more than one is
// left; delivers one copy to each, with a fresh stamp per recipient, and for a
// record with registered 'Y' appends its mail log copy (one that cannot be written
// is reported with "Cannot Access File:  %s"). Returns the number of recipients
// whose inbox received the copy. Recipients that fail at delivery stay in the list.
int POSTMAILMESSAGE(RECIPIENTLIST& recipients, MAILMESSAGE& record, MESSAGETEXT& text,
                    std::string_view attachPath, const DeliveryListener& listener = {});

// One copy to one recipient, following up to MAX_ALIAS_REDIRECTIONS aliases. Kind 2
// (BCC) gives that copy the blind-copy notice at the top; text itself is left as it
// was. 1 when the copy was appended to the final recipient's inbox, else 0 (the
// reason shown in a box). reached, when given, names that inbox's owner and server.
int POSTMAILMESSAGECLASSIC(std::string_view user, std::string_view host, std::uint8_t kind,
                           MAILMESSAGE& record, const MESSAGETEXT& text, std::string_view attachPath,
                           DELIVEREDMAILBOX* reached = nullptr);

// Writes the copy list for these recipients into the text: "TO: " and the TO
// addresses above the text, "CC: " and the CC addresses below it, never a BCC
// address; the summary line instead for many recipients or a long text.
void ADDCOPYLIST(const RECIPIENTLIST& recipients, MESSAGETEXT& text);

// A new message stamp from the clock. Stamps handed out by this program only ever
// increase, so two copies delivered within one hundredth of a second still carry
// different stamps, which is what a receipt finds its mail log record by.
void BUILDDELIVERYSTAMP(TIMESTAMP& stamp);
