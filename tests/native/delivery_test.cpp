/*
 * Sends messages over the fixture's simulated file servers and reads the outcome back from mailbox
 * files, recorded boxes, beeps, timer ticks and broadcasts. A send first drops recipients it
 * cannot find from the list it was given, then delivers to the rest in list order and runs an
 * optional callback for those that succeed; registered mail also adds a record per delivered copy
 * to the sender's log. The fixture's TearDown adds a check to each network test: the shell must be
 * back on MAIN's slot with one attachment left. The last two tests call the log copy and stamp
 * builders directly, without a network.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "addressing/recipient_list.h"
#include "common/list_file.h"
#include "compose/delivery.h"
#include "compose/mail_log_copy.h"
#include "delivery_fixture.h"
#include "platform/help/help_contexts.h"
#include "store/record_ops.h"

namespace {
// The outgoing record as sending leaves it for delivery.
MAILMESSAGE outgoing(char registered = REGISTERED_NO) {
    // Zeroed so that the short names copied below end in a NUL. The stamp stays zero here because
    // delivery gives each copy its own.
    MAILMESSAGE r{};
    r.status = STATUS_UNREAD;
    r.registered = registered;
    std::memcpy(r.user.data(), "ALICE", 5);
    std::memcpy(r.host.data(), "MAIN", 4);
    std::memcpy(r.subject.data(), "Plans", 5);
    return r;
}

// The explicit size matters: a stamp holds zero bytes, which would otherwise end the string early.
// The result is for comparing and for sets, not for reading.
std::string stampText(const TIMESTAMP& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

// Keeps the order in which the boxes were shown, so one comparison checks the texts, their number
// and their sequence.
std::vector<std::string> boxTexts(const ScriptedUi& ui) {
    std::vector<std::string> out;
    for (const RecordedBox& b : ui.boxes) out.push_back(b.text);
    return out;
}

// Used after a send to see which entries POSTMAILMESSAGE left in the caller's list.
std::vector<std::string> entryTexts(const RECIPIENTLIST& list) {
    std::vector<std::string> out;
    for (const RECIPIENTENTRY& e : list) out.emplace_back(RECIPIENTTEXT(e));
    return out;
}
}  // namespace

TEST_F(DeliveryTest, EachRecipientOnItsOwnServerGetsOneCopy) {
    // The number is the recipient kind: 0 goes into the TO line, 1 into the CC line, and 2 is a
    // blind copy. CAROL and KEN exist but have no connection in the fixture, so only two
    // broadcasts are expected below.
    RECIPIENTLIST list = recipientsOf({{"BOB", 0}, {"HEIDI @ SALES", 0}, {"CAROL", 1}, {"KEN @ LAB", 1}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"See you at noon."});
    std::vector<std::string> told;
    // The callback gets the entry as it stands in the list and the mailbox finally reached, which
    // differ once a server is filled in or an alias is followed.
    const int count = POSTMAILMESSAGE(list, record, text, {}, [&](const RECIPIENTENTRY& e, const DELIVEREDMAILBOX& m) {
        told.push_back(std::string(RECIPIENTTEXT(e)) + " -> " + m.user + " @ " + m.server);
    });

    EXPECT_EQ(count, 4);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(told, (std::vector<std::string>{"BOB -> BOB @ MAIN", "HEIDI @ SALES -> HEIDI @ SALES",
                                              "CAROL -> CAROL @ MAIN", "KEN @ LAB -> KEN @ LAB"}));
    std::set<std::string> stamps;
    // Reads each mailbox on its own server's volume, so a copy written while the wrong server was
    // preferred would show up as an empty inbox here.
    for (auto [server, user] : {std::pair{&main, "BOB"}, {&sales, "HEIDI"}, {&main, "CAROL"}, {&lab, "KEN"}}) {
        const auto got = inbox(*server, user);
        ASSERT_EQ(got.size(), 1u) << user;
        const MAILMESSAGE& r = got[0];
        EXPECT_EQ(r.status, STATUS_UNREAD);
        EXPECT_EQ(r.own_mark, 0);
        EXPECT_EQ(FIELDTEXT(r.user), "ALICE");
        EXPECT_EQ(FIELDTEXT(r.host), "MAIN");
        EXPECT_EQ(FIELDTEXT(r.subject), "Plans");
        stamps.insert(stampText(r.stamp));
        const MESSAGETEXT t = textOf(r, mailboxOf(*server, user));
        // The TO line and a blank line go above the text, and a blank line and the CC line below
        // it: one line of text sits at index 2, so CC lands at 4. Names keep the form they have in
        // the list.
        EXPECT_EQ(line(t, 0), "TO: BOB, HEIDI @ SALES") << user;
        EXPECT_EQ(line(t, 1), "");
        EXPECT_EQ(line(t, 2), "See you at noon.");
        EXPECT_EQ(line(t, 4), "CC: CAROL, KEN @ LAB");
    }
    EXPECT_EQ(stamps.size(), 4u) << "a fresh stamp per recipient";
    // The broadcast reached each logged-in recipient on that recipient's own server.
    EXPECT_EQ(broadcastTargets(), (std::vector<int>{BOB_CONNECTION, HEIDI_CONNECTION}));
    // No log file may even be created, since outgoing() defaults to REGISTERED_NO.
    EXPECT_TRUE(std::filesystem::exists(mailboxOf(main, "ALICE") / "MAIL.LOG") == false) << "not registered";
}

TEST_F(DeliveryTest, OneRecipientGetsTheTextAsWritten) {
    RECIPIENTLIST list = recipientsOf({{"HEIDI @ SALES", 0}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"Just you."});
    ASSERT_EQ(POSTMAILMESSAGE(list, record, text, {}), 1);
    const auto got = inbox(sales, "HEIDI");
    ASSERT_EQ(got.size(), 1u);
    const MESSAGETEXT t = textOf(got[0], mailboxOf(sales, "HEIDI"));
    EXPECT_EQ(line(t, 0), "Just you.");
    // A count of 1 shows that no TO line, CC line or blank line was added, as a sole recipient
    // needs no copy list.
    EXPECT_EQ(COUNTMESSAGELINES(t), 1);
}

TEST_F(DeliveryTest, BlindCopyRecipientAloneSeesTheNotice) {
    // The BCC recipient comes first, so any trace of its notice would reach the others.
    RECIPIENTLIST list = recipientsOf({{"KEN @ LAB", 2}, {"BOB", 0}, {"CAROL", 0}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"Agenda"});
    ASSERT_EQ(POSTMAILMESSAGE(list, record, text, {}), 3);

    // The notice and a blank line push the common text down by two, so TO moves from 0 to 2 and
    // the body from 2 to 4. The TO line leaves KEN out even in KEN's own copy.
    const MESSAGETEXT ken = textOf(inbox(lab, "KEN").at(0), mailboxOf(lab, "KEN"));
    EXPECT_EQ(line(ken, 0), "MESSAGE RECEIVED AS A BLIND CARBON COPY (BCC).");
    EXPECT_EQ(line(ken, 1), "");
    EXPECT_EQ(line(ken, 2), "TO: BOB, CAROL");
    EXPECT_EQ(line(ken, 4), "Agenda");
    for (const char* user : {"BOB", "CAROL"}) {
        const MESSAGETEXT t = textOf(inbox(main, user).at(0), mailboxOf(main, user));
        EXPECT_EQ(line(t, 0), "TO: BOB, CAROL") << user;
        EXPECT_EQ(line(t, 2), "Agenda") << user;
        // TO line, blank line and body make 3, so nothing about a blind copy was added at the end
        // either.
        EXPECT_EQ(COUNTMESSAGELINES(t), 3) << user;
    }
}

TEST_F(DeliveryTest, BlindCopyNoticeCostsLaterRecipientsNoLines) {
    // 298 lines and the summary on line 299: the two notice lines push the last lines
    // off the BCC copy, but the copies after it still end with the summary.
    RECIPIENTLIST list = recipientsOf({{"KEN @ LAB", 2}, {"BOB", 0}});
    MAILMESSAGE record = outgoing();
    // The body takes indexes 0 to 297, which leaves no room for a full copy list, so a one-line
    // summary follows after a blank line at 298. Its count of 2 includes the blind copy recipient.
    const std::vector<std::string> body = numberedLines(298);
    MESSAGETEXT text = gridOf(body);
    ASSERT_EQ(POSTMAILMESSAGE(list, record, text, {}), 2);

    const MESSAGETEXT bob = textOf(inbox(main, "BOB").at(0), mailboxOf(main, "BOB"));
    for (int i = 0; i < 298; ++i) ASSERT_EQ(line(bob, i), body[i]);
    EXPECT_EQ(line(bob, 299), "Copies of this message were sent to 2 users.");
    const MESSAGETEXT ken = textOf(inbox(lab, "KEN").at(0), mailboxOf(lab, "KEN"));
    EXPECT_EQ(line(ken, 2), "line 0");
    EXPECT_EQ(line(ken, 299), "line 297");
}

TEST_F(DeliveryTest, AliasesAreFollowedUpToEightRedirections) {
    // PAT0 @ MAIN -> PAT1 @ SALES -> PAT2 @ LAB -> PAT3 @ MAIN ..., across servers so
    // that every redirection attaches and detaches.
    FakeServer* ring[] = {&main, &sales, &lab};
    // Server i % 3 holds PAT i, so PAT8 is on LAB and PAT9 on MAIN. Aliases are set for PAT0 to
    // PAT7 only, which makes exactly eight redirections, the longest chain that is still
    // delivered.
    for (int i = 0; i <= 9; ++i) addUser(*ring[i % 3], "PAT" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        setAlias(*ring[i % 3], "PAT" + std::to_string(i), "PAT" + std::to_string(i + 1), ring[(i + 1) % 3]->name);

    RECIPIENTLIST list = recipientsOf({{"PAT0", 0}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"hi"});
    std::string reached;
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {},
                              [&](const RECIPIENTENTRY&, const DELIVEREDMAILBOX& m) { reached = m.user + "@" + m.server; }),
              1);
    EXPECT_TRUE(ui.boxes.empty());
    // The callback reports the end of the chain, although the list entry still says PAT0.
    EXPECT_EQ(reached, "PAT8@LAB");
    EXPECT_EQ(inbox(lab, "PAT8").size(), 1u);
    // Users passed on the way must not keep a copy.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(inbox(*ring[i % 3], "PAT" + std::to_string(i)).empty()) << i;

    // One more link: the user reached after eight redirections still has an alias.
    setAlias(lab, "PAT8", "PAT9", "MAIN");
    // A fresh list, so that the check at the end shows what this send alone left in it.
    list = recipientsOf({{"PAT0", 0}});
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {}), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box names the recipient as addressed, with the sender's server filled in, and not the
    // alias where the chain was given up.
    EXPECT_EQ(ui.boxes[0].text, "Mail Not Sent to PAT0 @ MAIN.\rAlias Loop Detected!");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_ALIAS_LOOP);
    // The mask keeps only the icon bits of the style, so the button choice does not affect the
    // comparison.
    EXPECT_EQ(ui.boxes[0].style & 0xF0, VL_MB_ICONERROR);
    EXPECT_TRUE(inbox(main, "PAT9").empty());
    // Still the one message from the first send: giving up at the ninth link must not fall back to
    // the last user reached.
    EXPECT_EQ(inbox(lab, "PAT8").size(), 1u);
    EXPECT_EQ(entryTexts(list), (std::vector<std::string>{"PAT0"})) << "a delivery failure stays in the list";
}

TEST_F(DeliveryTest, AliasFailuresAreReportedWithTheNamesInvolved) {
    addUser(main, "LOOP1");
    addUser(sales, "LOOP2");
    // Two aliases that point at each other never end, and are reported just like a chain that is
    // merely too long.
    setAlias(main, "LOOP1", "LOOP2", "SALES");
    setAlias(sales, "LOOP2", "LOOP1", "MAIN");
    addUser(main, "AWAY");
    setAlias(main, "AWAY", "JOE", "FAR");
    addUser(main, "NOWHERE");
    setAlias(main, "NOWHERE", "JOE", "");

    // A loop is reported under the name that was addressed, but a failed attach under the alias
    // target: mail for AWAY complains about JOE and FAR.
    struct Case { const char* recipient; const char* box; std::uint32_t help; };
    const Case cases[] = {
        {"LOOP1", "Mail Not Sent to LOOP1 @ MAIN.\rAlias Loop Detected!", HELP_ALIAS_LOOP},
        {"AWAY", "Mail Not Sent to User JOE\rCannot Attach to File Server FAR!", HELP_CANNOT_ATTACH},
        {"NOWHERE", "Mail Not Sent to User JOE\rCannot Attach to File Server !", HELP_CANNOT_ATTACH},
    };
    for (const Case& c : cases) {
        // The scripted UI lives for the whole test, so without this the count of one box would
        // fail from the second case on.
        ui.boxes.clear();
        MAILMESSAGE record = outgoing();
        MESSAGETEXT text = gridOf({"hi"});
        // Goes straight to the delivery of one recipient, with user and server passed separately
        // and no recipient list involved.
        EXPECT_EQ(POSTMAILMESSAGECLASSIC(c.recipient, "MAIN", RECIPIENT_TO, record, text, {}), 0) << c.recipient;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.recipient;
        EXPECT_EQ(ui.boxes[0].text, c.box);
        EXPECT_EQ(ui.boxes[0].helpContext, c.help);
        // Checked per case as well as in TearDown, so that a connection left behind is tied to the
        // recipient that caused it.
        EXPECT_EQ(net.preferred, 1) << c.recipient;
        EXPECT_EQ(COUNTATTACHMENTS(), 1) << c.recipient;
    }
    EXPECT_TRUE(inbox(main, "LOOP1").empty());
    EXPECT_TRUE(inbox(sales, "LOOP2").empty());
}

TEST_F(DeliveryTest, UnreachableAndUnknownRecipientsAreDroppedInTheCheck) {
    // Three of the five cannot be reached: FAR refuses the attach, NOBODY is not on MAIN, and
    // NOSUCHSERVER is unknown. Kinds are mixed to show that reports follow list order, not kind.
    RECIPIENTLIST list =
        recipientsOf({{"JOE @ FAR", 0}, {"BOB", 0}, {"NOBODY", 1}, {"ANN @ NOSUCHSERVER", 0}, {"HEIDI @ SALES", 2}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"hello"});
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {}), 2);

    // Each reported once, in list order, before anything was delivered.
    EXPECT_EQ(boxTexts(ui), (std::vector<std::string>{
                                "Mail Not Sent to User JOE\rCannot Attach to File Server FAR!",
                                "Mail Not Sent to NOBODY @ MAIN.\rUser Does Not Exist!",
                                "Mail Not Sent to User ANN\rCannot Attach to File Server NOSUCHSERVER!",
                            }));
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_CANNOT_ATTACH);
    EXPECT_EQ(ui.boxes[0].style & 0xF0, VL_MB_ICONERROR);
    EXPECT_EQ(ui.boxes[1].helpContext, HELP_NO_SUCH_USER);
    // An unknown user gets the exclamation icon, while a server that cannot be attached gets the
    // error icon.
    EXPECT_EQ(ui.boxes[1].style & 0xF0, VL_MB_ICONEXCLAMATION);
    // One beep for each box.
    EXPECT_EQ(ui.beeps, 3);
    // Recipients that fail this check leave the caller's list, unlike those that fail later during
    // delivery.
    EXPECT_EQ(entryTexts(list), (std::vector<std::string>{"BOB", "HEIDI @ SALES"}));
    // The copy list names only who is left.
    const MESSAGETEXT t = textOf(inbox(main, "BOB").at(0), mailboxOf(main, "BOB"));
    // HEIDI is a blind copy and so is not named. The TO line appears at all because two recipients
    // remain.
    EXPECT_EQ(line(t, 0), "TO: BOB");
}

// Lists are kept for long and written by other workstations: a member whose server
// does not exist, or does not answer, is reported at the send like a typed one, and
// a member whose fields lack their NULs names its server cut where the field ends.
TEST_F(DeliveryTest, ListMembersOnServersThatAreNotThereAreReportedAtTheSend) {
    // 48 characters fill a name field and leave no room for a NUL; the 49th S is there to be cut,
    // so the box below shows 48.
    const std::string longUser(48, 'U'), longServer(49, 'S');
    writeListFile(mailboxOf(main, "ALICE") / "TEAM.LST",
                  {{"BOB", 0, "MAIN"}, {"ANN", 1, "GONE"}, {"JOE", 0, "FAR"}, {longUser, 0, longServer},
                   {"HEIDI", 2, "SALES"}},
                  40);
    RECIPIENTLIST list;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##TEAM", list, RECIPIENT_CC), 1);
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"news for the team"});
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {}), 2);
    EXPECT_EQ(boxTexts(ui), (std::vector<std::string>{
                                "Mail Not Sent to User ANN\rCannot Attach to File Server GONE!",
                                "Mail Not Sent to User JOE\rCannot Attach to File Server FAR!",
                                "Mail Not Sent to User " + longUser + "\rCannot Attach to File Server " +
                                    longServer.substr(0, 48) + "!",
                            }));
    for (const RecordedBox& b : ui.boxes) EXPECT_EQ(b.helpContext, HELP_CANNOT_ATTACH);
    EXPECT_EQ(ui.beeps, 3);
    // The list now holds members instead of the ##TEAM entry. BOB, stored with the sender's own
    // server MAIN, comes out as a bare name, while HEIDI keeps the server.
    EXPECT_EQ(entryTexts(list), (std::vector<std::string>{"BOB", "HEIDI @ SALES"}));
    EXPECT_EQ(inbox(main, "BOB").size(), 1u);
    EXPECT_EQ(inbox(sales, "HEIDI").size(), 1u);
}

// A send attaches once to a server it is logged in to. When another program of the
// workstation gives that slot to another server part way, the next recipient there is
// still delivered on the right server, through an attachment of its own.
TEST_F(DeliveryTest, ASlotGivenToAnotherServerDuringASendIsNotTakenForTheFirst) {
    RECIPIENTLIST list = recipientsOf({{"BOB", 0}, {"CAROL", 0}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"hello"});
    // Baseline of the attach requests made so far, so that only those of this send are counted.
    const std::size_t attachesBefore = net.callsOf(0xF1, 0x00).size();
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {},
                              [&](const RECIPIENTENTRY& e, const DELIVEREDMAILBOX&) {
                                  // Runs after BOB's copy is delivered and before CAROL's turn,
                                  // and puts LAB into the slot that the send has been using for
                                  // MAIN.
                                  if (RECIPIENTTEXT(e) == "BOB") net.connect(0, lab, "ALICE");
                              }),
              2);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(inbox(main, "CAROL").size(), 1u);
    // BOB used the existing login and cost no attach; CAROL needed exactly one, because the slot
    // no longer belonged to MAIN.
    EXPECT_EQ(net.callsOf(0xF1, 0x00).size(), attachesBefore + 1);
    // Puts MAIN back into the first slot, as SetUp left it, before TearDown looks at the
    // connections.
    net.connect(0, main, "ALICE");
}

TEST_F(DeliveryTest, MailboxErrorIsReportedAndNotCounted) {
    // The user exists in the bindery but has no mailbox directory, so the check before the send
    // passes and only the delivery fails.
    addUser(main, "NEWBIE", /*mailbox=*/false);
    RECIPIENTLIST list = recipientsOf({{"NEWBIE", 0}, {"BOB", 0}});
    MAILMESSAGE record = outgoing(REGISTERED_YES);
    MESSAGETEXT text = gridOf({"hi"});
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {}), 1);
    EXPECT_EQ(boxTexts(ui), (std::vector<std::string>{"Mail Not Sent to NEWBIE @ MAIN.\rMailbox Error!"}));
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MAILBOX_ERROR);
    // NEWBIE stays, as the list loses entries only in the check. The failure also does not stop
    // BOB's delivery.
    EXPECT_EQ(entryTexts(list), (std::vector<std::string>{"NEWBIE", "BOB"}));
    // Only the copy that arrived is in the log.
    const auto log = mailLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(RECORDUSERTEXT(log[0]), "BOB");
}

