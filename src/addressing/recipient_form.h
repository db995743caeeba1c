// Recipient expressions as users type them, and the stored address form: the user
// name alone on the current mail server, else user, " @ ", server.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "store/mail_message.h"

// Splits an expression into user and server (each at most 48 characters). The "@"
// is optional; a missing server is the current mail server; whatever follows the
// server is ignored. Input it cannot use gives two empty names.
void PARSEMSGRECIPIENT(std::string_view text, std::string& user, std::string& server);
// The same operation under the name the mail log uses.
void PARSEMSGRECIPIENTSHORT(std::string_view text, std::string& user, std::string& server);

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
