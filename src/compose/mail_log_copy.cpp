/*
 * Derives the log record from a delivered one and appends it to the sender's own log. Callers get
 * the path from MAILLOGPATH first and pass it to APPENDMAILLOGCOPY, so one path can serve several
 * recipients.
 */
#include "compose/mail_log_copy.h"

#include <array>
#include <string>

#include "addressing/recipient_form.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "resources/string_table.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kMailLogName = 64;  // "Mail-Log"
}  // namespace

void BUILDMAILLOGCOPY(const MAILMESSAGE& delivered, std::string_view address, MAILMESSAGE& copy) {
    // The whole record is copied first, so whatever is not overwritten below, the stamp above all,
    // stays as delivered.
    copy = delivered;
    copy.from_name.fill('\0');
    // A short address keeps the sender's server in host, which is the server it means.
    setRecordAddress(copy, address);
    copy.status = STATUS_UNREAD;
    copy.own_mark = MARK_SET;
}

std::string MAILLOGPATH() {
    std::array<char, MAILBOXPATH_ROOM> path{};
    if (!BUILDFILENAME(path, currentUser(), STRINGTABLETEXT(kMailLogName))) return {};
    return path.data();
}

int APPENDMAILLOGCOPY(std::string_view mailLogPath, const MAILMESSAGE& delivered, std::string_view address,
                      const MESSAGETEXT& text, std::string_view attachPath) {
    // MAILLOGPATH reports failure as an empty path, which ends here as 0 before a record is built.
    if (mailLogPath.empty()) return 0;
    MAILMESSAGE copy;
    BUILDMAILLOGCOPY(delivered, address, copy);
    return APPENDMAILMESSAGE(mailLogPath, copy, text, attachPath) ? 1 : 0;
}