TEST_F(DeliveryTest, SendingToOneselfTicksTheTimerInsteadOfABroadcast) {
    // Gives the sender's name a second account on SALES, with a connection of its own, so user and
    // server must both match before mail counts as sent to oneself.
    addUser(sales, "ALICE");
    sales.connectionsOf["ALICE"] = {33};
    // The lower-case address must still find ALICE on SALES.
    RECIPIENTLIST list = recipientsOf({{"ALICE", 0}, {"alice @ sales", 0}});
    MAILMESSAGE record = outgoing();
    MESSAGETEXT text = gridOf({"note to self"});
    EXPECT_EQ(POSTMAILMESSAGE(list, record, text, {}), 2);
    // Two copies were delivered but only one tick is expected, for the sender's own mailbox on
    // MAIN.
    EXPECT_EQ(ui.timerTicks, 1);
    EXPECT_EQ(inbox(main, "ALICE").size(), 1u);
    // The same name on another server is another user: that one is told.
    EXPECT_EQ(broadcastTargets(), (std::vector<int>{33}));
}

TEST_F(DeliveryTest, RegisteredMailLogsEachRecipientWithItsOwnStamp) {
    RECIPIENTLIST list = recipientsOf({{"BOB", 0}, {"HEIDI @ SALES", 1}, {"KEN @ LAB", 2}});
    MAILMESSAGE record = outgoing(REGISTERED_YES);
    // Set here so that the test can tell the log records, where the name is cleared, from the
    // delivered copies, which keep it.
    std::memcpy(record.from_name.data(), "Alice A.", 8);
    MESSAGETEXT text = gridOf({"Please confirm."});
    ASSERT_EQ(POSTMAILMESSAGE(list, record, text, {}), 3);

    const auto log = mailLog();
    ASSERT_EQ(log.size(), 3u);
    // Listed in the same order as the recipients, because log record i is compared with stamp i
    // and address i.
    const TIMESTAMP received[] = {inbox(main, "BOB").at(0).stamp, inbox(sales, "HEIDI").at(0).stamp,
                                  inbox(lab, "KEN").at(0).stamp};
    const char* addresses[] = {"BOB", "HEIDI @ SALES", "KEN @ LAB"};
    std::set<std::string> stamps;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(RECORDUSERTEXT(log[i]), addresses[i]);
        EXPECT_EQ(stampText(log[i].stamp), stampText(received[i])) << addresses[i];
        EXPECT_EQ(log[i].status, STATUS_UNREAD);
        EXPECT_EQ(log[i].registered, REGISTERED_YES);
        // Set in the log copy only; a delivered copy carries 0 in this field, as the first
        // delivery test checks.
        EXPECT_EQ(log[i].own_mark, MARK_SET);
        EXPECT_EQ(log[i].from_name[0], '\0');
        stamps.insert(stampText(log[i].stamp));
    }
    EXPECT_EQ(stamps.size(), 3u);
    EXPECT_EQ(FIELDTEXT(log[0].host), "MAIN") << "a short address keeps the sender's server beside it";
    // The log copy carries the text the TO and CC recipients got, not the BCC notice.
    const MESSAGETEXT logged = textOf(log[2], mailboxOf(main, "ALICE"));
    // log[2] is the record for KEN, whose own copy starts with the blind copy notice. HEIDI is a
    // CC recipient and so is missing from this line.
    EXPECT_EQ(line(logged, 0), "TO: BOB");
    // The recipients' copies themselves name the sender, as ever.
    EXPECT_EQ(FIELDTEXT(inbox(lab, "KEN").at(0).from_name), "Alice A.");
}

