#include "store/mail_folders.h"

#include <array>

#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "store/mailbox.h"

char NEW_MAIL[16] = "";
char MAIL_LOG[16] = "";
std::uint32_t NEWMAILUPDATESTAMP = 0;

namespace {
// The folder's size at the moment of NEWMAILUPDATESTAMP: DOS times step by two
// seconds, so a second append within the same two seconds shows only in the size.
std::uint32_t rememberedSize = 0;
}  // namespace

bool isInbox(std::string_view folder) { return NAMESEQUAL(folder, NEW_MAIL); }
bool isMailLog(std::string_view folder) { return NAMESEQUAL(folder, MAIL_LOG); }

bool isDraftOrNew(const MAILMESSAGE& record, std::string_view folder) {
    return record.status == STATUS_DRAFT || (isInbox(folder) && record.status == STATUS_UNREAD);
}

std::string mailFolderPath(std::string_view folder) {
    std::array<char, MAILBOXPATH_ROOM> path{};
    if (!BUILDFILENAME(path, CURRENT_USER, folder)) return {};
    return path.data();
}

FolderChangeStamp folderChangeStamp(std::string_view folderPath) {
    if (folderPath.empty()) return {};
    DosSearch search;
    DosFindData found;
    if (search.first(folderPath, DOS_ATTR_NORMAL, found) != 0) return {};
    return {(std::uint32_t{found.time} << 16) | found.date, found.size};
}

bool folderChanged(std::string_view folderPath) {
    const FolderChangeStamp now = folderChangeStamp(folderPath);
    if (now.stamp == NEWMAILUPDATESTAMP && now.size == rememberedSize) return false;
    NEWMAILUPDATESTAMP = now.stamp;
    rememberedSize = now.size;
    return true;
}

void rememberFolder(std::string_view folderPath) { folderChanged(folderPath); }

void useCurrentUserMailbox() {
    SETMAILBOXDIRECTORYSOURCE([] { return mailFolderPath(""); });
}
