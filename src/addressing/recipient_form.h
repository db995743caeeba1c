// Recipient expressions as users type them, and the stored address form: the user
// name alone on the current mail server, else user, " @ ", server.
#pragma once
#include <string>
#include <string_view>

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
