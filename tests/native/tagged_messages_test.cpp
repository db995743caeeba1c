/*
 * Files or deletes the tagged messages of a folder, then reads back the folders, the remaining
 * count and the message boxes shown. Tags are display indexes with 0 as the newest message, while
 * records are stored, and listed by subjects, oldest first: display index p of n messages is
 * record n - 1 - p. Both operations take the count by reference and leave in it the number of
 * messages still in the source folder. This can differ from what the return value suggests when a
 * message was copied but could not be removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/retry_pauses.h"
#include "common/scripted_ui.h"
#include "platform/help/help_contexts.h"
#include "shell/message_tags.h"
#include "shell/tagged_messages.h"
#include "store/record_ops.h"

namespace {
class TaggedMessages : public ReadingNetwork {
protected:
    // Folder "name" with subjects "M0" (oldest) .. "M<n-1>" (newest), all unread
    // and registered, as they came in.
    static void fill(const char* name, int n) {
        for (int i = 0; i < n; ++i) {
            MAILMESSAGE r = mail("Bob Baker", ("M" + std::to_string(i)).c_str(), 'N');
            // Filing is expected to turn this into 'N', so it starts as 'Y' to make the change
            // visible.
            r.registered = 'Y';
            appendTo(name, r);
        }
    }
    static std::vector<std::string> names(std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int i : numbers) out.push_back("M" + std::to_string(i));
        return out;
    }
    // The indexes are display positions, and an empty list leaves nothing tagged. The check on
    // start is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    static MessageTags tagged(int count, std::initializer_list<int> indexes) {
        MessageTags t;
        EXPECT_TRUE(t.start(count));
        for (int p : indexes) t.flip(p);
        return t;
    }
};
}  // namespace

TEST_F(TaggedMessages, FilingMovesTheTaggedMessagesInTheirOrder) {
    fill("INBOX2", 6);
    // Of six messages, display indexes 0, 2 and 4 are M5, M3 and M1.
    const MessageTags tags = tagged(6, {0, 2, 4});
    long count = 6;
    ScriptedUi ui;
    bool started = false;
    // The callback may be left out, as the other tests do; here it must have run by the time the
    // call returns.
    EXPECT_EQ(fileTaggedMessages("INBOX2", tags, count, "WORK", [&] { started = true; }), 3);
    EXPECT_TRUE(started);
    EXPECT_EQ(count, 3);
    // Display indexes 1, 3 and 5 of six are M4, M2 and M0: they stay, in their order.
    EXPECT_EQ(subjects("INBOX2"), names({0, 2, 4}));
    // The newest of the three is the newest in the folder too.
    EXPECT_EQ(subjects("WORK"), names({1, 3, 5}));
    // The filed copies are changed on the way: they arrive as read and no longer registered,
    // although the originals were unread and registered.
    for (const MAILMESSAGE& r : folder("WORK")) {
        EXPECT_EQ(r.status, 'Y');
        EXPECT_EQ(r.registered, 'N');
    }
    for (const MAILMESSAGE& r : folder("INBOX2")) EXPECT_EQ(r.status, 'N');  // untouched
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TaggedMessages, AFiledMessageTakesItsTextAndAttachedFileAlong) {
    // A long text (overflow file), an attached copy renamed to a long name on
    // viewing, and a subject with DOS characters Windows lacks.
    MAILMESSAGE r = mail("Bob Baker", "\xB0\xB1\xB2 Figures", 'Y');
    MESSAGETEXT text{};
    for (int i = 0; i < 14; ++i) std::snprintf(text[i].data(), text[i].size(), "line %d", i);
    writeFile(root.path + "/figures.txt", "quarterly figures");
    std::snprintf(r.document_name.data(), r.document_name.size(), "%s", "FIGURES.TXT");
    // The append also puts the names of the files it made into r, and the lines below find those
    // files through r.
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath("INBOX2"), r, text, root.path + "/figures.txt"), 1);
    const std::string overflow(RECORDOVERFLOWNAME(r));
    // The copy renamed as a view window's rename leaves it: 12 characters.
    const std::string renamed = "QUARTER1.TXT";
    // The file on disk and the name in the record are changed together; if they differed, the
    // message would count as one whose attached file is gone.
    std::filesystem::rename(aliceBox() + std::string(RECORDATTACHMENTNAME(r)), aliceBox() + renamed);
    {
        // The handle lives only inside these braces, because a deny-write hold on the folder would
        // keep the filing from removing the message.
        DosFile f = DOSOPEN(mailFolderPath("INBOX2"), DosAccess::ReadWrite, DosShare::DenyWrite);
        MAILMESSAGE stored;
        // The record is read and written back whole, so nothing but the name changes. The copy
        // takes 13 bytes, the 12 characters and the NUL.
        ASSERT_TRUE(READSTOREDRECORD(f, 0, stored));
        // The name runs on from attachment_name into document_name, NUL and all.
        std::memcpy(stored.bytes() + offsetof(MAILMESSAGE, attachment_name), renamed.c_str(), renamed.size() + 1);
        ASSERT_TRUE(WRITESTOREDRECORD(f, 0, stored));
    }

    long count = 1;
    ScriptedUi ui;
    ASSERT_EQ(fileTaggedMessages("INBOX2", tagged(1, {0}), count, "WORK"), 1);
    EXPECT_TRUE(folder("INBOX2").empty());
    // The filed message has files of its own, so the old ones must go with the old record or
    // nothing would name them.
    EXPECT_FALSE(exists(aliceBox() + overflow));
    EXPECT_FALSE(exists(aliceBox() + renamed));

    const auto filed = folder("WORK");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].subject)), "\xB0\xB1\xB2 Figures");
    std::string shownName;
    LSTRCPY_ORIG_DOCNAME(shownName, filed[0]);
    EXPECT_EQ(shownName, renamed);
    // The long name lives on as the name shown to the user, while the copy on disk gets a new name
    // of at most 8 characters.
    const std::string copy(RECORDATTACHMENTNAME(filed[0]));
    ASSERT_FALSE(copy.empty());
    EXPECT_LE(copy.size(), 8u);
    std::ifstream in(aliceBox() + copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "quarterly figures");
    MAILMESSAGE back;
    MESSAGETEXT backText{};
    ASSERT_EQ(GETMAILMESSAGE(mailFolderPath("WORK"), back, &backText, 0, 1), 0);
    // Index 13 is the last of the 14 lines, so the text came across to its end.
    EXPECT_STREQ(backText[13].data(), "line 13");
}

TEST_F(TaggedMessages, AMessageThatCannotBeFiledStaysAndTheOthersGoOn) {
    // Here filed is the expected return value, and left and target are the subjects then found in
    // INBOX2 and WORK. An empty spoil or hold skips that step.
    struct Case {
        const char* what;
        std::function<void()> spoil;                 // done to M1 (display index 2 of 4)
        std::function<DosFile()> hold;               // a file held for the whole filing
        int filed;
        std::vector<std::string> left, target;
        bool reported;
    };
    // Record 1 is M1, as records count from the oldest. The lambda returns nothing, which the
    // ASSERT macros in it require.
    auto setRecord = [](const std::function<void(MAILMESSAGE&)>& change) {
        DosFile f = DOSOPEN(mailFolderPath("INBOX2"), DosAccess::ReadWrite, DosShare::DenyWrite);
        MAILMESSAGE stored;
        ASSERT_TRUE(READSTOREDRECORD(f, 1, stored));
        change(stored);
        ASSERT_TRUE(WRITESTOREDRECORD(f, 1, stored));
    };
    // In the first three rows M1 is tagged but cannot be filed, so M2 and M0 go and M1 stays
    // beside the untagged M3. The last row's hold lets others read INBOX2 but not write to it, so
    // three messages are appended to WORK and none is removed.
    const Case cases[] = {
        {"its text file is gone",
         [&] {
             setRecord([](MAILMESSAGE& r) {
                 r.overflow_mark() = OVERFLOW_MARK;
                 std::snprintf(r.overflow_name(), OVERFLOW_NAME_CHARS, "%s", "GONE");
             });
         },
         nullptr, 2, names({1, 3}), names({0, 2}), false},
        {"its attached file is gone",
         [&] {
             setRecord([](MAILMESSAGE& r) { std::snprintf(r.attachment_name.data(), 9, "%s", "GONE"); });
         },
         nullptr, 2, names({1, 3}), names({0, 2}), false},
        {"its attached file is none of its own",
         [&] {
             setRecord([](MAILMESSAGE& r) { std::snprintf(r.attachment_name.data(), 9, "%s", "MAIL.DAT"); });
         },
         nullptr, 2, names({1, 3}), names({0, 2}), false},
        {"the target stays busy",
         nullptr, [] { return DOSOPEN(mailFolderPath("WORK"), DosAccess::ReadWrite, DosShare::DenyWrite); },
         0, names({0, 1, 2, 3}), {}, false},
        // Appended but not removed: in both folders, never in neither.
        {"the folder cannot be changed",
         nullptr, [] { return DOSOPEN(mailFolderPath("INBOX2"), DosAccess::Read, DosShare::DenyWrite); },
         3, names({0, 1, 2, 3}), names({0, 1, 2}), true},
    };
    for (const Case& c : cases) {
        // Both folders start anew for each row, or the messages of the row before would be
        // counted. WORK is made as an empty file so that the busy row has something to open and
        // hold.
        std::filesystem::remove(host(mailFolderPath("INBOX2")));
        std::filesystem::remove(host(mailFolderPath("WORK")));
        writeFile(host(mailFolderPath("WORK")), "");
        fill("INBOX2", 4);
        if (c.spoil) c.spoil();
        CountedRetryPauses pauses;
        ScriptedUi ui;
        // The hold is taken after the folder is filled and spoiled, since both of those write to
        // it, and it must last through the filing.
        DosFile held = c.hold ? c.hold() : DosFile();
        long count = 4;
        // M0, M1 and M2 tagged.
        EXPECT_EQ(fileTaggedMessages("INBOX2", tagged(4, {1, 2, 3}), count, "WORK"), c.filed) << c.what;
        // The hold ends before the folders are read back, so that it cannot affect the checks.
        held.close();
        EXPECT_EQ(subjects("INBOX2"), c.left) << c.what;
        EXPECT_EQ(subjects("WORK"), c.target) << c.what;
        // The count follows what is left in the folder, not the return value: in the last row 3
        // are filed and the count stays 4.
        EXPECT_EQ(count, static_cast<long>(c.left.size())) << c.what;
        EXPECT_EQ(!ui.boxes.empty(), c.reported) << c.what;
        for (const RecordedBox& b : ui.boxes) EXPECT_EQ(b.helpContext, HELP_CANNOT_ACCESS_FILE) << c.what;
    }
}

TEST_F(TaggedMessages, DeletingRemovesEveryTaggedMessageUnreadAndDraftsToo) {
    fill("INBOX2", 5);
    // Appended last, the draft is the newest message and takes display index 0, which moves M4 to
    // 1 and M0 to 5.
    appendTo("INBOX2", mail("", "Draft", 'F'));
    long count = 6;
    ScriptedUi ui;
    EXPECT_EQ(deleteTaggedMessages("INBOX2", tagged(6, {0, 2, 5}), count), 3);
    EXPECT_EQ(count, 3);
    // Display 0 is the draft, 2 is M3 and 5 is M0.
    EXPECT_EQ(subjects("INBOX2"), names({1, 2, 4}));
    // No box at all also means that the call itself asks for no confirmation.
    EXPECT_TRUE(ui.boxes.empty());

    // Untagged, nothing goes.
    EXPECT_EQ(deleteTaggedMessages("INBOX2", tagged(3, {}), count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(subjects("INBOX2"), names({1, 2, 4}));
}
