#include "store/mailbox.h"

#include <utility>

namespace {
MailboxDirectorySource& source() {
    static MailboxDirectorySource s;
    return s;
}
}  // namespace

MailboxDirectorySource SETMAILBOXDIRECTORYSOURCE(MailboxDirectorySource s) {
    return std::exchange(source(), std::move(s));
}

std::string CURRENTMAILBOXDIRECTORY() {
    if (!source()) return {};
    std::string dir = source()();
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}

std::string FOLDERDIRECTORY(const std::string& folderPath) {
    const std::size_t cut = folderPath.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : folderPath.substr(0, cut + 1);
}
