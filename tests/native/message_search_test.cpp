// The message search: the sender and word criteria, the folders searched and the
// copies the search folder receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "store/mail_folders.h"
#include "store/message_search.h"
#include "store/record_ops.h"

namespace {
// Fixture for the search tests. The static helpers build records and texts in memory for
// SEARCHMATCHES, while runSearch() goes through the folders that the tests fill in the emulated
// mailbox.
class MessageSearch : public ReadingNetwork {
protected:
    // Clears the whole user field before writing, so that nothing mail() put there remains behind
    // a shorter name. Both fields matter because the sender criterion looks at from_name and at
    // user.
    static MAILMESSAGE from(const char* fromName, const char* user, const char* subject, char status = 'Y') {
        MAILMESSAGE r = mail(fromName, subject, status);
        r.user.fill('\0');
        std::snprintf(r.user.data(), r.user.size(), "%s", user);
        return r;
    }
    // A text whose lines are given by number; the rest empty.
    static MESSAGETEXT textWith(std::initializer_list<std::pair<int, const char*>> lines) {
        // The braces make every line an empty string, and snprintf cuts a line that is too long
        // while keeping its NUL.
        MESSAGETEXT t{};
        for (const auto& [n, s] : lines) std::snprintf(t[n].data(), t[n].size(), "%s", s);
        return t;
    }
    // The record as stored with the text: inline when it fits in 11 lines.
    static bool matches(const char* sender, const char* words, MAILMESSAGE r, const MESSAGETEXT& t) {
        // The record comes in by value, so the changes below do not reach the caller's table of
        // cases.
        const SearchCriteria c = SEARCHCRITERIA(sender, words);
        if (COUNTMESSAGELINES(t) <= static_cast<int>(INLINE_LINES)) {
            // A short text travels inside the record, and the null pointer tells SEARCHMATCHES
            // that there is no separate text to look at.
            std::memcpy(r.inline_text.data(), t.data(), INLINE_TEXT_SIZE);
            return SEARCHMATCHES(c, r, nullptr);
        }
        r.overflow_mark() = OVERFLOW_MARK;
        return SEARCHMATCHES(c, r, &t);
    }
    static std::string line(const MESSAGETEXT& t, int n) { return t[n].data(); }
    static int runSearch(const char* sender, const char* words) {
        // The two empty functions stand for the folder display and the progress check, which most
        // tests do not need. The result is 1 when something was found and 0 when nothing was; a
        // search stopped by its progress function gives -2.
        return SEARCHALLFOLDERS(SEARCHCRITERIA(sender, words), {}, {});
    }
    std::string searchFile() { return aliceBox() + "$SEARCH$.FLD"; }
};
}  // namespace

