/*
 * Checks how single messages are removed from a folder file, marked as read and written back.
 * Messages are addressed by a display index, 0 being the newest, together with the count the
 * caller believes in, while the file holds the oldest record first. The tests fill folders in an
 * emulated mailbox, call the functions and then compare the raw records, the files beside them and
 * the boxes shown. A Ui object installed for the length of a block answers those boxes, so its
 * lifetime decides which calls it serves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "store/record_ops.h"

namespace {
// Fixture whose helpers name messages by age, so that the expected remainder of a folder can be
// written as a list of numbers. In a folder of n messages, "M<i>" has the display index n - 1 - i.
class MessageStatus : public ReadingNetwork {
protected:
    // Folder "name" with subjects "M0" (oldest) .. "M<n-1>" (newest).
    static void fill(const char* name, int n) {
        for (int i = 0; i < n; ++i) appendTo(name, mail("Bob Baker", ("M" + std::to_string(i)).c_str(), 'Y'));
    }
    static std::vector<std::string> names(std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int i : numbers) out.push_back("M" + std::to_string(i));
        return out;
    }
};

// A Ui that, while the user is asked, lets something else happen to the folder.
class MeanwhileUi final : public Ui {
public:
    // Installs itself at once and keeps the Ui it replaces, which the destructor puts back. Such
    // objects must therefore end in the reverse order of their creation, as the blocks in the
    // tests ensure.
    explicit MeanwhileUi(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {
        previous_ = SETUI(this);
    }
    ~MeanwhileUi() override { SETUI(previous_); }
    int messageBox(UiWindow, std::string_view, std::string_view, unsigned) override {
        // The exchange empties meanwhile_ before the function runs, so it happens once only, even
        // if it raises a box itself. The answer is OK, so a removal that does not happen was
        // refused by the code after the question.
        if (meanwhile_) std::exchange(meanwhile_, nullptr)();
        return VL_IDOK;
    }
    void beep() override {}
    void* beginWait() override { return nullptr; }
    void endWait(void*) override {}
    void timerTick() override {}

private:
    std::function<void()> meanwhile_;
    // Not owned; it has to outlive this object, since the destructor installs it again.
    Ui* previous_;
};
}  // namespace

TEST_F(MessageStatus, RemovingMovesTheLaterRecordsDownAndShortensTheFile) {
    struct Case { int n; int index; std::vector<std::string> left; };
    // Index i of n is record n - 1 - i. For {4, 1} that is record 2, so M2 goes, M3 moves into its
    // place and the file loses one record.
    const Case cases[] = {
        {4, 0, names({0, 1, 2})},  // the newest, the last record: nothing moves
        {4, 3, names({1, 2, 3})},  // the oldest, the first record: all others move
        {4, 1, names({0, 1, 3})},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        // Filling appends, so records left by the previous case would otherwise stay in front of
        // the new ones.
        std::filesystem::remove(host(mailFolderPath("WORK")));
        fill("WORK", c.n);
        ScriptedUi ui;
        // The final true skips the confirmation, so the expectation of no boxes below also covers
        // error messages.
        EXPECT_EQ(DELETEMAILMESSAGE("WORK", c.index, c.n, true), 1) << c.n << "/" << c.index;
        EXPECT_EQ(subjects("WORK"), c.left) << c.n << "/" << c.index;
        EXPECT_EQ(sizeOf(host(mailFolderPath("WORK"))), c.left.size() * MAILMESSAGE_SIZE);
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(MessageStatus, TaggedMessagesGoFromTheHighestIndexDownWithTheCountLowered) {
    fill("WORK", 10);
    long count = 10;
    // Removing a message shifts the display index of the older ones only, so going from the
    // highest index down keeps the remaining ones valid. In the file, index 7 of 10 is record 2
    // (M2), index 5 of 9 is record 3, now M4, and index 2 of 8 is record 5, now M7.
    for (long index : {7L, 5L, 2L}) {
        ASSERT_EQ(DELETEMAILMESSAGE("WORK", index, count, true), 1) << index << " of " << count;
        --count;
    }
    // Display indexes 2, 5 and 7 of ten are records 7, 4 and 2.
    EXPECT_EQ(subjects("WORK"), names({0, 1, 3, 5, 6, 8, 9}));
}

TEST_F(MessageStatus, RemovalTakesTheRecordsOwnFilesAndLeavesACopysFiles) {
    MAILMESSAGE r = mail("Bob Baker", "With files", 'Y');
    const auto [overflowA, attachA] = appendWithFiles(NEW_MAIL, r);
    // The same record is stored a second time with files of its own, so the two folders share
    // contents but no files.
    const auto [overflowB, attachB] = appendWithFiles("KEEP", r);
    ASSERT_FALSE(overflowA.empty());
    ASSERT_FALSE(attachA.empty());
    ASSERT_TRUE(exists(aliceBox() + overflowA));

    ScriptedUi ui;
    EXPECT_EQ(DELETEMAILMESSAGE(NEW_MAIL, 0, 1, true), 1);
    EXPECT_FALSE(exists(aliceBox() + overflowA));
    EXPECT_FALSE(exists(aliceBox() + attachA));
    EXPECT_TRUE(exists(aliceBox() + overflowB));
    EXPECT_TRUE(exists(aliceBox() + attachB));
    // A record whose files are already gone still goes.
    std::filesystem::remove(aliceBox() + overflowB);
    std::filesystem::remove(aliceBox() + attachB);
    // The folder still names both files. Their absence must not turn the removal of the record
    // into a failure.
    EXPECT_EQ(DELETEMAILMESSAGE("KEEP", 0, 1, true), 1);
    EXPECT_TRUE(folder("KEEP").empty());
}

TEST_F(MessageStatus, ARecordDoubledByAnInterruptedMoveKeepsItsFilesUntilTheLastCopyGoes) {
    // A removal killed while it moved records down leaves one of them twice, both
    // copies naming the same files.
    fill("WORK", 1);
    const auto [overflow, attach] = appendWithFiles("WORK", mail("Bob Baker", "Twin", 'Y'));
    const std::vector<MAILMESSAGE> before = folder("WORK");
    const auto* bytes = reinterpret_cast<const char*>(before.data());
    // The result is M0, Twin, Twin: both existing records, followed by the second one again.
    writeFile(host(mailFolderPath("WORK")), std::string(bytes, 2 * MAILMESSAGE_SIZE) +
                                            std::string(bytes + MAILMESSAGE_SIZE, MAILMESSAGE_SIZE));
    ScriptedUi ui;
    ASSERT_EQ(DELETEMAILMESSAGE("WORK", 0, 3, true), 1);
    // Removing a record normally takes its files, but here another record in the folder names the
    // same ones. Deleting them now would leave that record without its text and attachment.
    EXPECT_TRUE(exists(aliceBox() + overflow)) << "the twin still names it";
    EXPECT_TRUE(exists(aliceBox() + attach));
    MESSAGETEXT text{};
    MAILMESSAGE r;
    EXPECT_EQ(GETMAILMESSAGE(mailFolderPath("WORK"), r, &text, 0, 2), 0);
    EXPECT_EQ(std::string(text[11].data()), "line 11");
    ASSERT_EQ(DELETEMAILMESSAGE("WORK", 0, 2, true), 1);
    EXPECT_FALSE(exists(aliceBox() + overflow)) << "the last copy took them";
    EXPECT_FALSE(exists(aliceBox() + attach));
    EXPECT_EQ(subjects("WORK"), names({0}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MessageStatus, FileNamesInARecordNeverReachOutsideTheMailbox) {
    MAILMESSAGE r = mail("Mallory", "Names", 'Y');
    // Without this mark the record would count as having no overflow file, and its name would not
    // come into play.
    r.overflow_mark() = OVERFLOW_MARK;
    std::snprintf(r.overflow_name(), OVERFLOW_NAME_CHARS, "%s", "..\\VICTIM");
    std::snprintf(r.attachment_name.data(), r.attachment_name.size(), "%s", "..\\X");
    // Written as another workstation's damaged record would carry them.
    writeFile(host(mailFolderPath("WORK")), std::string(reinterpret_cast<const char*>(&r), sizeof r));
    // Both files lie one directory above the mailboxes, exactly where the ".." in the names leads
    // from inside one. The record must go, the files must stay.
    writeFile(net.serverDir("CORP") + "/SYS/MAIL/VICTIM", "keep me");
    writeFile(net.serverDir("CORP") + "/SYS/MAIL/X", "keep me too");

    ScriptedUi ui;
    EXPECT_EQ(DELETEMAILMESSAGE("WORK", 0, 1, true), 1);
    EXPECT_TRUE(exists(net.serverDir("CORP") + "/SYS/MAIL/VICTIM"));
    EXPECT_TRUE(exists(net.serverDir("CORP") + "/SYS/MAIL/X"));
}

TEST_F(MessageStatus, TheConfirmationNamesSenderOrAddresseeAndTheAttachment) {
    MAILMESSAGE received = mail("Bob Baker", "Budget", 'Y');
    appendTo("WORK", received);
    MAILMESSAGE own = mail("", "Minutes", 'Y');
    // The own mark makes the box show "To:" with the user field in place of "From:" with the
    // sender's name.
    own.own_mark = MARK_SET;
    std::snprintf(own.user.data(), own.user.size(), "%s", "CAROL");
    appendWithFiles("WORK", own);

    ScriptedUi ui;
    ui.answer(VL_IDCANCEL);
    ui.answer(VL_IDCANCEL);
    // Index 1 of 2 is the older message, the received one, so the first box belongs to it.
    // Cancelling gives 0.
    EXPECT_EQ(DELETEMAILMESSAGE("WORK", 1, 2, false), 0);
    EXPECT_EQ(DELETEMAILMESSAGE("WORK", 0, 2, false), 0);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Message will be deleted.\r\rFrom:  Bob Baker\rSubject:  Budget\r");
    EXPECT_EQ(ui.boxes[1].text,
              "Message will be deleted.\r\rTo:  CAROL\rSubject:  Minutes\rAttached File:  REPORT.TXT");
    for (const RecordedBox& b : ui.boxes) {
        EXPECT_EQ(b.helpContext, HELP_CONFIRM_DELETE);
        // The mask keeps the low byte, where Windows has the button and icon bits, so further
        // style flags do not affect the comparison.
        EXPECT_EQ(b.style & 0xFFu, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
        EXPECT_EQ(b.owner, nullptr);
        EXPECT_EQ(b.caption, "Velantrix! Electronic Mail System");
    }
    EXPECT_EQ(folder("WORK").size(), 2u);  // cancelled: nothing changed

    ui.answer(VL_IDOK);
    EXPECT_EQ(DELETEMAILMESSAGE("WORK", 1, 2, false), 1);
    EXPECT_EQ(subjects("WORK"), std::vector<std::string>{"Minutes"});
}

TEST_F(MessageStatus, TheConfirmationShowsTheSubjectInTheWindowsSet) {
    // The literals are split because a hex escape takes in every hex digit that follows, and the
    // "e" would become part of the character. In the box, 81, E1 and 82 must appear as FC, DF and
    // E9, the codes of the same letters in the Windows set.
    appendTo("WORK", mail("Bob Baker", "Gr\x81\xE1" "e, caf\x82", 'Y'));  // as the DOS set stores it
    ScriptedUi ui;
    ui.answer(VL_IDCANCEL);
    EXPECT_EQ(DELETEMAILMESSAGE("WORK", 0, 1, false), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Message will be deleted.\r\rFrom:  Bob Baker\rSubject:  Gr\xFC\xDF" "e, caf\xE9\r");
}

TEST_F(MessageStatus, WhatChangedWhileTheUserWasAskedIsNeverRemovedInstead) {
    fill("WORK", 3);
    {
        // Another window removes the message asked about: the next older one now
        // holds its place.
        MeanwhileUi ui([] { ASSERT_EQ(DELETEMAILMESSAGE("WORK", 1, 3, true), 1); });
        // The user agreed to remove M1, which is gone by the time the answer arrives. The call
        // must see that another record is in its place and give 0, leaving M0 and M2.
        EXPECT_EQ(DELETEMAILMESSAGE("WORK", 1, 3, false), 0);
    }
    EXPECT_EQ(subjects("WORK"), names({0, 2}));
    {
        // The folder got shorter than the place asked about.
        MeanwhileUi ui([] { ASSERT_EQ(DELETEMAILMESSAGE("WORK", 0, 2, true), 1); });
        // Here M2 is removed during the question, so only one record is left where two were
        // counted.
        EXPECT_EQ(DELETEMAILMESSAGE("WORK", 0, 2, false), 0);
    }
    EXPECT_EQ(subjects("WORK"), names({0}));
    {
        // Another window only read it meanwhile: still the same message.
        appendTo("WORK", mail("Bob Baker", "M3", 'N'));
        // Reading changes the status from 'N' to 'Y' while the box is open. That difference must
        // not count when the record is compared with the one asked about, or the removal would be
        // refused.
        MeanwhileUi ui([] { UPDATEMESSAGEREAD("WORK", 0, 2); });
        EXPECT_EQ(DELETEMAILMESSAGE("WORK", 0, 2, false), 1);
    }
    EXPECT_EQ(subjects("WORK"), names({0}));
}

TEST_F(MessageStatus, MarkingReadKeepsTheStoredSubjectAndPostsNoReceiptForPlainMail) {
    appendTo(NEW_MAIL, mail("Bob Baker", "\x81" "ber alles", 'N'));  // OEM u-umlaut
    appendTo(NEW_MAIL, mail("Bob Baker", "Second", 'N'));
    ScriptedUi ui;
    // Index 1 of 2 is the older message, record 0, so only r[0] may change its status.
    UPDATEMESSAGEREAD(NEW_MAIL, 1, 2);
    const auto r = folder(NEW_MAIL);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].status, 'Y');
    EXPECT_EQ(r[1].status, 'N');
    // Reading a message converts its subject to the Windows set. The stored byte must still be 81
    // afterwards, or the next reader would convert it a second time.
    EXPECT_EQ(std::string(FIELDTEXT(r[0].subject)), "\x81" "ber alles");
    EXPECT_TRUE(filesIn(mailboxOf("CORP", bob), ".RED").empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MessageStatus, WritingARecordBackKeepsTheStoredSubject) {
    appendTo("WORK", mail("Bob Baker", "\x81" "ber", 'Y'));
    MAILMESSAGE r;
    GETMAILMESSAGE(mailFolderPath("WORK"), r, nullptr, 0, 1);
    // Makes sure that the record in memory really differs from the stored one. If it did not, the
    // check after writing back would prove nothing.
    ASSERT_NE(std::string(FIELDTEXT(r.subject)), "\x81" "ber");  // the ANSI form
    std::snprintf(r.attachment_name.data(), r.attachment_name.size(), "%s", "RENAMED");
    // The changed attachment name has to arrive in the file, but the converted subject must not
    // replace the stored one.
    EXPECT_EQ(UPDATEMESSAGE(r, "WORK", 0, 1), 1);
    const auto back = folder("WORK");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::string(FIELDTEXT(back[0].subject)), "\x81" "ber");
    EXPECT_EQ(std::string(RECORDATTACHMENTNAME(back[0])), "RENAMED");
}

TEST_F(MessageStatus, AFolderThatIsGoneOrStaysBusyIsReportedAndLeftAlone) {
    {
        ScriptedUi ui;
        EXPECT_EQ(DELETEMAILMESSAGE("GONE", 0, 1, true), 0);
        UPDATEMESSAGEREAD("GONE", 0, 1);
        // One box for each of the two calls, and neither may create the missing folder.
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[0].text, "Cannot Access File:  " + mailFolderPath("GONE"));
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_CANNOT_ACCESS_FILE);
        EXPECT_FALSE(exists(host(mailFolderPath("GONE"))));
    }
    appendTo("WORK", mail("Bob Baker", "Busy", 'N'));
    // This handle denies writing to all others, so the mark cannot be stored while it is open. It
    // is closed before the folder is read back to show that the status is still 'N'.
    DosFile holder = DOSOPEN(mailFolderPath("WORK"), DosAccess::ReadWrite, DosShare::DenyWrite);
    ASSERT_TRUE(holder);
    ScriptedUi ui;
    UPDATEMESSAGEREAD("WORK", 0, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Cannot Access File:  " + mailFolderPath("WORK"));
    holder.close();
    EXPECT_EQ(folder("WORK")[0].status, 'N');
}
