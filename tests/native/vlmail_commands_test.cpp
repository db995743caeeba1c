// The mail commands of vlmail driven as a script drives them, as ALICE at the
// workstation this test process is logged in at: what they show, what they change
// in her mailbox and how they refuse.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "store/mail_folders.h"
#include "store/message_search.h"
#include "store/record_ops.h"

namespace {
// A fixed stamp, so the receipt made for a message can be compared with it byte for byte.
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};

// Each command runs as a child process on the same network root and station as the test. The
// inherited helpers fill the mailbox before a command and read it afterwards, so a test can
// compare what the tool printed with what it did to the files.
class VlmailCommands : public ReadingNetwork {
protected:
    // The input goes to the tool's standard input. Another station name runs the command where
    // nobody is logged in.
    nwtest::ProcessResult vlmail(const std::vector<std::string>& args, const std::string& input = {},
                                 const char* station = "TEST-A") {
        std::vector<std::string> argv{nwtest::toolPath("vlmail")};
        argv.insert(argv.end(), args.begin(), args.end());
        return nwtest::Process(argv, {{"NWROOT", root.path}, {"NWSTATION", station}, {"VLSERVER", ""},
                                      {"ZRSERVER", ""}},
                               input)
            .wait();
    }
    // Rebuilds the command line for failure messages, so that a failing row of a table can be
    // recognised.
    static std::string shown(const std::vector<std::string>& args) {
        std::string s = "vlmail";
        for (const std::string& a : args) s += " " + a;
        return s;
    }
    // The output of a command that must succeed.
    std::string ok(const std::vector<std::string>& args) {
        // Anything on standard error counts as a failure even when the exit code is 0.
        const nwtest::ProcessResult r = vlmail(args);
        EXPECT_EQ(r.exitCode, 0) << shown(args) << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << shown(args);
        return r.out;
    }
    std::string bobBox() { return mailboxOf("CORP", bob); }
    // A newline at the end of the text adds no empty last line, so the number of entries is the
    // number of lines printed.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};
}  // namespace

// Every command of the usage text answers --help with its own usage on standard
// output, and every command the tool runs is in the usage text.
TEST_F(VlmailCommands, EveryCommandHasItsHelpAndIsInTheUsageText) {
    struct Command {
        const char* name;
        const char* usage;  // how its help begins
    };
    // lists is another name for list-file, so its help begins with the usage of list-file.
    const Command commands[] = {
        {"dump", "usage: vlmail dump"},       {"show", "usage: vlmail show"},
        {"append", "usage: vlmail append"},   {"send", "usage: vlmail send"},
        {"list", "usage: vlmail list"},       {"log", "usage: vlmail log"},
        {"read", "usage: vlmail read"},       {"reply", "usage: vlmail reply"},
        {"forward", "usage: vlmail forward"}, {"delete", "usage: vlmail delete"},
        {"file", "usage: vlmail file"},       {"folders", "usage: vlmail folders"},
        {"search", "usage: vlmail search"},   {"export", "usage: vlmail export"},
        {"import", "usage: vlmail import"},  {"nick", "usage: vlmail nick"},
        {"list-file", "usage: vlmail list-file"}, {"lists", "usage: vlmail list-file"},
    };
    const nwtest::ProcessResult top = vlmail({"--help"});
    ASSERT_EQ(top.exitCode, 0);
    EXPECT_EQ(top.err, "");
    std::set<std::string> listed;
    // A command line of the usage text starts with two blanks and a lower-case letter; the name
    // runs to the next blank. From "  list-file ..." the nine characters after the indent are
    // taken. Deeper indented lines have a blank in the third column and are passed over.
    for (const std::string& l : lines(top.out))
        if (l.size() > 2 && l.compare(0, 2, "  ") == 0 && std::islower(static_cast<unsigned char>(l[2])))
            listed.insert(l.substr(2, l.find(' ', 2) - 2));
    // Collected for the comparison after the loop. The loop finds commands missing from the usage
    // text, and comparing the two sets also finds listed commands that are missing from the table.
    std::set<std::string> known;
    for (const Command& c : commands) {
        known.insert(c.name);
        EXPECT_TRUE(listed.count(c.name)) << c.name << " is not in vlmail --help";
        for (const char* help : {"--help", "-h"}) {
            const nwtest::ProcessResult r = vlmail({c.name, help});
            EXPECT_EQ(r.exitCode, 0) << c.name << " " << help << "\n" << r.err;
            // Searching backwards from position 0 can match only at the start, so the output has
            // to begin with the usage.
            EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << c.name << " " << help << "\n" << r.out;
            EXPECT_EQ(r.err, "") << c.name;
        }
    }
    EXPECT_EQ(listed, known) << "the usage text lists a command the table does not know";
    // --help after other arguments still only helps: nothing is made.
    EXPECT_EQ(vlmail({"folders", "create", "--help"}).exitCode, 0);
    // The check reads the folders from this process, which sees the same mailbox as the tool.
    EXPECT_TRUE(LISTMAILFOLDERS().empty());
}