TEST_F(MessageSearch, CriteriaDecideOnSenderSubjectAndSingleLines) {
    const MESSAGETEXT hello = textWith({{0, "Hello."}});
    const MESSAGETEXT plan40 = textWith({{0, "Notes"}, {40, "the plan for next year"}});
    const MESSAGETEXT split = textWith({{0, "Notes"}, {3, "our bud"}, {4, "get and the plan"}, {20, "end"}});
    const MESSAGETEXT bothInText = textWith({{2, "BUDGET"}, {5, "Plan"}});
    struct Case {
        const char* what;
        const char* sender;
        const char* words;
        MAILMESSAGE record;
        MESSAGETEXT text;
        bool found;
    };
    // The sender is compared as one string, blanks included, so "john smith" misses a name with
    // two blanks in it. The words are separated at blanks and must all occur, each in the subject
    // or within a single text line, in any mix. Case does not count. A criterion of blanks only
    // finds nothing, even in a record whose subject and text are blanks.
    const Case cases[] = {
        {"sender in from_name", "smith", "", from("John Smith", "JSMITH2", "Hi"), hello, true},
        {"sender in user", "smith", "", from("John", "SMITHJ", "Hi"), hello, true},
        {"sender only in the subject", "smith", "", from("Bob Baker", "BOB", "smith"), hello, false},
        {"sender only in the text", "smith", "", from("Bob Baker", "BOB", "Hi"), textWith({{0, "smith"}}), false},
        {"sender as a whole, blanks included", "john smith", "", from("John  Smith", "JS", "Hi"), hello, false},
        {"sender of blanks only", "  ", "", from("John Smith", "JS", "Hi"), hello, false},
        {"words in subject and line 40", "", "budget plan", from("Bob", "BOB", "Budget review"), plan40, true},
        {"words both in the text", "", "  budget   plan ", from("Bob", "BOB", "Hi"), bothInText, true},
        {"only the first word", "", "budget plan", from("Bob", "BOB", "Budget review"), hello, false},
        {"only the second word", "", "budget plan", from("Bob", "BOB", "Review"), plan40, false},
        {"a word split over a line end", "", "budget plan", from("Bob", "BOB", "Review"), split, false},
        {"words of blanks only", "", "   ", from("Bob", "BOB", "   "), textWith({{0, "   "}}), false},
        {"both criteria met", "smith", "budget", from("John Smith", "JS", "budget"), hello, true},
        {"only the words met", "smith", "budget", from("Bob", "BOB", "budget"), hello, false},
        {"a draft never", "", "budget", from("Bob", "BOB", "budget", 'F'), hello, false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches(c.sender, c.words, c.record, c.text), c.found) << c.what;
}

TEST_F(MessageSearch, AWordIsNotFoundPastTheEndOfItsLineOrField) {
    MAILMESSAGE r = from("Bob", "BOB", "Hi");
    // Bytes after a line's NUL, as another workstation may leave them, are no text.
    std::memcpy(r.inline_text.data(), "Hi\0budget", 9);
    EXPECT_FALSE(SEARCHMATCHES(SEARCHCRITERIA("", "budget"), r, nullptr));
    // A subject filling its whole field: its last byte is no character.
    std::memset(r.subject.data(), 'x', r.subject.size());
    // With "abc" in the last three bytes, the c falls on the byte reserved for the NUL. So "abc"
    // must miss, while "ab" just before it is still found.
    std::memcpy(r.subject.data() + r.subject.size() - 3, "abc", 3);
    EXPECT_FALSE(SEARCHMATCHES(SEARCHCRITERIA("", "abc"), r, nullptr));
    EXPECT_TRUE(SEARCHMATCHES(SEARCHCRITERIA("", "ab"), r, nullptr));
}

TEST_F(MessageSearch, CopiesLieInFolderOrderWithTheirOriginNoted) {
    appendTo(MAIL_LOG, mail("", "budget sent", 'N'));
    appendTo("WORK", mail("Bob", "budget filed", 'Y'));
    appendTo("WORK", mail("Bob", "other", 'Y'));
    appendTo(NEW_MAIL, mail("Bob", "budget new", 'N'));
    appendTo(NEW_MAIL, mail("Bob", "budget draft", 'F'));
    // Four records hold the word, but the draft is left out, so the count is 3. The copies follow
    // the order in which the folders are searched: the log, then WORK, then the new mail.
    EXPECT_EQ(runSearch("", "budget"), 1);
    EXPECT_EQ(SEARCHFOUNDCOUNT, 3);
    EXPECT_EQ(subjects(SEARCH_FOLDER), (std::vector<std::string>{"budget sent", "budget filed", "budget new"}));
    const std::vector<MAILMESSAGE> copies = folder(SEARCH_FOLDER);
    ASSERT_EQ(copies.size(), 3u);
    // Only the copy from the log carries the own mark, which keeps sent messages recognisable once
    // they lie among received ones.
    EXPECT_EQ(copies[0].own_mark, MARK_SET);
    EXPECT_EQ(copies[1].own_mark, 0);
    EXPECT_EQ(copies[2].status, 'N');  // an unread message stays unread in the copy
    const char* origins[] = {"Mail-Log", "WORK", "NEW-Mail"};
    for (long p = 0; p < 3; ++p) {
        MAILMESSAGE r;
        MESSAGETEXT t;
        // Display indexes count from the newest, while p counts records from the oldest. For p = 0
        // the index is 2 of 3, which is the first record in the file.
        GETMAILMESSAGE(mailFolderPath(SEARCH_FOLDER), r, &t, 2 - p, 3);
        EXPECT_EQ(line(t, 0), "Hello.");
        EXPECT_EQ(line(t, 1), "");
        EXPECT_EQ(line(t, 2), std::string("Original Folder:  ") + origins[p]);
    }
}

TEST_F(MessageSearch, ALongTextLosesItsLastTwoLinesToTheNote) {
    MESSAGETEXT t{};
    for (int i = 0; i < 300; ++i) std::snprintf(t[i].data(), t[i].size(), "budget line %d", i);
    MAILMESSAGE r = mail("Bob", "long", 'Y');
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath("WORK"), r, t), 1);
    EXPECT_EQ(runSearch("", "budget"), 1);
    MAILMESSAGE copy;
    MESSAGETEXT out;
    GETMAILMESSAGE(mailFolderPath(SEARCH_FOLDER), copy, &out, 0, 1);
    EXPECT_EQ(line(out, 297), "budget line 297");
    EXPECT_EQ(line(out, 298), "");
    EXPECT_EQ(line(out, 299), "Original Folder:  WORK");
}

