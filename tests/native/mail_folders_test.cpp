// The user's own folders: their names, descriptions, listing, renaming and deletion,
// and filing a message into one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/reading_network.h"
#include "common/retry_pauses.h"
#include "common/scripted_ui.h"
#include "compose/file_message.h"
#include "reading/message_status.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
// Fixture over ReadingNetwork for the folder tests. Folders are made either through
// SAVEMAILFOLDER, the call under test, or by appending records straight to the file with fill(). A
// folder made the second way has no description file, and several cases depend on that.
class MailFolders : public ReadingNetwork {
protected:
    // Folder "name" with subjects "M0" (oldest) .. "M<n-1>" (newest).
    static void fill(const char* name, int n, char status = 'Y') {
        // Records are appended, so file order is age order, while display indexes run the other
        // way: with three messages, index 0 is M2 and index 2 is M0.
        for (int i = 0; i < n; ++i) appendTo(name, mail("Bob Baker", ("M" + std::to_string(i)).c_str(), status));
    }
    // Builds the expected value for subjects(): names({1, 2}) gives "M1", "M2", oldest first,
    // matching what fill() writes.
    static std::vector<std::string> names(std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int i : numbers) out.push_back("M" + std::to_string(i));
        return out;
    }
    std::vector<std::string> mailboxFiles() { return filesIn(aliceBox(), ""); }
    // Binary mode keeps NULs and line ends as stored, so sizes and bytes can be compared exactly.
    // A file that cannot be opened reads as an empty string.
    std::string readHost(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> folderNames() {
        std::vector<std::string> out;
        for (const MailFolder& f : LISTMAILFOLDERS()) out.push_back(f.name);
        return out;
    }
    // The message at display index p of n in the folder, as a view window reads it.
    static MAILMESSAGE shown(const char* name, long p, long n, MESSAGETEXT& text) {
        // The returned record serves later as the `seen` argument of MOVEMAILMESSAGE, which checks
        // it against what is then stored at that index.
        MAILMESSAGE r;
        GETMAILMESSAGE(mailFolderPath(name), r, &text, p, n);
        return r;
    }
};
}  // namespace

TEST_F(MailFolders, TypedNamesAreCutAtBlankAtTabOrPeriodAndToEightCharacters) {
    struct Case { const char* typed; const char* name; };
    // The cut comes at the first stopping character, so a name that begins with one becomes empty:
    // " lead" and "..\UP" both give "". An at sign stops it too, as "Bob@Sales" shows. What is
    // left is upper-cased and ends after eight characters.
    const Case cases[] = {
        {"WORK 2", "WORK"},      {"work", "WORK"},       {"Bob@Sales", "BOB"},   {"a\tb", "A"},
        {"re.port", "RE"},       {"ABCDEFGHIJ", "ABCDEFGH"}, {" lead", ""},      {"", ""},
        {"..\\UP", ""},          {"x.FLD", "X"},
    };
    for (const Case& c : cases) EXPECT_EQ(CUTFOLDERNAME(c.typed), c.name) << c.typed;
}

