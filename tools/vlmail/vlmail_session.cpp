/*
 * Gives console commands the surroundings the mail program's routines expect, and picks the
 * command to run. A ConsoleBoxes takes the place of the program's user interface and turns message
 * boxes into lines of text. A WorkstationSession loads the shell, settles the mail server and
 * fills the shared globals with the logged-in user; the destructors of both put back what they
 * replaced. VLMAILMAILBOXCOMMAND hands the arguments to the matching command and passes its exit
 * code to main. Small helpers shared by the commands parse arguments and print reasons.
 */
#include "vlmail_session.h"

#include <array>
#include <cstdio>
#include <string>

#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/full_name.h"
#include "netware/mailbox_path.h"
#include "netware/netware_call.h"
#include "platform/nwshell/nw_shell.h"
#include "resources/string_table.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"

namespace vlmail {

namespace {
constexpr unsigned kInboxName = 63;       // "NEW-Mail"
constexpr unsigned kBadMailServer = 158;  // the configured mail server cannot be used
constexpr std::size_t kServerKeySize = 100;

// A CR LF pair counts as one break: "a\r\nb" becomes "a b". A CR or LF on its own also becomes one
// blank.
std::string oneLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}
}  // namespace

// SETUI hands back the interface it replaces, which the destructor restores, so nested objects
// must end in the reverse order of their making.
ConsoleBoxes::ConsoleBoxes(Shown shown) : previous_(SETUI(this)), shown_(shown) {}
ConsoleBoxes::~ConsoleBoxes() {
    SETUI(previous_);
    // Held texts are not lost: they go to standard error at the end, unless refuse() has already
    // given the reason.
    if (!refused_)
        for (const std::string& line : held_) std::fprintf(stderr, "%s\n", line.c_str());
}

// Nobody can press a button here, so the text is recorded and the box's default button is the
// answer. Code that asks a question therefore goes on as if the user had just confirmed the
// default.
int ConsoleBoxes::messageBox(UiWindow, std::string_view text, std::string_view, unsigned style) {
    last_ = oneLine(text);
    while (!last_.empty() && last_.back() == ' ') last_.pop_back();
    if (shown_ == Shown::Held) {
        held_.push_back(last_);
    } else {
        std::printf("%s\n", last_.c_str());
        std::fflush(stdout);
    }
    return DEFAULTBUTTON(style);
}

// The last box's text is preferred as the reason, with otherwise standing in if no box had any:
// "cannot delete" after a box "Folder busy" gives "cannot delete: Folder busy". The flag keeps the
// destructor from printing the held texts as well.
int ConsoleBoxes::refuse(const std::string& message, const std::string& otherwise) {
    refused_ = true;
    const std::string& why = last_.empty() ? otherwise : last_;
    return vlmail::refuse(why.empty() ? message : message + ": " + why);
}

void complain(const std::string& message) { std::fprintf(stderr, "vlmail: %s\n", message.c_str()); }

int refuse(const std::string& message) {
    complain(message);
    return 1;
}

bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

int badUsage(const std::string& reason, const char* usage) {
    complain(reason);
    std::fprintf(stderr, "%s\n", usage);
    return 2;
}

bool CommandArguments::has(std::string_view flag) const {
    for (const std::string& f : flags)
        if (f == flag) return true;
    return false;
}

// False tells the caller to leave with exitCode, which is 0 after help and 2 after an unknown
// option; on true exitCode is not touched. Flags take no value here, so a word after one ends up
// among the positional arguments.
bool parseCommandArguments(const std::vector<std::string>& args, const char* usage,
                           std::initializer_list<std::string_view> flags, CommandArguments& out, int& exitCode) {
    if (wantsHelp(args)) {
        std::puts(usage);
        exitCode = 0;
        return false;
    }
    for (const std::string& a : args) {
        if (a.rfind("--", 0) != 0) {
            out.positional.push_back(a);
            continue;
        }
        bool known = false;
        for (std::string_view f : flags) known = known || a == f;
        if (!known) {
            exitCode = badUsage("unknown option " + a, usage);
            return false;
        }
        out.flags.push_back(a);
    }
    return true;
}

// The table text serves as the format, so string n must take exactly one %s. Results beyond 299
// characters are cut.
std::string said(unsigned n, const std::string& value) {
    char out[300];
    std::snprintf(out, sizeof out, STRING(n), value.c_str());
    return oneLine(out);
}

bool openSession(WorkstationSession& session) {
    std::string error;
    if (session.open(error)) return true;
    complain(error);
    return false;
}

