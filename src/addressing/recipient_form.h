// Recipient expressions as users type them, and the stored address form: the user
// name alone on the current mail server, else user, " @ ", server.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "addressing/recipient_parse.h"
#include "store/mail_message.h"

// The stored address of user and server after nickname substitution (once, not
// again on the result); user and server are updated to what the address names. An
// empty user gives an empty address and server.
void EXPANDMSGRECIPIENT(std::string& address, std::string& user, std::string& server);

// Parse, then expand: the expression becomes its stored address in place.
void PARSEANDEXPANDMSGRECIPIENT(std::string& text);

// Characters of an address text that a record's user and host bytes hold together.
inline constexpr std::size_t RECORD_ADDRESS_MAX = 95;
// Puts an address text into a record's user and host: into user alone when it fits
// there (host keeps what it had), running on over host when it is longer than 47
// characters, and split into user name and server name, which readers join again
// with " @ ", when even the 96 bytes would cut it (cut, it could name someone else).
void setRecordAddress(MAILMESSAGE& record, std::string_view address);