// A failure says why on exactly one line of standard error and exits 1; bad usage
// exits 2; nothing refused changes the mailbox.
TEST_F(VlmailCommands, FailuresGiveOneLineAndExitOneAndBadUsageExitsTwo) {
    // The table relies on this setup: message 0 of the inbox is unread, message 0 of WORK is read,
    // and no folder holds more than one message. So "0" alone meets the rule against unread mail,
    // while "WORK", "0" gets past it to the next check.
    appendTo(NEW_MAIL, mail("Bob Baker", "Unread one"));
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", "Work"), 1);
    appendTo("WORK", mail("Bob Baker", "Read one", 'Y'));
    appendTo(MAIL_LOG, logRecord("BOB", "Logged", kStamp));
    // dump, show and append take the path of a folder file, where the other commands take a folder
    // name.
    const std::string folderFile = aliceBox() + "WORK.FLD";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;  // in the stderr line for 1, anywhere for 2
    };
    // Rows with code 1 give the start of the error line, rows with code 2 a part of the message.
    // Filing "0" into WORK fails because the message is unread; filing WORK's message 0 into NOPE
    // fails only at the target. Where just "vlmail: " is given, the reason itself is left open.
    const Case cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"dump", "/nonexistent/MAIL.DAT"}, 1, "vlmail: cannot open folder file"},
        {{"show", folderFile, "x"}, 2, "INDEX must be a number"},
        {{"show", folderFile, "5"}, 1, "vlmail: no message 5"},
        {{"append", folderFile, "--subject", "S"}, 2, "needs --subject, --from-user and --from-server"},
        {{"list", "NOPE"}, 1, "vlmail: no folder named NOPE"},
        {{"list", "..\\OUT"}, 1, "vlmail: no folder named ..\\OUT"},
        {{"list", "--bogus"}, 2, "unknown option --bogus"},
        {{"list", "WORK", "NEW-Mail"}, 2, "too many arguments"},
        {{"log", "WORK"}, 2, "too many arguments"},
        {{"log", "--bogus"}, 2, "unknown option --bogus"},
        {{"read"}, 2, "[FOLDER] INDEX"},
        {{"read", "x"}, 2, "not a message number: x"},
        {{"read", "-1"}, 2, "not a message number: -1"},
        {{"read", "0", "--bogus"}, 2, "unknown option --bogus"},
        {{"read", "9"}, 1, "vlmail: NEW-Mail has no message 9"},
        {{"read", "NOPE", "0"}, 1, "vlmail: no folder named NOPE"},
        {{"delete"}, 2, "[FOLDER] INDEX"},
        {{"delete", "1x"}, 2, "not a message number: 1x"},
        {{"delete", "0"}, 1, "vlmail: Cannot delete a message that has not been read!"},
        {{"delete", "WORK", "5"}, 1, "vlmail: WORK has no message 5"},
        {{"delete", "NOPE", "0"}, 1, "vlmail: no folder named NOPE"},
        {{"file", "0"}, 2, "[FOLDER] INDEX TARGET"},
        {{"file", "x", "WORK"}, 2, "not a message number: x"},
        {{"file", "0", "WORK"}, 1, "vlmail: Selected function is not supported for 'DRAFT' or 'NEW' messages!"},
        {{"file", "WORK", "0", "NOPE"}, 1, "vlmail: no folder of your own named NOPE"},
        {{"file", "NOPE", "0", "WORK"}, 1, "vlmail: no folder named NOPE"},
        {{"file", "WORK", "0", "NEW-Mail"}, 1, "vlmail: no folder of your own named NEW-Mail"},
        {{"folders", "frob"}, 2, "usage: vlmail folders"},
        {{"folders", "create", "CON"}, 1, "vlmail: Error Creating Folder:  CON!"},
        {{"folders", "delete", "mail-log"}, 1, "vlmail: The mail-log folder may not be deleted!"},
        {{"folders", "modify", "NOPE", "X"}, 1, "vlmail: no folder named NOPE"},
        {{"search"}, 2, "No Search Criteria Specified!"},
        {{"search", "--from"}, 2, "--from needs a value"},
        {{"search", "--bogus"}, 2, "unknown argument '--bogus'"},
        {{"search", "--from", "nobody"}, 1, "vlmail: No Messages Found to Match Specified Criteria!"},
        {{"search", "--text", "   "}, 1, "vlmail: No Messages Found to Match Specified Criteria!"},
        {{"search", "--text", "one", "--folder", "NOPE"}, 1, "vlmail: no folder named NOPE"},
        {{"send", "--subject", "S"}, 2, "no recipients given"},
        {{"send", "--to", "BOB"}, 2, "--subject is required"},
        {{"send", "--to", "NOBODY", "--subject", "S"}, 1, "vlmail: the message reached none of its recipients"},
        {{"send", "--to", "BOB", "--subject", "S", "--attach", "/nonexistent/F"}, 1,
         "vlmail: cannot read the attachment /nonexistent/F"},
        {{"send", "--to", "BOB", "--subject", "S", "--text-file", "/nonexistent/F"}, 1,
         "vlmail: cannot read /nonexistent/F"},
        {{"reply"}, 2, "[FOLDER] INDEX"},
        {{"reply", "0", "--to", "CAROL"}, 2, "a reply goes to the message's sender"},
        {{"reply", "0"}, 1, "vlmail: Selected function is not supported for 'DRAFT' or 'NEW' messages!"},
        {{"forward", "WORK", "0"}, 2, "no recipients given"},
        {{"forward", "WORK", "9", "--to", "BOB"}, 1, "vlmail: WORK has no message 9"},
        {{"export", "WORK"}, 2, "usage: vlmail export"},
        {{"export", "NOPE", "--mbox", "/nonexistent/X.MBOX"}, 1, "vlmail: "},
        {{"export", "WORK", "--mbox", "/nonexistent/X.MBOX"}, 1, "vlmail: "},
        {{"import", "--mbox", "/nonexistent/X.MBOX", "WORK"}, 1, "vlmail: "},
        {{"import", "--mbox", folderFile, "NEW-Mail"}, 1, "vlmail: "},
        {{"nick", "delete", "NOBODY"}, 1, "vlmail: no nickname NOBODY"},
        {{"list-file", "show", "NOPE"}, 1, "vlmail: Mailing List does not exist:  NOPE"},
    };
    // Maps each file's path to its content, so a changed byte shows as well as a new or a missing
    // file. The walk covers the whole SYS volume, and with it BOB's mailbox, where a refused send
    // might have left something.
    const auto before = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(net.serverDir("CORP") + "/SYS")) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    // Taken after the setup and before the first command. All rows run against this one state, so
    // each depends on the earlier ones having changed nothing.
    const auto files = before();
    for (const Case& c : cases) {
        const nwtest::ProcessResult r = vlmail(c.args);
        EXPECT_EQ(r.exitCode, c.code) << shown(c.args) << "\n" << r.out << r.err;
        if (c.code == 1) {
            // Counting newlines catches both a second line and a line left without its end.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown(c.args) << ": one line\n" << r.err;
            EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << shown(c.args) << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << shown(c.args) << "\n" << r.err;
        }
    }
    EXPECT_EQ(before(), files) << "a refused command changed a mailbox";

    // A workstation logged in nowhere: one line, exit 1.
    const nwtest::ProcessResult nowhere = vlmail({"list"}, {}, "NOT-IN");
    // The network is the same and only the station differs, since a login belongs to one station.
    EXPECT_EQ(nowhere.exitCode, 1) << nowhere.err;
    EXPECT_EQ(std::count(nowhere.err.begin(), nowhere.err.end(), '\n'), 1) << nowhere.err;
}

