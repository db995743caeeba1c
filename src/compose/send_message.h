// Sending a composed message: the record the recipients receive is made from the
// composed one and handed to delivery.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "addressing/recipient_entry.h"
#include "compose/delivery.h"
#include "store/mail_message.h"

// From text characters the record keeps.
inline constexpr std::size_t FROM_NAME_CHARS = 40;
// Subject characters the record keeps.
inline constexpr std::size_t SUBJECT_CHARS = 67;

// What a composed message is made of, as the create window's fields hold it (texts
// in the ANSI set).
struct COMPOSEDFIELDS {
    std::string_view toText;                    // the To field: its first recipient addresses the record
    std::string_view subject;
    std::span<const std::string> bodyLines;     // the body's lines as the editor shows them
    std::string_view attachPath;                // empty: no attached file
    std::string_view documentName;              // empty: the last part of attachPath
};

// The composed record and grid, both zero-filled first: date and stamp now, subject
// and body in the OEM set with the 76-column word wrap, own_mark set, user and host
// the first recipient of the To text, document_name for an attached file. 1, or 0
// when memory ran out (reported; record and text are then not to be used).
int BUILDCOMPOSEDMESSAGE(const COMPOSEDFIELDS& fields, MAILMESSAGE& record, MESSAGETEXT& text);

// Turns the composed record into the recipients' copy (status 'N', registered 'Y' or
// 'N', own_mark 0, the sender CURRENT_USER on CURRENT_SERVER, from_name the From text,
// font_mark for the fixed OEM font) and delivers it to the recipient list, which
// loses the recipients that cannot be reached. toText, when given, becomes the list's
// TO entries joined again, whatever the outcome. Returns the number of recipients
// that received the message.
int SENDMAILMESSAGE(MAILMESSAGE& record, MESSAGETEXT& text, RECIPIENTLIST& recipients, std::string_view fromText,
                    bool registered, bool oemFont, std::string_view attachPath, std::string* toText = nullptr,
                    const DeliveryListener& listener = {});
