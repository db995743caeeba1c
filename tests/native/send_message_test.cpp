/*
 * Checks how compose fields become a mail record and how that record reaches its recipients.
 * BUILDCOMPOSEDMESSAGE fills a record and a wrapped text from the fields, and SENDMAILMESSAGE then
 * delivers both to a recipient list and returns how many copies went out. The delivery tests read
 * the result back from the recipient's mailbox, while the last test inspects the built record
 * without sending it. Sender and default host come from a global identity, so it must be set
 * before a record is built.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/send_message.h"
#include "delivery_fixture.h"
#include "store/record_ops.h"

TEST_F(DeliveryTest, SendingMakesTheRecipientsCopyAndRebuildsTheToText) {
    const std::vector<std::string> body = {"Hello Bob,", "the caf\xe9 opens at nine."};
    const COMPOSEDFIELDS fields{"BOB, NOBODY", "Caf\xe9 plans", body, {}, {}};
    MAILMESSAGE record;
    MESSAGETEXT text;
    BUILDCOMPOSEDMESSAGE(fields, record, text);
    // The number is the recipient kind: 0 puts a name in the TO line, 1 in the CC line. BOB and
    // CAROL are accepted and NOBODY is refused, hence the count of 2 and the single message box.
    RECIPIENTLIST list = recipientsOf({{"BOB", 0}, {"NOBODY", 0}, {"CAROL", 1}});

    std::string toText = "BOB, NOBODY";
    const std::string from = "Alice Archer, Head of the Department of Things";  // 46 characters
    EXPECT_EQ(SENDMAILMESSAGE(record, text, list, from, true, true, {}, &toText), 2);
    EXPECT_EQ(toText, "BOB") << "the refused recipient is gone from the To field";
    ASSERT_EQ(ui.boxes.size(), 1u);

    const MAILMESSAGE got = inbox(main, "BOB").at(0);
    EXPECT_EQ(got.status, STATUS_UNREAD);
    EXPECT_EQ(got.registered, REGISTERED_YES);
    // The builder sets own_mark on the sender's record, so delivery has to clear it in the
    // recipient's copy.
    EXPECT_EQ(got.own_mark, 0);
    EXPECT_EQ(got.font_mark, MARK_SET);
    EXPECT_EQ(FIELDTEXT(got.user), "ALICE");
    EXPECT_EQ(FIELDTEXT(got.host), "MAIN");
    EXPECT_EQ(FIELDTEXT(got.from_name), from.substr(0, 40));
    EXPECT_EQ(FIELDTEXT(got.subject), "Caf\x82 plans") << "stored in the OEM set";
    EXPECT_EQ(got.attachment_name[0], '\0');
    const MESSAGETEXT t = textOf(got, mailboxOf(main, "BOB"));
    EXPECT_EQ(line(t, 0), "TO: BOB");
    EXPECT_EQ(line(t, 3), "the caf\x82 opens at nine.");
    EXPECT_EQ(line(t, 5), "CC: CAROL");
    EXPECT_EQ(mailLog().size(), 2u);
}

TEST_F(DeliveryTest, PlainSendIsNotRegisteredAndKeepsTheSystemFont) {
    const std::vector<std::string> body = {"x"};
    MAILMESSAGE record;
    MESSAGETEXT text;
    BUILDCOMPOSEDMESSAGE({"HEIDI @ SALES", "s", body, {}, {}}, record, text);
    RECIPIENTLIST list = recipientsOf({{"HEIDI @ SALES", 0}});
    EXPECT_EQ(SENDMAILMESSAGE(record, text, list, "Alice", false, false, {}), 1);
    const MAILMESSAGE got = inbox(sales, "HEIDI").at(0);
    EXPECT_EQ(got.registered, REGISTERED_NO);
    EXPECT_EQ(got.font_mark, 0);
    EXPECT_FALSE(std::filesystem::exists(mailboxOf(main, "ALICE") / "MAIL.LOG"));

    // Nobody to send to: nothing happens, and the count says so.
    RECIPIENTLIST none;
    EXPECT_EQ(SENDMAILMESSAGE(record, text, none, "Alice", false, false, {}), 0);
}

TEST(ComposedMessage, FieldsBecomeTheSendersOwnRecord) {
    struct Case {
        std::string to;
        std::string attach;
        std::string document;
        std::string user, host, documentName;
    };
    // Only the first recipient fills user and host: a bare name gets the identity's host, and an
    // empty To leaves both blank. The document name wins over the attachment's file name, which
    // loses its path and is cut to 12 characters.
    const Case cases[] = {
        {"BOB, CAROL", "", "", "BOB", "MAIN", ""},
        {"  HEIDI @ SALES (Heidi), BOB", "C:\\DOCS\\BUDGET.XLS", "", "HEIDI", "SALES", "BUDGET.XLS"},
        {"KEN LAB\r\nBOB", "/home/alice/notes-for-the-team.txt", "", "KEN", "LAB", "notes-for-th"},
        {"", "F:REPORT.TXT", "Q3 REPORT", "", "", "Q3 REPORT"},
    };
    DeliveryTest::setIdentity("ALICE", "MAIN");
    for (const Case& c : cases) {
        const std::vector<std::string> body = {std::string(100, 'w')};
        MAILMESSAGE record;
        // A leftover value shows that the builder clears the status instead of keeping what was
        // there.
        record.status = 'Z';
        MESSAGETEXT text;
        BUILDCOMPOSEDMESSAGE({c.to, std::string(80, 's'), body, c.attach, c.document}, record, text);
        EXPECT_EQ(FIELDTEXT(record.user), c.user) << c.to;
        EXPECT_EQ(FIELDTEXT(record.host), c.host) << c.to;
        EXPECT_EQ(FIELDTEXT(record.document_name.data(), record.document_name.size()), c.documentName) << c.to;
        EXPECT_EQ(FIELDTEXT(record.subject), std::string(67, 's'));
        EXPECT_EQ(record.own_mark, MARK_SET);
        EXPECT_EQ(record.status, 0) << "each caller sets the status";
        EXPECT_EQ(record.from_name[0], '\0');
        EXPECT_NE(record.date[DATE_MONTH], 0);
        EXPECT_NE(record.stamp[STAMP_DAY], 0);
        EXPECT_EQ(DeliveryTest::line(text, 0), std::string(76, 'w')) << "the 76-column wrap";
        EXPECT_EQ(DeliveryTest::line(text, 1), std::string(24, 'w'));
    }
    // This test has no fixture to restore the global identity, so it is blanked here for the tests
    // that follow.
    DeliveryTest::setIdentity("", "");
}
