/*
 * Follows registered mail receipts from both ends. On the reader's side, reading a message or
 * calling POSTRECEIPTNOTIFYCLASSIC puts a small .RED file into the sender's mailbox. On the
 * sender's side, ANYTHINGNEW collects such files, finds the mail log record with the same time
 * stamp, marks it read and deletes the file. The two sides meet only in that file, so most cases
 * write it by hand or read it back raw. The last cases purge the log of its read entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/retry_pauses.h"
#include "common/scripted_ui.h"
#include "compose/receipts.h"
#include "netware/file_servers.h"
#include "platform/help/help_contexts.h"
#include "reading/message_status.h"
#include "store/record_ops.h"

namespace {
// Year, month, day, hour, minute, second and hundredths: 9 December 2026, 14:30:05.42, with one
// more byte after them. A receipt finds its log record by this stamp.
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};
// A time of reading has FFh where a stamp has its hundredths. That mark tells a read time from a
// sent time.
constexpr std::array<std::uint8_t, 7> kReadAt = {26, 12, 10, 8, 15, 59, 0xFF};

class Receipts : public ReadingNetwork {
protected:
    std::string bobBox() { return mailboxOf("CORP", bob); }

    // The one receipt in a mailbox, read back.
    static RECEIPTFILE onlyReceipt(const std::string& dir) {
        // Without a receipt the result is all zeros, so the caller's checks fail instead of the
        // read going wrong. The size is compared as well, because the read would not notice extra
        // bytes at the end of the file.
        const auto names = filesIn(dir, ".RED");
        EXPECT_EQ(names.size(), 1u);
        RECEIPTFILE f{};
        if (names.empty()) return f;
        std::ifstream in(dir + names[0], std::ios::binary);
        in.read(reinterpret_cast<char*>(&f), sizeof f);
        EXPECT_EQ(sizeOf(dir + names[0]), sizeof f);
        return f;
    }
};
}  // namespace

// Goes through the reading of a message and not through the posting function, so it also covers
// the step from one to the other. The reader's own copy is marked read as well.
TEST_F(Receipts, ReadingARegisteredCopyDropsTheReceiptInTheSendersMailbox) {
    appendTo(NEW_MAIL, registeredFrom("BOB", "CORP", "Contract", kStamp));
    ScriptedUi ui;
    UPDATEMESSAGEREAD(NEW_MAIL, 0, 1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(filesIn(bobBox(), ".RED"), std::vector<std::string>{"AAAAAAAA.RED"});
    const RECEIPTFILE f = onlyReceipt(bobBox());
    // Runs over the length of the receipt's stamp, which leaves out the extra byte at the end of
    // kStamp.
    EXPECT_TRUE(std::equal(f.stamp.begin(), f.stamp.end(), kStamp.begin()));
    EXPECT_EQ(f.readTime[6], 0xFF);
    const DosDateTime now = DOSGETDATETIME();
    // The year is kept in two digits, so 2026 is stored as 26.
    EXPECT_EQ(f.readTime[0], now.year % 100);
    EXPECT_EQ(f.readTime[1], now.month);
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'Y');
}

// Names count like a number whose lowest digit stands on the left: after AAAAAAAA comes BAAAAAAA,
// and after ZAAAAAAA comes ABAAAAAA. A gap is filled before the count goes on, as the case with A
// and C taken shows.
TEST_F(Receipts, TheNextFreeNameTurnsTheFirstLetterFastest) {
    struct Case { std::vector<std::string> present; std::string expected; };
    std::vector<std::string> allFirst;
    for (char c = 'A'; c <= 'Z'; ++c) allFirst.push_back(std::string(1, c) + "AAAAAAA.RED");
    const Case cases[] = {
        {{"AAAAAAAA.RED"}, "BAAAAAAA.RED"},
        {allFirst, "ABAAAAAA.RED"},
        {{"AAAAAAAA.RED", "CAAAAAAA.RED"}, "BAAAAAAA.RED"},
    };
    appendTo(NEW_MAIL, registeredFrom("BOB", "CORP", "Contract", kStamp));
    for (const Case& c : cases) {
        for (const auto& n : filesIn(bobBox(), ".RED")) std::filesystem::remove(bobBox() + n);
        // An empty file is enough to hold a name.
        for (const auto& n : c.present) writeFile(bobBox() + n, "");
        ScriptedUi ui;
        POSTRECEIPTNOTIFYCLASSIC(folder(NEW_MAIL)[0]);
        // The files laid out beforehand are empty, so a file of full size under the expected name
        // can only be the new receipt. The count below shows that none of the others was replaced.
        EXPECT_EQ(sizeOf(bobBox() + c.expected), sizeof(RECEIPTFILE)) << c.expected;
        EXPECT_EQ(filesIn(bobBox(), ".RED").size(), c.present.size() + 1) << c.expected;
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(Receipts, ASenderOnAnotherServerIsReachedAndTheShellPutBack) {
    // Posting to SALES may need an attachment and another preferred server. Both are noted first,
    // because the rest of the program relies on finding the shell as it was.
    const std::uint8_t preferred = GETPREFERREDCONNECTION();
    const int attachments = COUNTATTACHMENTS();
    // A whole address text in user: host is not read.
    MAILMESSAGE r = registeredFrom("DAVE @ SALES", "IGNORED", "Quote", kStamp);
    ScriptedUi ui;
    POSTRECEIPTNOTIFYCLASSIC(r);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(filesIn(mailboxOf("SALES", dave), ".RED").size(), 1u);
    EXPECT_EQ(GETPREFERREDCONNECTION(), preferred);
    EXPECT_EQ(COUNTATTACHMENTS(), attachments);
}

// A server that cannot be reached has its own message, with the server's name in it. An unknown
// user and an empty address share the general one.
TEST_F(Receipts, FailuresToPostAreReportedAndBounded) {
    struct Case { const char* user; const char* host; const char* text; std::uint32_t help; };
    const Case cases[] = {
        {"ZED", "NOWHERE", "Cannot Attach to File Server NOWHERE!", HELP_CANNOT_ATTACH_SERVER},
        {"NOBODY", "CORP", "Unable to Post Registered Mail Receipt for this Message!", HELP_RECEIPT_NOT_POSTED},
        {"", "", "Unable to Post Registered Mail Receipt for this Message!", HELP_RECEIPT_NOT_POSTED},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        POSTRECEIPTNOTIFYCLASSIC(registeredFrom(c.user, c.host, "Lost", kStamp));
        ASSERT_EQ(ui.boxes.size(), 1u) << c.user;
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(ui.boxes[0].helpContext, c.help);
        // Only the low byte, which holds the buttons and the icon, is compared; other style bits
        // are free to differ.
        EXPECT_EQ(ui.boxes[0].style & 0xFFu, VL_MB_ICONERROR);
        EXPECT_EQ(ui.beeps, 1);
    }
    // A mailbox that cannot take files: the attempts end instead of walking all
    // the names.
    std::filesystem::remove_all(bobBox());
    // The mailbox directory has just been removed, so creating a file fails under whatever name is
    // tried. One box must still come up, and in reasonable time.
    ScriptedUi ui;
    POSTRECEIPTNOTIFYCLASSIC(registeredFrom("BOB", "CORP", "Lost", kStamp));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_RECEIPT_NOT_POSTED);
}

TEST_F(Receipts, AReceiptTurnsItsLogRecordReadOnceAndIsConsumed) {
    TIMESTAMP other = kStamp;
    // The two records differ by a hundredth of a second, and the subject is the same, so only a
    // comparison of the full stamp can pick the right one.
    other[STAMP_HUNDREDTHS] = 43;
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    appendTo(MAIL_LOG, logRecord("CAROL", "Contract", other));
    writeFile(aliceBox() + "AAAAAAAA.RED", receiptBytes(kStamp, kReadAt));

    ScriptedUi ui;
    // The result stays 0 although the log was changed: a receipt is not new mail.
    EXPECT_EQ(ANYTHINGNEW(), 0);
    EXPECT_TRUE(filesIn(aliceBox(), ".RED").empty());
    auto log = folder(MAIL_LOG);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].status, 'Y');
    // The time of reading takes the place of the sent stamp in the record. That is why a second
    // receipt for the same message finds no record and cannot move the time on.
    const TIMESTAMP readStamp = {26, 12, 10, 8, 15, 59, 0xFF, 0};
    EXPECT_EQ(log[0].stamp, readStamp);
    EXPECT_EQ(log[1].status, 'N');
    EXPECT_EQ(log[1].stamp, other);
    EXPECT_EQ(ui.waitDepth, 0);

    // The message read again: its receipt finds nothing and goes.
    std::array<std::uint8_t, 7> later = kReadAt;
    // One day later, so that an update that happened after all would show in the stamp.
    later[STAMP_DAY] = 11;
    writeFile(aliceBox() + "BAAAAAAA.RED", receiptBytes(kStamp, later));
    ANYTHINGNEW();
    EXPECT_TRUE(filesIn(aliceBox(), ".RED").empty());
    log = folder(MAIL_LOG);
    EXPECT_EQ(log[0].stamp, readStamp);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Receipts, WhatIsNotAReceiptIsConsumedWithoutTouchingTheLog) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    const std::string good = receiptBytes(kStamp, kReadAt);
    // Changes one byte of a good receipt. Bytes 0 to 6 are the sent stamp and 7 to 13 the read
    // time, so offset 11 is 7 + 4, the minute of reading, and offset 13 is its FFh mark.
    auto with = [&](std::size_t at, std::uint8_t value) {
        std::string s = good;
        s[at] = static_cast<char>(value);
        return s;
    };
    struct Case { const char* what; std::string bytes; };
    const Case cases[] = {
        {"13 bytes", good.substr(0, 13)},
        {"empty", ""},
        {"month 13", with(1, 13)},
        {"day 0", with(2, 0)},
        {"hour 24", with(3, 24)},
        {"hundredths 100", with(6, 100)},
        {"read minute 60", with(11, 60)},
        {"read time without its mark", with(13, 7)},
    };
    for (const Case& c : cases) {
        // The name is a proper receipt name, so the file is picked up and it is the contents that
        // are turned down. It must be deleted all the same, or it would be met again on every
        // pass.
        writeFile(aliceBox() + "QAAAAAAA.RED", c.bytes);
        ANYTHINGNEW();
        EXPECT_FALSE(exists(aliceBox() + "QAAAAAAA.RED")) << c.what;
        const auto log = folder(MAIL_LOG);
        EXPECT_EQ(log[0].status, 'N') << c.what;
        EXPECT_EQ(log[0].stamp, kStamp) << c.what;
    }
}

TEST_F(Receipts, OnlyEightCapitalLettersAndRedAreEverOpened) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    const std::string good = receiptBytes(kStamp, kReadAt);
    // In turn a digit, seven letters, nine letters, small letters and a hyphen. The contents are
    // good in all five, so nothing but the name can keep them from being used.
    const char* names[] = {"AAAAAAA1.RED", "AAAAAAA.RED", "AAAAAAAAA.RED", "aaaaaaaa.red", "A-AAAAAA.RED"};
    for (const char* n : names) writeFile(aliceBox() + n, good);
    ANYTHINGNEW();
    for (const char* n : names) EXPECT_TRUE(exists(aliceBox() + n)) << n;
    EXPECT_EQ(folder(MAIL_LOG)[0].status, 'N');
}

TEST_F(Receipts, AReceiptStillBeingWrittenOrMeetingABusyLogWaits) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    writeFile(aliceBox() + "AAAAAAAA.RED", receiptBytes(kStamp, kReadAt));
    {
        // Its writer has it open: not taken.
        DosFile writer = DOSOPEN(mailFolderPath("") + "AAAAAAAA.RED", DosAccess::Write, DosShare::DenyNone);
        ASSERT_TRUE(writer);
        ANYTHINGNEW();
        EXPECT_TRUE(exists(aliceBox() + "AAAAAAAA.RED"));
    }
    {
        // Here the receipt can be read but the log cannot be written. The receipt has to stay, for
        // it is the only record of the reading.
        DosFile holder = DOSOPEN(mailFolderPath(MAIL_LOG), DosAccess::ReadWrite, DosShare::DenyWrite);
        ASSERT_TRUE(holder);
        ScriptedUi ui;
        ANYTHINGNEW();
        EXPECT_TRUE(exists(aliceBox() + "AAAAAAAA.RED"));
        EXPECT_TRUE(ui.boxes.empty());  // the timer's own work tells nobody
    }
    // With both handles closed the same file is taken at last, so waiting has cost nothing.
    ANYTHINGNEW();
    EXPECT_FALSE(exists(aliceBox() + "AAAAAAAA.RED"));
    EXPECT_EQ(folder(MAIL_LOG)[0].status, 'Y');
}

TEST_F(Receipts, ABusyMailLogEndsThePassAfterOneBoundedRetry) {
    constexpr std::size_t kPending = 10;
    // Ten log records with seconds 0 to 9, and for each a matching receipt, named AAAAAAAA to
    // JAAAAAAA.
    for (std::size_t i = 0; i < kPending; ++i) {
        TIMESTAMP stamp = kStamp;
        stamp[STAMP_SECOND] = static_cast<std::uint8_t>(i);
        appendTo(MAIL_LOG, logRecord("BOB", "Contract", stamp));
        std::string name = "AAAAAAAA.RED";
        name[0] = static_cast<char>('A' + i);
        writeFile(aliceBox() + name, receiptBytes(stamp, kReadAt));
    }
    CountedRetryPauses pauses;
    {
        DosFile holder = DOSOPEN(mailFolderPath(MAIL_LOG), DosAccess::ReadWrite, DosShare::DenyWrite);
        ASSERT_TRUE(holder);
        ScriptedUi ui;
        EXPECT_EQ(ANYTHINGNEW(), 0);
        // Pauses fall between attempts, so there is one fewer than the attempts. Had each receipt
        // been retried by itself, the count would be ten times as high and the user would wait
        // that much longer.
        EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1) << "one bounded retry for the whole pass";
        EXPECT_EQ(filesIn(aliceBox(), ".RED").size(), kPending) << "the others wait for the next pass";
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(ui.waitDepth, 0);
    }
    for (const MAILMESSAGE& r : folder(MAIL_LOG)) EXPECT_EQ(r.status, 'N');

    // With the log free again, one pass handles the ten receipts and does not pause once.
    pauses.count = 0;
    ANYTHINGNEW();
    EXPECT_EQ(pauses.count, 0);
    EXPECT_TRUE(filesIn(aliceBox(), ".RED").empty());
    const auto log = folder(MAIL_LOG);
    ASSERT_EQ(log.size(), kPending);
    for (const MAILMESSAGE& r : log) EXPECT_EQ(r.status, 'Y');
}

TEST_F(Receipts, WithoutAMailLogAReceiptIsConsumedSilently) {
    writeFile(aliceBox() + "AAAAAAAA.RED", receiptBytes(kStamp, kReadAt));
    ScriptedUi ui;
    ANYTHINGNEW();
    EXPECT_FALSE(exists(aliceBox() + "AAAAAAAA.RED"));
    // A receipt must not bring a log into being for a user who keeps none.
    EXPECT_FALSE(exists(host(mailFolderPath(MAIL_LOG))));
    EXPECT_TRUE(ui.boxes.empty());
}

// Both records carry the same stamp, so the address alone decides. It is compared without regard
// to case. The cases build on each other: DAVE's record is still read in the third because the
// second made it so.
TEST_F(Receipts, AnAddressNarrowsTheUpdateToThatAddressee) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    appendTo(MAIL_LOG, logRecord("DAVE @ SALES", "Contract", kStamp));
    const TIMESTAMP read = {26, 12, 10, 8, 15, 59, 0xFF, 0};
    struct Case { const char* address; int result; char bob, dave; };
    const Case cases[] = {
        {"CAROL", 0, 'N', 'N'},
        {"dave @ sales", 1, 'N', 'Y'},
        {"bob", 1, 'Y', 'Y'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MAILLOGUPDATE(kStamp, read, c.address, 'Y'), c.result) << c.address;
        const auto log = folder(MAIL_LOG);
        EXPECT_EQ(log[0].status, c.bob) << c.address;
        EXPECT_EQ(log[1].status, c.dave) << c.address;
    }
}

TEST_F(Receipts, PurgeDropsTheReadEntriesWithTheirFiles) {
    struct Entry { const char* subject; char status; };
    const Entry entries[] = {{"One", 'N'}, {"Two", 'Y'}, {"Three", 'N'}, {"Four", 'Y'}, {"Five", 'N'}};
    std::vector<std::string> files;
    const std::string attach = root.path + "/att.bin";
    writeFile(attach, "bytes");
    for (const Entry& e : entries) {
        MAILMESSAGE r = logRecord("BOB", e.subject, kStamp, e.status);
        MESSAGETEXT text{};
        // Twelve lines of text, so that the record has an overflow file besides its attachment.
        for (int i = 0; i < 12; ++i) std::snprintf(text[i].data(), text[i].size(), "line %d", i);
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(MAIL_LOG), r, text, attach), 1);
        files.emplace_back(RECORDOVERFLOWNAME(r));
        files.emplace_back(RECORDATTACHMENTNAME(r));
    }
    {
        ScriptedUi ui;
        // Cancelling comes first, on the full log: all five entries must still be there for the
        // real purge.
        ui.answer(VL_IDCANCEL);
        PURGEMAILLOG();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "All Messages marked as READ will be Deleted.");
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_PURGE_MAIL_LOG);
        EXPECT_EQ(ui.boxes[0].style & 0xFFu, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
        EXPECT_EQ(folder(MAIL_LOG).size(), 5u);
    }
    ScriptedUi ui;
    ui.answer(VL_IDOK);
    PURGEMAILLOG();
    EXPECT_EQ(subjects(MAIL_LOG), (std::vector<std::string>{"One", "Three", "Five"}));
    // The log file itself has shrunk to three records; the purged ones are not merely marked.
    EXPECT_EQ(sizeOf(host(mailFolderPath(MAIL_LOG))), 3 * MAILMESSAGE_SIZE);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Two names were stored for each entry, so i / 2 leads back to it: files 2 and 3 belong to
        // entry 1, "Two", which was read and must have lost both.
        const bool purged = entries[i / 2].status == 'Y';
        EXPECT_EQ(exists(aliceBox() + files[i]), !purged) << files[i];
    }
    EXPECT_EQ(ui.waitDepth, 0);
}

TEST_F(Receipts, PurgeWithoutAMailLogEndsQuietly) {
    ScriptedUi ui;
    ui.answer(VL_IDOK);
    PURGEMAILLOG();
    EXPECT_EQ(ui.boxes.size(), 1u);  // the question only
    EXPECT_FALSE(exists(host(mailFolderPath(MAIL_LOG))));
}