TEST_F(MailFolders, ANameThatIsNoPlainFolderFileOfTheMailboxCreatesNothing) {
    // Taken before any save, so that files the mailbox already has drop out of the comparison
    // further down.
    const std::vector<std::string> before = mailboxFiles();
    struct Case { const char* typed; bool ok; };
    // Each typed text goes through CUTFOLDERNAME first, so some are refused for what remains of
    // them: "..\EVIL" arrives as an empty name. The plain names include near misses: "$MONEY"
    // starts like the search folder and "MAIL" like the log, yet both are allowed.
    const Case cases[] = {
        // path separators, drives, ways up
        {"\\EVIL", false}, {"A/B", false}, {"C:EVIL", false}, {"..\\EVIL", false}, {"SYS:MAIL", false},
        // DOS devices, in any case
        {"CON", false}, {"nul", false}, {"Lpt1", false}, {"AUX", false}, {"PRN", false}, {"COM1", false},
        {"clock$", false},
        // the mailbox's own folders
        {"NEW-Mail", false}, {"new-mail", false}, {"MAIL-LOG", false}, {"$SEARCH$", false}, {"$search$", false},
        // characters DOS does not take in a name
        {"A*", false}, {"A?", false}, {"A\"B", false}, {"A<B", false}, {"A>B", false}, {"A|B", false},
        {"A+B", false}, {"A,B", false}, {"A;B", false}, {"A=B", false}, {"A[B]", false}, {"A\x01", false},
        {"\xC9T\xC9", false}, {"", false},
        // plain names
        {"WORK", true}, {"2026", true}, {"A-B_C", true}, {"{X}~!#", true}, {"$MONEY", true}, {"MAIL", true},
    };
    for (const Case& c : cases) {
        const std::string name = CUTFOLDERNAME(c.typed);
        EXPECT_EQ(USERFOLDERNAMEOK(name), c.ok) << c.typed;
        // The save is called for refused names as well: SAVEMAILFOLDER has to turn them down
        // itself with -1, without relying on its caller having asked USERFOLDERNAMEOK. An empty
        // first argument means a new folder.
        EXPECT_EQ(SAVEMAILFOLDER({}, name, "described"), c.ok ? 1 : -1) << c.typed;
        if (c.ok) {
            EXPECT_TRUE(exists(aliceBox() + name + ".FLD")) << c.typed;
            EXPECT_EQ(READFOLDERDESCRIPTION(name), "described") << c.typed;
        }
    }
    // Only the plain names made files, and nothing appeared beside the mailbox.
    std::vector<std::string> made = mailboxFiles();
    std::vector<std::string> added;
    // set_difference needs both lists sorted the same way, so mailboxFiles() must return its names
    // in order. The expected list is in byte order: '$', digits, letters, then '{'. Each accepted
    // name adds exactly two files, .DES and .FLD.
    std::set_difference(made.begin(), made.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, (std::vector<std::string>{"$MONEY.DES", "$MONEY.FLD", "2026.DES", "2026.FLD", "A-B_C.DES",
                                               "A-B_C.FLD", "MAIL.DES", "MAIL.FLD", "WORK.DES", "WORK.FLD",
                                               "{X}~!#.DES", "{X}~!#.FLD"}));
    // The directory above the mailbox is expected to hold directories alone; a name that climbed
    // out with ".." would leave a plain file here.
    for (const auto& e : std::filesystem::directory_iterator(net.serverDir("CORP") + "/SYS/MAIL/"))
        EXPECT_TRUE(e.is_directory()) << e.path();
    // Renaming onto a refused name or from one is refused the same way.
    EXPECT_EQ(SAVEMAILFOLDER("WORK", "CON", ""), -1);
    EXPECT_EQ(SAVEMAILFOLDER("WORK", "NEW-MAIL", ""), -1);
    EXPECT_EQ(SAVEMAILFOLDER("NEW-Mail", "INBOX", ""), -1);
    EXPECT_TRUE(exists(aliceBox() + "WORK.FLD"));
    EXPECT_FALSE(exists(aliceBox() + "INBOX.FLD"));
}

TEST_F(MailFolders, ADescriptionOfThirtyCharactersIsKeptWholeInFortyOneBytes) {
    const std::string thirty = "Quarterly figures, 2026 (CORP)";
    ASSERT_EQ(thirty.size(), 30u);
    ASSERT_EQ(SAVEMAILFOLDER({}, "FIGURES", thirty), 1);
    EXPECT_EQ(READFOLDERDESCRIPTION("FIGURES"), thirty);
    const std::string stored = readHost(aliceBox() + "FIGURES.DES");
    // The file has a fixed size whatever the text: 30 characters plus 11 NULs make 41 bytes.
    // Comparing the whole file also proves that the unused tail is zeroed.
    EXPECT_EQ(stored, thirty + std::string(11, '\0'));
    // A longer one is kept to its first thirty.
    ASSERT_EQ(SAVEMAILFOLDER("FIGURES", "FIGURES", thirty + " and more"), 1);
    EXPECT_EQ(readHost(aliceBox() + "FIGURES.DES"), stored);
}

