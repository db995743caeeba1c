/*
 * Runs the bindery calls and the user notice against a fake network and checks both directions:
 * the exact request bytes sent, and what callers get back. net records each call as a function and
 * subfunction with its request and reply room, while alpha and bravo hold the objects, properties
 * and connections it answers from. Connection 1, to alpha as ALICE, is the starting point. A test
 * arranges the fake servers, clears net.calls before requests it wants to count, and then calls
 * the function under test. Buffers are often prefilled with junk so that clearing them or leaving
 * them alone can be seen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/netware_fixture.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/full_name.h"
#include "resources/string_table.h"

using Bindery = NetWareTest;

TEST_F(Bindery, RequestsAreLaidOutByteForByte) {
    char name[48];
    std::uint32_t id = 0x00012345;
    std::uint16_t type = 0;
    std::array<std::uint8_t, 128> value;
    const std::uint8_t storedId[4] = {0x00, 0x01, 0x2A, 0x3F};
    std::uint32_t asStored;
    // Copied as bytes, so the ID keeps the stored order 00 01 2A 3F whatever the host's byte
    // order; the request must carry those same four bytes.
    std::memcpy(&asStored, storedId, 4);

    struct Case {
        const char* what;
        std::function<void()> run;
        std::uint8_t sub;
        Packet request;
        std::uint16_t replyRoom;
    };
    // Each request opens with its length, low byte first, which leaves out the two length bytes:
    // 56 stands before 56 more bytes, so the packet is padded to 58. Object types and scan IDs go
    // high byte first, 0x00012345 as 00 01 23 45.
    const Case cases[] = {
        {"connection information", [&] { GETLOGINNAME(name); }, 0x16,
         Packet().u8({2, 0, 0x16, 0x0A}), 62},
        {"scan from the start", [&] { id = 0xFFFFFFFF; SCANBINDERYOBJECT("*", OT_GROUP, id, name, type); },
         0x37, Packet().u8({56, 0, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 1}).text("*").zerosTo(58), 57},
        {"scan after an object", [&] { id = 0x00012345; SCANBINDERYOBJECT("B?B", OT_USER, id, name, type); },
         0x37, Packet().u8({56, 0, 0x37, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 3}).text("B?B").zerosTo(58), 57},
        {"read property", [&] { READPROPERTYVALUE("ALICE", OT_USER, "IDENTIFICATION", 1, value); },
         0x3D, Packet().u8({68, 0, 0x3D, 0x00, 0x01, 5}).text("ALICE").u8({1, 14}).text("IDENTIFICATION")
                   .zerosTo(70), 130},
        {"object name, ID as stored", [&] { GETOBJECTNAME(asStored, name); }, 0x36,
         Packet().u8({5, 0, 0x36, 0x00, 0x01, 0x2A, 0x3F}), 54},
        {"network address", [&] { std::array<std::uint8_t, 12> a; GETNETWORKADDRESS("BRAVO", a); }, 0x3D,
         Packet().u8({68, 0, 0x3D, 0x00, 0x04, 5}).text("BRAVO").u8({1, 11}).text("NET_ADDRESS").zerosTo(70),
         130},
        {"server information", [&] { GETSERVERNAME(name); }, 0x11, Packet().u8({1, 0, 0x11}), 128},
    };
    for (const Case& c : cases) {
        net.calls.clear();
        c.run();
        const auto sent = net.callsOf(0xE3, c.sub);
        ASSERT_EQ(sent.size(), 1u) << c.what << ": " << net.trace();
        EXPECT_PACKET(sent[0].request, c.request) << c.what;
        EXPECT_EQ(sent[0].replyRoom, c.replyRoom) << c.what;
    }
}

TEST_F(Bindery, LoginNameOfTheOwnConnectionAndNothingWhenNotLoggedIn) {
    char name[48] = "before";
    ASSERT_EQ(GETLOGINNAME(name), 0);
    EXPECT_STREQ(name, "ALICE");
    EXPECT_EQ(net.calls[0].ah, 0xDC) << "asks for its own connection number first";

    // Slot 1 is connection number 2, as numbers start at 1. Making it preferred gives an attached
    // connection with no user, and the name must then stay as it was.
    net.connect(1, bravo);  // attached, nobody logged in
    net.preferred = 2;
    std::strcpy(name, "before");
    EXPECT_NE(GETLOGINNAME(name), 0);
    EXPECT_STREQ(name, "before");
}

TEST_F(Bindery, ScanningGroupsWithStarYieldsEachOnceInServerOrder) {
    alpha.add(0x00050001, OT_GROUP, "SALES");
    alpha.add(0x00060001, OT_USER, "CAROL");
    alpha.add(0x00070001, OT_GROUP, ".HIDDEN");
    std::vector<std::pair<std::uint32_t, std::string>> found;
    // 0xFFFFFFFF starts the scan, and each step continues after the ID the last one returned, so
    // id must be carried over unchanged between calls.
    std::uint32_t id = 0xFFFFFFFF;
    char name[48];
    std::uint16_t type = 0;
    while (SCANBINDERYOBJECT("*", OT_GROUP, id, name, type) == 0) {
        EXPECT_EQ(type, OT_GROUP);
        found.emplace_back(id, name);
        ASSERT_LT(found.size(), 10u);
    }
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {0x00030001, "STAFF"}, {0x00050001, "SALES"}, {0x00070001, ".HIDDEN"}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(id, 0x00070001u) << "a failed step leaves the last ID alone";
    EXPECT_STREQ(name, ".HIDDEN");
}

TEST_F(Bindery, ValidUserCountsOnlyUsersAndRefusesPatterns) {
    // asked tells whether a request may go out: names with * or ? are refused locally, since a
    // scan would take them as patterns and B* could match BOB.
    struct Case { const char* name; int valid; bool asked; };
    const Case cases[] = {{"BOB", 1, true},    {"STAFF", 0, true}, {"NOBODY", 0, true},
                          {"B*", 0, false},    {"*", 0, false},    {"?OB", 0, false}};
    for (const Case& c : cases) {
        net.calls.clear();
        EXPECT_EQ(VALIDUSER(c.name), c.valid) << c.name;
        EXPECT_EQ(net.callsOf(0xE3, 0x37).size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            // The request names the user type, 0 1, so the group STAFF is not found although it
            // exists.
            EXPECT_PACKET(net.calls[0].request, Packet().u8({56, 0, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1})
                                                     .u8({int(std::strlen(c.name))}).text(c.name).zerosTo(58));
        }
    }
}

TEST_F(Bindery, ReadPropertyClearsTheValueEvenWhenItFails) {
    std::array<std::uint8_t, 128> value;
    value.fill(0xAA);
    EXPECT_NE(READPROPERTYVALUE("BOB", OT_USER, "IDENTIFICATION", 1, value), 0);
    EXPECT_EQ(value, (std::array<std::uint8_t, 128>{}));

    // 47 + 15 name characters fill the request exactly; one more cannot be sent.
    const std::string longName(47, 'N');
    alpha.add(0x00080001, OT_USER, longName);
    alpha.setText(longName, OT_USER, "PROPERTY_15CHAR", "v");
    EXPECT_EQ(READPROPERTYVALUE(longName, OT_USER, "PROPERTY_15CHAR", 1, value), 0);
    EXPECT_EQ(value[0], 'v');
    net.calls.clear();
    value.fill(0xAA);
    // The 16-letter property would need 71 bytes: it is refused before sending, and the value is
    // cleared on this path too.
    EXPECT_EQ(READPROPERTYVALUE(longName, OT_USER, "PROPERTY_16CHARS", 1, value), NW_INVALID_NAME);
    EXPECT_TRUE(net.calls.empty());
    EXPECT_EQ(value, (std::array<std::uint8_t, 128>{}));
}

TEST_F(Bindery, FullNameIsCutAtFiftyCharacters) {
    const std::string seventy = "Alexandra Catherine Montgomery-Fitzwilliam of Lower Saxony, Esquire!!!";
    ASSERT_EQ(seventy.size(), 70u);
    alpha.setText("ALICE", OT_USER, "IDENTIFICATION", seventy);
    char full[128];  // more room than needed: the cut is the name's, not the buffer's
    EXPECT_EQ(GETFULLNAME("ALICE", "", full), 1);
    EXPECT_EQ(std::string(full), seventy.substr(0, 50));
}

TEST_F(Bindery, FullNameOfUsersWithoutIdentificationOrThatDoNotExist) {
    // An existing user without the property counts as found with an empty name; an unknown one
    // gives 0. The junk shows that the call itself emptied the buffer.
    char full[51] = "junk";
    EXPECT_EQ(GETFULLNAME("BOB", "", full), 1);
    EXPECT_STREQ(full, "");
    std::strcpy(full, "junk");
    EXPECT_EQ(GETFULLNAME("NOBODY", "", full), 0);
    EXPECT_STREQ(full, "");
    std::strcpy(full, "junk");
    EXPECT_EQ(GETFULLNAME("STAFF", "", full), 0) << "a group is not a user";
}

// Every way through GETFULLNAME ends on the preferred connection it started with,
// with nothing left attached or logged in that it made.
struct FullNamePath {
    const char* what;
    void (*arrange)(FakeNetWare&, FakeServer& bravo);
    const char* server;
    int result;
    const char* full;
    bool closes;  // logs out and detaches a connection of its own
};

class FullNamePaths : public NetWareTest, public testing::WithParamInterface<FullNamePath> {};

TEST_P(FullNamePaths, EndOnTheConnectionTheyStartedWith) {
    const FullNamePath& c = GetParam();
    bravo.setText("ALICE", OT_USER, "IDENTIFICATION", "Alice on Bravo");
    alpha.setText("ALICE", OT_USER, "IDENTIFICATION", "Alice on Alpha");
    // Runs after the names are set, so a case can remove ALICE again, and before the snapshot, so
    // a connection it makes counts as part of the starting state.
    c.arrange(net, bravo);
    const auto before = tables();
    net.calls.clear();

    char full[51] = "junk";
    EXPECT_EQ(GETFULLNAME("ALICE", c.server, full), c.result) << net.trace();
    EXPECT_STREQ(full, c.full);
    EXPECT_EQ(net.preferred, 1) << net.trace();
    // Also covers the cases that fail halfway: where the guest login is refused, no logout is
    // sent, yet an attachment left behind would show here.
    EXPECT_EQ(tables(), before) << "nothing of its own left in the shell's tables";
    EXPECT_EQ(net.callsOf(0xF1, 0x02).size(), c.closes ? 1u : 0u) << net.trace();
    if (c.closes) {
        const std::string t = net.trace();
        EXPECT_NE(t.find("F0/00 F1/02 F1/01"), std::string::npos) << "restore, then log out and detach: " << t;
    }
}

// closes is true just where the guest login succeeded, even if the user is then not found. A login
// already on BRAVO is used and left open; the refused and unknown servers never get as far as a
// logout.
INSTANTIATE_TEST_SUITE_P(
    Bindery, FullNamePaths,
    testing::Values(
        FullNamePath{"NoServer", [](FakeNetWare&, FakeServer&) {}, "", 1, "Alice on Alpha", false},
        FullNamePath{"AlreadyLoggedInThere",
                     [](FakeNetWare& n, FakeServer& b) { n.connect(1, b, "ALICE"); }, "BRAVO", 1,
                     "Alice on Bravo", false},
        FullNamePath{"GuestForTheLookup", [](FakeNetWare&, FakeServer&) {}, "BRAVO", 1, "Alice on Bravo", true},
        FullNamePath{"UserMissingThere",
                     [](FakeNetWare&, FakeServer& b) { std::erase_if(b.objects, [](auto& o) { return o.name == "ALICE"; }); }, "BRAVO", 0, "",
                     true},
        FullNamePath{"ServerWithoutNetAddress", [](FakeNetWare&, FakeServer&) {}, "NOWHERE", 0, "", false},
        FullNamePath{"GuestRefused", [](FakeNetWare&, FakeServer& b) { b.guestLoginFails = true; }, "BRAVO", 0,
                     "", false},
        FullNamePath{"AttachRefused", [](FakeNetWare&, FakeServer& b) { b.attachFails = true; }, "BRAVO", 0, "",
                     false}),
    [](const testing::TestParamInfo<FullNamePath>& i) { return std::string(i.param.what); });

TEST_F(Bindery, GroupFullNameIsAlwaysTerminated) {
    char full[128];
    alpha.setText("STAFF", OT_GROUP, "IDENTIFICATION", "All Staff");
    EXPECT_EQ(GETGROUPFULLNAME("STAFF", full), 1);
    EXPECT_STREQ(full, "All Staff");

    // 128 letters fill the value with no NUL, so the last one gives way to the terminator: 127
    // remain.
    alpha.setText("STAFF", OT_GROUP, "IDENTIFICATION", std::string(128, 'S'));
    EXPECT_EQ(GETGROUPFULLNAME("STAFF", full), 1);
    EXPECT_EQ(std::strlen(full), 127u) << "a value without a NUL stays inside the output";

    EXPECT_EQ(GETGROUPFULLNAME("BOB", full), 0) << "BOB is a user";
    EXPECT_STREQ(full, "");
}

TEST_F(Bindery, ObjectNameOfAnIdThatIsGoneIsEmpty) {
    char name[48] = "junk";
    std::uint32_t stored;
    // BOB's ID 0x00020001 as its bytes are stored, high byte first; GETOBJECTNAME takes this form,
    // unlike the scan, which takes the number.
    const std::uint8_t bob[4] = {0x00, 0x02, 0x00, 0x01};
    std::memcpy(&stored, bob, 4);
    EXPECT_EQ(GETOBJECTNAME(stored, name), 0);
    EXPECT_STREQ(name, "BOB");
    const std::uint8_t gone[4] = {0x00, 0x09, 0x09, 0x09};
    std::memcpy(&stored, gone, 4);
    std::strcpy(name, "junk");
    EXPECT_NE(GETOBJECTNAME(stored, name), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(Bindery, NetworkAddressIsTheFirstTwelveBytesOrCleared) {
    std::array<std::uint8_t, 12> address;
    EXPECT_EQ(GETNETWORKADDRESS("BRAVO", address), 1);
    EXPECT_EQ(address, bravo.address);
    address.fill(0xAA);
    EXPECT_EQ(GETNETWORKADDRESS("NOWHERE", address), 0);
    EXPECT_EQ(address, (std::array<std::uint8_t, 12>{}));
}

class Notify : public NetWareTest {
protected:
    // String 79 is the fixed part and the sender's name follows; with ALICE that makes 36
    // characters.
    std::string notice() const { return std::string(STRINGTABLETEXT(79)) + CURRENT_USER; }
};

TEST_F(Notify, ConnectionNumbersThenOneBroadcastWithTheNotice) {
    alpha.connectionsOf["BOB"] = {0x05, 0x17};
    EXPECT_EQ(NOTIFYUSER("BOB"), 0);
    const auto asked = net.callsOf(0xE3, 0x15);
    ASSERT_EQ(asked.size(), 1u);
    // The length byte is 47, the size of the padded name field, not the 3 letters of BOB: 2 + 1 +
    // 2 + 1 + 47 bytes make 53.
    EXPECT_PACKET(asked[0].request, Packet().u8({51, 0, 0x15, 0x00, 0x01, 47}).text("BOB").zerosTo(53));
    EXPECT_EQ(asked[0].replyRoom, 101);

    const auto sent = net.callsOf(0xE1, 0x00);
    ASSERT_EQ(sent.size(), 1u);
    const std::string text = notice();
    EXPECT_EQ(text, "Velantrix! E-Mail for you from ALICE");
    EXPECT_PACKET(sent[0].request, Packet().u8({153, 0, 0x00, 2, 0x05, 0x17, int(text.size())}).text(text)
                                        .zerosTo(155));
    EXPECT_EQ(sent[0].replyRoom, 101);
}

TEST_F(Notify, NameLengthIsAlways47AndLongerNamesAreNotCut) {
    for (std::size_t n : {1u, 5u, 46u}) {
        net.calls.clear();
        const std::string user(n, 'U');
        alpha.add(0x00090000 + static_cast<std::uint32_t>(n), OT_USER, user);
        NOTIFYUSER(user);
        ASSERT_EQ(net.calls.size(), 1u);
        EXPECT_PACKET(net.calls[0].request, Packet().u8({51, 0, 0x15, 0x00, 0x01, 47}).text(user).zerosTo(53));
    }
    net.calls.clear();
    // 46 letters leave a zero byte in the 47-byte field; 47 would fill it, and the name is refused
    // with nothing sent.
    EXPECT_EQ(NOTIFYUSER(std::string(47, 'U')), NW_INVALID_NAME);
    EXPECT_TRUE(net.calls.empty());
}

TEST_F(Notify, NoBroadcastForAUserWhoIsNotLoggedInOrUnknown) {
    // Nobody to tell is success, while an unknown user returns the code of the connection lookup.
    EXPECT_EQ(NOTIFYUSER("BOB"), 0);
    EXPECT_TRUE(net.callsOf(0xE1, 0x00).empty());
    EXPECT_EQ(NOTIFYUSER("NOBODY"), fakenw::NO_SUCH_OBJECT);
    EXPECT_TRUE(net.callsOf(0xE1, 0x00).empty());
}

TEST_F(Notify, TheBroadcastCodeReachesTheCaller) {
    alpha.connectionsOf["BOB"] = {0x05};
    net.failures[{0xE1, 0x00}] = 0x89;
    EXPECT_EQ(NOTIFYUSER("BOB"), 0x89);
}

// The longest sender name and the most connections a reply can hold: the numbers and
// the text never go past the request's room, and every connection gets the whole text.
TEST_F(Notify, ConnectionsAndTextBeyondTheRoomGoOutInSeveralBroadcasts) {
    const std::string sender(49, 'S');
    nwpacket::copyText(CURRENT_USER, sender);
    struct Case { std::size_t connections, expectedSent; };
    // 69 connections and 80 characters make 149, the most one broadcast holds, so 70 need a
    // second. Of 120 only 100 are reached, as the 101-byte reply has room for a count and 100
    // numbers.
    for (const Case& c : {Case{100, 100}, Case{69, 69}, Case{70, 70}, Case{120, 100}}) {
        SCOPED_TRACE(c.connections);
        net.calls.clear();
        auto& cs = alpha.connectionsOf["BOB"];
        cs.clear();
        for (std::size_t i = 0; i < c.connections; ++i) cs.push_back(static_cast<std::uint8_t>(i + 1));
        EXPECT_EQ(NOTIFYUSER("BOB"), 0);

        const std::string text = notice();
        ASSERT_EQ(text.size(), 80u);
        std::vector<std::uint8_t> reached;
        for (const FakeCall& b : net.callsOf(0xE1, 0x00)) {
            ASSERT_EQ(b.request.size(), 155u);
            const std::size_t n = b.request[3];
            ASSERT_GE(n, 1u);
            // Bounds the reads below: at 149 the text ends at byte 153 and the zero checked after
            // it is byte 154, the last of 155.
            ASSERT_LE(n + b.request[4 + n], 149u);
            EXPECT_EQ(b.request[4 + n], text.size());
            EXPECT_EQ(std::string(b.request.begin() + 5 + n, b.request.begin() + 5 + n + text.size()), text);
            EXPECT_EQ(b.request[5 + n + text.size()], 0);
            reached.insert(reached.end(), b.request.begin() + 4, b.request.begin() + 4 + n);
        }
        std::vector<std::uint8_t> expected(cs.begin(), cs.begin() + c.expectedSent);
        EXPECT_EQ(reached, expected) << "each connection once, in order";
        EXPECT_EQ(net.callsOf(0xE1, 0x00).size(), c.expectedSent > 69 ? 2u : 1u);
    }
}
