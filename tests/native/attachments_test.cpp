/*
 * Checks how attached files are named for viewing, copied out and deleted, first through the
 * naming functions alone and then through a mailbox on disk. The fixture tests append a message to
 * NEW-Mail with attached(), read it back with shown(), and hand that copy to the operation under
 * test. Renaming and deleting also take the message's position. Afterwards the caller's record,
 * the record stored in the folder and the file in the mailbox have to agree. Boxes go to a
 * scripted UI, which keeps their text and help context for the checks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "platform/help/help_contexts.h"
#include "reading/attachments.h"
#include "store/record_ops.h"

namespace {
// The names NEXTVIEWNAME gives one after another from `first`.
std::vector<std::string> sequence(std::string first, const char* extension, int n) {
    std::vector<std::string> out;
    // Each result is the input of the next call. An empty name is still added to the list and then
    // ends the loop, so a chain that stops early shows it as its last element.
    for (int i = 0; i < n && !first.empty(); ++i) out.push_back(first = NEXTVIEWNAME(first, extension));
    return out;
}

class Attachments : public ReadingNetwork {
protected:
    // Keeps the boxes that were shown. With no answer queued a delete counts as confirmed, so only
    // the cancel test calls ui.answer().
    ScriptedUi ui;

    // A message in NEW-Mail whose attached file holds bytes, sent as document.
    MAILMESSAGE attached(const char* document, const std::string& bytes) {
        // The source lies outside the mailbox and is overwritten by each call; what the tests look
        // at afterwards is the copy in the mailbox.
        const std::string source = root.path + "/source.bin";
        writeFile(source, bytes);
        MAILMESSAGE r = mail("Bob Baker", document, 'Y');
        setFieldText(r.document_name, document);
        MESSAGETEXT text{};
        // ASSERT_EQ cannot stand in a function that returns a value, so a failed append is only
        // recorded here and the test goes on.
        EXPECT_EQ(APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), r, text, source), 1);
        return r;
    }
    // The message at display index 0 as a view window reads it.
    static MAILMESSAGE shown(long count) {
        // count is the number of messages in the folder. Index 0 is the newest one, so this is the
        // same record as folder(NEW_MAIL).back().
        MAILMESSAGE r;
        GETMAILMESSAGE(mailFolderPath(NEW_MAIL), r, nullptr, 0, count);
        return r;
    }
    static VIEWPOSITION newest(long count) { return {NEW_MAIL, 0, count}; }
    std::string inBox(std::string_view name) { return aliceBox() + std::string(name); }
};
}  // namespace

TEST(ViewNames, TakenNamesCountOnInTheBaseAndKeepTheExtension) {
    // A base with room left gains a zero: REPORT becomes REPORT0, then REPORT00 at the full eight
    // characters. From there its digits count up, to REPORT01.
    EXPECT_EQ(sequence("REPORT.DOC", "DOC", 3), (std::vector<std::string>{"REPORT0.DOC", "REPORT00.DOC", "REPORT01.DOC"}));
    // LONGNAME already fills eight places, so its last letter gives way to a 0. After LONGNAM9 a
    // second digit is needed and takes the place of the M, giving LONGNA00.
    EXPECT_EQ(sequence("LONGNAME.TXT", "TXT", 11),
              (std::vector<std::string>{"LONGNAM0.TXT", "LONGNAM1.TXT", "LONGNAM2.TXT", "LONGNAM3.TXT", "LONGNAM4.TXT",
                                        "LONGNAM5.TXT", "LONGNAM6.TXT", "LONGNAM7.TXT", "LONGNAM8.TXT", "LONGNAM9.TXT",
                                        "LONGNA00.TXT"}));
    // The carry out of 99 takes one more letter: REPORT99 becomes REPOR000, still eight
    // characters.
    EXPECT_EQ(NEXTVIEWNAME("REPORT99.DOC", "DOC"), "REPOR000.DOC");
    // The first character never counts: after the last nine the counting ends.
    EXPECT_EQ(NEXTVIEWNAME("R9999999.DOC", "DOC"), "");
    EXPECT_EQ(NEXTVIEWNAME("R9999998.DOC", "DOC"), "R9999999.DOC");
}

TEST(ViewNames, TheExtensionIsUpToThreeCharactersAfterTheFirstPeriod) {
    // A.B.C gives B.C because a later period counts as part of the extension, and TEXT is cut to
    // TEX. No period, or nothing after it, gives an empty extension.
    const std::pair<const char*, const char*> cases[] = {
        {"REPORT.DOC", "DOC"}, {"A.B.C", "B.C"}, {"NOTES.TEXT", "TEX"}, {"README", ""}, {"X.", ""},
    };
    for (const auto& [document, extension] : cases) EXPECT_EQ(DOCUMENTEXTENSION(document), extension) << document;
}

TEST(ViewNames, TheChosenNameIsTheFirstFreeOneAMailboxFileMayHave) {
    std::set<std::string> files;
    // Holds files by reference, so giving the set new contents below changes the answers of this
    // same callback.
    auto taken = [&](std::string_view n) { return files.count(std::string(n)) != 0; };
    EXPECT_EQ(CHOOSEVIEWNAME("REPORT.DOC", "AB12CD34", taken), "REPORT.DOC");
    files = {"REPORT.DOC", "REPORT0.DOC"};
    EXPECT_EQ(CHOOSEVIEWNAME("REPORT.DOC", "AB12CD34", taken), "REPORT00.DOC");
    // Already under its document name (case aside): it keeps it.
    EXPECT_EQ(CHOOSEVIEWNAME("report.doc", "REPORT.DOC", taken), "REPORT.DOC");
    // Names no mailbox file may have are passed over as if taken.
    files.clear();
    // The callback calls only COM.TXT taken. COM0.TXT would be free by its answer but is passed
    // over as a name, so the choice falls on COM00.TXT.
    EXPECT_EQ(CHOOSEVIEWNAME("COM.TXT", "AB12CD34", [&](std::string_view n) { return n == "COM.TXT"; }), "COM00.TXT");
    // A document name that names no mailbox file gives none at all.
    for (const char* bad : {"..\\X.DOC", "LPT1.TXT", "MAIL.DAT", "LIST.LST", "C:X.DOC", "README"})
        EXPECT_EQ(CHOOSEVIEWNAME(bad, "AB12CD34", taken), "") << bad;
    // Every name taken up to where the counting ends: none.
    EXPECT_EQ(CHOOSEVIEWNAME("R9999998.DOC", "AB12CD34", [](std::string_view) { return true; }), "");
}

TEST_F(Attachments, ViewNamesFollowEachOtherAndAreWrittenIntoTheRecords) {
    const char* want[] = {"REPORT.DOC", "REPORT0.DOC", "REPORT00.DOC", "REPORT01.DOC"};
    // The messages of earlier passes stay in the mailbox, so each pass finds one more name taken.
    // n is also the message count that shown() and newest() need.
    for (long n = 1; n <= 4; ++n) {
        const MAILMESSAGE sent = attached("REPORT.DOC", "report " + std::to_string(n));
        const std::string generated(RECORDATTACHMENTNAME(sent));
        MAILMESSAGE r = shown(n);
        ASSERT_EQ(RENAMEATTACHMENTFORVIEW(newest(n), r), 1);
        const char* name = want[n - 1];
        EXPECT_EQ(RECORDATTACHMENTNAME(r), name);
        EXPECT_EQ(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()), name);
        std::string document;
        LSTRCPY_ORIG_DOCNAME(document, folder(NEW_MAIL).back());
        EXPECT_EQ(document, std::strlen(name) > 8 ? name : "REPORT.DOC");
        // The file is moved, not copied: nothing is left under the generated name, and the bytes
        // of this pass are under the new one.
        EXPECT_FALSE(exists(inBox(generated)));
        std::ifstream in(inBox(name), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "report " + std::to_string(n));
        // A second view finds it under its name already.
        ASSERT_EQ(RENAMEATTACHMENTFORVIEW(newest(n), r), 1);
        EXPECT_EQ(RECORDATTACHMENTNAME(r), name);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Attachments, ARecordThatChangedMeanwhileKeepsItsFileAndName) {
    attached("REPORT.DOC", "figures");
    MAILMESSAGE r = shown(1);
    const std::string generated(RECORDATTACHMENTNAME(r));
    // Another window deleted it and a new message took its place.
    std::filesystem::remove(host(mailFolderPath(NEW_MAIL)));
    // The new message has the same index in a folder of the same count, so the position cannot
    // give the change away. The call has to see that the stored record is no longer the one in r.
    appendTo(NEW_MAIL, mail("Carol Cole", "Other", 'Y'));
    EXPECT_EQ(RENAMEATTACHMENTFORVIEW(newest(1), r), 0);
    EXPECT_EQ(RECORDATTACHMENTNAME(r), generated);
    // Only the folder file was removed above, so the attachment is still in the mailbox and keeps
    // its generated name.
    EXPECT_TRUE(exists(inBox(generated)));
    EXPECT_TRUE(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()).empty());
}

TEST_F(Attachments, ReceivingCopiesTheFileByteForByte) {
    std::string bytes;
    // 7 and 256 have no common factor, so the bytes run through all 256 values, NUL and line ends
    // included. The odd length also leaves a partial block at the end of any copy made in blocks
    // of even size.
    for (int i = 0; i < 12345; ++i) bytes += static_cast<char>(i * 7 % 256);
    attached("DATA.BIN", bytes);
    const std::string target = root.path + "/copy.bin";
    // The old file is longer than the attachment, 20000 bytes against 12345, so anything left of
    // it would show in the comparison.
    writeFile(target, std::string(20000, 'x'));  // emptied first
    EXPECT_EQ(COPYATTACHMENTTO(shown(1), target), 1);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Attached File Copied to File " + target);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_ATTACHMENT_COPIED);
}

TEST_F(Attachments, AFileThatIsGoneOrNamedOutsideTheMailboxIsMissing) {
    const MAILMESSAGE sent = attached("DATA.BIN", "abc");
    std::filesystem::remove(inBox(RECORDATTACHMENTNAME(sent)));
    MAILMESSAGE outside = shown(1);
    const std::string secret = root.path + "/secret.txt";
    writeFile(secret, "keep out");
    // This name leads one directory up, out of the mailbox. It has to be treated as missing
    // instead of being followed.
    setFieldText(outside.attachment_name.data(), 9, "..\\X");
    for (const MAILMESSAGE& r : {shown(1), outside}) {
        ui.boxes.clear();
        EXPECT_FALSE(ATTACHMENTEXISTS(r));
        const std::string target = root.path + "/copy.bin";
        EXPECT_EQ(COPYATTACHMENTTO(r, target), 0);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "Message File Attachment is Missing!");
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_ATTACHMENT_MISSING);
        EXPECT_EQ(sizeOf(target), 0u);  // created by the dialog's check, and stays empty
    }
}

TEST_F(Attachments, DeletingClearsTheRecordAlsoWhenTheFileIsGone) {
    for (bool gone : {false, true}) {
        // Each pass starts without a folder file, so its message is the only one, as shown(1) and
        // newest(1) take for granted.
        std::filesystem::remove(host(mailFolderPath(NEW_MAIL)));
        const MAILMESSAGE sent = attached("NOTES.TXT", "twelve bytes");
        const std::string file = inBox(RECORDATTACHMENTNAME(sent));
        if (gone) std::filesystem::remove(file);
        MAILMESSAGE r = shown(1);
        ui.boxes.clear();
        EXPECT_EQ(DELETEATTACHMENT(nullptr, newest(1), r), 1) << gone;
        ASSERT_EQ(ui.boxes.size(), 1u);
        // The size is that of the file on disk, not a stored one: 12 for "twelve bytes", 0 once
        // the file is gone. The missing file does not stop the delete.
        EXPECT_EQ(ui.boxes[0].text, gone ? "File Attachment will be Deleted.\rNOTES.TXT (0 bytes)"
                                         : "File Attachment will be Deleted.\rNOTES.TXT (12 bytes)");
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_DELETE_ATTACHMENT);
        EXPECT_FALSE(exists(file));
        const MAILMESSAGE stored = folder(NEW_MAIL).back();
        // The caller's copy and the stored record are both checked over the whole fields, so no
        // rest of a name may stay behind a leading NUL.
        for (const MAILMESSAGE* m : {static_cast<const MAILMESSAGE*>(&r), &stored}) {
            EXPECT_TRUE(std::all_of(m->attachment_name.begin(), m->attachment_name.end(), [](char c) { return !c; }));
            EXPECT_TRUE(std::all_of(m->document_name.begin(), m->document_name.end(), [](char c) { return !c; }));
        }
        // attached() uses the document name as the subject too. It survives here, which shows that
        // the delete cleared the attachment fields and not the subject.
        EXPECT_EQ(FIELDTEXT(stored.subject), "NOTES.TXT");
    }
}

TEST_F(Attachments, CancellingTheDeleteKeepsFileAndRecord) {
    const MAILMESSAGE sent = attached("NOTES.TXT", "keep");
    MAILMESSAGE r = shown(1);
    ui.answer(VL_IDCANCEL);
    EXPECT_EQ(DELETEATTACHMENT(nullptr, newest(1), r), 0);
    EXPECT_TRUE(exists(inBox(RECORDATTACHMENTNAME(sent))));
    EXPECT_EQ(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()), RECORDATTACHMENTNAME(sent));
    EXPECT_EQ(RECORDATTACHMENTNAME(r), RECORDATTACHMENTNAME(sent));
}
