/*
 * Checks the recipient list in both directions: entries turned into display lines and field texts,
 * and a typed field turned into entries of one kind (0 plain, 1 CC, 2 BCC). ADDRESSSTRINGTOARRAY
 * carries most of this: it splits the field at commas, expands nicknames, "##" mailing lists and
 * "#" groups, and replaces the entries of the given kind. Those tests first set up an
 * AddressingNetwork with its book, lists and groups, then compare the whole list, order included.
 * ScriptedUi collects the message boxes, so a test can also require silence.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "addressing/mailing_list_file.h"
#include "addressing/recipient_list.h"
#include "common/recipient_entries.h"
#include "common/scripted_ui.h"
#include "platform/help/help_contexts.h"
#include "recipient_fixture.h"
#include "resources/string_table.h"

TEST(RecipientArray, AppendKeepsOrOverridesTheKind) {
    ScriptedUi ui;
    RECIPIENTLIST list;
    // Kind 255 means "keep the entry's own", so JOE stays 2; another value replaces it, so ANN
    // goes from 2 to 1.
    ASSERT_EQ(ADDADDRESSTOARRAY(list, MAKERECIPIENTENTRY("JOE", 2), 255), 1);
    ASSERT_EQ(ADDADDRESSTOARRAY(list, MAKERECIPIENTENTRY("ANN", 2), 1), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"JOE", 2}, {"ANN", 1}}));

    // An entry without its NUL still ends inside its 250 text bytes once appended.
    RECIPIENTENTRY full;
    full.text.fill('Z');
    full.kind = 0;
    ASSERT_EQ(ADDADDRESSTOARRAY(list, full, 255), 1);
    // The last of the 250 bytes is given up for the NUL, so 250 Z's read back as 249.
    EXPECT_EQ(list.back().text[249], '\0');
    EXPECT_EQ(RECIPIENTTEXT(list.back()), std::string(249, 'Z'));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(RecipientArray, MembershipIgnoresCaseAndKind) {
    const RECIPIENTLIST list = listOf({{"JOE", 0}, {"ANN @ HQ", 2}});
    EXPECT_EQ(INADDRESSARRAY("ann @ hq", list), 1);
    EXPECT_EQ(INADDRESSARRAY("JOE", list), 1);
    // The whole address is compared, so "ANN" does not match "ANN @ HQ".
    EXPECT_EQ(INADDRESSARRAY("ANN", list), 0);
    EXPECT_EQ(INADDRESSARRAY("JOE", RECIPIENTLIST{}), 0);
}

TEST(RecipientArray, DisplayMarksAndTheirInverse) {
    struct Case { std::string display; std::string text; int kind; };
    const Case cases[] = {
        {"(BCC) JOE @ HQ", "JOE @ HQ", 2},
        {"(CC) ANN", "ANN", 1},
        {"(CC)X JOE", "(CC)X JOE", 0},  // merely begins with the mark
        {"(CC)@JOE", "JOE", 1},         // the first word ends at "@"
        {"(CC)", "", 1},
        {"JOE", "JOE", 0},
        {std::string(300, 'W'), std::string(249, 'W'), 0},
    };
    for (const Case& c : cases) {
        RECIPIENTENTRY entry;
        // Junk in text and kind shows whether the call sets both; the loop below also wants zeros
        // from the end of the text to the end of the array.
        entry.text.fill('?');
        entry.kind = 9;
        ADDRESSLISTTOENTRY(c.display, entry);
        EXPECT_EQ(RECIPIENTTEXT(entry), c.text) << c.display;
        EXPECT_EQ(entry.kind, c.kind) << c.display;
        for (std::size_t i = c.text.size(); i < entry.text.size(); ++i)
            ASSERT_EQ(entry.text[i], '\0') << c.display << " byte " << i;
    }

    std::string display;
    // An unknown kind such as 7 is shown without a mark, like kind 0.
    const struct { int kind; const char* display; } shown[] = {
        {0, "JOE @ HQ"}, {1, "(CC) JOE @ HQ"}, {2, "(BCC) JOE @ HQ"}, {7, "JOE @ HQ"}};
    for (const auto& s : shown) {
        ADDRESSENTRYTOLIST(MAKERECIPIENTENTRY("JOE @ HQ", static_cast<std::uint8_t>(s.kind)), display);
        EXPECT_EQ(display, s.display);
    }
}

TEST(RecipientField, SplitsOnlyAtCommasOutsideBraces) {
    struct Case { std::string text; std::vector<std::string> expressions; };
    // Braces nest: in "{A, {B, C}, D}, E" the depth runs 1, 2, 1, 0, and only the last comma
    // stands at 0. It does not fall below 0, so after "A}}" the next comma still splits and the
    // next "{" still shields "B, C". Blanks stay in the pieces, and a trailing comma yields an
    // empty one, though an empty text yields none.
    const Case cases[] = {
        {"", {}},
        {"ANN, BOB", {"ANN", " BOB"}},
        {"ANN,", {"ANN", ""}},
        {"JOE @ SALES {Joe, Sales}, ANN", {"JOE @ SALES {Joe, Sales}", " ANN"}},
        {"{A, {B, C}, D}, E", {"{A, {B, C}, D}", " E"}},
        {"A {B, C", {"A {B, C"}},               // never closed: the rest is one
        {"A}, B, C", {"A}", " B", " C"}},       // a stray "}" opens nothing
        {"A}}, {B, C}", {"A}}", " {B, C}"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (std::string_view e : SPLITRECIPIENTFIELD(c.text)) got.emplace_back(e);
        EXPECT_EQ(got, c.expressions) << c.text;
    }
}

TEST(RecipientField, JoinsOneKindInListOrder) {
    const RECIPIENTLIST list = listOf({{"ANN", 0}, {"BOB @ HQ", 1}, {"CAROL", 0}});
    std::string text = "stale";
    EXPECT_EQ(ADDRESSARRAYTOSTRING(list, text, 0), 1);
    EXPECT_EQ(text, "ANN, CAROL");
    EXPECT_EQ(ADDRESSARRAYTOSTRING(list, text, 1), 1);
    EXPECT_EQ(text, "BOB @ HQ");
    // Finding no entry of the kind is still a success, and the earlier "BOB @ HQ" must be cleared.
    EXPECT_EQ(ADDRESSARRAYTOSTRING(list, text, 2), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ADDRESSARRAYTOSTRING(RECIPIENTLIST{}, text, 0), 1);
    EXPECT_EQ(text, "");
}

TEST(RecipientField, ReplacesOnlyItsKindAndRewritesEveryEntry) {
    AddressingNetwork net;
    ScriptedUi ui;
    net.addNickname("BOSS", "KSMITH", "HQ");
    RECIPIENTLIST list;

    // The empty piece after the last comma adds no entry, and "@ main" is dropped because it names
    // the current server.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("ANN, BOB @ main,", list, 1), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 1}, {"BOB", 1}}));

    // The new kind 0 entries go behind the kept kind 1 ones. "JOE SALES" gains its "@", the braces
    // and their text are dropped, and the blank piece between two commas is skipped.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("JOE SALES, BOSS, JOE @ SALES {Joe, Sales}, , ANN", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 1}, {"BOB", 1}, {"JOE @ SALES", 0},
                                        {"KSMITH @ HQ", 0}, {"JOE @ SALES", 0}, {"ANN", 0}}))
        << "no duplicate check: an address given twice is there twice";

    // An empty field removes the entries of its kind and leaves the other kind alone.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 1}, {"BOB", 1}}));
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("", list, 1), 1);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

// One expansion reads the address book once, however many names it looks up; the
// next one reads it again and sees what was written to it meanwhile.
TEST(RecipientField, AnExpansionReadsTheBookOnceAndTheNextReadsItAgain) {
    AddressingNetwork net;
    net.addNickname("BOSS", "KSMITH", "HQ");
    net.addNickname("PAL", "BOB", "MAIN");
    const auto mailboxLookups = [&] { return net.nw.callsOf(0xE3, 0x35).size(); };
    RECIPIENTLIST list;
    const std::size_t before = mailboxLookups();
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("BOSS, PAL, CAROL, ANN @ HQ", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"KSMITH @ HQ", 0}, {"BOB", 0}, {"CAROL", 0}, {"ANN @ HQ", 0}}));
    // Three of the four names are local and need the book, yet only one lookup is made. Taking the
    // difference keeps earlier calls out of the count.
    EXPECT_EQ(mailboxLookups() - before, 1u);

    // The later BOSS record wins, so MJONES can only appear if the book is read afresh.
    net.addNickname("BOSS", "MJONES", "HQ");
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("BOSS", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"MJONES @ HQ", 0}}));
}

TEST(RecipientField, OverlongExpressionsStayInsideTheirEntry) {
    AddressingNetwork net;
    RECIPIENTLIST list;
    // The 300 blanks alone are longer than an entry's text, so they must be skipped before
    // anything is cut to size. Of the 400 W's, 48 become the user, the next 48 the server, and the
    // rest is lost.
    const std::string padded = std::string(300, ' ') + "JOE @ HQ";
    const std::string word(400, 'W');
    ASSERT_EQ(ADDRESSSTRINGTOARRAY(padded + "," + word, list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"JOE @ HQ", 0},
                                        {std::string(48, 'W') + " @ " + std::string(48, 'W'), 0}}));
}

TEST(MailingLists, MembersKeepTheirStoredKindsWhateverTheField) {
    AddressingNetwork net;
    ScriptedUi ui;
    net.writeList("TEAM", {{"ANN", 0, "MAIN"}, {"BOB", 1, "HQ"}, {"CAROL", 7, "main"},
                           {"DAVE", 2, "MAIN"}});
    RECIPIENTLIST list = listOf({{"EVE", 2}});
    // List members come after the whole field, so GINA precedes ANN although "##TEAM" stands
    // before her. BOB and DAVE keep kinds 1 and 2 in a kind 0 field, the unknown 7 becomes 0, and
    // EVE, of another kind, stays in front.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("FRED, ##TEAM, GINA", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"EVE", 2}, {"FRED", 0}, {"GINA", 0}, {"ANN", 0},
                                        {"BOB @ HQ", 1}, {"CAROL", 0}, {"DAVE", 2}}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(MailingLists, DamagedFilesGiveTheirWholeMembersOnly) {
    AddressingNetwork net;
    ScriptedUi ui;
    // The 50 stray bytes are less than a 98-byte member and are ignored. STUB, at 20 bytes, does
    // not even fill the 41-byte description, and EMPTY has nothing after it.
    net.writeList("TORN", {{"ANN", 0, "MAIN"}, {"BOB", 0, "MAIN"}}, 50);
    std::vector<std::uint8_t> shortFile(20, 'X');
    net.writeFile(net.mailbox / "STUB.LST", shortFile);
    net.writeList("EMPTY", {});
    RECIPIENTLIST list;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##TORN, ##STUB, ##EMPTY", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 0}, {"BOB", 0}}));
    EXPECT_TRUE(ui.boxes.empty()) << "lists that exist are never reported missing";
}

TEST(MailingLists, FieldsWithoutTheirNulEndWhereTheFieldEnds) {
    AddressingNetwork net;
    ScriptedUi ui;
    // The user runs up to the kind byte and the server to the next member.
    net.writeList("FULL", {{std::string(48, 'U'), 1, std::string(49, 'S')}, {"BOB", 2, std::string(49, 'T')},
                           {"CAROL", 0, "MAIN"}},
                  97);
    RECIPIENTLIST list;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##FULL", list, 0), 1);
    // A member is 48 bytes of user, 1 of kind and 49 of server, 98 in all. The 49 S's come back as
    // 48, the longest server name an address takes. The 97 stray bytes are one short of a fourth
    // member.
    EXPECT_EQ(entriesOf(list), (Entries{{std::string(48, 'U') + " @ " + std::string(48, 'S'), 1},
                                        {"BOB @ " + std::string(48, 'T'), 2},
                                        {"CAROL", 0}}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(MailingLists, MissingOrUnsafeListIsReportedAndLeftOut) {
    AddressingNetwork net;
    ScriptedUi ui;
    // Files a name with a path in it would reach if it were used as it stands.
    net.writeListAt(net.mailbox.parent_path() / "OUT.LST", {{"MALLORY", 0, "MAIN"}});
    net.writeListAt(net.volume.root() / "OUT.LST", {{"MALLORY", 0, "MAIN"}});
    // "##NOPE" is merely absent. The others hold a separator, a colon, dots or no name at all, and
    // must end the same way, with no MALLORY in the list.
    const char* names[] = {"##NOPE", "##..\\OUT", "##../OUT", "##..", "##SYS:OUT", "##", "##A/B",
                           "##..\\..\\OUT"};
    for (const char* name : names) {
        // The ScriptedUi outlives the loop, so its boxes and beeps are reset for each name to be
        // counted alone.
        ui.boxes.clear();
        ui.beeps = 0;
        RECIPIENTLIST list;
        ASSERT_EQ(ADDRESSSTRINGTOARRAY(std::string("ANN, ") + name, list, 0), 1) << name;
        EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 0}})) << name;
        ASSERT_EQ(ui.boxes.size(), 1u) << name;
        char expected[200];
        // The message quotes the name as typed, "##" included.
        std::snprintf(expected, sizeof expected, std::string(STRINGTABLETEXT(96)).c_str(), name);
        EXPECT_EQ(ui.boxes[0].text, expected);
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_NO_MAILING_LIST);
        // Only the bits under 0xF0 are compared, which hold the icon; the buttons may differ.
        EXPECT_EQ(ui.boxes[0].style & 0xF0u, static_cast<unsigned>(VL_MB_ICONERROR));
        EXPECT_EQ(ui.beeps, 1) << name;
    }
}

TEST(MailingLists, ListsThatNameThemselvesExpandOnce) {
    AddressingNetwork net;
    ScriptedUi ui;
    net.writeList("SELF", {{"ANN", 0, "MAIN"}, {"##SELF", 0, "MAIN"}});
    net.writeList("PING", {{"BOB", 0, "MAIN"}, {"##PONG", 1, "MAIN"}});
    net.writeList("PONG", {{"CAROL", 1, "MAIN"}, {"##ping", 0, "MAIN"}});
    RECIPIENTLIST list;
    // PING gives BOB and leads to PONG, which gives CAROL and names "##ping". That list has been
    // expanded already, whatever its case, so the chain ends there.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##SELF, ##PING", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 0}, {"BOB", 0}, {"CAROL", 1}}));

    // The same list typed twice in one field also gives its members once.
    RECIPIENTLIST twice;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##SELF, ##self", twice, 0), 1);
    EXPECT_EQ(entriesOf(twice), (Entries{{"ANN", 0}}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(Groups, MembersGetTheFieldsKindExceptHiddenAndVanishedOnes) {
    AddressingNetwork net;
    ScriptedUi ui;
    net.addUser(0x101, "ANN", "Ann Archer");
    // A full name that begins with "." keeps BOB out of the expansion, while DAVE's empty one does
    // not hide him.
    net.addUser(0x102, "BOB", ".Backup operator");
    net.addUser(0x103, "CAROL", "Carol Cole");
    net.addUser(0x104, "DAVE", "");
    // 0x1FF names nobody any more; the zero ends the first segment early.
    net.addGroup("SALES", {{0x101, 0x1FF, 0x102, 0x103, 0, 0x104}, {0x104}});
    RECIPIENTLIST list;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("#SALES", list, 1), 1);
    // The 0x104 behind the zero is not read; DAVE comes once, from the second segment. The members
    // take kind 1 from the field.
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 1}, {"CAROL", 1}, {"DAVE", 1}}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(Groups, ThirtyTwoMembersFillASegment) {
    AddressingNetwork net;
    std::vector<std::uint32_t> ids;
    Entries expected;
    // 32 IDs of 4 bytes fill the 128-byte segment, leaving no zero to end it. Reading must stop at
    // the segment's end and go on to the next, where LAST is.
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::string name = "U" + std::to_string(i);
        net.addUser(0x200 + i, name, "User");
        ids.push_back(0x200 + i);
        expected.emplace_back(name, 0);
    }
    net.addUser(0x300, "LAST", "Last one");
    net.addGroup("ALL", {ids, {0x300}});
    expected.emplace_back("LAST", 0);
    RECIPIENTLIST list;
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("#ALL", list, 0), 1);
    EXPECT_EQ(entriesOf(list), expected);
}

TEST(Groups, EmptyOrMissingGroupsAddNothingSilently) {
    AddressingNetwork net;
    ScriptedUi ui;
    net.addGroup("ZEROS", {{}, {}, {}});
    RECIPIENTLIST list;
    // A group of zeros, an unknown group and a bare "#" are skipped without a box, unlike a
    // missing "##" list, and ANN after them is still added.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("#ZEROS, #NOBODY, #, ANN", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"ANN", 0}}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(Groups, GroupInsideAListGivesItsMembersThatListEntrysKind) {
    AddressingNetwork net;
    net.addUser(0x101, "ANN", "Ann Archer");
    net.addUser(0x102, "BOB", "Bob Baker");
    net.addGroup("SALES", {{0x101, 0x102}});
    net.writeList("QUIET", {{"#SALES", 2, "MAIN"}, {"CAROL", 0, "MAIN"}});
    RECIPIENTLIST list;
    // The group is expanded after the list's own members, so CAROL comes first. ANN and BOB take
    // kind 2 from the "#SALES" entry, not 0 from the field.
    ASSERT_EQ(ADDRESSSTRINGTOARRAY("##QUIET", list, 0), 1);
    EXPECT_EQ(entriesOf(list), (Entries{{"CAROL", 0}, {"ANN", 2}, {"BOB", 2}}))
        << "members of a group listed as blind copies stay blind copies";
}