std::string folderOrInbox(std::string_view folder) {
    return folder.empty() ? std::string(STRINGTABLETEXT(kInboxName)) : std::string(folder);
}

bool WorkstationSession::open(std::string& error) {
    if (!NWLOADSHELL()) {
        error = "cannot load the NetWare shell of workstation " + NWDEFAULTSTATION() + " (NWROOT, NWSTATION)";
        return false;
    }
    // Set as soon as the shell is loaded, so the destructor also cleans up after the failures
    // further down; without it the destructor does nothing.
    loaded_ = true;
    // Saved before the mail server is attached, which may change the preferred connection.
    SAVEPREFERREDCONNECTION = GETPREFERREDCONNECTION();

    char server[kServerKeySize] = {};
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLSERVER", "", server, sizeof server);
    // Asked only if VLSERVER gave nothing. If both are empty, the connection already preferred is
    // used.
    if (!server[0]) GETPROFILEENVSTRING(PROFILE_SECTION, "ZRSERVER", "", server, sizeof server);
    if (server[0]) {
        // Only a server this workstation is logged in to can be the mail server.
        const int result = LOGINANDATTACHTOFILESERVER(server);
        if (result != ATTACH_LOGGED_IN) {
            // ATTACH_FAILED leaves nothing to undo. Any other result here is passed on as the
            // connection to log out and detach, after the preferred connection has been put back.
            if (result != ATTACH_FAILED) {
                SETPREFERREDCONNECTION(SAVEPREFERREDCONNECTION);
                LOGOUTANDDETACHFROMFILESERVER(static_cast<std::uint8_t>(result));
            }
            char text[300];
            std::snprintf(text, sizeof text, STRING(kBadMailServer), server);
            error = text;
            for (char& c : error)
                if (c == '\r') c = ' ';
            return false;
        }
    }
    // Read again after the login, so it names the connection the session will work on, while
    // SAVEPREFERREDCONNECTION keeps the earlier one.
    PREFERREDCONNECTION = GETPREFERREDCONNECTION();

    std::array<char, NW_NAME_ROOM> login{};
    if (GETLOGINNAME(login) != 0) {
        error = "workstation " + NWDEFAULTSTATION() + " is not logged in to a file server";
        return false;
    }
    // The user must be in place before GETFULLNAME, which looks the name up by CURRENT_USER.
    nwpacket::copyText(CURRENT_USER, login.data());
    GETSERVERNAME(CURRENT_SERVER);
    GETFULLNAME(CURRENT_USER, {}, CURRENT_FULLNAME);
    SETINTERNATIONAL();
    LOADPROGRAMSTRINGS();
    useCurrentUserMailbox();
    return true;
}

// The preferred connection is restored while the shell is still loaded; stopping the shell has to
// come last.
WorkstationSession::~WorkstationSession() {
    if (!loaded_) return;
    SETMAILBOXDIRECTORYSOURCE({});
    SETPREFERREDCONNECTION(SAVEPREFERREDCONNECTION);
    NWSTOPSHELL();
}

}  // namespace vlmail

// Returns whether the command is known, not whether it succeeded. On false exitCode is left alone,
// and main goes on to the folder file commands.
bool VLMAILMAILBOXCOMMAND(std::string_view command, const std::vector<std::string>& args, int& exitCode) {
    if (command == "send") exitCode = vlmail::sendCommand(args);
    else if (command == "list") exitCode = vlmail::listCommand(args);
    else if (command == "read") exitCode = vlmail::readCommand(args);
    else if (command == "log") exitCode = vlmail::logCommand(args);
    else if (command == "delete") exitCode = vlmail::deleteCommand(args);
    else if (command == "search") exitCode = vlmail::searchCommand(args);
    else if (command == "reply") exitCode = vlmail::replyCommand(args);
    else if (command == "forward") exitCode = vlmail::forwardCommand(args);
    else if (command == "folders") exitCode = vlmail::foldersCommand(args);
    else if (command == "file") exitCode = vlmail::fileCommand(args);
    else if (command == "nick") exitCode = vlmail::nickCommand(args);
    else if (command == "list-file") exitCode = vlmail::listFileCommand(args);
    else if (command == "export") exitCode = vlmail::exportCommand(args);
    else if (command == "import") exitCode = vlmail::importCommand(args);
    else if (command == "lists") {
        // Puts "list" in front of the arguments, so "lists --json" runs as "list-file list
        // --json".
        std::vector<std::string> listArgs{"list"};
        listArgs.insert(listArgs.end(), args.begin(), args.end());
        exitCode = vlmail::listFileCommand(listArgs);
    }
    else return false;
    return true;
}
