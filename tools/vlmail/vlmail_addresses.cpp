// vlmail nick and vlmail list-file: the logged-in user's personal address book and
// personal mailing lists, read and changed through the same file operations as the
// address book dialogs and the address window.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "netware/bindery.h"
#include "shell/ui_services.h"
#include "store/field_text.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
// Carries out the nick and list-file commands. runAction deals with help, unknown actions and
// opening the session, then calls the command's lambda, which picks the handler. Handlers receive
// the whole argument vector, with the action in args[0] and the name in args[1], and check the
// rest themselves. They return kUsage for arguments that do not fit, which makes runAction print
// the usage; otherwise results go to standard output and refusals go through refuse.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr unsigned kCannotAccess = 21;    // "Cannot Access File:  %s"
constexpr unsigned kBookNotCreated = 35;  // "Error Creating Personal Address Book!"
constexpr unsigned kListNotCreated = 94;  // "Error Creating Mailing List:  %s"
constexpr unsigned kListCreated = 95;     // "Mailing List Created:  %s"
constexpr unsigned kNoSuchList = 96;      // "Mailing List does not exist:  %s"

// Printed with puts or through "%s", so a percent sign needs no doubling here, and the last line
// has no newline because both ways of printing add one.
constexpr const char* kNickUsage =
    "usage: vlmail nick [list]\n"
    "       vlmail nick add NAME --address ADDRESS [--description TEXT]\n"
    "       vlmail nick delete NAME\n"
    "  The logged-in user's personal address book (ZRNICK.DAT). List shows one line\n"
    "  per entry in file order: nickname, a tab, description, a tab, address. Add\n"
    "  cuts NAME at its first blank, '@', tab or period, keeps 8 characters in\n"
    "  capitals, and overwrites an entry of that nickname in place (else appends);\n"
    "  the description keeps 39 characters; ADDRESS is USER or USER @ SERVER (the\n"
    "  mail server when none is named). Delete removes the first entry of NAME.\n"
    "  Exit 0 done; 1 refused or failed (the book busy through the retry, say),\n"
    "  with the reason on standard error; 2 bad usage.";

constexpr const char* kListUsage =
    "usage: vlmail list-file [list]            (also: vlmail lists)\n"
    "       vlmail list-file show NAME\n"
    "       vlmail list-file save NAME [--description TEXT] [--to A]... [--cc A]...\n"
    "                                  [--bcc A]...\n"
    "       vlmail list-file delete NAME\n"
    "  The logged-in user's personal mailing lists (NAME.LST, named ##NAME in a\n"
    "  recipient field). List shows each list with its description (a list without\n"
    "  members shows none); show its description and members, one a line: kind\n"
    "  (To, CC, BCC), a tab, address. Save writes the list whole, replacing one of\n"
    "  that name: the --to, --cc and --bcc values are recipient fields, expanded as\n"
    "  a send expands them (nicknames, ##lists, #groups), members in that order; the\n"
    "  description keeps 40 characters. NAME is 1 to 8 characters DOS takes in a\n"
    "  file name. Exit 0 done; 1 refused or failed, with the reason on standard\n"
    "  error; 2 bad usage.";

