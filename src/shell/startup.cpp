#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/full_name.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "platform/nwshell/nw_shell.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"

namespace {
constexpr unsigned kNotLoggedIn = 165;    // "Workstation %s\ris not logged in to a file server!\r..."
constexpr unsigned kBadMailServer = 158;  // "Invalid VLSERVER environmental variable setting.\r..."

// With no mail server configured the shell's preferred server is the mail server,
// and only a logged-in connection there names a user: without one the program
// would come up with an empty identity and an empty inbox and never say why.
bool workstationLoggedIn() {
    char login[NW_NAME_ROOM];
    if (GETLOGINNAME(login) == 0) return true;
    const std::string station = NWCURRENTSHELL() ? NWCURRENTSHELL()->stationName() : NWDEFAULTSTATION();
    char text[400];
    std::snprintf(text, sizeof text, STRING(kNotLoggedIn), station.c_str(), station.c_str());
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONERROR | VL_MB_OK, HELP_NOT_LOGGED_IN);
    return false;
}
}  // namespace

bool CHOOSEMAILSERVER() {
    SAVEPREFERREDCONNECTION = GETPREFERREDCONNECTION();
    char server[100];
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLSERVER", "", server, sizeof server);
    if (!server[0]) GETPROFILEENVSTRING(PROFILE_SECTION, "ZRSERVER", "", server, sizeof server);
    if (!server[0]) return workstationLoggedIn();
    {
        FileServerAttachment attachment(server);
        if (attachment.result() == ATTACH_LOGGED_IN) {
            attachment.keep();
            return true;
        }
        // A connection made just for this check is not the user's: the attachment
        // takes it back here, before the user is told.
    }
    char text[300];
    std::snprintf(text, sizeof text, STRING(kBadMailServer), server);
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONERROR | VL_MB_OK, HELP_MAIL_SERVER_INVALID);
    return false;
}

void LOADIDENTITY() {
    DEFAULTCONNECTION = GETPREFERREDCONNECTION();
    READIDENTITY();
}

void READIDENTITY() {
    PREFERREDCONNECTION = GETPREFERREDCONNECTION();
    // A name that cannot be read is empty, never the one of the server before.
    CURRENT_USER[0] = CURRENT_SERVER[0] = CURRENT_FULLNAME[0] = '\0';
    GETLOGINNAME(CURRENT_USER);
    GETSERVERNAME(CURRENT_SERVER);
    GETFULLNAME(CURRENT_USER, "", CURRENT_FULLNAME);
    useCurrentUserMailbox();
}

void LOADSETTINGSFILE(int screenWidth, int screenHeight) {
    std::memset(&INIPARMS, 0, sizeof INIPARMS);
    const std::string dir = mailFolderPath("");
    if (!dir.empty()) {
        DosFile f = DOSOPEN(dir + SETTINGS_FILE_NAME, DosAccess::Read, DosShare::DenyNone);
        if (f) f.read(&INIPARMS, sizeof INIPARMS);
    }
    CHECKSAVEDRECTANGLE(INIPARMS, screenWidth, screenHeight);
}

bool SAVESETTINGSFILE() {
    INIPARMS.version = VERSION_HEADER;
    const std::string dir = mailFolderPath("");
    // A new file takes the old one's place whole: a save that fails part way leaves
    // the settings that were there.
    return !dir.empty() && DOSREPLACEFILE(dir + SETTINGS_FILE_NAME, &INIPARMS, sizeof INIPARMS) == 0;
}

void RESTOREPREFERREDCONNECTION() { SETPREFERREDCONNECTION(SAVEPREFERREDCONNECTION); }
