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
#include "store/record_ops.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr unsigned kFiled = 15;         // "Message filed in Mail Folder %s."
constexpr unsigned kNotDeleted = 17;    // "The %s folder may not be deleted!"
constexpr unsigned kCreateError = 18;   // "Error Creating Folder:  %s!"
constexpr unsigned kNotModified = 107;  // "The %s folder may not be modified!"
constexpr unsigned kNotForDraftOrNew = 135;  // "Selected function is not supported for 'DRAFT' or 'NEW' messages!"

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

// The user's folder of that name, in the spelling the mailbox has it.
bool findFolder(const std::string& name, std::string& found) {
    for (const MailFolder& f : LISTMAILFOLDERS())
        if (NAMESEQUAL(f.name, name)) {
            found = f.name;
            return true;
        }
    return false;
}

int listFolders() {
    const std::vector<MailFolder> folders = LISTMAILFOLDERS();
    std::printf("Folders of %s @ %s: %zu\n", CURRENT_USER, CURRENT_SERVER, folders.size());
    for (const MailFolder& f : folders)
        std::printf("%-8s  %5ld  %s\n", f.name.c_str(), GETMAILMESSAGECOUNT(mailFolderPath(f.name)),
                    f.description.c_str());
    return kOk;
}

int createFolder(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return kUsage;
    const std::string name = CUTFOLDERNAME(args[1]);
    if (name.empty()) return refuse("a folder needs a name");
    if (SAVEMAILFOLDER({}, name, args.size() > 2 ? args[2] : std::string()) != 1)
        return refuse(said(kCreateError, name));
    std::printf("created folder %s\n", name.c_str());
    return kOk;
}

int modifyFolder(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4) return kUsage;
    if (isProtectedFolder(args[1])) return refuse(said(kNotModified, args[1]));
    std::string old;
    if (!findFolder(args[1], old)) return refuse("no folder named " + args[1]);
    const std::string name = CUTFOLDERNAME(args[2]);
    if (name.empty()) return refuse("a folder needs a name");
    const std::string description = args.size() > 3 ? args[3] : READFOLDERDESCRIPTION(old);
    if (SAVEMAILFOLDER(old, name, description) != 1) return refuse(said(kCreateError, name));
    std::printf("folder %s is now %s\n", old.c_str(), name.c_str());
    return kOk;
}

int deleteFolder(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsage;
    if (isProtectedFolder(args[1])) return refuse(said(kNotDeleted, args[1]));
    std::string name;
    if (!findFolder(args[1], name)) return refuse("no folder named " + args[1]);
    const long count = GETMAILMESSAGECOUNT(mailFolderPath(name));
    if (DELETEMAILFOLDER(name) != 1) return refuse("folder " + name + " could not be had; nothing was deleted");
    std::printf("deleted folder %s with %ld message%s\n", name.c_str(), count, count == 1 ? "" : "s");
    return kOk;
}
}  // namespace

int foldersCommand(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--help") {
        std::puts(kFoldersUsage);
        return kOk;
    }
    const std::string what = args.empty() ? "list" : args[0];
    if (what != "list" && what != "create" && what != "modify" && what != "delete") {
        std::fprintf(stderr, "%s\n", kFoldersUsage);
        return kUsage;
    }
    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    int rc = kUsage;
    if (what == "list") rc = args.size() <= 1 ? listFolders() : kUsage;
    else if (what == "create") rc = createFolder(args);
    else if (what == "modify") rc = modifyFolder(args);
    else rc = deleteFolder(args);
    if (rc == kUsage) std::fprintf(stderr, "%s\n", kFoldersUsage);
    return rc;
}

int fileCommand(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3 || args[0] == "--help") {
        std::puts(kFileUsage);
        return !args.empty() && args[0] == "--help" ? kOk : kUsage;
    }
    const std::string& indexText = args[args.size() - 2];
    char* end = nullptr;
    const long index = std::strtol(indexText.c_str(), &end, 10);
    if (indexText.empty() || *end != '\0' || index < 0) {
        complain("not a message number: " + indexText);
        return kUsage;
    }
    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    const std::string folder = folderOrInbox(args.size() == 3 ? args[0] : std::string());
    std::string target;
    if (!findFolder(args.back(), target)) return refuse("no folder of your own named " + args.back());
    const std::string path = mailFolderPath(folder);
    if (path.empty()) return refuse("no folder named " + folder);
    const long count = GETMAILMESSAGECOUNT(path);
    if (index >= count) return refuse(folder + " has no message " + indexText);

    MAILMESSAGE record;
    GETMAILMESSAGE(path, record, nullptr, index, count);
    if (isDraftOrNew(record, folder)) return refuse(STRING(kNotForDraftOrNew));
    const std::unique_ptr<FILINGBUFFERS> buffers = NEWFILINGBUFFERS();
    if (!buffers) return kFailed;
    const FILINGRESULT result = MOVEMAILMESSAGE(folder, index, count, target, *buffers, &record);
    if (result == FILINGRESULT::NotFiled) return refuse("the message could not be filed in " + target);
    std::printf("%s\n", said(kFiled, target).c_str());
    if (result == FILINGRESULT::Doubled)
        return refuse("it could not be removed from " + folder + ", so it is in both folders now");
    return kOk;
}

}  // namespace vlmail