// Control characters of another program's bytes shown as '?', one entry one line.
std::string printable(std::string_view text) {
    std::string out(text);
    // The cast matters where char is signed: byte 0xE9 would be negative, hence below 0x20, and
    // accented letters would turn into '?'. A tab (0x09) inside a field does become '?', which
    // keeps the tabs between columns unambiguous.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

int listNicknames() {
    for (const NICKNAMERECORD& r : READNICKNAMEBOOK())
        std::printf("%s\t%s\t%s\n", printable(FIELDTEXT(r.nickname)).c_str(),
                    printable(FIELDTEXT(r.description)).c_str(), printable(NICKNAMEADDRESS(r)).c_str());
    return kOk;
}

// Options start at args[2], after the action and the name. Each must be followed by a value, and a
// repeated option overwrites the earlier value.
int addNickname(const std::vector<std::string>& args) {
    if (args.size() < 2) return kUsage;
    std::string address, description;
    bool haveAddress = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string* value = args[i] == "--address" ? &address : args[i] == "--description" ? &description : nullptr;
        if (!value || i + 1 >= args.size()) return kUsage;
        *value = args[++i];
        // Records that the option was given, not that it holds text; an empty address gets past
        // this point and is left to the check of the record's user field.
        haveAddress = haveAddress || value == &address;
    }
    if (!haveAddress) return kUsage;
    // The record is built first and its fields are checked afterwards, because making it is what
    // cuts the name and splits the address. The messages below therefore report the nickname as
    // stored, not as typed.
    const NICKNAMERECORD record = MAKENICKNAMERECORD(args[1], description, address);
    const std::string nickname(FIELDTEXT(record.nickname));
    if (nickname.empty()) return refuse("a nickname needs a name: '" + args[1] + "' has none before its first blank, '@', tab or period");
    if (FIELDTEXT(record.user).empty()) return refuse("the address '" + address + "' names no user");
    switch (SAVENICKNAME(record, {})) {
    case NicknameSave::Replaced: std::printf("replaced %s\n", nickname.c_str()); return kOk;
    case NicknameSave::Appended: std::printf("added %s\n", nickname.c_str()); return kOk;
    case NicknameSave::CannotCreate: return refuse(said(kBookNotCreated, {}));
    case NicknameSave::Busy: return refuse(said(kCannotAccess, NICKNAMEBOOKPATH()) + " (busy; nothing was changed)");
    // Leaves the switch for the common refusal below, which also gives the function a return value
    // on each path.
    case NicknameSave::Failed: break;
    }
    return refuse("the address book could not be written; it is as it was");
}

// The name goes to DELETENICKNAME as typed; unlike add, nothing here builds a record from it
// first.
int deleteNickname(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsage;
    switch (DELETENICKNAME(args[1])) {
    case NicknameDelete::Deleted: std::printf("deleted %s\n", args[1].c_str()); return kOk;
    case NicknameDelete::NotFound: return refuse("no nickname " + args[1] + " in the personal address book");
    case NicknameDelete::Busy: return refuse(said(kCannotAccess, NICKNAMEBOOKPATH()) + " (busy; nothing was changed)");
    case NicknameDelete::Failed: break;
    }
    return refuse("the address book could not be written; it is as it was");
}

// Any kind other than CC and BCC is shown as To.
const char* kindName(std::uint8_t kind) {
    return kind == RECIPIENT_CC ? "CC" : kind == RECIPIENT_BCC ? "BCC" : "To";
}

int listLists() {
    for (const MailingListFile& l : LISTMAILINGLISTS())
        std::printf("%s\t%s\n", l.name.c_str(), printable(l.description).c_str());
    return kOk;
}

int showList(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsage;
    std::string path, description;
    // A name that yields no path gets the same answer as a list that is not there.
    if (!MAILINGLISTPATH(args[1], path)) return refuse(said(kNoSuchList, args[1]));
    GETMAILLISTDESCRIPTION(path, description);
    // Lines are collected before anything is printed, so a failed read leaves only the reason and
    // no partial listing on standard output.
    std::vector<std::string> lines;
    const int read = READMAILINGLIST(args[1], [&](const MAILINGLISTMEMBER& m) {
        lines.push_back(std::string(kindName(MAILINGLISTMEMBERKIND(m))) + "\t" + printable(MAILINGLISTMEMBERADDRESS(m)));
        return true;
    });
    // Only a negative result is a failure; a list with zero members still prints its description
    // line.
    if (read < 0) return refuse(said(kNoSuchList, args[1]));
    std::printf("Description: %s\n", printable(description).c_str());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return kOk;
}

