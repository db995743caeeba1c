// Recipient lists: the entries of one message, and their conversion to and from the
// text of a To, CC or BCC field (expressions separated by commas).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "addressing/recipient_entry.h"

// Appends a copy of entry; kind 255 keeps the entry's own kind, any other value is
// stored as the copy's kind. 1, or 0 when memory ran out (reported; list unchanged).
int ADDADDRESSTOARRAY(RECIPIENTLIST& list, const RECIPIENTENTRY& entry, unsigned kind);

// 1 when some entry's text equals text (case ignored, any kind), else 0.
int INADDRESSARRAY(std::string_view text, const RECIPIENTLIST& list);

// The entry as the list of selected recipients shows it: "(CC) " or "(BCC) " before
// the text for kinds 1 and 2, the bare text for any other kind.
void ADDRESSENTRYTOLIST(const RECIPIENTENTRY& entry, std::string& display);
// The inverse: fills all 251 bytes of entry from a display text.
void ADDRESSLISTTOENTRY(std::string_view display, RECIPIENTENTRY& entry);

// The expressions of a field's text: it splits at commas outside braces, nesting
// counted (a "}" with no "{" open does not count). Empty text has none; a trailing
// comma gives a last expression that is empty.
std::vector<std::string_view> SPLITRECIPIENTFIELD(std::string_view text);

// Replaces every entry of the given kind by the expressions of text, then rewrites
// all entries in stored form and expands personal mailing lists ("##NAME") and
// groups ("#GROUP") into their members; entries left empty are removed. 1, or 0
// when memory ran out (reported; the list keeps what was built up to then).
int ADDRESSSTRINGTOARRAY(std::string_view text, RECIPIENTLIST& list, std::uint8_t kind);

// The entries of the given kind joined with ", "; empty when there are none.
// 1, or 0 when memory ran out (reported; text empty).
int ADDRESSARRAYTOSTRING(const RECIPIENTLIST& list, std::string& text, std::uint8_t kind);