TEST_F(MailFolders, ADescriptionFileOfAnotherShapeShowsEmptyOrCutNeverGarbage) {
    struct Case { const char* what; std::string bytes; bool present; std::string shown; };
    // The reader stops at the first control character or after thirty characters, whichever comes
    // first. `present` separates a missing file from an empty one, since both have no bytes. The
    // explicit length 20 carries the text past its embedded NUL, and "Ab\x01" is split from "cd"
    // because c and d would otherwise be read as further hex digits.
    const Case cases[] = {
        {"missing", "", false, ""},
        {"empty", "", true, ""},
        {"short, no NUL", "Hello", true, "Hello"},
        {"no NUL in 41 bytes", std::string(100, 'X'), true, std::string(30, 'X')},
        {"text after the NUL", std::string("Old\0stale bytes here", 20), true, "Old"},
        {"control characters", "Ab\x01" "cd", true, "Ab"},
        {"a tab", "Tab\there", true, "Tab"},
        {"a line break", "Line\r\nbreak", true, "Line"},
    };
    ASSERT_EQ(SAVEMAILFOLDER({}, "ODD", ""), 1);
    for (const Case& c : cases) {
        // Removing a file that is not there is no error, so this also works in the pass after the
        // "missing" case.
        std::filesystem::remove(aliceBox() + "ODD.DES");
        if (c.present) writeFile(aliceBox() + "ODD.DES", c.bytes);
        EXPECT_EQ(READFOLDERDESCRIPTION("ODD"), c.shown) << c.what;
        const std::vector<MailFolder> listed = LISTMAILFOLDERS();
        // Stops the test before listed[0] is read from an empty list. A damaged description must
        // not hide its folder.
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].description, c.shown) << c.what;
    }
}

TEST_F(MailFolders, TheListHoldsTheUsersOwnFoldersSortedAndNothingElse) {
    // Saved in reverse order, so the expected order can't come from creation order.
    ASSERT_EQ(SAVEMAILFOLDER({}, "ZETA", "last"), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "ALPHA", "first"), 1);
    fill("MIDDLE", 2);  // a folder without a description file
    appendTo(NEW_MAIL, mail("Bob Baker", "Inbox", 'Y'));
    appendTo(MAIL_LOG, mail("", "Log", 'N'));
    writeFile(aliceBox() + "$SEARCH$.FLD", "");              // the search's own folder
    writeFile(aliceBox() + "TOOLONGNAME.FLD", "");           // no 8.3 name
    writeFile(aliceBox() + "A+B.FLD", "");                   // no DOS name
    // The .FLD file is what makes a folder; a description without one must not produce an entry.
    writeFile(aliceBox() + "NOTES.DES", "a description alone");
    const std::vector<MailFolder> listed = LISTMAILFOLDERS();
    // An assertion rather than an expectation, since the lines below index three entries.
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"ALPHA", "MIDDLE", "ZETA"}));
    EXPECT_EQ(listed[0].description, "first");
    EXPECT_EQ(listed[1].description, "");
    EXPECT_EQ(listed[2].description, "last");
}

TEST_F(MailFolders, ModifyRenamesTheFolderWithItsMessagesAndNeverOntoAnother) {
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "Kept", 'Y'));
    fill("WORK", 2);
    // WORK exists so far just as appended records; saving it under its own name gives it a
    // description without touching them.
    ASSERT_EQ(SAVEMAILFOLDER("WORK", "WORK", "Old work"), 1);
    const std::string bytes = readHost(aliceBox() + "WORK.FLD");
    ASSERT_EQ(bytes.size(), 3 * MAILMESSAGE_SIZE);

    EXPECT_EQ(SAVEMAILFOLDER("WORK", "archive", "Done with"), 1);
    EXPECT_FALSE(exists(aliceBox() + "WORK.FLD"));
    EXPECT_FALSE(exists(aliceBox() + "WORK.DES"));
    // Byte equality shows that renaming moves the folder file as it is. The records name their
    // overflow and attachment files, and those stay in the mailbox under unchanged names, so the
    // references still hold.
    EXPECT_EQ(readHost(aliceBox() + "ARCHIVE.FLD"), bytes);
    EXPECT_EQ(READFOLDERDESCRIPTION("ARCHIVE"), "Done with");
    EXPECT_TRUE(exists(aliceBox() + overflow));
    EXPECT_TRUE(exists(aliceBox() + attachment));

    // The description alone changes under the same name.
    EXPECT_EQ(SAVEMAILFOLDER("ARCHIVE", "Archive", "Still done"), 1);
    EXPECT_EQ(readHost(aliceBox() + "ARCHIVE.FLD"), bytes);
    EXPECT_EQ(READFOLDERDESCRIPTION("ARCHIVE"), "Still done");

    // Onto a folder that exists: both keep what they had.
    fill("OTHER", 1);
    const std::string other = readHost(aliceBox() + "OTHER.FLD");
    // The clash is found before anything is written: the new description is not stored either, as
    // the check on "Still done" shows.
    EXPECT_EQ(SAVEMAILFOLDER("ARCHIVE", "OTHER", "clash"), 0);
    EXPECT_EQ(readHost(aliceBox() + "ARCHIVE.FLD"), bytes);
    EXPECT_EQ(readHost(aliceBox() + "OTHER.FLD"), other);
    EXPECT_EQ(READFOLDERDESCRIPTION("ARCHIVE"), "Still done");
    // From a folder that has gone meanwhile.
    EXPECT_EQ(SAVEMAILFOLDER("GONE", "NEWNAME", ""), 0);
    EXPECT_FALSE(exists(aliceBox() + "NEWNAME.FLD"));
}