// read marks an unread message read as the view window does and posts the receipt
// of registered mail; --peek, the mail log and a read message change nothing.
TEST_F(VlmailCommands, ReadMarksReadAndPostsTheReceiptUnlessPeeking) {
    // The only message in the inbox, so its index is 0. The sender is a user of the same server,
    // which makes BOB's mailbox the place to look for the receipt.
    appendTo(NEW_MAIL, registeredFrom("BOB", "CORP", "Contract", kStamp), "Please sign.");
    appendTo(MAIL_LOG, logRecord("BOB", "Logged", kStamp));

    // Peeking comes first, while the message is still unread; its output is kept to compare with
    // the real read.
    const std::string peeked = ok({"read", "0", "--peek"});
    EXPECT_NE(peeked.find("Contract"), std::string::npos) << peeked;
    EXPECT_NE(peeked.find("\nPlease sign.\n"), std::string::npos) << peeked;
    // 'N' is the status of an unread message and 'Y' of a read one, so the record must still say
    // 'N' here.
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'N');
    EXPECT_TRUE(filesIn(bobBox(), ".RED").empty());

    EXPECT_EQ(ok({"read", "0"}), peeked) << "what read shows is what --peek shows";
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'Y');
    // The whole list of names is compared, so a second receipt would fail the test as surely as
    // none.
    ASSERT_EQ(filesIn(bobBox(), ".RED"), std::vector<std::string>{"AAAAAAAA.RED"});
    std::ifstream in(bobBox() + "AAAAAAAA.RED", std::ios::binary);
    const std::string receipt(std::istreambuf_iterator<char>(in), {});
    // The receipt has 14 bytes. The first seven repeat the stamp of the message and the last, at
    // index 13, is 0xFF; the six between them are not checked.
    ASSERT_EQ(receipt.size(), 14u);
    EXPECT_EQ(receipt.substr(0, 7), std::string(kStamp.begin(), kStamp.begin() + 7));
    EXPECT_EQ(static_cast<unsigned char>(receipt[13]), 0xFF);

    // Read again: no second receipt. The mail log is never marked by reading.
    ok({"read", "0"});
    // The message already has status 'Y', so reading it again must not send BOB another receipt.
    EXPECT_EQ(filesIn(bobBox(), ".RED").size(), 1u);
    ok({"read", "Mail-Log", "0"});
    EXPECT_EQ(folder(MAIL_LOG)[0].status, 'N');
}

