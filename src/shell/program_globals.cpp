#include "shell/program_globals.h"

#include <array>
#include <cctype>
#include <cstring>

#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "platform/dos/dos_file.h"
#include "shell/ui_services.h"
#include "store/mailbox.h"

char PROGRAM_NAME_HEADER[80] = "";
char DATE_STRING[16] = "";
char TIME_STRING[16] = "";
char NEW_MAIL[16] = "";
char MAIL_LOG[16] = "";
std::uint8_t DEFAULTCONNECTION = 0;
std::uint32_t NEWMAILUPDATESTAMP = 0;
std::uint32_t NEWMAILUPDATESIZE = 0;
char DEFAULT_ADDR_BOOK[50] = "";
char CURRENT_FOLDER[50] = "";

namespace {
template <std::size_t N>
void load(char (&out)[N], unsigned n) {
    std::strncpy(out, STRING(n), N - 1);
    out[N - 1] = '\0';
}
}  // namespace

void LOADPROGRAMSTRINGS() {
    load(PROGRAM_NAME_HEADER, 46);
    load(DATE_STRING, 51);
    load(TIME_STRING, 52);
    load(NEW_MAIL, 63);
    load(MAIL_LOG, 64);
}

namespace {
bool sameFolder(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

bool ISINBOX(std::string_view folder) { return sameFolder(folder, NEW_MAIL); }
bool ISMAILLOG(std::string_view folder) { return sameFolder(folder, MAIL_LOG); }

std::string FOLDERPATH(std::string_view folder) {
    std::array<char, MAILBOXPATH_ROOM> path{};
    if (!BUILDFILENAME(path, CURRENT_USER, folder)) return {};
    return path.data();
}

FolderChangeStamp FOLDERCHANGESTAMP(std::string_view folderPath) {
    if (folderPath.empty()) return {};
    DosSearch search;
    DosFindData found;
    if (search.first(folderPath, DOS_ATTR_NORMAL, found) != 0) return {};
    return {(std::uint32_t{found.time} << 16) | found.date, found.size};
}

bool FOLDERCHANGED(std::string_view folderPath) {
    const FolderChangeStamp now = FOLDERCHANGESTAMP(folderPath);
    if (now.stamp == NEWMAILUPDATESTAMP && now.size == NEWMAILUPDATESIZE) return false;
    NEWMAILUPDATESTAMP = now.stamp;
    NEWMAILUPDATESIZE = now.size;
    return true;
}

void FOLDERREMEMBER(std::string_view folderPath) { FOLDERCHANGED(folderPath); }

void USECURRENTUSERMAILBOX() {
    SETMAILBOXDIRECTORYSOURCE([] { return FOLDERPATH(""); });
}