TEST_F(MailFolders, DeletingAFolderTakesItsMessagesFilesAndDescriptionOnly) {
    std::vector<std::string> own;
    for (int i = 0; i < 3; ++i) {
        const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "With files", 'Y'));
        own.push_back(overflow);
        own.push_back(attachment);
    }
    ASSERT_EQ(SAVEMAILFOLDER("WORK", "WORK", "To go"), 1);
    // A second folder with files of its own lies in the same mailbox directory, so deletion has to
    // go by the names in WORK's records and not by the kind of file.
    const auto [keptOverflow, keptAttachment] = appendWithFiles("KEEP", mail("Bob Baker", "Stays", 'Y'));
    appendTo(NEW_MAIL, mail("Bob Baker", "Inbox", 'Y'));

    ScriptedUi ui;
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), 1);
    for (const std::string& f : own) EXPECT_FALSE(exists(aliceBox() + f)) << f;
    EXPECT_FALSE(exists(aliceBox() + "WORK.FLD"));
    EXPECT_FALSE(exists(aliceBox() + "WORK.DES"));
    EXPECT_TRUE(exists(aliceBox() + keptOverflow));
    EXPECT_TRUE(exists(aliceBox() + keptAttachment));
    EXPECT_EQ(folder("KEEP").size(), 1u);
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());

    // An empty folder goes too; one that is not there is nothing to do.
    ASSERT_EQ(SAVEMAILFOLDER({}, "EMPTY", ""), 1);
    EXPECT_EQ(DELETEMAILFOLDER("EMPTY"), 1);
    EXPECT_FALSE(exists(aliceBox() + "EMPTY.FLD"));
    // The second deletion gives 0, which means nothing was done, as opposed to -1 for a folder
    // that could not be deleted.
    EXPECT_EQ(DELETEMAILFOLDER("EMPTY"), 0);
}

TEST_F(MailFolders, TheInboxAndTheMailLogAreNeverDeletedInAnyCase) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Inbox", 'Y'));
    appendTo(MAIL_LOG, mail("", "Log", 'N'));
    // These names are passed without CUTFOLDERNAME, so DELETEMAILFOLDER must compare them without
    // regard to case itself.
    for (const char* name : {"NEW-Mail", "new-mail", "NEW-MAIL", "Mail-Log", "mail-log", "MAIL-LOG"})
        EXPECT_EQ(DELETEMAILFOLDER(name), 0) << name;
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);
    EXPECT_EQ(folder(MAIL_LOG).size(), 1u);
    // The search folder is the one other folder of the mailbox that goes this way.
    fill(SEARCH_FOLDER, 2);
    EXPECT_EQ(DELETEMAILFOLDER(SEARCH_FOLDER), 1);
    EXPECT_FALSE(exists(aliceBox() + "$SEARCH$.FLD"));
}

