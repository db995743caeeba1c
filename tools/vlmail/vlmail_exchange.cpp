// vlmail export and vlmail import: the logged-in user's folders as mbox and .eml
// files, and such files read into a folder of the user's own.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "exchange/folder_exchange.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
// Moves messages between the user's folders and mbox or .eml files. Both commands first test for
// help, then let exchangeArgs split the arguments into one file option and one folder, and only
// then open the session. The exchange functions do the transfer and report back through the
// callbacks of Progress, which share one line on standard error. Its clear method has to run
// before other text is printed, or that text would land on the unfinished progress line.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

constexpr const char* kExportUsage =
    "usage: vlmail export FOLDER --mbox FILE\n"
    "       vlmail export FOLDER --eml DIR\n"
    "  Writes the logged-in user's FOLDER (NEW-Mail, Mail-Log or a folder of your own),\n"
    "  oldest message first, as Internet mail: one mbox file (mboxrd), or one .eml\n"
    "  file per message in DIR (made when missing), named by the message's hash. Texts\n"
    "  go in UTF-8, an attached file as a MIME part. The mbox is written under a\n"
    "  temporary name beside FILE and renamed at the end, each .eml file likewise, so\n"
    "  a failure leaves no half-written file. Exit 0 when all was written.";

constexpr const char* kImportUsage =
    "usage: vlmail import --mbox FILE FOLDER\n"
    "       vlmail import --eml FILE|DIR FOLDER\n"
    "  Reads the messages of a mbox file, of an .eml file or of every *.eml file of DIR\n"
    "  into FOLDER, a folder of your own (made when missing; NEW-Mail and Mail-Log\n"
    "  take no imports). Each becomes a read, filed copy: From, Date and Subject as\n"
    "  its sender, stamp and subject, the text/plain part wrapped at 76 columns (at\n"
    "  most 300 lines), one other part as its attached file; further parts are named\n"
    "  in the text. A message that cannot be read whole is imported as far as it can\n"
    "  be, one with nothing readable skipped; each is reported on standard error with\n"
    "  its place. Exit 0 when every message was imported, 1 when any was skipped or\n"
    "  the import failed.";

// Tests standard error, where progress is written, so progress still shows when standard output is
// redirected.
bool onTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Progress on the terminal only, on one line that the summary replaces.
struct Progress {
    // True while an unfinished progress line stands on the terminal; without one, clear writes
    // nothing.
    bool shown = false;
    const char* verb;
    // Both callbacks hold this, so the Progress must outlive the report made from it and must not
    // be copied or moved in between.
    ExchangeReport report() {
        ExchangeReport r;
        r.problem = [this](const std::string& line) {
            clear();
            complain(line);
        };
        // Without a terminal no callback is set and shown stays false, so a redirected standard
        // error gets neither progress nor the erase sequence.
        if (onTerminal())
            r.progress = [this](long done, long total, std::int64_t bytes, std::int64_t allBytes) {
                // Uses the best measure there is: a count against the total, else a percentage by
                // bytes, else the bare count. With no total known, 512 of 2048 bytes read shows
                // 25%. The test of allBytes also keeps the division from dividing by zero.
                if (total >= 0) std::fprintf(stderr, "\r%s %ld of %ld", verb, done, total);
                else if (allBytes > 0)
                    std::fprintf(stderr, "\r%s %ld (%d%%)", verb, done, static_cast<int>(bytes * 100 / allBytes));
                else std::fprintf(stderr, "\r%s %ld", verb, done);
                std::fflush(stderr);
                shown = true;
            };
        return r;
    }
    void clear() {
        // Returns to the first column and erases to the end of the line, so a shorter text leaves
        // no remains of the longer one.
        if (shown) std::fputs("\r\033[K", stderr);
        shown = false;
    }
};

// The option's value of args (--name VALUE), once; false after saying why.
bool takeOption(std::vector<std::string>& args, const char* name, std::string& value, bool& given) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        // Refuses a repeated option, a missing value and an empty one.
        if (given || i + 1 >= args.size() || args[i + 1].empty()) return false;
        value = args[i + 1];
        given = true;
        // Option and value are both removed, so what is left after the calls is the folder:
        // "--mbox", "f", "Work" becomes "Work".
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        // The next argument has moved into position i and must be looked at too. At i = 0 the
        // unsigned index wraps round and the loop's ++i brings it back to 0.
        --i;
    }
    return true;
}

// Sets rc only when it returns true.
bool helpAsked(const std::vector<std::string>& args, const char* usage, int& rc) {
    if (!wantsHelp(args)) return false;
    std::puts(usage);
    rc = kOk;
    return true;
}

int usage(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return kUsage;
}

