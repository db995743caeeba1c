#include "compose/mail_log_copy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "addressing/recipient_form.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "resources/string_table.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kMailLogName = 64;  // "Mail-Log"

void putText(char* field, std::size_t room, std::string_view text) {
    std::memset(field, 0, room);
    std::memcpy(field, text.data(), std::min(text.size(), room - 1));
}
}  // namespace

void BUILDMAILLOGCOPY(const MAILMESSAGE& delivered, std::string_view address, MAILMESSAGE& copy) {
    copy = delivered;
    copy.from_name.fill('\0');
    constexpr std::size_t both = sizeof copy.user + sizeof copy.host;
    static_assert(offsetof(MAILMESSAGE, host) == offsetof(MAILMESSAGE, user) + sizeof(MAILMESSAGE::user));
    if (address.size() < copy.user.size()) {
        // host keeps the sender's server, which is the server such a short address means.
        putText(copy.user.data(), copy.user.size(), address);
    } else if (address.size() <= MAILLOG_ADDRESS_MAX) {
        putText(copy.user.data(), both, address);
    } else {
        // Cut, the address would name someone else; split, it stays whole.
        std::string user, server;
        PARSEMSGRECIPIENT(address, user, server);
        putText(copy.user.data(), copy.user.size(), user);
        putText(copy.host.data(), copy.host.size(), server);
    }
    copy.status = STATUS_UNREAD;
    copy.own_mark = MARK_SET;
}

std::string MAILLOGPATH() {
    std::array<char, MAILBOXPATH_ROOM> path{};
    if (!BUILDFILENAME(path, FIELDTEXT(CURRENT_USER, sizeof CURRENT_USER), STRINGTABLETEXT(kMailLogName)))
        return {};
    return path.data();
}

int APPENDMAILLOGCOPY(std::string_view mailLogPath, const MAILMESSAGE& delivered, std::string_view address,
                      const MESSAGETEXT& text, std::string_view attachPath) {
    if (mailLogPath.empty()) return 0;
    MAILMESSAGE copy;
    BUILDMAILLOGCOPY(delivered, address, copy);
    return APPENDMAILMESSAGE(mailLogPath, copy, text, attachPath) ? 1 : 0;
}