TEST_F(MailFolders, ARecordNamingTheMailboxsOwnFilesDeletesNoneOfThem) {
    // Deleting a folder also deletes the files its records name, and these records name files that
    // belong to no message. The last one points one directory above the mailbox.
    for (const char* name : {"MAIL.DAT", "ZRNICK.DAT", "KEEP.FLD", "KEEP.DES", "VELANTRW.INI", "..\\VICTIM"}) {
        MAILMESSAGE r = mail("Mallory", "Names", 'Y');
        r.overflow_mark() = OVERFLOW_MARK;
        std::snprintf(r.overflow_name(), OVERFLOW_NAME_CHARS, "%s", name);
        std::snprintf(r.attachment_name.data(), MAILBOX_NAME_CHARS, "%s", name);
        // Written raw, so the names reach the disk just as set here. The temporary stream closes
        // at the end of the statement, before the next record is appended.
        std::ofstream(host(mailFolderPath("WORK")), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(&r), sizeof r);
    }
    appendTo(NEW_MAIL, mail("Bob Baker", "Inbox", 'Y'));
    ASSERT_EQ(SAVEMAILFOLDER({}, "KEEP", "kept"), 1);
    writeFile(aliceBox() + "ZRNICK.DAT", "nicknames");
    writeFile(aliceBox() + "VELANTRW.INI", "0123456789");
    writeFile(net.serverDir("CORP") + "/SYS/MAIL/VICTIM", "keep me");

    // The bad names don't stop the deletion: it still succeeds, and the named files are passed
    // over.
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), 1);
    for (const char* f : {"MAIL.DAT", "ZRNICK.DAT", "KEEP.FLD", "KEEP.DES", "VELANTRW.INI"})
        EXPECT_TRUE(exists(aliceBox() + f)) << f;
    EXPECT_TRUE(exists(net.serverDir("CORP") + "/SYS/MAIL/VICTIM"));
}

TEST_F(MailFolders, OnlyWholeRecordsCountAndOnlyTheirFilesAreDeleted) {
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "Whole", 'Y'));
    fill("WORK", 1);
    // A record cut short by a failed write names a file of another message.
    const auto [otherOverflow, otherAttachment] = appendWithFiles("KEEP", mail("Bob Baker", "Other", 'Y'));
    MAILMESSAGE partial = mail("Bob Baker", "Cut short", 'Y');
    partial.overflow_mark() = OVERFLOW_MARK;
    std::snprintf(partial.overflow_name(), OVERFLOW_NAME_CHARS, "%s", otherOverflow.c_str());
    // The fragment has to come last, because records are found by their offset. The file then
    // holds two records and 500 bytes, and dividing by the record size gives a count of 2.
    std::ofstream(host(mailFolderPath("WORK")), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&partial), 500);
    ASSERT_EQ(sizeOf(host(mailFolderPath("WORK"))), 2 * MAILMESSAGE_SIZE + 500);
    EXPECT_EQ(GETMAILMESSAGECOUNT(mailFolderPath("WORK")), 2);

    EXPECT_EQ(DELETEMAILFOLDER("WORK"), 1);
    EXPECT_FALSE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + attachment));
    EXPECT_TRUE(exists(aliceBox() + otherOverflow));
    EXPECT_TRUE(exists(aliceBox() + otherAttachment));
}

TEST_F(MailFolders, AFolderThatStaysBusyIsNotDeletedAndTheRetryEnds) {
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "Busy", 'Y'));
    ASSERT_EQ(SAVEMAILFOLDER("WORK", "WORK", "held"), 1);
    DosFile holder;
    // While this handle is open, DELETEMAILFOLDER can't open the folder for update, so each of its
    // tries fails.
    ASSERT_EQ(OPENFOLDERFORUPDATE(mailFolderPath("WORK"), holder), 1);
    CountedRetryPauses pauses;
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), -1);
    // There is a pause between tries and none after the last, hence one fewer than the attempts.
    EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1);
    holder.close();
    // Nothing may be removed before the folder has been opened: a failed deletion leaves the
    // messages with their files.
    for (const std::string& f : {std::string("WORK.FLD"), std::string("WORK.DES"), overflow, attachment})
        EXPECT_TRUE(exists(aliceBox() + f)) << f;
    // Let go of on the third try: deleted then.
    ASSERT_EQ(OPENFOLDERFORUPDATE(mailFolderPath("WORK"), holder), 1);
    pauses.count = 0;
    pauses.onPause = [&](int n) {
        // The second pause lies between the second and third tries, so the third one finds the
        // folder free.
        if (n == 2) holder.close();
    };
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), 1);
    EXPECT_FALSE(exists(aliceBox() + "WORK.FLD"));
    EXPECT_FALSE(exists(aliceBox() + overflow));
}

