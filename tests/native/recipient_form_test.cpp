/*
 * Checks how a typed recipient is split into user and server, and how these become an address
 * text. Parsing fills in the current server when a name stands alone; expansion then looks the
 * name up in ALICE's address book and drops the server part where it is the current one.
 * AddressingNetwork must exist first, because it sets the current user and server.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addressing/nicknames.h"
#include "addressing/recipient_form.h"
#include "recipient_fixture.h"

TEST(ParseRecipient, UserAndServerFromEveryForm) {
    AddressingNetwork net;
    const std::string longName(60, 'N');
    struct Case { std::string text, user, server; };
    // A server is filled in only when there is a user, so "@SALES" leaves both empty. Of 60 N's
    // the user takes 48 and the other 12 become the server. The last case gives its length, 9, so
    // that the NUL is part of the text; parsing ends there and "SALES" is not seen.
    const Case cases[] = {
        {"  JOE@SALES", "JOE", "SALES"},
        {"JOE @ SALES", "JOE", "SALES"},
        {"JOE @@ SALES", "JOE", "SALES"},
        {"JOE SALES", "JOE", "SALES"},
        {"JOE", "JOE", "MAIN"},
        {"JOE @    ", "JOE", "MAIN"},
        {"JOE@", "JOE", "MAIN"},
        {"JOE @ SALES (Joe Smith) {x, y} more", "JOE", "SALES"},
        {"joe @ sales", "joe", "sales"},
        {"", "", ""},
        {"     ", "", ""},
        {"@SALES", "", ""},
        // Copying stops after 48 characters and reading goes on from there.
        {longName, std::string(48, 'N'), std::string(12, 'N')},
        {"JOE @ " + longName, "JOE", std::string(48, 'N')},
        {std::string("JOE\0SALES", 9), "JOE", "MAIN"},
    };
    for (const Case& c : cases) {
        // Preset so that an output the parser leaves untouched fails the comparison.
        std::string user = "stale", server = "stale";
        PARSEMSGRECIPIENT(c.text, user, server);
        EXPECT_EQ(user, c.user) << "[" << c.text << "]";
        EXPECT_EQ(server, c.server) << "[" << c.text << "]";
        std::string shortUser, shortServer;
        PARSEMSGRECIPIENTSHORT(c.text, shortUser, shortServer);
        EXPECT_EQ(shortUser, user);
        EXPECT_EQ(shortServer, server);
    }
}

TEST(ExpandRecipient, ServerPartOnlyOffTheCurrentServer) {
    AddressingNetwork net;
    struct Case { std::string user, server, address, finalServer; };
    const Case cases[] = {
        {"JOE", "main", "JOE", "main"},
        {"JOE", "", "JOE", "MAIN"},
        {"JOE", "HQ", "JOE @ HQ", "HQ"},
        {"", "HQ", "", ""},
    };
    for (const Case& c : cases) {
        // Copies, because the call rewrites user and server in place.
        std::string address = "stale", user = c.user, server = c.server;
        EXPANDMSGRECIPIENT(address, user, server);
        EXPECT_EQ(address, c.address) << c.user << "/" << c.server;
        EXPECT_EQ(server, c.finalServer) << c.user << "/" << c.server;
    }
}

TEST(ExpandRecipient, NicknameStandsForItsAddressOnlyOnTheCurrentServer) {
    AddressingNetwork net;
    net.addNickname("BOSS", "KSMITH", "HQ");

    std::string address, user = "BOSS", server = "MAIN";
    EXPANDMSGRECIPIENT(address, user, server);
    EXPECT_EQ(address, "KSMITH @ HQ");
    EXPECT_EQ(user, "KSMITH");
    EXPECT_EQ(server, "HQ");

    user = "boss", server = "";
    EXPANDMSGRECIPIENT(address, user, server);
    EXPECT_EQ(address, "KSMITH @ HQ") << "nicknames compare without case";

    user = "BOSS", server = "HQ";
    EXPANDMSGRECIPIENT(address, user, server);
    EXPECT_EQ(address, "BOSS @ HQ") << "a name on another server is no nickname";

    // With HQ as the current mail server the address is a user of that server.
    AddressingNetwork::setIdentity("ALICE", "HQ");
    // An empty server now means HQ, so the name counts as local and is looked up; the KSMITH @ HQ
    // found there then loses its server part.
    user = "BOSS", server = "";
    EXPANDMSGRECIPIENT(address, user, server);
    EXPECT_EQ(address, "KSMITH");
    EXPECT_EQ(server, "HQ");
}

TEST(ExpandRecipient, NicknameAddressOnTheCurrentServerHasNoServerPart) {
    AddressingNetwork net;
    net.addNickname("BOSS", "KSMITH", "main");
    std::string text = "  BOSS";
    PARSEANDEXPANDMSGRECIPIENT(text);
    EXPECT_EQ(text, "KSMITH");
}

TEST(ExpandRecipient, NicknamesAreSubstitutedOnceAndTheLastRecordWins) {
    AddressingNetwork net;
    net.addNickname("BOSS", "KSMITH", "HQ");
    net.addNickname("CHIEF", "BOSS", "MAIN");
    // BOSS has two records, and the later one gives MJONES. CHIEF leads to BOSS, itself a
    // nickname, so a second lookup would show as "MJONES @ HQ".
    net.addNickname("BOSS", "MJONES", "HQ");

    std::string text = "BOSS";
    PARSEANDEXPANDMSGRECIPIENT(text);
    EXPECT_EQ(text, "MJONES @ HQ");
    text = "CHIEF @ MAIN";
    PARSEANDEXPANDMSGRECIPIENT(text);
    EXPECT_EQ(text, "BOSS") << "the result is not looked up again";
}

TEST(CheckForNickname, MissingOrShortBookGivesNothing) {
    AddressingNetwork net;
    std::string out = "stale";
    CHECKFORNICKNAME("BOSS", "MAIN", out);
    EXPECT_EQ(out, "");

    // A torn last record (a writer was cut off) is not read as a record.
    std::vector<std::uint8_t> torn(145 + 60, 0);
    AddressingNetwork::put(torn, 0, "BOSS");
    AddressingNetwork::put(torn, 49, "KSMITH");
    AddressingNetwork::put(torn, 97, "HQ");
    // The second record has 60 of its 145 bytes, enough to hold "BOSS" and "EVE" whole. As the
    // last match wins, reading it would replace KSMITH.
    AddressingNetwork::put(torn, 145, "BOSS");
    AddressingNetwork::put(torn, 145 + 49, "EVE");
    net.writeFile(net.mailbox / "ZRNICK.DAT", torn);
    CHECKFORNICKNAME("BOSS", "MAIN", out);
    EXPECT_EQ(out, "KSMITH @ HQ");
}

TEST(LookupNickname, FieldsWithoutTheirNulEndWithTheField) {
    // No field but the nickname has a NUL. The user fills bytes 49 to 96 and the server 97 to 144,
    // hence 48 Q's each.
    std::vector<std::uint8_t> book(145, 'Q');
    std::memcpy(book.data(), "BOSS\0", 5);
    std::string out;
    ASSERT_TRUE(LOOKUPNICKNAME(book, "BOSS", out));
    EXPECT_EQ(out, std::string(48, 'Q') + " @ " + std::string(48, 'Q'));
    EXPECT_FALSE(LOOKUPNICKNAME(book, "", out));
}
