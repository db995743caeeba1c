#include "compose/mail_log_copy.h"

#include <array>
#include <cstddef>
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
    copy = delivered;
    copy.from_name.fill('\0');
    constexpr std::size_t both = sizeof copy.user + sizeof copy.host;
    static_assert(offsetof(MAILMESSAGE, host) == offsetof(MAILMESSAGE, user) + sizeof(MAILMESSAGE::user));
    if (address.size() < copy.user.size()) {
        // host keeps the sender's server, which is the server such a short address means.
        setFieldText(copy.user, address);
    } else if (address.size() <= MAILLOG_ADDRESS_MAX) {
        setFieldText(copy.user.data(), both, address);
    } else {
        // Cut, the address would name someone else; split, it stays whole.
        std::string user, server;
        PARSEMSGRECIPIENT(address, user, server);
        setFieldText(copy.user, user);
        setFieldText(copy.host, server);
    }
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
    if (mailLogPath.empty()) return 0;
    MAILMESSAGE copy;
    BUILDMAILLOGCOPY(delivered, address, copy);
    return APPENDMAILMESSAGE(mailLogPath, copy, text, attachPath) ? 1 : 0;
}
