/*
 * Works in two stages on one record. BUILDCOMPOSEDMESSAGE fills it from the window's fields with
 * user and host naming the first recipient; SENDMAILMESSAGE then overwrites those with the sender
 * and passes the record to POSTMAILMESSAGE. A caller that also wants the composed form, as for
 * filing, must use or copy it before sending.
 */
#include "compose/send_message.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "addressing/recipient_form.h"
#include "addressing/recipient_list.h"
#include "netware/bindery.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
// Characters of the To field's first line that name the record's addressee.
constexpr std::size_t kToLineChars = 96;

// Cuts behind the last backslash, slash or colon, so "C:NOTE.TXT" gives "NOTE.TXT"; a path ending
// in a separator gives an empty name.
std::string_view lastPathPart(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void buildComposed(const COMPOSEDFIELDS& f, MAILMESSAGE& record, MESSAGETEXT& text) {
    std::memset(&record, 0, sizeof record);
    std::memset(text.data(), 0, sizeof text);
    if (!f.attachPath.empty()) {
        const std::string_view name = f.documentName.empty() ? lastPathPart(f.attachPath) : f.documentName;
        // Twelve bytes, without a NUL when the name fills them.
        std::memcpy(record.document_name.data(), name.data(), std::min(name.size(), record.document_name.size()));
    }
    SETMAILMESSAGECURRENTTIME(record);
    BUILDTIMESTAMP(record.stamp);

    // The lines are copied because ANSITOOEM converts in place and the fields only view the
    // caller's text.
    std::vector<std::string> lines(f.bodyLines.begin(), f.bodyLines.end());
    for (std::string& line : lines) ANSITOOEM(line);
    MESSAGELINESTOBUFFER(lines, text);

    std::string subject(f.subject.substr(0, SUBJECT_CHARS));
    ANSITOOEM(subject);
    setFieldText(record.subject, subject);
    record.own_mark = MARK_SET;

    // The first line is cut to 96 characters before the comma is looked for: "ANNA @ SRV1, BOB"
    // leaves "ANNA @ SRV1". Without a line break or a comma the find gives npos and substr keeps
    // everything.
    std::string_view first = f.toText.substr(0, f.toText.find_first_of("\r\n"));
    first = first.substr(0, kToLineChars);
    first = first.substr(0, first.find(','));
    std::string user, host;
    PARSEMSGRECIPIENT(first, user, host);
    setFieldText(record.user, user);
    setFieldText(record.host, host);
}
}  // namespace

int BUILDCOMPOSEDMESSAGE(const COMPOSEDFIELDS& fields, MAILMESSAGE& record, MESSAGETEXT& text) {
    try {
        buildComposed(fields, record, text);
        return 1;
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
}

int SENDMAILMESSAGE(MAILMESSAGE& record, MESSAGETEXT& text, RECIPIENTLIST& recipients, std::string_view fromText,
                    bool registered, bool oemFont, std::string_view attachPath, std::string* toText,
                    const DeliveryListener& listener) {
    record.status = STATUS_UNREAD;
    record.attachment_name.fill('\0');
    record.registered = registered ? REGISTERED_YES : REGISTERED_NO;
    record.own_mark = 0;  // the recipients' copy
    // Until here user and host named the first recipient; from here on they name the sender.
    setFieldText(record.user, currentUser());
    setFieldText(record.host, currentServer());
    setFieldText(record.from_name, fromText.substr(0, FROM_NAME_CHARS));
    // The mark is only set, not cleared: without oemFont it keeps what the record brought, which
    // is zero from buildComposed.
    if (oemFont) record.font_mark = MARK_SET;

    const int count = POSTMAILMESSAGE(recipients, record, text, attachPath, listener);
    // Joined after delivery, because POSTMAILMESSAGE may have taken entries out of the list.
    if (toText) ADDRESSARRAYTOSTRING(recipients, *toText, RECIPIENT_TO);
    return count;
}
