// Recipient lists as tests write and compare them: (text, kind) pairs in list order.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "addressing/recipient_entry.h"

using Entries = std::vector<std::pair<std::string, int>>;

inline Entries entriesOf(const RECIPIENTLIST& list) {
    Entries out;
    for (const RECIPIENTENTRY& e : list) out.emplace_back(std::string(RECIPIENTTEXT(e)), e.kind);
    return out;
}

inline RECIPIENTLIST listOf(const Entries& entries) {
    RECIPIENTLIST list;
    for (const auto& [text, kind] : entries)
        list.push_back(MAKERECIPIENTENTRY(text, static_cast<std::uint8_t>(kind)));
    return list;
}