TEST_F(DeliveryTest, LongTextsAndAttachmentsAreCopiedIntoEveryMailbox) {
    // Two levels up from ALICE's mailbox is the root of MAIN's volume, so the source lies outside
    // all the mailboxes that receive copies.
    const auto attach = mailboxOf(main, "ALICE").parent_path().parent_path() / "report.txt";
    std::ofstream(attach, std::ios::binary) << "quarterly figures";
    RECIPIENTLIST list = recipientsOf({{"BOB", 0}, {"HEIDI @ SALES", 0}});
    MAILMESSAGE record = outgoing(REGISTERED_YES);
    const std::vector<std::string> body = numberedLines(20);
    MESSAGETEXT text = gridOf(body);
    ASSERT_EQ(POSTMAILMESSAGE(list, record, text, attach.string()), 2);

    struct Where { FakeServer* server; const char* user; std::vector<MAILMESSAGE> records; };
    // The inboxes and the log are read when this array is built, so it must come after the send.
    Where where[] = {{&main, "BOB", inbox(main, "BOB")},
                     {&sales, "HEIDI", inbox(sales, "HEIDI")},
                     {&main, "ALICE", mailLog()}};
    // Stops the test before the comparisons at the end index both log records.
    ASSERT_EQ(where[2].records.size(), 2u);
    for (Where& w : where) {
        const auto dir = mailboxOf(*w.server, w.user);
        for (const MAILMESSAGE& r : w.records) {
            // Twenty lines plus the copy list do not fit inline, so the text must be in a separate
            // file.
            ASSERT_TRUE(r.isOverflow()) << w.user;
            const MESSAGETEXT t = textOf(r, dir);
            EXPECT_EQ(line(t, 2), "line 0") << w.user;
            EXPECT_EQ(line(t, 21), "line 19") << w.user;
            // The record holds just a file name, which is looked up in the same mailbox directory
            // as the record itself.
            const std::string copy(RECORDATTACHMENTNAME(r));
            ASSERT_FALSE(copy.empty()) << w.user;
            std::ifstream in(dir / copy, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "quarterly figures") << w.user;
        }
    }
    // The sender's two log records have files of their own, not shared ones.
    EXPECT_NE(std::string(RECORDOVERFLOWNAME(where[2].records[0])), std::string(RECORDOVERFLOWNAME(where[2].records[1])));
    EXPECT_NE(std::string(RECORDATTACHMENTNAME(where[2].records[0])),
              std::string(RECORDATTACHMENTNAME(where[2].records[1])));
}

