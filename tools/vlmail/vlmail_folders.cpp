// vlmail folders and vlmail file: the logged-in user's own folders as the folder
// list shows and changes them, and a message moved into one as File does.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compose/file_message.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"
#include "reading/message_status.h"
#include "store/record_ops.h"
#include "vlmail_listing.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
// kUsage also serves as a signal inside this code: the subcommand functions return it silently for
// a wrong argument count, and foldersCommand then prints the usage text.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
// Numbers of string table entries. Those with %s go through said, which puts the folder name in;
// the others are fetched plain with STRING.
constexpr unsigned kFiled = 15;         // "Message filed in Mail Folder %s."
constexpr unsigned kNotDeleted = 17;    // "The %s folder may not be deleted!"
constexpr unsigned kCreateError = 18;   // "Error Creating Folder:  %s!"
constexpr unsigned kNotModified = 107;  // "The %s folder may not be modified!"
constexpr unsigned kNotForDraftOrNew = 135;  // "Selected function is not supported for 'DRAFT' or 'NEW' messages!"
constexpr unsigned kCannotDeleteUnread = 100;  // "Cannot delete a message that has not been read!"
constexpr unsigned kToLabel = 55, kFromLabel = 56, kSubjectLabel = 57;  // "To:", "From:", "Subject:"

// Ends without a newline because both puts and the "%s\n" format add one.
constexpr const char* kFoldersUsage =
    "usage: vlmail folders [list]\n"
    "       vlmail folders create NAME [DESCRIPTION]\n"
    "       vlmail folders modify NAME NEWNAME [DESCRIPTION]\n"
    "       vlmail folders delete NAME\n"
    "  The logged-in user's own folders, as the folder list shows and changes them: a\n"
    "  name is cut at its first blank, '@', tab or period and kept to 8 characters;\n"
    "  a description has up to 30. Modify renames a folder with its messages and\n"
    "  keeps its description unless a new one is given. Delete removes the folder\n"
    "  with its messages, their texts and attached files. NEW-Mail and Mail-Log are\n"
    "  neither modified nor deleted.";

constexpr const char* kFileUsage =
    "usage: vlmail file [FOLDER] INDEX TARGET\n"
    "  Moves message INDEX (display index, 0 = newest) of FOLDER (NEW-Mail by default)\n"
    "  into the user's own folder TARGET, as File in the main window does: the filed\n"
    "  copy is read and asks for no receipt. Drafts and unread NEW-Mail are refused.\n"
    "  Exit 0 when moved; 1 when nothing was filed, or when it was filed but could\n"
    "  not be removed from FOLDER (it is then in both).";

constexpr const char* kDeleteUsage =
    "usage: vlmail delete [FOLDER] INDEX\n"
    "  Deletes the message at display INDEX (0 = newest) of FOLDER (NEW-Mail by\n"
    "  default; Mail-Log, or one of the user's folders) as Delete in the main window\n"
    "  does, without asking: the newer messages take the next lower display index, and\n"
    "  the message's own overflow text file and attached file copy are deleted with it\n"
    "  (a copy of the message in another folder keeps its own). An unread NEW-Mail\n"
    "  message is refused until it has been read, so a registered one has sent its\n"
    "  receipt. A Mail-Log entry deleted before its receipt came stays unanswered: the\n"
    "  receipt finds no entry and is dropped. Exit 1 when nothing was deleted.";

// The user's folder of that name, in the spelling the mailbox has it.
bool findFolder(const std::string& name, std::string& found) {
    // Returns the first folder NAMESEQUAL accepts. When none matches, found is left as the caller
    // had it, so it may be used only after a true result.
    for (const MailFolder& f : LISTMAILFOLDERS())
        if (NAMESEQUAL(f.name, name)) {
            found = f.name;
            return true;
        }
    return false;
}

// Runs after foldersCommand has opened the session. The folders are kept in a vector because the
// heading prints their number before the first row.
int listFolders() {
    const std::vector<MailFolder> folders = LISTMAILFOLDERS();
    std::printf("Folders of %s @ %s: %zu\n", CURRENT_USER, CURRENT_SERVER, folders.size());
    // Each row takes its message count from the folder's own path. The 8-wide name column matches
    // the 8 characters a folder name is kept to.
    for (const MailFolder& f : folders)
        std::printf("%-8s  %5ld  %s\n", f.name.c_str(), GETMAILMESSAGECOUNT(mailFolderPath(f.name)),
                    f.description.c_str());
    return kOk;
}

