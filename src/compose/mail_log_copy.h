// The sender's mail log copy of a registered message: one record per recipient in
// the sender's "Mail-Log", carrying the stamp of that recipient's copy so that the
// receipt the recipient's workstation returns finds it.
#pragma once
#include <string>
#include <string_view>

#include "addressing/recipient_form.h"
#include "store/mail_message.h"

// Characters of the recipient's address the user and host bytes hold together.
inline constexpr std::size_t MAILLOG_ADDRESS_MAX = RECORD_ADDRESS_MAX;

// The log copy of a delivered record: from_name emptied, the recipient's address in
// user (running over host when it is longer than 47 characters), status 'N',
// own_mark set; stamp and registered as delivered. An address too long for the 96
// bytes is stored split, user name in user and server name in host, which readers
// join again with " @ ".
void BUILDMAILLOGCOPY(const MAILMESSAGE& delivered, std::string_view address, MAILMESSAGE& copy);

// The DOS path of CURRENT_USER's mail log on the preferred server (a bindery
// request); empty when it cannot be named.
std::string MAILLOGPATH();

// Appends the log copy, with its own copy of the overflow text and of the
// attachment, to the mail log at mailLogPath (MAILLOGPATH). 1 on success, 0 on
// failure or an empty path.
int APPENDMAILLOGCOPY(std::string_view mailLogPath, const MAILMESSAGE& delivered, std::string_view address,
                      const MESSAGETEXT& text, std::string_view attachPath);