TEST_F(VlmailCommands, AReceiptThatCannotBePostedFailsWithTheMessageMarkedRead) {
    // The server is known by name but cannot be reached, so the message can be shown while posting
    // its receipt has to fail.
    addServerWithoutAddress("LAB");
    appendTo(NEW_MAIL, registeredFrom("KEN", "LAB", "From afar", kStamp));
    const nwtest::ProcessResult r = vlmail({"read", "0"});
    EXPECT_EQ(r.exitCode, 1);
    // The message is marked before the receipt is posted, and a failed post does not undo the
    // mark. The reason has to say so, because reading again will not post the receipt.
    EXPECT_EQ(r.err, "vlmail: the message is marked read, but its read receipt was not posted: "
                     "Cannot Attach to File Server LAB!\n");
    EXPECT_NE(r.out.find("From afar"), std::string::npos) << "shown all the same";
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'Y');
}

// delete takes the record out as the client's Delete does, with its own files; a
// copy elsewhere keeps its files.
TEST_F(VlmailCommands, DeleteRemovesTheMessageWithItsOwnFiles) {
    // WORK loses its message, while KEEP holds one of the same sender and subject, so a delete
    // that went by those fields and not by the record would show.
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", ""), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "KEEP", ""), 1);
    appendTo("WORK", mail("Bob Baker", "Oldest", 'Y'));
    // The message with files lies between two others, so index 1 means the same record whether
    // counting starts at the oldest or at the newest. The helper returns the names of the overflow
    // and attachment files it made.
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "With files", 'Y'));
    appendTo("WORK", mail("Bob Baker", "Newest", 'Y'));
    const auto [keptOverflow, keptAttachment] = appendWithFiles("KEEP", mail("Bob Baker", "With files", 'Y'));
    ASSERT_TRUE(exists(aliceBox() + overflow) && exists(aliceBox() + attachment));

    // The folder is found in any case, and the answer repeats its name as typed.
    EXPECT_EQ(ok({"delete", "work", "1"}),
              "deleted message 1 of work (From: Bob Baker, Subject: With files)\n");
    EXPECT_EQ(subjects("WORK"), (std::vector<std::string>{"Oldest", "Newest"}));
    // The file must shrink to two records, so the deleted one is really taken out and not just
    // hidden.
    EXPECT_EQ(sizeOf(aliceBox() + "WORK.FLD"), 2 * MAILMESSAGE_SIZE);
    EXPECT_FALSE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + attachment));
    EXPECT_TRUE(exists(aliceBox() + keptOverflow) && exists(aliceBox() + keptAttachment));

    // An unread inbox message is refused; once read it goes. The mail log's too.
    appendTo(NEW_MAIL, mail("Bob Baker", "Fresh"));
    // The refusal leaves the message in place; the read that follows sets its status, and the same
    // delete then succeeds.
    EXPECT_EQ(vlmail({"delete", "0"}).exitCode, 1);
    ok({"read", "0"});
    ok({"delete", "NEW-Mail", "0"});
    EXPECT_TRUE(folder(NEW_MAIL).empty());
    appendTo(MAIL_LOG, logRecord("BOB", "Logged", kStamp));
    // The log record is deleted without having been read first, so the rule for unread inbox mail
    // does not hold here.
    ok({"delete", "Mail-Log", "0"});
    EXPECT_TRUE(folder(MAIL_LOG).empty());
}

