/*
 * Holds the one installed directory source and asks it anew on each call, so nothing is cached
 * here; the path and name helpers work on their argument alone.
 */
#include "store/mailbox.h"

#include <cstring>
#include <utility>

#include "platform/dos/dos_path.h"

namespace {
// Besides letters and digits, what DOS allows in a file name.
constexpr char kNamePunctuation[] = "!#$%&'()-^_`{}~";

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
    // "C:" gets no backslash, which would turn the drive's current directory into its root.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}

std::string FOLDERDIRECTORY(const std::string& folderPath) {
    const std::size_t cut = folderPath.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : folderPath.substr(0, cut + 1);
}

bool PLAINMAILBOXNAME(std::string_view name) {
    if (name.empty() || name.size() > PLAIN_NAME_CHARS) return false;
    for (char c : name) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // strchr also finds the terminating NUL, so without the '\0' test a name with an embedded
        // NUL would pass as punctuation.
        if (!letterOrDigit && (c == '\0' || !std::strchr(kNamePunctuation, c))) return false;
    }
    return !DOSDEVICENAME(name);
}