// args[0] is the word "create" itself, so two arguments mean a name alone and three a name with a
// description.
int createFolder(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return kUsage;
    // The name is cut before it is tested, so an argument such as "@home", which the cut at '@'
    // leaves empty, is refused here and never reaches SAVEMAILFOLDER.
    const std::string name = CUTFOLDERNAME(args[1]);
    if (name.empty()) return refuse("a folder needs a name");
    // The empty first argument stands where modifyFolder passes the existing folder's name: with
    // no old name a new folder is made. A result other than 1 counts as failure.
    if (SAVEMAILFOLDER({}, name, args.size() > 2 ? args[2] : std::string()) != 1)
        return refuse(said(kCreateError, name));
    std::printf("created folder %s\n", name.c_str());
    return kOk;
}

// The protected names are tested before the lookup, so NEW-Mail and Mail-Log get the message that
// they may not be modified and not that no such folder exists.
int modifyFolder(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4) return kUsage;
    if (isProtectedFolder(args[1])) return refuse(said(kNotModified, args[1]));
    std::string old;
    if (!findFolder(args[1], old)) return refuse("no folder named " + args[1]);
    // Only the new name is cut. The old one is matched as typed and then replaced by the mailbox's
    // spelling in old.
    const std::string name = CUTFOLDERNAME(args[2]);
    if (name.empty()) return refuse("a folder needs a name");
    // The old description is read under the old name, so this has to happen before the save
    // renames the folder. An empty fourth argument still counts as given and replaces the
    // description with an empty one.
    const std::string description = args.size() > 3 ? args[3] : READFOLDERDESCRIPTION(old);
    if (SAVEMAILFOLDER(old, name, description) != 1) return refuse(said(kCreateError, name));
    std::printf("folder %s is now %s\n", old.c_str(), name.c_str());
    return kOk;
}

// Works on the spelling findFolder returns, not on the one typed, both for the deletion and for
// the messages.
int deleteFolder(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsage;
    if (isProtectedFolder(args[1])) return refuse(said(kNotDeleted, args[1]));
    std::string name;
    if (!findFolder(args[1], name)) return refuse("no folder named " + args[1]);
    // Counted before the deletion, because the closing line reports the number and the folder is
    // gone by then.
    const long count = GETMAILMESSAGECOUNT(mailFolderPath(name));
    if (DELETEMAILFOLDER(name) != 1) return refuse("folder " + name + " could not be had; nothing was deleted");
    std::printf("deleted folder %s with %ld message%s\n", name.c_str(), count, count == 1 ? "" : "s");
    return kOk;
}
}  // namespace

// Help and unknown subcommands are dealt with before the session is opened, so neither needs a
// login. After that one subcommand runs, and its result becomes the exit code.
int foldersCommand(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::puts(kFoldersUsage);
        return kOk;
    }
    // Without arguments the command is a list. The argument vector stays empty in that case, which
    // is why the list branch below accepts a size of 0 as well as 1.
    const std::string what = args.empty() ? "list" : args[0];
    if (what != "list" && what != "create" && what != "modify" && what != "delete") {
        std::fprintf(stderr, "%s\n", kFoldersUsage);
        return kUsage;
    }
    // Declared ahead of the session, so it exists while the session opens and, as locals are
    // destroyed in reverse order, still exists when the session ends.
    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    int rc = kUsage;
    if (what == "list") rc = args.size() <= 1 ? listFolders() : kUsage;
    else if (what == "create") rc = createFolder(args);
    else if (what == "modify") rc = modifyFolder(args);
    else rc = deleteFolder(args);
    // The one place that reports a wrong argument count, for example after "folders list x" or
    // "folders delete" without a name.
    if (rc == kUsage) std::fprintf(stderr, "%s\n", kFoldersUsage);
    return rc;
}

