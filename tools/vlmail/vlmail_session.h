// What the mail commands of vlmail share: this workstation's shell and the user it
// is logged in as on the mail server, found as the mail program finds them at its
// start, and a console in place of message boxes.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "addressing/recipient_entry.h"
#include "shell/ui.h"
#include "store/mail_message.h"

namespace vlmail {

// Message boxes raised by the mail system become one line each (the lines of a box
// joined by a space), answered with the box's default button: on standard output
// as they come, or, for output another program parses (JSON), held and written to
// standard error at the end.
class ConsoleBoxes final : public Ui {
public:
    enum class Shown { AsTheyCome, Held };
    explicit ConsoleBoxes(Shown shown = Shown::AsTheyCome);
    ~ConsoleBoxes() override;
    ConsoleBoxes(const ConsoleBoxes&) = delete;
    ConsoleBoxes& operator=(const ConsoleBoxes&) = delete;

    int messageBox(UiWindow owner, std::string_view text, std::string_view caption, unsigned style) override;
    void beep() override {}
    void* beginWait() override { return nullptr; }
    void endWait(void*) override {}
    void timerTick() override {}

    // A command that failed after the mail system said why: "vlmail: message", a
    // colon and the last box's text (or otherwise when no box was shown), on one
    // line of standard error; held boxes are not written then, that line tells it.
    // The exit code 1.
    int refuse(const std::string& message, const std::string& otherwise = {});

private:
    Ui* previous_;
    Shown shown_;
    std::vector<std::string> held_;
    std::string last_;
    bool refused_ = false;
};

// The logged-in user of this workstation (NWROOT, NWSTATION) on the mail server
// (VLSERVER or ZRSERVER, else the shell's preferred server). While it lives,
// CURRENT_USER, CURRENT_SERVER and CURRENT_FULLNAME name that user, and the user's
// mailbox directory is the current one; on the way out the shell gets its
// preferred connection back and is unloaded.
class WorkstationSession {
public:
    WorkstationSession() = default;
    ~WorkstationSession();
    WorkstationSession(const WorkstationSession&) = delete;
    WorkstationSession& operator=(const WorkstationSession&) = delete;

    // False with the reason in error (already in the system's words when it has them).
    bool open(std::string& error);

private:
    bool loaded_ = false;
};

// Folder names as the commands take them: empty is the inbox.
std::string folderOrInbox(std::string_view folder);

// "vlmail: ..." on standard error.
void complain(const std::string& message);
// complain(), then the exit code of a refused or failed command: 1.
int refuse(const std::string& message);
// Is --help (or -h) among the arguments?
bool wantsHelp(const std::vector<std::string>& args);
// Bad usage: "vlmail: reason" and the command's usage on standard error; the exit
// code 2.
int badUsage(const std::string& reason, const char* usage);
// The arguments of a command of positional arguments and a few flags (options
// without a value). False when the command is done with exitCode: 0 after its
// usage for --help, 2 for an unknown option; else the flags given and the rest in
// order.
struct CommandArguments {
    std::vector<std::string> positional;
    std::vector<std::string> flags;
    bool has(std::string_view flag) const;
};
bool parseCommandArguments(const std::vector<std::string>& args, const char* usage,
                           std::initializer_list<std::string_view> flags, CommandArguments& out, int& exitCode);
// String n of the table filled with value, on one line.
std::string said(unsigned n, const std::string& value);
// Opens the session; false after saying why.
bool openSession(WorkstationSession& session);
// A display index given as text; false after saying why.
bool parseIndex(const std::string& text, long& index);
// In an open session: the folder a command was given (empty: the inbox) and its
// file, which must exist unless it is the inbox or the mail log; false after
// saying why.
bool nameFolder(const std::string& given, std::string& folder, std::string& path);
// Opens the session and names the folder (the first of folderArgs arguments, else
// the inbox) as nameFolder does; false after saying why.
bool openFolder(const std::vector<std::string>& args, std::size_t folderArgs, std::string& folder, std::string& path,
                WorkstationSession& session);
// Opens the session and reads the message at index of the folder that args name
// ([FOLDER] INDEX), with its text; false after saying why. textMissing: its
// overflow text file is not there; count (when given): the folder's message count.
bool readMessage(const std::vector<std::string>& args, long index, WorkstationSession& session, std::string& folder,
                 MAILMESSAGE& record, MESSAGETEXT& text, bool& textMissing, long* count = nullptr);

// What the commands that send are given.
struct SendOptions {
    std::string to, cc, bcc, subject, textFile, attach;
    bool haveSubject = false, registered = false;
    bool quote = false;  // reply: with the message
};
// The options of args into o; with positional, the arguments that are no option
// (and --quote) are taken too, else they are refused. False after saying why.
bool parseSendOptions(const std::vector<std::string>& args, SendOptions& o, std::vector<std::string>* positional);
// The message's lines from the file, or from standard input when file is empty:
// every line of the input ends a line of the message, so the trailing blanks that
// would read as a word wrap go.
bool readBody(const std::string& file, std::vector<std::string>& lines);
// Sends as the create window sends: o's recipient fields expanded each on its own,
// the body's lines wrapped at 76 columns, o.attach attached under documentName
// (empty: its own name). One line per recipient and the count on standard output;
// the exit code: 0 when anyone received it.
int sendComposed(const SendOptions& o, const std::vector<std::string>& body, std::string_view documentName);
// o's To, CC and BCC fields as a send expands them, each on its own, appended to
// recipients in that order. False when memory ran out (reported).
bool expandRecipientFields(const SendOptions& o, RECIPIENTLIST& recipients);

int sendCommand(const std::vector<std::string>& args);
int replyCommand(const std::vector<std::string>& args);
int forwardCommand(const std::vector<std::string>& args);
int listCommand(const std::vector<std::string>& args);
int readCommand(const std::vector<std::string>& args);
int logCommand(const std::vector<std::string>& args);
int deleteCommand(const std::vector<std::string>& args);
int searchCommand(const std::vector<std::string>& args);
int foldersCommand(const std::vector<std::string>& args);
int fileCommand(const std::vector<std::string>& args);
int nickCommand(const std::vector<std::string>& args);
int listFileCommand(const std::vector<std::string>& args);

// Folders as Internet mail: export FOLDER --mbox FILE | --eml DIR, and
// import --mbox FILE | --eml FILE|DIR FOLDER.
int exportCommand(const std::vector<std::string>& args);
int importCommand(const std::vector<std::string>& args);

}  // namespace vlmail

// The hook for vlmail's main: runs one of the mail commands (send, list, log, read,
// delete, search, reply, forward, folders, file, nick, list-file, lists, ...) and
// sets exitCode. False when command is none of them.
bool VLMAILMAILBOXCOMMAND(std::string_view command, const std::vector<std::string>& args, int& exitCode);
