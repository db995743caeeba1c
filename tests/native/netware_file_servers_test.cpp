/*
 * Drives the mailbox path builder, the attach and login calls with their guard, the server name
 * calls and the mail drive mapping against the simulated network of NetWareTest. Each test
 * arranges servers, slots or drives in net, makes one call, then checks the result, the tables and
 * the recorded requests. Slots are indexed from 0 while connection numbers start at 1, so slot 3
 * appears as connection 4. Tests clear net.calls before the step they measure, since setup can
 * leave calls there too. Failure cases matter as much as successes: they must leave the preferred
 * connection and tables unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/netware_fixture.h"
#include "netware/file_servers.h"
#include "netware/mailbox_path.h"

using MailboxPath = NetWareTest;

TEST_F(MailboxPath, FolderNamesChooseTheFilePart) {
    // An ID that uses all eight hex digits, against ALICE's 12A3F, which is written without
    // leading zeros.
    alpha.add(0x1A2B3C4D, OT_USER, "HIGHID");
    struct Case { const char* user; const char* folder; const char* path; };
    const Case cases[] = {
        {"ALICE", "new-mail", "SYS:MAIL\\12A3F\\MAIL.DAT"},
        {"ALICE", "NEW-MAIL", "SYS:MAIL\\12A3F\\MAIL.DAT"},
        {"ALICE", "mail-log", "SYS:MAIL\\12A3F\\MAIL.LOG"},
        {"ALICE", "ABCDEFGH", "SYS:MAIL\\12A3F\\ABCDEFGH.FLD"},
        {"ALICE", "", "SYS:MAIL\\12A3F\\"},
        {"alice", "Work", "SYS:MAIL\\12A3F\\Work.FLD"},
        {"HIGHID", "NEW-Mail", "SYS:MAIL\\1A2B3C4D\\MAIL.DAT"},
    };
    for (const Case& c : cases) {
        char path[MAILBOXPATH_ROOM];
        EXPECT_EQ(BUILDFILENAME(path, c.user, c.folder), 1) << c.user << " " << c.folder;
        EXPECT_STREQ(path, c.path);
    }
}

TEST_F(MailboxPath, ObjectIdRequestCarriesTheNameAndItsNul) {
    char path[MAILBOXPATH_ROOM];
    BUILDFILENAME(path, "ALICE", "NEW-Mail");
    const auto sent = net.callsOf(0xE3, 0x35);
    ASSERT_EQ(sent.size(), 1u);
    // The length word 51 is the 53-byte packet less the word itself. The name's length 6 is five
    // letters and the NUL.
    EXPECT_PACKET(sent[0].request, Packet().u8({51, 0, 0x35, 0x00, 0x01, 6}).text("ALICE").u8({0}).zerosTo(53));
    EXPECT_EQ(sent[0].replyRoom, 54);

    net.calls.clear();
    EXPECT_EQ(BUILDFILENAME(path, "", "NEW-Mail"), 0);
    ASSERT_EQ(net.calls.size(), 1u);
    // An empty name is still sent, as length 1 for the NUL alone, and it is the server's answer
    // that makes the call fail.
    EXPECT_PACKET(net.calls[0].request, Packet().u8({51, 0, 0x35, 0x00, 0x01, 1, 0}).zerosTo(53));

    // 46 characters and the NUL fill the request; a 47-character name cannot be sent.
    const std::string longest(46, 'L');
    alpha.add(0x00460046, OT_USER, longest);
    net.calls.clear();
    EXPECT_EQ(BUILDFILENAME(path, longest, ""), 1);
    // The ID 0x00460046 loses its two leading zeros in the directory name.
    EXPECT_STREQ(path, "SYS:MAIL\\460046\\");
    EXPECT_EQ(net.calls[0].request[5], 47);
    net.calls.clear();
    EXPECT_EQ(BUILDFILENAME(path, std::string(47, 'L'), ""), 0);
    EXPECT_TRUE(net.calls.empty());
}

// No caller checks: a failed lookup must not reuse the ID of the lookup before it,
// and the path it gives must not lead anywhere, even with a file name appended.
TEST_F(MailboxPath, AFailedLookupNeverNamesAnEarlierMailbox) {
    char path[MAILBOXPATH_ROOM + 16];
    ASSERT_EQ(BUILDFILENAME(path, "ALICE", "NEW-Mail"), 1);
    for (const char* user : {"NOBODY", "", "STAFF"}) {
        // Old contents make it visible that a failure overwrites the buffer and does not merely
        // return 0.
        std::strcpy(path, "junk");
        EXPECT_EQ(BUILDFILENAME(path, user, "NEW-Mail"), 0) << user;
        EXPECT_EQ(std::string(path), NO_MAILBOX_PATH) << user;
        EXPECT_EQ(std::string(path).find("12A3F"), std::string::npos);
    }
    EXPECT_EQ(std::string(NO_MAILBOX_PATH).find_first_of("*?"), std::string::npos)
        << "a directory search in it must not match real mailboxes";
}

TEST_F(MailboxPath, FolderNamesCannotLeaveTheMailbox) {
    for (const char* folder : {"..\\BOB", "X/Y", "C:EVIL", "\\MAIL", "SIXTEENCHARSLONG"}) {
        char path[MAILBOXPATH_ROOM];
        EXPECT_EQ(BUILDFILENAME(path, "ALICE", folder), 0) << folder;
        EXPECT_EQ(std::string(path), NO_MAILBOX_PATH) << folder;
    }
    char path[MAILBOXPATH_ROOM];
    // Fifteen characters and .FLD make 19; the sixteen-character name refused above would make 20.
    EXPECT_EQ(BUILDFILENAME(path, "ALICE", "FIFTEENCHARSLNG"), 1) << "a file part of 19 fits";
    EXPECT_STREQ(path, "SYS:MAIL\\12A3F\\FIFTEENCHARSLNG.FLD");
}

TEST_F(MailboxPath, AnOutputTooSmallGetsNoPartOfAPath) {
    char small[10];
    EXPECT_EQ(BUILDFILENAME(small, "ALICE", "NEW-Mail"), 0);
    EXPECT_STREQ(small, "");
}

using Attach = NetWareTest;

TEST_F(Attach, AServerAlreadyLoggedInIsMadePreferredAndNothingElse) {
    net.connect(3, bravo, "ALICE");
    const auto before = tables();
    // The result is a code of its own and not the connection number, which lets a caller tell a
    // connection it found from one it has to close.
    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("BRAVO"), ATTACH_LOGGED_IN);
    EXPECT_EQ(net.preferred, 4);
    EXPECT_EQ(tables(), before);
    EXPECT_TRUE(net.callsOf(0xF1, 0x00).empty());
    EXPECT_TRUE(net.callsOf(0xE3, 0x14).empty());
}

TEST_F(Attach, AnAttachedSlotWithoutLoginLogsInAsGuest) {
    net.connect(2, bravo);
    const auto before = tables();
    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("BRAVO"), 3);
    EXPECT_EQ(net.preferred, 3);
    EXPECT_EQ(net.slots[2].user, "GUEST");
    EXPECT_EQ(tables(), before);
    const auto login = net.callsOf(0xE3, 0x14);
    ASSERT_EQ(login.size(), 1u);
    // The length 5 covers GUEST without a NUL, unlike the object ID request, which counts it. 57
    // is again the packet of 59 less its length word.
    EXPECT_PACKET(login[0].request, Packet().u8({57, 0, 0x14, 0x00, 0x01, 5}).text("GUEST").u8({0, 0}).zerosTo(59));
    EXPECT_EQ(login[0].replyRoom, 0);
}

TEST_F(Attach, ANewConnectionFillsTheFirstFreeSlotAndRenumbers) {
    FakeServer& charlie = net.addServer("Charlie");
    charlie.add(0x0C000001, OT_USER, "GUEST");
    FakeServer& delta = net.addServer("DELTA");
    net.connect(1, bravo, "ALICE");
    net.connect(4, delta, "ALICE");
    net.connectionTable[2 * 32] = 0x01;  // not FFh: free
    // Gives bytes 14 to 31 of each entry a value of their own, up to 7 * 32 + 31 = 255, so that a
    // stray write or a moved entry shows up below.
    for (int slot = 0; slot < 8; ++slot)
        for (int b = 14; b < 32; ++b) net.connectionTable[slot * 32 + b] = static_cast<std::uint8_t>(slot * 32 + b);
    net.connectionTable[4 * 32 + 1] = 9;  // out of step: renumbered below
    const auto before = net.connectionTable;

    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("Charlie"), 3);
    // In an entry, byte 0 marks it in use, byte 1 is its order number and the server's address
    // starts at byte 2.
    const std::uint8_t* e = &net.connectionTable[2 * 32];
    EXPECT_EQ(e[0], 0xFF);
    EXPECT_TRUE(std::equal(charlie.address.begin(), charlie.address.end(), e + 2));
    EXPECT_STREQ(reinterpret_cast<const char*>(&net.nameTable[2 * 48]), "Charlie") << "name as given";
    // Pairs of slot and expected order number. The used slots 0, 1, 2 and 4 get 1 to 4 without a
    // gap for the empty slot 3, so the 9 set above becomes 4.
    const int order[4][2] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(net.connectionTable[order[i][0] * 32 + 1], order[i][1]) << order[i][0];
    for (int slot = 0; slot < 8; ++slot)
        for (int b = 14; b < 32; ++b)
            ASSERT_EQ(net.connectionTable[slot * 32 + b], before[slot * 32 + b]) << "the shell's own bytes";

    const auto attach = net.callsOf(0xF1, 0x00);
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].dx & 0xFF, 3);
    EXPECT_EQ(net.preferred, 3);
    EXPECT_EQ(net.slots[2].user, "GUEST");
}

TEST_F(Attach, AllEightSlotsInUseLeaveTheTablesAsTheyWere) {
    net.addServer("CHARLIE");
    // Slot 0 is in use from the fixture, so seven more fill the table. They all lead to alpha, so
    // BRAVO is not found among them.
    for (int slot = 1; slot < 8; ++slot) net.connect(slot, alpha, "ALICE");
    const auto before = tables();
    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("BRAVO"), ATTACH_FAILED);
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(net.preferred, 1);
    EXPECT_TRUE(net.callsOf(0xF1, 0x00).empty());
}

TEST_F(Attach, FailuresLeaveThePreferredConnectionAndTheTablesAsBefore) {
    struct Case { const char* what; void (*arrange)(FakeServer&); const char* server; bool detaches; };
    const Case cases[] = {
        {"no NET_ADDRESS", [](FakeServer&) {}, "NOWHERE", false},
        {"attach refused", [](FakeServer& b) { b.attachFails = true; }, "BRAVO", false},
        {"GUEST refused", [](FakeServer& b) { b.guestLoginFails = true; }, "BRAVO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share bravo, so a refusal set by one case has to be cleared before the next.
        bravo.attachFails = bravo.guestLoginFails = false;
        c.arrange(bravo);
        const auto before = tables();
        net.calls.clear();
        EXPECT_EQ(LOGINANDATTACHTOFILESERVER(c.server), ATTACH_FAILED);
        EXPECT_EQ(net.preferred, 1) << net.trace();
        EXPECT_EQ(tables(), before) << net.trace();
        const auto detach = net.callsOf(0xF1, 0x01);
        // Only the GUEST case gets as far as an attachment, in slot 1, and so has connection 2 to
        // detach. The other two fail earlier and must not send a detach.
        ASSERT_EQ(detach.size(), c.detaches ? 1u : 0u);
        if (c.detaches) {
            EXPECT_EQ(detach[0].dx & 0xFF, 2);
        }
    }
}

// The slot was attached before the call, yet a refused GUEST login closes it just as it closes a
// new one: slot 5, connection 6.
TEST_F(Attach, AnAttachedButRefusedSlotIsDetached) {
    net.connect(5, bravo);
    bravo.guestLoginFails = true;
    EXPECT_EQ(LOGINANDATTACHTOFILESERVER("BRAVO"), ATTACH_FAILED);
    EXPECT_EQ(net.preferred, 1);
    const auto detach = net.callsOf(0xF1, 0x01);
    ASSERT_EQ(detach.size(), 1u);
    EXPECT_EQ(detach[0].dx & 0xFF, 6);
}

TEST_F(Attach, LogoutComesBeforeDetach) {
    // Both requests must carry the same connection number, logout (sub 02h) first and detach (sub
    // 01h) second.
    LOGOUTANDDETACHFROMFILESERVER(4);
    ASSERT_EQ(net.calls.size(), 2u);
    EXPECT_EQ(net.calls[0].ah, 0xF1);
    EXPECT_EQ(net.calls[0].sub, 0x02);
    EXPECT_EQ(net.calls[1].sub, 0x01);
    EXPECT_EQ(net.calls[0].dx & 0xFF, 4);
    EXPECT_EQ(net.calls[1].dx & 0xFF, 4);
}

TEST_F(Attach, TheGuardRestoresThenClosesWhatItMade) {
    {
        FileServerAttachment at("BRAVO");
        EXPECT_EQ(at.result(), 2);
        EXPECT_EQ(net.preferred, 2);
        EXPECT_EQ(net.slots[1].user, "GUEST");
        // Cleared inside the scope, so that the trace below holds the destructor's calls alone.
        net.calls.clear();
    }
    // The preferred connection goes back to 1 first, then connection 2 is logged out and detached,
    // so the preference does not point at a connection being closed.
    EXPECT_EQ(net.trace(), "F0/00 F1/02 F1/01 ");
    EXPECT_EQ(net.calls[0].dx & 0xFF, 1);
    EXPECT_EQ(net.connectionTable[32], 0) << "slot given back";

    net.connect(1, bravo, "ALICE");
    {
        FileServerAttachment at("BRAVO");
        EXPECT_EQ(at.result(), ATTACH_LOGGED_IN);
        net.calls.clear();
    }
    EXPECT_EQ(net.trace(), "F0/00 ") << "restores only: the connection was there before";

    {
        FileServerAttachment at("NOWHERE");
        // The failed call has already put the preferred connection back, so the guard tests false
        // and its destructor has nothing to send.
        EXPECT_FALSE(at);
        net.calls.clear();
    }
    EXPECT_TRUE(net.calls.empty()) << "nothing owed after a failure";
}

TEST_F(Attach, TheGuardCanEndEarlyOrKeepTheServer) {
    {
        FileServerAttachment at("BRAVO");
        // end() does the destructor's work at once and leaves it nothing to do.
        at.end();
        EXPECT_EQ(net.preferred, 1);
        net.calls.clear();
    }
    EXPECT_TRUE(net.calls.empty()) << "ended once";

    net.connect(1, bravo, "ALICE");
    {
        FileServerAttachment at("BRAVO");
        // keep() hands back the result and cancels the restoring, so connection 2 stays preferred
        // after the scope.
        EXPECT_EQ(at.keep(), ATTACH_LOGGED_IN);
    }
    EXPECT_EQ(net.preferred, 2) << "kept as the preferred connection";
}

using ServerNames = NetWareTest;

TEST_F(ServerNames, UpperCaseForTheMailServerAsSpelledForTheList) {
    alpha.name = "Alpha-1";
    char name[48];
    GETSERVERNAME(name);
    EXPECT_STREQ(name, "ALPHA-1");
    GETFILESERVERNAME(name);
    EXPECT_STREQ(name, "Alpha-1");
    // Makes the server information request fail. Both calls must then give an empty name and not
    // leave the caller's old text standing.
    net.failures[{0xE3, 0x11}] = 0xFF;
    std::strcpy(name, "junk");
    GETSERVERNAME(name);
    EXPECT_STREQ(name, "");
    std::strcpy(name, "junk");
    GETFILESERVERNAME(name);
    EXPECT_STREQ(name, "");
}

TEST_F(ServerNames, CountAttachmentsCountsSlotsMarkedInUse) {
    EXPECT_EQ(COUNTATTACHMENTS(), 1);
    net.connect(2, bravo, "ALICE");
    EXPECT_EQ(COUNTATTACHMENTS(), 2);
    // A mark other than FFh does not count, even a nonzero one, which is the same test that
    // decides whether a slot is free.
    net.connectionTable[5 * 32] = 0x7F;
    EXPECT_EQ(COUNTATTACHMENTS(), 2);
    for (int slot = 0; slot < 8; ++slot) net.connectionTable[slot * 32] = 0xFF;
    EXPECT_EQ(COUNTATTACHMENTS(), 8);
}

using MailDrive = NetWareTest;

TEST_F(MailDrive, DirectoryHandleFreeLocalOrMapped) {
    // Each pair is a handle and a status. Status 0 is a free letter and gives 0; a local drive has
    // status 80h but handle 0, and is reported as FFh so that it is not taken for free.
    net.drives[2] = {0x00, 0x00};
    net.drives[3] = {0x00, 0x80};
    net.drives[4] = {0x2C, 0x80};
    net.drives[5] = {0xFF, 0x80};
    EXPECT_EQ(GETDIRHANDLE(2), 0);
    EXPECT_EQ(GETDIRHANDLE(3), 0xFF);
    EXPECT_EQ(GETDIRHANDLE(4), 0x2C);
    EXPECT_EQ(GETDIRHANDLE(5), 0xFF);
    EXPECT_EQ(net.calls[0].ah, 0xE9);
    EXPECT_EQ(net.calls[0].sub, 0x00);
    // The drive goes out as a number from 0, so 4 stands for E:.
    EXPECT_EQ(net.calls[2].dx, 4);
}

TEST_F(MailDrive, MapsTheFirstFreeLetterOnceAndKeepsIt) {
    for (int d = 0; d < 6; ++d) net.drives[d] = {0x00, 0x80};  // A: to F: local
    EXPECT_EQ(MAPMAILDRIVE(), 'G');
    EXPECT_EQ(MAPPEDDRIVE, 'G');
    const auto sent = net.callsOf(0xE2, 0x12);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_PACKET(sent[0].request, Packet().u8({104, 0, 0x12, 0, 'G', 14}).text("SYS:MAIL\\12A3F").zerosTo(106));
    EXPECT_EQ(sent[0].replyRoom, 2);
    // One query for each of the local drives A: to F:, and a seventh that finds G: free and ends
    // the search.
    EXPECT_EQ(net.callsOf(0xE9, 0x00).size(), 7u);

    net.calls.clear();
    EXPECT_EQ(MAPMAILDRIVE(), 'G');
    EXPECT_TRUE(net.callsOf(0xE9, 0x00).empty()) << "no search the second time";
    // The letter is remembered but the mapping is requested again, so the drive follows the
    // current user's mailbox.
    EXPECT_EQ(net.callsOf(0xE2, 0x12).size(), 1u);
}

TEST_F(MailDrive, WhenEveryLetterIsTakenMIsUsed) {
    for (auto& d : net.drives) d = {0x00, 0x80};
    EXPECT_EQ(MAPMAILDRIVE(), 'M');
    EXPECT_EQ(net.callsOf(0xE2, 0x12).at(0).request[4], 'M');
}

TEST_F(MailDrive, FailuresGiveZero) {
    net.failures[{0xE2, 0x12}] = 0x9C;
    EXPECT_EQ(MAPMAILDRIVE(), 0);
    // A refused mapping must not leave a letter behind, or the next call would skip the search and
    // an unmap would act on a drive that was not mapped here.
    EXPECT_EQ(MAPPEDDRIVE, 0);

    net.failures.clear();
    net.calls.clear();
    // With an unknown user the path lookup fails first, and no map request may go out with the
    // path that leads nowhere.
    nwpacket::copyText(CURRENT_USER, "NOBODY");
    EXPECT_EQ(MAPMAILDRIVE(), 0) << "no mailbox to map";
    EXPECT_EQ(MAPPEDDRIVE, 0);
    EXPECT_TRUE(net.callsOf(0xE2, 0x12).empty());
}

TEST_F(MailDrive, UnmapReleasesTheHandleOfTheMappedLetter) {
    UNMAPMAILDRIVE();
    EXPECT_TRUE(net.calls.empty()) << "nothing mapped";

    ASSERT_EQ(MAPMAILDRIVE(), 'A');
    // Read before the unmap, because the request checked below has to carry this very handle.
    const std::uint8_t handle = net.drives[0].handle;
    ASSERT_NE(handle, 0);
    net.calls.clear();
    UNMAPMAILDRIVE();
    ASSERT_EQ(net.calls.size(), 2u);
    EXPECT_EQ(net.calls[0].ah, 0xE9);
    EXPECT_EQ(net.calls[0].dx, 0);
    EXPECT_PACKET(net.calls[1].request, Packet().u8({2, 0, 0x14, handle}));
    EXPECT_EQ(net.calls[1].replyRoom, 0);
    // The letter outlives the unmapping, so a later mapping takes the same one without a search.
    EXPECT_EQ(MAPPEDDRIVE, 'A');
}