TEST(MailLogCopy, AddressGoesIntoUserAndRunsOverHost) {
    MAILMESSAGE delivered{};
    delivered.status = STATUS_UNREAD;
    delivered.registered = REGISTERED_YES;
    delivered.stamp = {26, 12, 22, 9, 30, 15, 42, 0};
    std::memcpy(delivered.from_name.data(), "Alice", 5);
    std::memcpy(delivered.user.data(), "ALICE", 5);
    std::memcpy(delivered.host.data(), "MAIN", 4);

    // 47 characters are the longest text that still leaves room for a NUL in a 48-byte field.
    const std::string user47(47, 'U'), server47(47, 'S');
    const std::string medium = std::string(30, 'M') + " @ " + std::string(30, 'N');  // 63 characters
    const std::string tooLong = user47 + " @ " + server47;                             // 97 characters
    // hostAfter is compared only for addresses that fit into user or exceed MAILLOG_ADDRESS_MAX.
    // For the 63-character one it is not looked at, because host then holds the end of the
    // address.
    struct Case { std::string address; std::string user; std::string hostAfter; };
    const Case cases[] = {
        {"BOB", "BOB", "MAIN"},
        {"HEIDI @ SALES", "HEIDI @ SALES", "MAIN"},
        {medium, medium, ""},
        {tooLong, user47, server47},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so the checks below depend on BUILDMAILLOGCOPY writing each field
        // they look at.
        MAILMESSAGE copy;
        BUILDMAILLOGCOPY(delivered, c.address, copy);
        // Under 48 characters user alone holds the address. Longer ones are read with
        // RECORDUSERTEXT, which goes on into host: 63 characters are 48 in user and 15 in host.
        // The 97-character one is split at its " @ " instead, so reading stops at the NUL after
        // the 47 U's.
        EXPECT_EQ(c.address.size() < 48 ? std::string(FIELDTEXT(copy.user)) : std::string(RECORDUSERTEXT(copy)),
                  c.user);
        if (c.address.size() < 48 || c.address.size() > MAILLOG_ADDRESS_MAX) {
            EXPECT_EQ(FIELDTEXT(copy.host), c.hostAfter) << c.address;
        }
        EXPECT_EQ(copy.from_name, decltype(copy.from_name){});
        EXPECT_EQ(copy.status, STATUS_UNREAD);
        EXPECT_EQ(copy.own_mark, MARK_SET);
        EXPECT_EQ(copy.stamp, delivered.stamp);
        EXPECT_EQ(copy.registered, REGISTERED_YES);
        EXPECT_EQ(copy.attachment_name[0], '\0') << "the address never reaches attachment_name";
    }
}

TEST(DeliveryStamp, StampsTakenInQuickSuccessionAllDiffer) {
    TIMESTAMP previous{};
    // Seeds the comparison with a real stamp; against the zeroed one the first check would pass
    // for almost any value.
    BUILDDELIVERYSTAMP(previous);
    for (int i = 0; i < 2000; ++i) {
        TIMESTAMP s;
        BUILDDELIVERYSTAMP(s);
        // Strictly later, not just different. Comparing bytes in sequence works as a time
        // comparison because larger units come first; the eighth byte is left out. The loop asks
        // for stamps faster than hundredths of a second pass, so the clock reading alone would
        // repeat.
        ASSERT_TRUE(std::lexicographical_compare(previous.begin(), previous.begin() + 7, s.begin(), s.begin() + 7))
            << "stamp " << i << " is not later than the one before";
        // Moving a stamp on must carry into the next unit: after 99 hundredths comes 0 of the next
        // second, not 100.
        ASSERT_LT(s[STAMP_HUNDREDTHS], 100);
        ASSERT_LT(s[STAMP_SECOND], 60);
        ASSERT_EQ(s[STAMP_ZERO], 0);
        previous = s;
    }
}
