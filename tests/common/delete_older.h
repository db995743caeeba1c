// Deleting one of the older messages of a folder, as processes under test do over
// and over: the older half is where a delete moves the most records.
#pragma once
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "reading/message_status.h"
#include "store/record_ops.h"

// Deletes, without asking, a message picked by rng from the older half of the
// folder named folderName (whose folder file is folderPath): its subject when it
// was deleted, else nothing.
inline std::optional<std::string> DELETEANOLDERMESSAGE(std::string_view folderName, const std::string& folderPath,
                                                       std::mt19937& rng) {
    const long n = GETMAILMESSAGECOUNT(folderPath);
    if (n == 0) return std::nullopt;
    const long p = n - 1 - static_cast<long>(rng() % static_cast<unsigned long>((n + 1) / 2));
    MAILMESSAGE r;
    GETMAILMESSAGEBRIEF(folderPath, r, p, n);
    std::string subject(FIELDTEXT(r.subject));
    if (DELETEMAILMESSAGE(folderName, p, n, true) != 1) return std::nullopt;
    return subject;
}