// Checks run from cheap to costly: argument count and index first, then session, source folder,
// target folder, message count and the message's state. The move comes last, so a refusal before
// it leaves both folders as they were.
int fileCommand(const std::vector<std::string>& args) {
    CommandArguments given;
    int rc = kOk;
    if (!parseCommandArguments(args, kFileUsage, {}, given, rc)) return rc;
    if (args.size() < 2 || args.size() > 3) return badUsage("give the message as [FOLDER] INDEX TARGET", kFileUsage);
    // INDEX is the last argument but one, whether FOLDER is given or not: in "Work 3 Done" it is
    // args[1], in "3 Done" args[0]. The size check above keeps the subtraction from wrapping.
    const std::string& indexText = args[args.size() - 2];
    long index = 0;
    if (!parseIndex(indexText, index)) return kUsage;
    ConsoleBoxes boxes;
    WorkstationSession session;
    // Dropping TARGET leaves [FOLDER] INDEX. Its size less one is then 1 or 0, which tells
    // openFolder whether source[0] names a folder or the inbox is meant.
    const std::vector<std::string> source(args.begin(), args.end() - 1);
    std::string folder, path;
    if (!openFolder(source, source.size() - 1, folder, path, session)) return kFailed;
    std::string target;
    if (!findFolder(args.back(), target)) return refuse("no folder of your own named " + args.back());
    const long count = GETMAILMESSAGECOUNT(path);
    // Display indexes start at 0, so with 5 messages 4 is the last valid one and 5 is refused.
    if (index >= count) return refuse(folder + " has no message " + indexText);

    MAILMESSAGE record;
    // Only the record is wanted here, so no text buffer is passed. The same record, index and
    // count go to MOVEMAILMESSAGE later.
    GETMAILMESSAGE(path, record, nullptr, index, count);
    if (isDraftOrNew(record, folder)) return refuse(STRING(kNotForDraftOrNew));
    // Held by a unique_ptr, so the buffers are released on every way out below.
    const std::unique_ptr<FILINGBUFFERS> buffers = NEWFILINGBUFFERS();
    if (!buffers) return boxes.refuse("the message could not be filed");
    const FILINGRESULT result = MOVEMAILMESSAGE(folder, index, count, target, *buffers, &record);
    if (result == FILINGRESULT::NotFiled)
        return boxes.refuse("the message could not be filed in " + target,
                            "it changed meanwhile or " + target + " could not be written");
    // Printed for a doubled message too, since the copy in the target does exist. The refusal that
    // follows then adds that the original is still in the source folder.
    std::printf("%s\n", said(kFiled, target).c_str());
    if (result == FILINGRESULT::Doubled)
        return refuse("it could not be removed from " + folder + ", so it is in both folders now");
    return kOk;
}

// The record is read before the deletion because two later steps need it: the test for unread mail
// and the closing line that describes the message.
int deleteCommand(const std::vector<std::string>& args) {
    CommandArguments given;
    int rc = kOk;
    if (!parseCommandArguments(args, kDeleteUsage, {}, given, rc)) return rc;
    if (args.empty() || args.size() > 2) return badUsage("give the message as [FOLDER] INDEX", kDeleteUsage);
    long index = 0;
    // An index that is no number ends the command before a session is opened.
    if (!parseIndex(args.back(), index)) return kUsage;
    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string folder, path;
    if (!openFolder(args, args.size() - 1, folder, path, session)) return kFailed;
    const long count = GETMAILMESSAGECOUNT(path);
    if (index >= count) return refuse(folder + " has no message " + args.back());

    MAILMESSAGE record;
    GETMAILMESSAGEBRIEF(path, record, index, count);
    // As the list's Delete: read first, so that a registered message sends its receipt.
    if (isUnreadInboxMessage(record, folder)) return refuse(STRING(kCannotDeleteUnread));
    if (DELETEMAILMESSAGE(folder, index, count, true) != 1)
        return boxes.refuse("message " + args.back() + " of " + folder + " was not deleted",
                            "it changed meanwhile");
    std::string name;
    // The message is already deleted here; the name is drawn from the record still held in memory.
    GETMAILMESSAGEFULLNAME(record, name);
    // The user's own copies are labelled with the addressee, received ones with the sender. Name
    // and subject pass through oneLineText so that a control character in them cannot break the
    // line.
    std::printf("deleted message %ld of %s (%s %s, %s %s)\n", index, folder.c_str(),
                STRING(record.own_mark == MARK_SET ? kToLabel : kFromLabel), oneLineText(name).c_str(),
                STRING(kSubjectLabel), oneLineText(FIELDTEXT(record.subject)).c_str());
    return kOk;
}

}  // namespace vlmail