TEST_F(MessageSearch, ACopyHasItsOwnAttachmentAndANameNoMessageOwnsIsNone) {
    appendTo(NEW_MAIL, mail("Bob", "hello", 'Y'));
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob", "budget", 'Y'));
    // A record of another workstation naming the mailbox's inbox as its attachment.
    MAILMESSAGE hostile = mail("Bob", "budget hostile", 'Y');
    // Taken at its word, this name would make the inbox a file belonging to the record, to be
    // copied with it and removed with its copy.
    std::snprintf(hostile.attachment_name.data(), hostile.attachment_name.size(), "%s", "MAIL.DAT");
    appendTo("WORK", hostile);
    ASSERT_EQ(runSearch("", "budget"), 1);
    const std::vector<MAILMESSAGE> copies = folder(SEARCH_FOLDER);
    ASSERT_EQ(copies.size(), 2u);
    const std::string copied(RECORDATTACHMENTNAME(copies[0]));
    EXPECT_FALSE(copied.empty());
    // Names that differ from the original's show that the copy has files of its own. Sharing them
    // would let the deletion of the search folder take the files of the message in WORK.
    EXPECT_NE(copied, attachment);
    EXPECT_NE(std::string(RECORDOVERFLOWNAME(copies[0])), overflow);
    EXPECT_EQ(std::string(RECORDATTACHMENTNAME(copies[1])), "");

    // Deleting the search folder takes the copied attachment along, but must leave the original's
    // two files and the inbox. The inbox is checked by reading its one message back.
    EXPECT_EQ(DELETEMAILFOLDER(SEARCH_FOLDER), 1);
    EXPECT_TRUE(exists(aliceBox() + attachment));
    EXPECT_TRUE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + copied));
    EXPECT_EQ(subjects(NEW_MAIL), std::vector<std::string>{"hello"});
}

TEST_F(MessageSearch, NothingFoundLeavesNoSearchFolder) {
    appendTo(NEW_MAIL, mail("Bob", "hello", 'Y'));
    // A result from an earlier search must not survive a search that finds nothing, or it would
    // pass for the new result.
    appendTo(SEARCH_FOLDER, mail("Bob", "an old result", 'Y'));
    EXPECT_EQ(runSearch("", "budget"), 0);
    EXPECT_FALSE(exists(searchFile()));
    EXPECT_EQ(runSearch("", "   "), 0);
    EXPECT_FALSE(exists(searchFile()));
}

TEST_F(MessageSearch, AFolderBeingWrittenIsSearchedAsFarAsItsWholeRecordsGo) {
    appendTo("WORK", mail("Bob", "budget one", 'Y'));
    appendTo("WORK", mail("Bob", "budget two", 'Y'));
    const std::string work = host(mailFolderPath("WORK"));
    // Half of a third record, as another workstation's append in progress leaves it.
    std::string bytes;
    {
        std::ifstream in(work, std::ios::binary);
        // The stream is closed at the end of this block, before the same file is written again
        // below.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The added half is the beginning of the first record, so it looks like a message but is
    // shorter than MAILMESSAGE_SIZE. The search has to end after the second whole record and still
    // count as successful.
    writeFile(work, bytes + bytes.substr(0, MAILMESSAGE_SIZE / 2));
    EXPECT_EQ(runSearch("", "budget"), 1);
    EXPECT_EQ(subjects(SEARCH_FOLDER), (std::vector<std::string>{"budget one", "budget two"}));
}

TEST_F(MessageSearch, EveryBlockOfAFolderIsSearchedAndProgressCanStopIt) {
    // Three records more than one block force a second, partly filled read. The hits lie at
    // records 0, 100 and 200, so the expected 3 holds as long as n is from 201 to 300; a different
    // block size may need a different expectation.
    const long n = SEARCH_BLOCK_RECORDS + 3;
    for (long i = 0; i < n; ++i) appendTo("WORK", mail("Bob", i % 100 == 0 ? "budget" : "other", 'Y'));
    int calls = 0;
    // The progress function returns true to go on. This one counts its calls and so never stops
    // the search.
    EXPECT_EQ(SEARCHALLFOLDERS(SEARCHCRITERIA("", "budget"), {}, [&](long) { return ++calls > 0; }), 1);
    EXPECT_EQ(SEARCHFOUNDCOUNT, 3);
    std::vector<std::string> shown;
    EXPECT_EQ(SEARCHALLFOLDERS(
                  SEARCHCRITERIA("", "budget"), [&](const std::string& f) { shown.push_back(f); },
                  [](long) { return false; }),
              -2);
    // The run before this one left a search folder with three copies. A stopped search must leave
    // neither those nor a partial new result.
    EXPECT_FALSE(exists(searchFile()));
    // A folder is announced before it is searched, so WORK is listed although the search stopped
    // there, and the new mail was never reached.
    EXPECT_EQ(shown, (std::vector<std::string>{"Mail-Log", "WORK"}));
}