#ifdef _WIN32
// Windows deletes no file another holder has open: the folder then stays, emptied,
// and none of its records is left without its files.
TEST_F(MailFolders, AFolderFileThatCannotBeDeletedStaysEmptyNeverHoldingRecordsWithoutFiles) {
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "Held", 'Y'));
    // DenyNone lets DELETEMAILFOLDER open and empty the folder while this reader holds it;
    // removing the file itself is the step that fails.
    DosFile reader = DOSOPEN(mailFolderPath("WORK"), DosAccess::Read, DosShare::DenyNone);
    ASSERT_TRUE(reader);
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), -1);
    reader.close();
    EXPECT_EQ(sizeOf(host(mailFolderPath("WORK"))), 0u);
    EXPECT_FALSE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + attachment));
    // With the reader gone, a repeated call finishes the job on the folder that was left empty.
    EXPECT_EQ(DELETEMAILFOLDER("WORK"), 1);
    EXPECT_FALSE(exists(aliceBox() + "WORK.FLD"));
}
#endif

TEST_F(MailFolders, AViewedMessageMovesReadAskingForNoReceiptWithItsStoredSubject) {
    // The subject holds bytes outside ASCII, so any conversion made for display would show up in
    // the stored copy. The literal is split before "e" to end the hex escape.
    MAILMESSAGE r = registeredFrom("BOB", "CORP", "\xB0\xB1 Gr\x81\xE1" "e", {26, 12, 9, 14, 30, 5, 42, 0});
    r.status = 'N';
    const auto [overflow, attachment] = appendWithFiles("WORK", r);
    fill("WORK", 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", ""), 1);
    MESSAGETEXT text;
    // The record with files was appended first, so it is the older of two and has index 1; M0 is
    // at index 0.
    const MAILMESSAGE seen = shown("WORK", 1, 2, text);
    const auto buffers = NEWFILINGBUFFERS();
    ScriptedUi ui;
    EXPECT_EQ(MOVEMAILMESSAGE("WORK", 1, 2, "archive", *buffers, &seen), FILINGRESULT::Moved);
    EXPECT_EQ(subjects("WORK"), names({0}));
    const auto filed = folder("ARCHIVE");
    ASSERT_EQ(filed.size(), 1u);
    // The message was unread and registered; the filed copy is marked read and no longer
    // registered, while its stamp stays the same.
    EXPECT_EQ(filed[0].status, 'Y');
    EXPECT_EQ(filed[0].registered, 'N');
    EXPECT_EQ(filed[0].stamp, r.stamp);
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].subject)), "\xB0\xB1 Gr\x81\xE1" "e") << "as stored, not as shown";
    // The filed copy gets files of its own, so those of the source record go when that record is
    // removed.
    EXPECT_FALSE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + attachment));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MailFolders, AShownMessageNoLongerAtItsPlaceIsNotFiled) {
    fill("WORK", 3);
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", ""), 1);
    MESSAGETEXT text;
    const MAILMESSAGE seen = shown("WORK", 1, 3, text);  // M1
    ScriptedUi ui;
    // Another window removes the oldest message: M2 now holds M1's place.
    ASSERT_EQ(DELETEMAILMESSAGE("WORK", 2, 3, true), 1);
    const auto buffers = NEWFILINGBUFFERS();
    EXPECT_EQ(MOVEMAILMESSAGE("WORK", 1, 3, "ARCHIVE", *buffers, &seen), FILINGRESULT::NotFiled);
    EXPECT_EQ(subjects("WORK"), names({1, 2}));
    EXPECT_TRUE(folder("ARCHIVE").empty());
}

