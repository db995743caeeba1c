// What users type as a recipient, split into its user and server: the grammar every
// recipient field, address book and list shares.
#pragma once
#include <string>
#include <string_view>

// Splits an expression into user and server (each at most 48 characters). The "@"
// is optional; a missing server is the current mail server; whatever follows the
// server is ignored. Input it cannot use gives two empty names.
void PARSEMSGRECIPIENT(std::string_view text, std::string& user, std::string& server);
// The same operation under the name the mail log uses.
void PARSEMSGRECIPIENTSHORT(std::string_view text, std::string& user, std::string& server);