// One of --mbox PATH and --eml PATH, and one argument besides (FOLDER); false
// when the arguments are not that.
bool exchangeArgs(const std::vector<std::string>& given, std::string& path, bool& mbox, std::string& other) {
    std::vector<std::string> args = given;
    std::string mboxPath, emlPath;
    bool haveMbox = false, haveEml = false;
    // Equal flags mean that neither or both options were given, and both cases are refused. A
    // leftover starting with '-' counts as an unknown option, so a folder of such a name cannot be
    // given. The outputs are set only on success.
    if (!takeOption(args, "--mbox", mboxPath, haveMbox) || !takeOption(args, "--eml", emlPath, haveEml) ||
        haveMbox == haveEml || args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return false;
    mbox = haveMbox;
    path = haveMbox ? mboxPath : emlPath;
    other = args[0];
    return true;
}
}  // namespace

int exportCommand(const std::vector<std::string>& given) {
    int rc = kOk;
    if (helpAsked(given, kExportUsage, rc)) return rc;
    std::string target, name;
    bool mbox = false;
    if (!exchangeArgs(given, target, mbox, name)) return usage(kExportUsage);
    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    const std::string folder = folderOrInbox(name);
    Progress progress{false, "exported"};
    ExchangeCount count;
    const bool ok = EXPORTMAILFOLDER(folder, mbox ? ExportFormat::Mbox : ExportFormat::Eml, target,
                                     progress.report(), count);
    // Comes before the result is tested, since both the error and the summary need a clean line.
    progress.clear();
    if (!ok) return refuse(count.error);
    std::printf("exported %ld message%s of %s to %s\n", count.messages, count.messages == 1 ? "" : "s",
                folder.c_str(), target.c_str());
    return kOk;
}

int importCommand(const std::vector<std::string>& given) {
    int rc = kOk;
    if (helpAsked(given, kImportUsage, rc)) return rc;
    std::string input, target;
    bool mbox = false;
    if (!exchangeArgs(given, input, mbox, target)) return usage(kImportUsage);
    const bool haveEml = !mbox;

    // The files to read: the mbox, the .eml file, or a directory's .eml files in name order.
    std::vector<std::string> files;
    std::error_code ec;
    // A path that does not exist is not a directory either, so it goes on as a single file and
    // IMPORTMAILFILE has to report it.
    if (haveEml && std::filesystem::is_directory(input, ec)) {
        // If the directory cannot be opened, the loop runs zero times and the error in ec is
        // refused below. Subdirectories are not entered.
        for (const auto& e : std::filesystem::directory_iterator(input, ec)) {
            std::string ext = e.path().extension().string();
            // Lowers ASCII letters only, whatever the locale, so "A.EML" is taken as well.
            for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (e.is_regular_file(ec) && ext == ".eml") files.push_back(e.path().string());
        }
        // Directory order is unspecified, so sorting makes runs repeatable. The comparison is by
        // character: "10.eml" comes before "9.eml".
        std::sort(files.begin(), files.end());
        if (ec) return refuse("cannot read the directory " + input);
    } else {
        files.push_back(input);
    }

    ConsoleBoxes boxes;
    WorkstationSession session;
    if (!openSession(session)) return kFailed;
    std::string folder, error;
    bool created = false;
    // Settled before the first file is read, so a refused target imports nothing.
    if (!IMPORTTARGETFOLDER(target, folder, created, error)) return refuse(error);
    if (created) std::printf("created folder %s\n", folder.c_str());

    Progress progress{false, "imported"};
    ExchangeCount all;
    for (const std::string& file : files) {
        ExchangeCount count;
        const bool ok = IMPORTMAILFILE(file, haveEml, folder, progress.report(), count);
        // Added up before ok is tested, so the summary of a failed run counts the failing file's
        // part: 3 of 3 followed by 2 of 5 prints "imported 5 of 8".
        all.messages += count.messages;
        all.skipped += count.skipped;
        all.total += count.total;
        // The first file that fails ends the run, and the files after it are not read.
        if (!ok) {
            progress.clear();
            std::printf("imported %ld of %ld messages into %s\n", all.messages, all.total, folder.c_str());
            return refuse(count.error);
        }
    }
    progress.clear();
    std::printf("imported %ld of %ld messages into %s\n", all.messages, all.total, folder.c_str());
    // Skipped messages do not stop the import, but they make the command end through refuse after
    // the summary is printed.
    if (all.skipped > 0)
        return refuse(std::to_string(all.skipped) + " message" + (all.skipped == 1 ? " was" : "s were") +
                      " skipped, nothing readable in " + (all.skipped == 1 ? "it" : "them"));
    return kOk;
}

}  // namespace vlmail