TEST_F(MailFolders, AFolderChangedWhileTheMessageIsAppendedLosesNoOtherMessage) {
    // Each message has files, so filing one has to create files, and that is what sets off the
    // hook below.
    const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "M0", 'Y'));
    appendWithFiles("WORK", mail("Bob Baker", "M1", 'Y'));
    appendWithFiles("WORK", mail("Bob Baker", "M2", 'Y'));
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", ""), 1);
    MESSAGETEXT text;
    const MAILMESSAGE seen = shown("WORK", 1, 3, text);  // M1
    ScriptedUi ui;
    // While the filed copy's files are made, another window removes the oldest
    // message: M2 then holds M1's place.
    bool removed = false;
    const DosCreateHook previous = DOSSETCREATEHOOK([&](const std::string&) {
        // The flag is set before the deletion runs, so the removal happens once, even if further
        // files are created meanwhile.
        if (!std::exchange(removed, true)) {
            EXPECT_EQ(DELETEMAILMESSAGE("WORK", 2, 3, true), 1);
        }
    });
    const auto buffers = NEWFILINGBUFFERS();
    const FILINGRESULT result = MOVEMAILMESSAGE("WORK", 1, 3, "ARCHIVE", *buffers, &seen);
    // Put back before the checks: a failed ASSERT leaves the function at once, and the hook refers
    // to locals of this test.
    DOSSETCREATEHOOK(previous);
    ASSERT_TRUE(removed);
    // The copy was already in ARCHIVE when the source place turned out to hold M2. Removing by
    // place would have lost M2, so M1 stays in both folders and the result says so.
    EXPECT_EQ(result, FILINGRESULT::Doubled);
    EXPECT_EQ(subjects("WORK"), names({1, 2}));
    EXPECT_EQ(subjects("ARCHIVE"), names({1}));
}

TEST_F(MailFolders, FilingGoesOnlyIntoTheUsersOwnFolders) {
    fill("WORK", 1);
    appendTo(NEW_MAIL, mail("Bob Baker", "Inbox", 'Y'));
    MESSAGETEXT text;
    const MAILMESSAGE seen = shown("WORK", 0, 1, text);
    const auto buffers = NEWFILINGBUFFERS();
    for (const char* target : {"NEW-Mail", "mail-log", "$SEARCH$", "CON", "..\\X", ""}) {
        EXPECT_EQ(MOVEMAILMESSAGE("WORK", 0, 1, target, *buffers, &seen), FILINGRESULT::NotFiled) << target;
        // A fresh copy for each target, so nothing one call changes in the record can carry over
        // to the next.
        MAILMESSAGE composed = seen;
        EXPECT_EQ(FILECOMPOSEDMESSAGE(target, composed, text), 0) << target;
    }
    EXPECT_EQ(folder("WORK").size(), 1u);
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);
    EXPECT_TRUE(folder(MAIL_LOG).empty());
}

TEST_F(MailFolders, AComposedMessageIsFiledAsTheUsersReadCopyWithoutItsFile) {
    MAILMESSAGE r = mail("", "Draft of a letter", 'N');
    r.registered = 'Y';
    r.own_mark = MARK_SET;
    std::snprintf(r.document_name.data(), r.document_name.size(), "%s", "LETTER.TXT");
    // An attachment name left in the record must not reach the filed copy, since deleting a folder
    // also deletes the files its records name.
    std::snprintf(r.attachment_name.data(), r.attachment_name.size(), "%s", "STALE");
    // Zeroed first, so the lines after the first are empty and the text is short enough to be kept
    // inside the record, where inline_text is checked below.
    MESSAGETEXT text{};
    std::snprintf(text[0].data(), text[0].size(), "%s", "Dear Bob,");
    ASSERT_EQ(SAVEMAILFOLDER({}, "LETTERS", ""), 1);
    EXPECT_EQ(FILECOMPOSEDMESSAGE("LETTERS", r, text), 1);
    const auto filed = folder("LETTERS");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].status, 'Y');
    EXPECT_EQ(filed[0].registered, 'N');
    // The own mark and the document name survive filing; status, registration and attachment name
    // are the fields reset.
    EXPECT_EQ(filed[0].own_mark, MARK_SET);
    EXPECT_TRUE(RECORDATTACHMENTNAME(filed[0]).empty());
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].document_name)), "LETTER.TXT");
    EXPECT_EQ(std::string(filed[0].inline_text.data()), "Dear Bob,");
}
