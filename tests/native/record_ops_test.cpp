/*
 * Runs the record store against real files on a temporary volume and checks both what the calls
 * return and which bytes and file names end up on disk. The fixture points the store's mailbox
 * directory at SYS:MAIL\1A\, which the tests also reach through the host path MAIL/1A, so data can
 * be written by one route and checked by the other. A typical test builds a record and a text
 * grid, appends them to a folder, and reads them back by display index, where 0 is the newest
 * record. Others hold a folder open, plant partial or damaged records, or limit the file size to
 * see what a failed call leaves behind. The last tests need no mailbox: they feed tables of inputs
 * to the name, time stamp, text and code page routines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/mailbox_own_files.h"
#include "common/retry_pauses.h"
#include "platform/dos/dos_file.h"
#include "store/codepage.h"
#include "store/mail_message.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_utils.h"
#include "temp_volume.h"

#ifndef _WIN32
#include <csignal>
#include <iconv.h>
#include <sys/resource.h>
#endif

namespace {

// A user's mailbox SYS:MAIL\1A\ on a temporary volume, made the current user's.
class Mailbox : public ::testing::Test {
protected:
    // The directory is made first, then the store is pointed at it. Installing a source hands back
    // the one it replaces, which is kept so that the destructor can put it back.
    Mailbox() {
        std::filesystem::create_directories(vol.host("MAIL/1A"));
        previous = SETMAILBOXDIRECTORYSOURCE([] { return std::string("SYS:MAIL\\1A\\"); });
    }
    // The source is process-wide, so it has to be restored or later tests would look for this
    // mailbox. A destructor body runs before the members are destroyed, so the volume still exists
    // at that point.
    ~Mailbox() override { SETMAILBOXDIRECTORYSOURCE(std::move(previous)); }

    // The record starts all zero and each strncpy stops one byte short of its field, so the last
    // byte stays NUL however long the argument is. Fields not set here stay zero, which some tests
    // rely on when they compare whole records.
    static MAILMESSAGE record(const char* subject, char status = STATUS_UNREAD) {
        MAILMESSAGE r{};
        r.status = status;
        r.registered = REGISTERED_NO;
        std::strncpy(r.subject.data(), subject, r.subject.size() - 1);
        std::strncpy(r.user.data(), "ALICE", r.user.size() - 1);
        std::strncpy(r.host.data(), "SERVER1", r.host.size() - 1);
        return r;
    }
    // Fills only the named rows of a zeroed grid. text({{20, "x"}}) leaves rows 0 to 19 empty and
    // row 20 used, which is how a test places a late line without any before it. The row number is
    // not checked, so it must lie inside the grid.
    static MESSAGETEXT text(const std::vector<std::pair<int, std::string>>& lines) {
        MESSAGETEXT t{};
        for (const auto& [i, s] : lines) std::strncpy(t[static_cast<std::size_t>(i)].data(), s.c_str(), TEXT_LINE_CHARS);
        return t;
    }
    static MESSAGETEXT numberedLines(int count) {
        MESSAGETEXT t{};
        for (int i = 0; i < count; ++i) std::snprintf(t[static_cast<std::size_t>(i)].data(), TEXT_LINE_CELL, "line %d", i);
        return t;
    }
    // Directory iteration has no fixed order. Sorting makes two listings comparable with ==, as
    // the test for leftover files needs.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(vol.host("MAIL/1A"))) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempVolume vol;
    MailboxDirectorySource previous;
    // The DOS form of the file that the volume helper reaches as MAIL/1A/MAIL.DAT.
    const std::string inbox = "SYS:MAIL\\1A\\MAIL.DAT";
};

}  // namespace

// A display index p counts back from the newest, so with n records it means record n - 1 - p in
// the file. With n = 3, index 0 is record 2 ("third") and index 2 is record 0 ("first"). Indexes 3
// and -1 fall outside, and the read still returns 0 there, so a caller must look at the record and
// not at the result.
TEST_F(Mailbox, AppendCreatesTheFolderAndReadsComeBackNewestFirst) {
    for (const char* s : {"first", "second", "third"}) {
        MAILMESSAGE r = record(s);
        ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({{0, s}})), 1);
    }
    EXPECT_EQ(vol.size("MAIL/1A/MAIL.DAT"), 3 * MAILMESSAGE_SIZE);
    const long n = GETMAILMESSAGECOUNT(inbox);
    ASSERT_EQ(n, 3);
    struct Case {
        long p;
        const char* subject;
    };
    for (const Case c : {Case{0, "third"}, Case{1, "second"}, Case{2, "first"}, Case{3, ""}, Case{-1, ""}}) {
        MAILMESSAGE r;
        MESSAGETEXT t;
        EXPECT_EQ(GETMAILMESSAGE(inbox, r, &t, c.p, n), 0);
        EXPECT_STREQ(r.subject.data(), c.subject) << c.p;
        EXPECT_STREQ(t[0].data(), c.subject) << c.p;
        if (!*c.subject) {
            // The two string checks see only the first byte of an empty field. Comparing the whole
            // record also catches leftovers in the fields that no string check reaches.
            const MAILMESSAGE zero{};
            EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "outside the folder: all zero";
        }
    }
    // A folder that does not exist counts as empty, not as an error.
    EXPECT_EQ(GETMAILMESSAGECOUNT("SYS:MAIL\\1A\\NONE.FLD"), 0);
}

// The count is the file size divided by the record size, rounded down, and an append starts at
// count times the record size. With two records and 500 stray bytes, the new record goes over the
// stray bytes and the file ends at exactly three records. Appending at the real end of the file
// instead would shift that record, and those after it, off the record boundaries.
TEST_F(Mailbox, ATrailingPartialRecordIsNotCountedAndIsOverwritten) {
    struct Case {
        std::size_t size;
        long count;
    };
    for (const Case c : {Case{0, 0}, Case{500, 0}, Case{2000, 1}, Case{2 * MAILMESSAGE_SIZE + 500, 2}}) {
        SCOPED_TRACE(c.size);
        vol.write("MAIL/1A/WORK.FLD", std::string(c.size, 'x'));
        const std::string folder = "SYS:MAIL\\1A\\WORK.FLD";
        EXPECT_EQ(GETMAILMESSAGECOUNT(folder), c.count);
        MAILMESSAGE r = record("appended");
        ASSERT_EQ(APPENDMAILMESSAGE(folder, r, text({})), 1);
        EXPECT_EQ(vol.size("MAIL/1A/WORK.FLD"), (c.count + 1) * MAILMESSAGE_SIZE);
        MAILMESSAGE back;
        // The text pointer may be null when only the record is wanted.
        GETMAILMESSAGE(folder, back, nullptr, 0, c.count + 1);
        EXPECT_STREQ(back.subject.data(), "appended");
        // A reader that believes in one record more than the file holds whole gets zeros.
        GETMAILMESSAGEBRIEF(folder, back, -1, c.count + 1);
        EXPECT_EQ(back.subject[0], '\0');
    }
}

// The last used row decides where the text goes, not the number of used rows. Row 20 alone needs
// rows 0 to 20 stored, 21 rows of 77 bytes, which gives 1617. Twelve rows give 924. Eleven rows or
// fewer stay inside the record.
TEST_F(Mailbox, TextsOverElevenLinesGoToAnOverflowFile) {
    struct Case {
        const char* what;
        MESSAGETEXT text;
        std::uintmax_t overflowSize;  // 0: kept inline
    };
    MESSAGETEXT line20 = text({{20, "only line twenty"}});
    MESSAGETEXT line299 = text({{299, "last"}});
    const Case cases[] = {
        {"11 lines", numberedLines(11), 0},
        {"12 lines", numberedLines(12), 924},
        {"only line 20", line20, 1617},
        {"only line 299", line299, TEXT_GRID_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty directory, so the number of files is exact: the folder
        // alone, or the folder and one overflow file.
        std::filesystem::remove_all(vol.host("MAIL/1A"));
        std::filesystem::create_directories(vol.host("MAIL/1A"));
        MAILMESSAGE r = record(c.what);
        ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, c.text), 1);
        const std::vector<std::string> names = files();
        ASSERT_EQ(names.size(), c.overflowSize ? 2u : 1u);
        MAILMESSAGE back;
        MESSAGETEXT t;
        EXPECT_EQ(GETMAILMESSAGE(inbox, back, &t, 0, 1), 0);
        // The comparison covers the whole grid, so rows after the stored ones must come back as
        // zero bytes and not merely look empty.
        EXPECT_EQ(std::memcmp(t.data(), c.text.data(), sizeof t), 0) << "the whole text comes back";
        if (!c.overflowSize) {
            EXPECT_NE(back.overflow_mark(), OVERFLOW_MARK);
            continue;
        }
        // Kept as a separate string because the record it comes from is read again further down.
        const std::string stored(RECORDOVERFLOWNAME(back));
        EXPECT_LE(stored.size(), 8u);
        EXPECT_EQ(vol.size("MAIL/1A/" + stored), c.overflowSize);
        const std::string raw = vol.read("MAIL/1A/MAIL.DAT");
        // The record holds a placeholder where the text would be: 21 characters and a NUL, hence
        // 22 bytes. It is what a reader sees when the overflow file is gone.
        EXPECT_EQ(raw.substr(INLINE_TEXT_OFFSET, 22), std::string("MESSAGE TEXT MISSING!") + '\0');
        // The mark and the name are checked at literal offsets: a NUL at 204, the mark 0xFF at 205
        // and the name from 206. The folder holds one record, so offsets in the file equal offsets
        // in the record. Other programs read the same layout, so a changed constant must fail
        // here.
        EXPECT_EQ(raw[204], '\0');
        EXPECT_EQ(static_cast<unsigned char>(raw[205]), 0xFF);
        EXPECT_EQ(raw.substr(206, stored.size()), stored);

        std::filesystem::remove(vol.host("MAIL/1A/" + stored));
        // With its overflow file removed the read returns -1, but it still fills the grid from the
        // record, so the user gets the placeholder and not an empty window.
        EXPECT_EQ(GETMAILMESSAGE(inbox, back, &t, 0, 1), -1);
        EXPECT_STREQ(t[0].data(), "MESSAGE TEXT MISSING!");
        EXPECT_EQ(COUNTMESSAGELINES(t), 1) << "line 1 reads as empty";
    }
}

TEST_F(Mailbox, EachAppendGetsItsOwnAttachmentCopy) {
    std::string content;
    // Since 7 and 256 have no common factor, i * 7 runs through all 256 byte values again and
    // again. The copy therefore has to carry NULs, line ends and other control bytes unchanged.
    for (int i = 0; i < 12000; ++i) content += static_cast<char>(i * 7);
    vol.write("OUTSIDE/REPORT.DOC", content);
    std::string source = "SYS:OUTSIDE\\REPORT.DOC";
    std::vector<std::string> copies;
    for (int i = 0; i < 2; ++i) {
        MAILMESSAGE r = record("with file");
        std::strcpy(r.document_name.data(), "REPORT.DOC");
        ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({{0, "see file"}}), source), 1);
        // The append writes the name it chose for the copy into the record passed to it, so the
        // caller's record has to be a variable it can change.
        copies.emplace_back(RECORDATTACHMENTNAME(r));
        EXPECT_EQ(copies.back().size(), 8u);
        EXPECT_EQ(vol.read("MAIL/1A/" + copies.back()), content);
    }
    // Both appends used the same source file. Separate copies mean that removing one message's
    // attachment cannot take the other's with it.
    EXPECT_NE(copies[0], copies[1]);

    MAILMESSAGE r = record("no file");
    std::strcpy(r.attachment_name.data(), "KEPT");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({}), ""), 1);
    EXPECT_STREQ(r.attachment_name.data(), "KEPT") << "an empty path leaves the name as set";

    // An attachment that cannot be read fails the append as a whole. The folder keeps its size, so
    // no message is left that names a file it does not have.
    const auto before = vol.size("MAIL/1A/MAIL.DAT");
    MAILMESSAGE missing = record("missing file");
    EXPECT_EQ(APPENDMAILMESSAGE(inbox, missing, text({}), "SYS:OUTSIDE\\NONE.DOC"), 0);
    EXPECT_EQ(vol.size("MAIL/1A/MAIL.DAT"), before);
}

// Opening for update gives 1 when the folder is held, 0 when it stayed busy and -1 when it is not
// there; an append gives 1 or 0. Both use the same number of tries, with a pause between tries and
// none after the last, so a folder that stays busy costs FOLDER_UPDATE_ATTEMPTS - 1 pauses.
TEST_F(Mailbox, AppendsAndUpdatesRetryABusyFolderWithinOneBound) {
    MAILMESSAGE first = record("one");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, first, text({})), 1);
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    // Starts at 1 for the record appended above. The append case adds its own result, 0 when
    // turned away and 1 when it gets through, so the expected count stays right for the update
    // case too.
    int appended = 1;
    const Case cases[] = {
        {"append",
         [&] {
             MAILMESSAGE r = record("another");
             const int rc = APPENDMAILMESSAGE(inbox, r, text({}));
             appended += rc;
             return rc;
         }},
        {"update",
         [&] {
             DosFile f;
             return OPENFOLDERFORUPDATE(inbox, f);
         }},
    };
    for (const Case& c : cases) {
        CountedRetryPauses pauses;
        // A fresh holder for each case, because the retry half of the loop closes it.
        DosFile held;
        ASSERT_EQ(OPENFOLDERFORUPDATE(inbox, held), 1);
        EXPECT_EQ(c.run(), 0) << c.what << ": a folder held for good";
        EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1) << c.what;
        EXPECT_EQ(GETMAILMESSAGECOUNT(inbox), appended) << c.what << ": readers still get in";

        // The holder lets go during the retry: the next try gets through.
        pauses.count = 0;
        // The holder closes during the third pause. Three tries have failed by then and the fourth
        // succeeds, so the count ends at 3. This needs a bound of at least four tries.
        pauses.onPause = [&](int n) {
            if (n == 3) held.close();
        };
        EXPECT_EQ(c.run(), 1) << c.what;
        EXPECT_EQ(pauses.count, 3) << c.what;
    }
    // One record from the start and one from the append that got through. The append that was
    // turned away added nothing, and opening for update writes nothing.
    EXPECT_EQ(GETMAILMESSAGECOUNT(inbox), 2);
    EXPECT_EQ(vol.size("MAIL/1A/MAIL.DAT"), 2 * MAILMESSAGE_SIZE);
}

TEST_F(Mailbox, AnAppendThatCannotHaveTheFolderLeavesNoFilesBehind) {
    vol.write("attach.bin", std::string(7000, 'x'));
    MAILMESSAGE first = record("one");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, first, text({})), 1);
    // Taken after the first append, so the folder file itself is already in the list and only
    // leftovers could change it.
    const std::vector<std::string> before = files();
    CountedRetryPauses pauses;
    DosFile held;
    ASSERT_EQ(OPENFOLDERFORUPDATE(inbox, held), 1);
    // A busy inbox turns appends away all day; their overflow texts and attachment
    // copies must not pile up beside it.
    for (int i = 0; i < 3; ++i) {
        MAILMESSAGE r = record("turned away");
        EXPECT_EQ(APPENDMAILMESSAGE(inbox, r, numberedLines(20), "SYS:attach.bin"), 0);
    }
    EXPECT_EQ(files(), before);
}

// The two failures need different answers from a caller: 0 means try again later, while -1 means
// there is no such folder. An empty name also gives -1, and the file object stays closed in both
// cases.
TEST_F(Mailbox, AnUpdateRetriesWhileTheFolderIsBusyAndStopsWhenItIsGone) {
    DosFile none;
    EXPECT_EQ(OPENFOLDERFORUPDATE("SYS:MAIL\\1A\\GONE.FLD", none), -1);
    EXPECT_FALSE(none);
    EXPECT_EQ(OPENFOLDERFORUPDATE("", none), -1) << "a folder that could not be named";
    EXPECT_FALSE(none);

    MAILMESSAGE r = record("one");
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({})), 1);
    DosFile appender = DOSOPEN(inbox, DosAccess::Write, DosShare::DenyWrite);
    ASSERT_TRUE(appender);
    // The main thread is blocked inside the open while it retries, so the holder has to be closed
    // from a second thread. It waits three retry intervals, which makes the first try meet a busy
    // folder.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * FOLDER_UPDATE_RETRY_MS));
        appender.close();
    });
    DosFile update;
    // This must stay an EXPECT. An ASSERT would return before the join, and destroying a thread
    // that can still be joined ends the program.
    EXPECT_EQ(OPENFOLDERFORUPDATE(inbox, update), 1);
    release.join();
}

#ifndef _WIN32
TEST_F(Mailbox, AShortRecordWriteLeavesTheFolderAsLongAsBefore) {
    // One whole record and 300 stray bytes. The append starts at the end of the whole record, and
    // the limit below lets it write only 500 bytes from there, less than a record.
    vol.write("MAIL/1A/MAIL.DAT", std::string(MAILMESSAGE_SIZE + 300, 'x'));
    // A file-size limit makes the record write stop part-way, like a full disk.
    struct sigaction ignore {}, old {};
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write come back short or fail, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered. An ordinary process may raise it again up to the hard limit,
    // so the old value can be restored afterwards.
    limit.rlim_cur = MAILMESSAGE_SIZE + 500;
    setrlimit(RLIMIT_FSIZE, &limit);
    MAILMESSAGE r = record("cut short");
    const int result = APPENDMAILMESSAGE(inbox, r, text({}));
    // Limit and signal handling apply to the whole process, so both go back before the first
    // check, which may itself write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(result, 0);
    // The stray 300 bytes are gone as well: the cut goes back to the record boundary, not to the
    // old file size.
    EXPECT_EQ(vol.size("MAIL/1A/MAIL.DAT"), MAILMESSAGE_SIZE) << "cut back to the last whole record";
}
#endif

TEST_F(Mailbox, BriefReadsLeaveTheTextOutAndConvertTheSubject) {
    // The literal is split because a hex escape takes as many hex digits as follow it, and the "e"
    // would become part of it. The bytes are stored as given and read back converted, 0x81 as 0xFC
    // and 0xE1 as 0xDF.
    MAILMESSAGE r = record("Gr\x81\xE1" "e");  // OEM u-umlaut and sharp s
    std::strcpy(r.document_name.data(), "PLAN.TXT");
    r.own_mark = MARK_SET;
    ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({{0, "body"}})), 1);
    MAILMESSAGE full, brief;
    GETMAILMESSAGE(inbox, full, nullptr, 0, 1);
    DosFile open = DOSOPEN(inbox, DosAccess::Read, DosShare::DenyNone);
    GETMAILMESSAGEBRIEF(inbox, brief, 0, 1, &open);
    EXPECT_TRUE(open) << "a file passed in stays open";
    EXPECT_STREQ(brief.subject.data(), "Gr\xFC\xDF" "e");
    // A brief read fills two ranges, the part before the text and the part after it, and both must
    // equal the full read byte for byte. The inline text between them is left zero.
    EXPECT_EQ(std::memcmp(brief.bytes(), full.bytes(), BRIEF_HEAD_SIZE), 0);
    EXPECT_EQ(std::memcmp(brief.bytes() + BRIEF_TAIL_OFFSET, full.bytes() + BRIEF_TAIL_OFFSET, BRIEF_TAIL_SIZE), 0);
    EXPECT_EQ(brief.inline_text[0], '\0');
    EXPECT_STREQ(full.inline_text.data(), "body");
}

// A page of the list is the brief records of its display indexes, newest first, from
// one range of the file; rows outside the folder or cut short are all zero.
TEST_F(Mailbox, APageHoldsTheBriefRecordsOfItsDisplayIndexes) {
    for (const char* s : {"r0", "r1", "r2", "r3", "r4"}) {
        MAILMESSAGE r = record(s);
        ASSERT_EQ(APPENDMAILMESSAGE(inbox, r, text({{0, "body"}})), 1);
    }
    vol.write("MAIL/1A/MAIL.DAT", vol.read("MAIL/1A/MAIL.DAT") + std::string(100, 'x'));  // a torn sixth
    // Row i shows record count - 1 - (first + i). For first 3 and count 5 that gives records 1, 0,
    // -1 and -2, so the last two rows are empty. For first -2 it gives 6, 5, 4 and 3, so the first
    // two are. With a count of 6, row 0 is the torn record 5 and stays empty, while row 1 still
    // gets record 4.
    struct Case {
        long first, rows, count;
        std::vector<std::string> subjects;
    } cases[] = {
        {0, 3, 5, {"r4", "r3", "r2"}},
        {3, 4, 5, {"r1", "r0", "", ""}},
        {-2, 4, 5, {"", "", "r4", "r3"}},
        {5, 2, 5, {"", ""}},
        {0, 2, 6, {"", "r4"}},  // a count that takes the torn piece for a record
        {0, 1, 0, {""}},
    };
    DosFile open = DOSOPEN(inbox, DosAccess::Read, DosShare::DenyNone);
    for (const Case& c : cases) {
        std::vector<MAILMESSAGE> rows(static_cast<std::size_t>(c.rows));
        // Filled with a pattern so that a row the call forgot to clear shows up as a difference
        // instead of passing as zero.
        for (MAILMESSAGE& r : rows) std::memset(&r, 0x5A, sizeof r);
        GETMAILMESSAGEPAGE(inbox, rows, c.first, c.count, &open);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.first << "+" << i << " of " << c.count);
            EXPECT_STREQ(rows[i].subject.data(), c.subjects[i].c_str());
            EXPECT_EQ(rows[i].inline_text[0], '\0');
            MAILMESSAGE brief;
            GETMAILMESSAGEBRIEF(inbox, brief, c.first + static_cast<long>(i), c.count);
            // The page read and the single read must agree on each row, including the empty ones,
            // since a list may be filled by either.
            EXPECT_EQ(std::memcmp(&brief, &rows[i], sizeof brief), 0) << "the same as a brief read";
        }
    }
    EXPECT_TRUE(open);
}

// Records come from other workstations: damaged names must not reach outside the
// mailbox, and texts without their NUL are read no further than their fields.
TEST_F(Mailbox, DamagedRecordsStayInsideTheirFieldsAndTheMailbox) {
    // One 77-byte line, one level above the mailbox. The names below try to reach it by relative,
    // absolute and volume paths. GOOD lies inside the mailbox and has 12 lines, so it is a valid
    // overflow text.
    vol.write("MAIL/SECRET", std::string(77, 'S'));
    vol.write("MAIL/1A/GOOD", std::string(77 * 12, 'G'));
    for (const char* name : {"..\\SECRET", "../SECRET", "\\MAIL\\SECRET", "SYS:SECRET", "..", "GOOD"}) {
        SCOPED_TRACE(name);
        std::string raw(MAILMESSAGE_SIZE, '\0');
        raw[OVERFLOW_MARK_OFFSET] = static_cast<char>(0xFF);
        // Replaces as many bytes as it puts in, so the record keeps its size and the name is
        // followed by the zeros already there.
        raw.replace(OVERFLOW_NAME_OFFSET, std::strlen(name), name);
        vol.write("MAIL/1A/BAD.FLD", raw);
        MAILMESSAGE r;
        MESSAGETEXT t;
        const bool good = std::strcmp(name, "GOOD") == 0;
        EXPECT_EQ(GETMAILMESSAGE("SYS:MAIL\\1A\\BAD.FLD", r, &t, 0, 1), good ? 0 : -1);
        // A refused name leaves the grid with the record's inline text, which is all zero here, so
        // the first byte is NUL. Only GOOD brings in a 'G' from the file.
        EXPECT_EQ(t[0][0], good ? 'G' : '\0');
        EXPECT_EQ(MAILBOXFILEPATH(RECORDOVERFLOWNAME(r)).empty(), !good);
    }

    // The byte at the overflow mark is 'A' and not 0xFF, so the text is taken from the record
    // itself. The lengths that follow are where each field is cut when it has no end of its own:
    // 76 characters for a text line, which leaves one byte of the 77 for the NUL.
    std::string raw(MAILMESSAGE_SIZE, 'A');  // no NUL anywhere
    vol.write("MAIL/1A/BAD.FLD", raw);
    MAILMESSAGE r;
    MESSAGETEXT t;
    GETMAILMESSAGE("SYS:MAIL\\1A\\BAD.FLD", r, &t, 0, 1);
    EXPECT_EQ(std::strlen(r.subject.data()), 68u);
    EXPECT_EQ(std::strlen(r.from_name.data()), 41u);
    EXPECT_EQ(std::strlen(r.user.data()), 95u) << "user runs on into host, which ends in NUL";
    for (std::size_t i = 0; i < INLINE_LINES; ++i) ASSERT_EQ(std::strlen(t[i].data()), 76u);
    EXPECT_EQ(COUNTMESSAGELINES(t), 11);
    std::string shown;
    GETMAILMESSAGEFULLNAME(r, shown);
    EXPECT_EQ(shown, std::string(41, 'A'));
    LSTRCPY_ORIG_DOCNAME(shown, r);
    EXPECT_EQ(shown, std::string(21, 'A'));
    EXPECT_EQ(RECORDATTACHMENTNAME(r).size(), 12u);
}

// A name must fit 8.3 and hold no path syntax: no backslash, slash or colon, no wildcard, no
// control character and no double dot. A single dot before the extension is fine, and so is no
// extension.
TEST(MailboxNames, OnlyPlainNamesOfTheDirectory) {
    for (const char* ok : {"ABCDEFGH", "A", "REPORT.DOC", "LONGNAME.TXT"}) EXPECT_TRUE(MESSAGEFILENAMEOK(ok)) << ok;
    for (const char* bad : {"", ".", "..", "A..B", "..\\X", "A\\B", "A/B", "C:X", "TOOLONGNAME.TXT", "A*", "\x01"})
        EXPECT_FALSE(MESSAGEFILENAMEOK(bad)) << bad;
}

TEST(MailboxNames, NeverTheMailboxsOwnFilesNorADevice) {
    for (const char* ok : MESSAGE_FILE_NAMES) EXPECT_TRUE(MESSAGEFILENAMEOK(ok)) << ok;
    for (const OwnFileName& own : NAMES_OF_OWN_FILES) EXPECT_FALSE(MESSAGEFILENAMEOK(own.stored)) << own.stored;
    // Any folder, description, receipt or list; an 8.3 name keeps three letters of a
    // longer extension. Devices are there in every directory, extension or not.
    for (const char* bad : {"NOTES.fld", "X.DES", "ZZZZZZZZ.RED", "STAFF.LST", "A.B.FLD", "NOTES.FLDX", "LPT1",
                            "lpt1.txt", "CON", "NUL.DOC", "AUX", "PRN", "COM1", "COM9.X", "PRN .TXT", "COM0",
                            "LPT0.TXT", "COM\xB9", "LPT\xB3.DOC", "CONIN$", "conout$.txt", "CLOCK$"})
        EXPECT_FALSE(MESSAGEFILENAMEOK(bad)) << bad;
    // Near misses that must stay usable: LPT without a digit, COM with two digits, a name that
    // only begins with CON, reserved extensions used as the base name, and extensions cut to two
    // letters.
    for (const char* ok : {"LPT", "COM10", "CONFIG.SYS", "FLD", "RED.TXT", "MAIL.DA", "ZRNICK.DA"})
        EXPECT_TRUE(MESSAGEFILENAMEOK(ok)) << ok;
}

TEST_F(Mailbox, NewMailCheckLooksForAnUnreadRecord) {
    EXPECT_FALSE(NEWMAILCHECK()) << "no inbox";
    for (char status : {STATUS_READ, STATUS_DRAFT}) {
        MAILMESSAGE r = record("x", status);
        APPENDMAILMESSAGE(inbox, r, text({}));
    }
    EXPECT_FALSE(NEWMAILCHECK());
    // Six bytes that end in the unread status. A scan that looked at status bytes without first
    // checking for a whole record would report new mail.
    std::string partial(6, '\0');
    partial[5] = STATUS_UNREAD;
    {
        // The inner block ends the life of this file before the inbox is checked and appended to
        // again.
        DosFile f = DOSOPEN(inbox, DosAccess::Write, DosShare::DenyWrite);
        f.seek(0, DosSeek::End);
        f.write(partial.data(), partial.size());
    }
    EXPECT_FALSE(NEWMAILCHECK()) << "a partial record is not a message";
    MAILMESSAGE r = record("new");
    // The append overwrites the partial record, so the unread status counted now belongs to a
    // whole one.
    APPENDMAILMESSAGE(inbox, r, text({}));
    EXPECT_TRUE(NEWMAILCHECK());
    // Without a source there is no mailbox to look in, and the answer is no even though the inbox
    // still holds an unread record.
    SETMAILBOXDIRECTORYSOURCE({});
    EXPECT_FALSE(NEWMAILCHECK());
}

// New mail is appended at the end of the inbox, so the start-up scan reads from the
// newest record back in blocks and stops at the first unread one; a trailing partial
// record is no message.
TEST_F(Mailbox, NewMailCheckReadsNewestFirstInBlocks) {
    // With 64 records a read, 200 records take four: 199 to 136, 135 to 72, 71 to 8, and 7 to 0.
    // Record 135 is the newest of the second block, so it is found in two reads, while record 0
    // needs all four. A partial record adds no read.
    struct Case {
        const char* what;
        long records;
        long unread;        // record number with status 'N' (0 = oldest), -1 none
        bool partialUnread;  // a trailing partial record with 'N' at the status offset
        bool found;
        int reads;           // with 64 records a read
    };
    const Case cases[] = {
        {"empty inbox", 0, -1, false, false, 0},
        {"only a partial record", 0, -1, true, false, 0},
        {"unread newest", 200, 199, false, true, 1},
        {"unread newest, partial after it", 200, 199, true, true, 1},
        {"unread at the end of the second block", 200, 135, false, true, 2},
        {"unread oldest", 200, 0, false, true, 4},
        {"none unread", 200, -1, false, false, 4},
        {"none unread, partial unread", 200, -1, true, false, 4},
        {"one whole block, unread oldest", 64, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (long r = 0; r < c.records; ++r) {
            MAILMESSAGE m = record("x", r == c.unread ? STATUS_UNREAD : STATUS_READ);
            // The file is built as raw bytes, which places the unread record exactly and avoids
            // 200 separate appends.
            bytes.append(reinterpret_cast<const char*>(&m), sizeof m);
        }
        if (c.partialUnread) {
            std::string partial(100, '\0');
            partial[offsetof(MAILMESSAGE, status)] = STATUS_UNREAD;
            bytes += partial;
        }
        vol.write("MAIL/1A/MAIL.DAT", bytes);
        EXPECT_EQ(NEWMAILCHECK(), c.found) << c.what;

        DosFile f = DOSOPEN(inbox, DosAccess::Read, DosShare::DenyNone);
        ASSERT_TRUE(f) << c.what;
        int reads = 0;
        // The scan takes the file size and a function that reads at an offset, so counting the
        // calls shows that it stops early. The check above runs the same bytes through the whole
        // path by file name.
        const bool found = FOLDERHOLDSUNREAD(static_cast<std::int64_t>(bytes.size()),
                                             [&](std::int64_t offset, std::span<std::uint8_t> buffer) -> std::int64_t {
                                                 ++reads;
                                                 if (f.seek(offset, DosSeek::Begin) != offset) return -1;
                                                 return f.read(buffer.data(), buffer.size());
                                             });
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(reads, c.reads) << c.what;
    }
}

TEST_F(Mailbox, FileSizeAndCreateNew) {
    vol.write("MAIL/1A/ABCDEFGH", "12345");
    EXPECT_EQ(GETFILESIZE("SYS:MAIL\\1A\\ABCDEFGH"), 5u);
    // A missing file gives 0, the same as an empty one, so the size cannot tell whether a file
    // exists.
    EXPECT_EQ(GETFILESIZE("SYS:MAIL\\1A\\NONE"), 0u);
    // Creation refuses a name already in use and must not empty that file. For a new name it
    // returns a file open for writing.
    EXPECT_FALSE(CREATENEWFILE("SYS:MAIL\\1A\\ABCDEFGH"));
    DosFile receipt = CREATENEWFILE("SYS:MAIL\\1A\\AAAAAAAA.RED");
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt.write("0123456789ABCD", 14), 14);
}

TEST(Stamps, TimeStampAndRecordDateComeFromTheClock) {
    const DosDateTime before = DOSGETDATETIME();
    TIMESTAMP s;
    // 0xEE is 238, above each upper bound checked below, so a byte the call leaves unwritten fails
    // its check.
    s.fill(0xEE);
    BUILDTIMESTAMP(s);
    EXPECT_EQ(s[STAMP_YEAR], before.year % 100);
    EXPECT_GE(s[STAMP_MONTH], 1);
    EXPECT_LE(s[STAMP_MONTH], 12);
    EXPECT_LE(s[STAMP_HOUR], 23);
    EXPECT_LE(s[STAMP_SECOND], 59);
    EXPECT_LE(s[STAMP_HUNDREDTHS], 99);
    EXPECT_EQ(s[STAMP_ZERO], 0);
    MAILMESSAGE r{};
    // Set beforehand to show that the call fills in the date without disturbing the status. The
    // stamp must stay zero as well, because it is built by a call of its own.
    r.status = 'Y';
    SETMAILMESSAGECURRENTTIME(r);
    EXPECT_EQ(r.date[DATE_YEAR], before.year % 100);
    EXPECT_GE(r.date[DATE_DAY], 1);
    EXPECT_EQ(r.status, 'Y');
    EXPECT_EQ(r.stamp[0], 0);
}

TEST(RecordNames, FullNameAndDocumentName) {
    struct Case {
        const char* from;
        std::uint8_t nameMark;
        const char* user;
        const char* expected;
    };
    // With the name mark set, the name is what follows the '*' or '|', without leading blanks. If
    // there is no separator, or nothing after it, the whole field is used. Without the mark the
    // field is never split. An empty field falls back to the user name, cut at the first dot, '@'
    // or blank, so JSMITH.ADMIN gives JSMITH.
    const Case names[] = {
        {"ACCT * Jane Doe", MARK_SET, "JDOE", "Jane Doe"},
        {"ACCT * Jane Doe", 0, "JDOE", "ACCT * Jane Doe"},
        {"X|   Bob", MARK_SET, "BOB", "Bob"},
        {"NOMARK", MARK_SET, "U", "NOMARK"},
        {"ACCT *   ", MARK_SET, "U", "ACCT *   "},
        {"", 0, "JSMITH.ADMIN", "JSMITH"},
        {"", 0, "bob@remote", "bob"},
        {"", MARK_SET, "MARY SUE", "MARY"},
    };
    for (const Case& c : names) {
        MAILMESSAGE r{};
        std::strcpy(r.from_name.data(), c.from);
        std::strcpy(r.user.data(), c.user);
        r.name_mark = c.nameMark;
        std::string out;
        GETMAILMESSAGEFULLNAME(r, out);
        EXPECT_EQ(out, c.expected) << c.from << "/" << c.user;
    }

    struct Doc {
        const char* attachment;  // may run on into document_name
        const char* document;    // exactly as stored, up to 12 bytes
        const char* expected;
    };
    const Doc docs[] = {
        {"ABCDEFGH", "REPORT.DOC", "REPORT.DOC"},
        {"ABCDEFGH", "LONGNAME.TXT", "LONGNAME.TXT"},  // 12 characters, no NUL before own_mark
        {"", "", ""},
        {"RENAMED1.TXT", nullptr, "RENAMED1.TXT"},
    };
    for (const Doc& d : docs) {
        MAILMESSAGE r{};
        // Copied without a NUL, because a name longer than its field runs on into document_name. A
        // null document leaves those bytes alone, and the name is then read across both fields.
        std::memcpy(r.attachment_name.data(), d.attachment, std::strlen(d.attachment));
        if (d.document) std::memcpy(r.document_name.data(), d.document, std::strlen(d.document));
        // The mark follows the document name, so a 12-character name has no NUL behind it. The
        // read has to stop after 12 bytes or the mark would become part of the name.
        r.own_mark = MARK_SET;
        std::string out;
        LSTRCPY_ORIG_DOCNAME(out, r);
        EXPECT_EQ(out, d.expected);
    }
}

TEST(TextUtils, ByteAndStringRoutines) {
    // The result is the offset just past the match, not its start. "budget" begins at 4 and has
    // six letters, which gives 10. A match ends at 1 or later, so 0 can stand for no match, and an
    // empty search text gives 0 too. Letter case is ignored.
    EXPECT_EQ(SEARCHSUBSTRING("re: BUDGET plan", "budget", 15), 10u);
    EXPECT_EQ(SEARCHSUBSTRING("abcSMITHjones", "smithj", 13), 9u);
    EXPECT_EQ(SEARCHSUBSTRING("abcSMITHjones", "smithj", 8), 0u) << "only the first count bytes";
    EXPECT_EQ(SEARCHSUBSTRING("abc", "", 3), 0u);
    EXPECT_EQ(SEARCHSUBSTRING("abc", "x", 3), 0u);

    struct Strip {
        const char* in;
        const char* strip;
        const char* spaces;
    };
    // The first routine cuts at a blank, tab, dot or '@', the second only at a blank or tab, so
    // "a.b c" becomes "a" and "a.b". Each has a form for character arrays and one for strings, and
    // the two must agree.
    for (const Strip s : {Strip{"WORK 2", "WORK", "WORK"}, Strip{"a.b c", "a", "a.b"}, Strip{"u@h", "u", "u@h"},
                          Strip{"t\tx", "t", "t"}, Strip{"", "", ""}}) {
        char a[16], b[16];
        std::strcpy(a, s.in);
        std::strcpy(b, s.in);
        STRSTRIP(a);
        STRSTRIPSPACES(b);
        EXPECT_STREQ(a, s.strip) << s.in;
        EXPECT_STREQ(b, s.spaces) << s.in;
        std::string c = s.in, d = s.in;
        STRSTRIP(c);
        STRSTRIPSPACES(d);
        EXPECT_EQ(c, s.strip);
        EXPECT_EQ(d, s.spaces);
    }
    EXPECT_EQ(WORDLENGTH("hello world"), 5u);
    EXPECT_EQ(WORDLENGTH("hi\r\n"), 2u);
    EXPECT_EQ(WORDLENGTH(" x"), 0u);
    EXPECT_STREQ(FINDNONBLANK("   x y"), "x y");
    struct At {
        const char* text;
        std::size_t at;
    };
    // The last '@' counts, so "a@b@c" gives 3. A leading '@' and no '@' both give 0, and a caller
    // cannot tell them apart.
    for (const At a : {At{"user @ server", 5}, At{"@first", 0}, At{"none", 0}, At{"a@b@c", 3}})
        EXPECT_EQ(SCANAT(a.text), a.at) << a.text;

    // The arrays first differ in the third byte, 3 against 9. Two bytes therefore compare equal
    // and four give -1, or 1 the other way round. After three bytes are copied the first three
    // match again.
    unsigned char x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 9, 0};
    EXPECT_EQ(LMEMCMP(x, y, 2), 0);
    EXPECT_EQ(LMEMCMP(x, y, 4), -1);
    EXPECT_EQ(LMEMCMP(y, x, 4), 1);
    EXPECT_EQ(LMEMCPY(y, x, 3), 3u);
    EXPECT_EQ(LMEMCMP(x, y, 3), 0);
    LMEMSET(y, 0xB1, 4);
    EXPECT_EQ(y[3], 0xB1);
}

TEST(CodePages, OemAndAnsiThroughTheSystemConverter) {
    struct Case {
        unsigned char oem;
        unsigned char ansi;
    };
    const Case cases[] = {{'A', 'A'}, {0x81, 0xFC}, {0x84, 0xE4}, {0x82, 0xE9}, {0xE1, 0xDF},
                          {0x9C, 0xA3}, {0xA5, 0xD1}, {0xF8, 0xB0}};
    for (const Case c : cases) {
        char s[2] = {static_cast<char>(c.oem), 0};
        OEMTOANSIBUFF(s, 2);
        EXPECT_EQ(static_cast<unsigned char>(s[0]), c.ansi) << int(c.oem);
        ANSITOOEMBUFF(s, 2);
        EXPECT_EQ(static_cast<unsigned char>(s[0]), c.oem) << int(c.oem);
    }
    std::string box = "\xC4\xB3";  // box drawing: no such characters in Windows-1252
    OEMTOANSI(box);
    // A character with no counterpart becomes a question mark, so the conversion loses it and
    // cannot be undone.
    EXPECT_EQ(box, "??");
    char stop[4] = {static_cast<char>(0x81), 0, static_cast<char>(0x81), 0};
    OEMTOANSIBUFF(stop, 4);
    EXPECT_EQ(static_cast<unsigned char>(stop[2]), 0x81) << "conversion stops at the NUL";
    // Every OEM character that has an ANSI form survives the round trip a record makes
    // when it is read, shown and written back.
    for (int b = 1; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        OEMTOANSI(s);
        // A '?' that did not start as one means the character has no ANSI form, so no round trip
        // is expected. Byte 0 is left out of the loop because it ends a text.
        if (s == "?" && b != '?') continue;
        ANSITOOEM(s);
        EXPECT_EQ(static_cast<unsigned char>(s[0]), b);
    }
}

TEST(CodePages, AnsiTextsInUtf8) {
    struct Case {
        std::string ansi, utf8;
    };
    // Bytes from 0x80 to 0x9F need the table, as 0x80 is the euro sign and takes three bytes. From
    // 0xA0 on the byte equals the Unicode number and takes two. The string with a NUL in it is
    // built with its length, or it would end after the first letter.
    const Case cases[] = {
        {"Plain \"text\"\\", "Plain \"text\"\\"}, {"\x80", "\xE2\x82\xAC"}, {"\x92", "\xE2\x80\x99"},
        {"\x9F", "\xC5\xB8"}, {"\xA0", "\xC2\xA0"}, {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"}, {"\xFF", "\xC3\xBF"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // its holes, as Windows maps them
        {std::string("a\0b", 3), std::string("a\0b", 3)}, {"\x01\x7F", "\x01\x7F"},
    };
    for (const Case& c : cases) EXPECT_EQ(ANSITOUTF8(c.ansi), c.utf8) << c.ansi;
#ifndef _WIN32
    // Every character the set defines as the system's converter has it.
    for (int b = 0x80; b < 0x100; ++b) {
        iconv_t cd = ::iconv_open("UTF-8", "CP1252");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        char in[1] = {static_cast<char>(b)}, out[8] = {};
        char *ip = in, *op = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        // The converter turns down the bytes that the set leaves undefined, and those are skipped
        // here because the table above covers them. It moves op forward as it writes, so the
        // output runs from out to op.
        const bool defined = ::iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<std::size_t>(-1);
        ::iconv_close(cd);
        if (defined) EXPECT_EQ(ANSITOUTF8(std::string(1, static_cast<char>(b))), std::string(out, op)) << b;
    }
#endif
}