int saveList(const std::vector<std::string>& args) {
    if (args.size() < 2) return kUsage;
    // The fields of a send are borrowed so that expandRecipientFields can treat the members as it
    // treats recipients; only to, cc and bcc are filled.
    SendOptions fields;
    std::string description;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--to" ? &fields.to
                           : a == "--cc" ? &fields.cc
                           : a == "--bcc" ? &fields.bcc
                           : a == "--description" ? &description
                           : nullptr;
        if (!value || i + 1 >= args.size()) return kUsage;
        // Repeated recipient options are joined into one field: --to A --to B becomes "A, B". The
        // separator is added only when the field already holds text, so no field starts with a
        // comma.
        if (value != &description && !value->empty()) *value += ", ";
        *value += args[++i];
    }
    const std::string& name = args[1];
    // Checked before the members are expanded, so an unusable name is refused without that work.
    if (!VALIDLISTNAME(name)) return refuse(said(kListNotCreated, name) + " (not a plain name of 1 to 8 characters)");
    RECIPIENTLIST members;
    if (!expandRecipientFields(fields, members)) return refuse("the members could not be expanded (out of memory)");
    if (WRITEMAILINGLIST(name, description, members) != 1) return refuse(said(kListNotCreated, name));
    // Counts the expanded members, not the options given: a single --to that names a list of five
    // people reports 5 members.
    std::printf("%s (%zu member%s)\n", said(kListCreated, name).c_str(), members.size(),
                members.size() == 1 ? "" : "s");
    return kOk;
}

int deleteList(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsage;
    const int rc = DELETEMAILINGLIST(args[1]);
    // A result of 1 is success. A negative one, or a list that does not exist after the attempt,
    // is reported as no such list; a list still present is reported as not deletable.
    // MAILINGLISTEXISTS is asked only when the result is not negative.
    if (rc != 1) return refuse(rc < 0 || !MAILINGLISTEXISTS(args[1]) ? said(kNoSuchList, args[1])
                                                                     : "list " + args[1] + " could not be deleted");
    std::printf("deleted list %s\n", args[1].c_str());
    return kOk;
}

// Runs one of the actions on the user's session; usage errors print the usage.
template <class Run>
int runAction(const std::vector<std::string>& args, const char* usage, std::initializer_list<const char*> actions,
              Run&& run) {
    // Comes before the session is opened, so help works without a login.
    if (wantsHelp(args)) {
        std::puts(usage);
        return kOk;
    }
    // No arguments means list. The list handlers take no arguments, so nothing reads args[1] of an
    // empty vector.
    const std::string what = args.empty() ? "list" : args[0];
    bool known = false;
    for (const char* a : actions) known = known || what == a;
    // Surplus arguments to list are caught here since its handlers never see args; the other
    // actions count their own.
    if (!known || (what == "list" && args.size() > 1)) {
        std::fprintf(stderr, "%s\n", usage);
        return kUsage;
    }
    // Declared before the session and so destroyed after it: the boxes exist while the session
    // opens, runs and closes.
    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    const int rc = run(what);
    if (rc == kUsage) std::fprintf(stderr, "%s\n", usage);
    return rc;
}
}  // namespace

int nickCommand(const std::vector<std::string>& args) {
    // The last branch needs no test because runAction lets through only the names in this list. A
    // new action has to be added both here and in the lambda, or it would run as delete.
    return runAction(args, kNickUsage, {"list", "add", "delete"}, [&](const std::string& what) {
        if (what == "list") return listNicknames();
        return what == "add" ? addNickname(args) : deleteNickname(args);
    });
}

// As in nickCommand, the final else relies on the list of actions: whatever is not list, show or
// save is delete.
int listFileCommand(const std::vector<std::string>& args) {
    return runAction(args, kListUsage, {"list", "show", "save", "delete"}, [&](const std::string& what) {
        if (what == "list") return listLists();
        if (what == "show") return showList(args);
        return what == "save" ? saveList(args) : deleteList(args);
    });
}

}  // namespace vlmail