// search finds what the search dialog's core copies into the search folder, in the
// order that folder shows them, and leaves no search folder behind.
TEST_F(VlmailCommands, SearchFindsWhatTheDialogsSearchFinds) {
    ASSERT_EQ(SAVEMAILFOLDER({}, "PROJ", ""), 1);
    // The messages spread the words on purpose: "budget" and "plan" lie in subject and text, in
    // either order and in different case. One message has only "budget", one is a draft, and one
    // is a record of the mail log.
    appendTo(NEW_MAIL, mail("John Smith", "Budget talk", 'Y'), "the plan for next year");
    appendTo(NEW_MAIL, mail("Ann Other", "Budget only", 'Y'), "nothing else");
    appendTo(NEW_MAIL, mail("Ann Other", "Draft budget plan", 'F'), "a draft");
    appendTo("PROJ", mail("Ann Other", "plan", 'Y'), "about the BUDGET");
    MAILMESSAGE bySmith = mail("", "Budget notes", 'Y');
    // The sender's name is empty here, so "smith" occurs only in the user field, while the first
    // message has it in the name.
    std::snprintf(bySmith.user.data(), bySmith.user.size(), "%s", "SMITHJ");
    appendTo("PROJ", bySmith, "a plan");
    appendTo(MAIL_LOG, logRecord("BOB", "Budget plan sent", kStamp));

    struct Case {
        std::string from, words;
    };
    // Two words, a sender alone, a sender with a word, and a single word in capitals.
    const Case cases[] = {{"", "budget plan"}, {"smith", ""}, {"smith", "plan"}, {"", "BUDGET"}};
    for (const Case& c : cases) {
        // What the dialog's search copies, newest first, each with its folder.
        ASSERT_GE(SEARCHALLFOLDERS(SEARCHCRITERIA(c.from, c.words), {}, {}), 0);
        std::vector<std::string> expected;
        const std::vector<MAILMESSAGE> copies = folder(SEARCH_FOLDER);
        // The folder is read oldest first but shown newest first, so the walk runs backwards. The
        // distance from rbegin is then the shown index: of three copies, the last record has index
        // 0. GETMAILMESSAGE is given that index along with the total.
        for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
            MESSAGETEXT text;
            MAILMESSAGE r;
            GETMAILMESSAGE(mailFolderPath(SEARCH_FOLDER), r, &text,
                           static_cast<long>(it - copies.rbegin()), static_cast<long>(copies.size()));
            // The search leaves the name of the original folder in the last line of each copy's
            // text, behind a colon and two blanks. The count of lines minus one is the index of
            // that line, and the text from three characters after the colon on is the name.
            const std::string note(text[COUNTMESSAGELINES(text) - 1].data());
            expected.push_back(note.substr(note.find(":  ") + 3) + " " + std::string(FIELDTEXT(r.subject)));
        }
        // Has to be gone before the tool runs, or the check at the end of the loop would find this
        // folder and blame vlmail for it.
        DELETEMAILFOLDER(SEARCH_FOLDER);
        // An empty result would make the comparison below pass without testing anything.
        ASSERT_FALSE(expected.empty()) << c.from << "/" << c.words;

        std::vector<std::string> args{"search"};
        // An empty criterion is left out altogether, so the tool sees only the options a user
        // would have typed.
        if (!c.from.empty()) args.insert(args.end(), {"--from", c.from});
        if (!c.words.empty()) args.insert(args.end(), {"--text", c.words});
        std::vector<std::string> found;
        for (const std::string& l : lines(ok(args))) {
            std::istringstream row(l);
            std::string folderName, index;
            row >> folderName >> index;
            // Subjects here are single words or start with "Budget"/"plan"; the
            // sender column is padded to 30.
            found.push_back(folderName + " " + l.substr(16 + 31, l.find("  ", 16 + 31) - (16 + 31)));
        }
        // Cuts trailing blanks. For a string of blanks alone the search gives npos, and npos + 1
        // is 0, so all of it is erased.
        for (std::string& f : found) f.erase(f.find_last_not_of(' ') + 1);
        // Compares the order as well as the contents, so the tool must list newest first as the
        // search folder does.
        EXPECT_EQ(found, expected) << c.from << "/" << c.words;
        EXPECT_FALSE(exists(aliceBox() + "$SEARCH$.FLD")) << "vlmail search writes no search folder";
    }
    // Only the folders asked for.
    const std::vector<std::string> inProj = lines(ok({"search", "--text", "plan", "--folder", "proj"}));
    // Both messages of PROJ match, one by its subject and the other by its text; those of the
    // inbox that contain the word must stay out.
    ASSERT_EQ(inProj.size(), 2u);
    // Each row begins with the folder name as it was typed, not as it is stored.
    for (const std::string& l : inProj) EXPECT_EQ(l.rfind("proj ", 0), 0u) << l;
}
#endif
