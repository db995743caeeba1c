// A record names its own overflow text file and attachment copy; a record from
// another workstation may name any file of the mailbox instead. Deleting, purging
// and reading such a record must treat a name of the mailbox's own files as a
// message file that is not there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "common/mailbox_own_files.h"
#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/receipts.h"
#include "reading/message_status.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
class RecordFileNames : public ReadingNetwork {
protected:
    static std::string ownBytes(const std::string& file) { return "own file " + file; }

    // The record as another workstation may write it: text in overflow form and an
    // attachment, both under `name` (up to 12 characters, the attachment's running
    // on into document_name).
    static std::string recordNaming(const std::string& name) {
        MAILMESSAGE r = mail("Mallory", "Names", 'Y');
        std::snprintf(r.inline_text.data(), TEXT_LINE_CELL, "%s", "MESSAGE TEXT MISSING!");
        r.overflow_mark() = OVERFLOW_MARK;
        std::memcpy(r.overflow_name(), name.data(), name.size());
        std::memcpy(r.bytes() + offsetof(MAILMESSAGE, attachment_name), name.data(), name.size());
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }
    static std::string keeper() {
        const MAILMESSAGE r = mail("Bob Baker", "Keep", 'N');
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }

    // A mailbox holding every own file, with the folder file `folderFile` made of a
    // record to keep and, newest, a read record naming `name`.
    void plant(const std::string& folderFile, const std::string& name) {
        for (const auto& e : std::filesystem::directory_iterator(aliceBox())) std::filesystem::remove(e.path());
        for (const char* file : MAILBOX_OWN_FILES) writeFile(aliceBox() + file, ownBytes(file));
        writeFile(aliceBox() + folderFile, keeper() + recordNaming(name));
    }
    // Every own file is still there as it was, the folder file holding `folderBytes`.
    void expectOwnFilesKept(const std::string& folderFile, const std::string& folderBytes) {
        for (const char* file : MAILBOX_OWN_FILES) {
            std::ifstream in(aliceBox() + file, std::ios::binary);
            ASSERT_TRUE(in) << file << " is gone";
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(bytes, folderFile == file ? folderBytes : ownBytes(file)) << file;
        }
    }
};
}  // namespace

TEST_F(RecordFileNames, RemovingAMessageLeavesTheMailboxsOwnFiles) {
    struct Removal {
        const char* what;
        const char* folderFile;
        void (*remove)();
    };
    const Removal removals[] = {
        {"delete", "MAIL.DAT", [] {
             ScriptedUi ui;
             ASSERT_EQ(DELETEMAILMESSAGE(NEW_MAIL, 0, 2, true), 1);
         }},
        {"purge", "MAIL.LOG", [] {
             ScriptedUi ui;
             ui.answer(VL_IDOK);
             PURGEMAILLOG();
         }},
    };
    for (const Removal& removal : removals)
        for (const OwnFileName& c : NAMES_OF_OWN_FILES) {
            SCOPED_TRACE(std::string(removal.what) + " " + c.stored);
            plant(removal.folderFile, c.stored);
            removal.remove();
            expectOwnFilesKept(removal.folderFile, keeper());
        }
}

TEST_F(RecordFileNames, ReadingShowsNoneOfTheMailboxsOwnFilesAsText) {
    for (const OwnFileName& c : NAMES_OF_OWN_FILES) {
        SCOPED_TRACE(c.stored);
        plant("WORK.FLD", c.stored);
        MAILMESSAGE r;
        MESSAGETEXT t;
        EXPECT_EQ(GETMAILMESSAGE(mailFolderPath("WORK"), r, &t, 0, 2), -1) << "as if the file were missing";
        EXPECT_STREQ(t[0].data(), "MESSAGE TEXT MISSING!");
        EXPECT_EQ(COUNTMESSAGELINES(t), 1);
        // Nor do the paths for copying an attachment or showing its size reach it.
        EXPECT_EQ(MAILBOXFILEPATH(RECORDATTACHMENTNAME(r)), "");
        EXPECT_EQ(MAILBOXFILEPATH(CURRENTMAILBOXDIRECTORY(), RECORDOVERFLOWNAME(r)), "");
        expectOwnFilesKept("WORK.FLD", keeper() + recordNaming(c.stored));
    }
}

TEST_F(RecordFileNames, AMessagesOwnFilesAreStillShownAndDeleted) {
    for (const char* name : MESSAGE_FILE_NAMES) {
        SCOPED_TRACE(name);
        plant("MAIL.DAT", name);
        writeFile(aliceBox() + name, "the message's own text");
        MAILMESSAGE r;
        MESSAGETEXT t;
        EXPECT_EQ(GETMAILMESSAGE(mailFolderPath(NEW_MAIL), r, &t, 0, 2), 0);
        EXPECT_STREQ(t[0].data(), "the message's own text");
        EXPECT_EQ(MAILBOXFILEPATH(RECORDATTACHMENTNAME(r)), CURRENTMAILBOXDIRECTORY() + name);

        ScriptedUi ui;
        ASSERT_EQ(DELETEMAILMESSAGE(NEW_MAIL, 0, 2, true), 1);
        EXPECT_FALSE(exists(aliceBox() + name));
        expectOwnFilesKept("MAIL.DAT", keeper());
    }
}
