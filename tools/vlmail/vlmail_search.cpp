// vlmail search: the logged-in user's folders searched with the criteria of the
// message search dialog, the hits listed instead of copied into the search folder.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/string_table.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/message_search.h"
#include "store/record_ops.h"
#include "vlmail_listing.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
constexpr int kOk = 0, kFailed = 1;
constexpr unsigned kNoCriteria = 43;  // "No Search Criteria Specified!"
constexpr unsigned kNothingFound = 87;  // "No Messages Found to Match Specified Criteria!"

constexpr const char* kSearchUsage =
    "usage: vlmail search [--from TEXT] [--text WORDS] [--folder FOLDER]... [--json]\n"
    "  Searches the logged-in user's folders as the message search does: --from TEXT\n"
    "  is found in the sender's name or user name, as a whole and in any letter case;\n"
    "  every word of --text WORDS must be in the subject or within one line of the\n"
    "  text (a text of blanks only matches nothing); with both, both must match;\n"
    "  drafts never match. The folders are the Mail-Log, the user's folders and\n"
    "  NEW-Mail, or only those given with --folder. One line per message found, in\n"
    "  the order the search folder shows them (the last folder searched first, each\n"
    "  newest first): folder, display index, sender (Mail-Log: addressee), subject,\n"
    "  date and time; --json gives the objects of vlmail list --json instead. Nothing\n"
    "  is written: the search folder ($SEARCH$) the mail program fills is left as it\n"
    "  is. Exit 1 when nothing was found.";

// One message found, kept by value so that it outlives the search of its folder. The index is the
// display index, which the other commands accept for the same folder.
struct Hit {
    std::string folder;
    long index;
    MAILMESSAGE record;  // subject in the ANSI set
};
}  // namespace

// Works in two stages: first the list of folders with their files is settled, then each file is
// searched and the hits are gathered, so an unknown --folder ends the command before anything is
// searched.
int searchCommand(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::puts(kSearchUsage);
        return kOk;
    }
    std::string sender, words;
    std::vector<std::string> folders;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
            continue;
        }
        // Stays null for --folder as well, which is why that name is tested separately below. A
        // repeated --from or --text replaces the earlier value, while each --folder adds one.
        std::string* value = a == "--from" ? &sender : a == "--text" ? &words : nullptr;
        if (!value && a != "--folder") return badUsage("unknown argument '" + a + "'", kSearchUsage);
        if (i + 1 >= args.size()) return badUsage(a + " needs a value", kSearchUsage);
        if (value) *value = args[++i];
        else folders.push_back(args[++i]);
    }
    // Checked before the session is opened, so a search without criteria never loads the shell.
    if (sender.empty() && words.empty()) return badUsage(STRING(kNoCriteria), kSearchUsage);

    // With --json the texts of message boxes are held back, since on standard output they would
    // break the JSON. Declared before the session, so it is destroyed after it and still catches a
    // box raised while the session closes.
    ConsoleBoxes boxes(json ? ConsoleBoxes::Shown::Held : ConsoleBoxes::Shown::AsTheyCome);
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    std::vector<std::pair<std::string, std::string>> searched;  // folder, its file
    for (const std::string& f : folders) {
        std::string folder, path;
        if (!nameFolder(f, folder, path)) return kFailed;
        searched.emplace_back(folder, path);
    }
    // The default set leaves out the search folder itself, whose messages would otherwise turn up
    // as hits. Folders named with --folder are not filtered here.
    if (folders.empty())
        for (const std::string& folder : SEARCHFOLDERORDER())
            if (!isSearchFolder(folder)) searched.emplace_back(folder, mailFolderPath(folder));

    const SearchCriteria criteria = SEARCHCRITERIA(sender, words);
    // Filled in search order and turned round as a whole later: hits gathered as Log 5, Log 2,
    // Inbox 3 are listed as Inbox 3, Log 2, Log 5.
    std::vector<Hit> hits;
    for (const auto& [folder, path] : searched) {
        // A folder without a file path is passed over silently; the others are still searched.
        if (path.empty()) continue;
        FINDFOLDERMATCHES(path, criteria, [&](const MAILMESSAGE& stored, long index, long, DosFile&) {
            // The conversion below works on this copy, so the record handed in keeps its OEM
            // subject.
            Hit hit{folder, index, stored};
            OEMTOANSIBUFF(hit.record.subject.data(), hit.record.subject.size());
            // Makes sure the subject ends inside its field; if the field was full to the last
            // byte, its last character is given up.
            hit.record.subject.back() = '\0';
            hits.push_back(std::move(hit));
        });
    }
    // Applies to --json as well: nothing found gives exit code 1 and a reason, not an empty array.
    if (hits.empty()) return refuse(STRING(kNothingFound));

    // Shown as the search folder shows them, newest first: the inbox's, the user
    // folders', the Mail-Log's last.
    std::reverse(hits.begin(), hits.end());
    const std::string mailboxDirectory = CURRENTMAILBOXDIRECTORY();
    if (json) {
        JsonArray out;
        for (const Hit& h : hits) appendMessageJson(out.next(), h.record, h.folder, h.index, mailboxDirectory);
        return kOk;
    }
    // The widths are minimums: a longer sender or subject is printed whole and pushes the rest of
    // its line to the right.
    for (const Hit& h : hits)
        std::printf("%-8s %5ld  %-30s %-40s %s %s\n", h.folder.c_str(), h.index,
                    oneLineText(partyColumn(h.record, isMailLog(h.folder))).c_str(),
                    oneLineText(FIELDTEXT(h.record.subject)).c_str(), listDate(h.record).c_str(),
                    listTime(h.record).c_str());
    return kOk;
}

}  // namespace vlmail
