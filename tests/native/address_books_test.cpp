// The address books of the address window on the emulated network: which lines each
// book gives in either order, what choosing a line adds, which book a removed
// recipient belongs back into, and the books the book dialog offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "addressing/address_books.h"
#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "common/logged_in_network.h"
#include "common/scripted_ui.h"
#include "netware/file_servers.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"

namespace {
using Lines = std::vector<std::string>;

// CORP as the fixture makes it, and: BOB "Bob Baker", EVE hidden (".Eve Auditor") and
// a member of STAFF, the nicknames BOSS (DAVE @ SALES) and ME (ALICE @ CORP), and the
// personal list TEAM of one recipient of each kind.
class AddressBooks : public LoggedInNetwork {
protected:
    // Collects the message boxes instead of showing them. Tests that expect no message check that
    // its list is empty.
    ScriptedUi ui;
    uint32_t eve = 0;

    void SetUp() override {
        LoggedInNetwork::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the set-up would go on with a network that was never finished.
        if (HasFatalFailure()) return;
        ASSERT_EQ(net.createUser("CORP", "EVE", eve), 0);
        nwbind::Bindery b = corp();
        setText(b, bob, "IDENTIFICATION", "Bob Baker");
        // The dot at the start of the full name is what hides EVE. She joins STAFF as well, so
        // that the expansion of the group can be tested for leaving her out.
        setText(b, eve, "IDENTIFICATION", ".Eve Auditor");
        ASSERT_EQ(b.addToSet(staff, "GROUP_MEMBERS", eve), 0);
        setText(b, staff, "IDENTIFICATION", "All Staff");
        ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("BOSS", "The boss", "DAVE @ SALES"), {}), NicknameSave::Appended);
        // ALICE is given without a server and so gets the current one, CORP. The empty second
        // argument means that no older entry is being edited.
        ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("ME", "Myself", "ALICE"), {}), NicknameSave::Appended);
        ASSERT_EQ(WRITEMAILINGLIST("TEAM", "The team", team()), 1);
    }

    // One recipient of each kind, one of them on another server. It serves both as the contents of
    // TEAM and as a selection of recipients already chosen.
    static RECIPIENTLIST team() {
        return {MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC),
                MAKERECIPIENTENTRY("DAVE @ SALES", RECIPIENT_BCC)};
    }
    // Sorts the lines, so the tests check which lines a book gives and not in what sequence. The
    // return value is handed out only when asked for, since most tests look at the lines alone.
    static Lines lines(std::string_view book, const RECIPIENTLIST& chosen = {}, int byFullName = 0,
                       const ColumnFit& fit = {}, int* result = nullptr) {
        Lines out;
        const int r = AVAILABLELINES(book, chosen, byFullName, fit, out);
        if (result) *result = r;
        std::sort(out.begin(), out.end());
        return out;
    }
    // Turns recipients into pairs of text and kind, which can be compared directly and printed
    // when a test fails.
    static std::vector<std::pair<std::string, int>> entries(const RECIPIENTLIST& list) {
        std::vector<std::pair<std::string, int>> out;
        for (const RECIPIENTENTRY& e : list) out.emplace_back(RECIPIENTTEXT(e), e.kind);
        return out;
    }
};
}  // namespace

TEST_F(AddressBooks, AServersBookListsItsUsersButTheHiddenAndTheChosenInEitherOrder) {
    // The tab is there even for users without a full name. EVE is missing because of the dot in
    // hers.
    EXPECT_EQ(lines("PUBLIC"), (Lines{"ALICE\tAlice Archer", "BOB\tBob Baker", "CAROL\t", "GUEST\t"}));
    EXPECT_EQ(lines("public", {MAKERECIPIENTENTRY("bob", RECIPIENT_BCC)}),
              (Lines{"ALICE\tAlice Archer", "CAROL\t", "GUEST\t"}))
        << "a recipient of any kind, in any case, is left out";
    // The columns change places, so the name that is added stands behind the tab. CAROL and GUEST
    // come first only because a tab sorts before letters.
    EXPECT_EQ(lines("PUBLIC", {}, 1), (Lines{"\tCAROL", "\tGUEST", "Alice Archer\tALICE", "Bob Baker\tBOB"}));
    // In full-name order the first column is cut to what the list shows.
    const ColumnFit five = [](std::string& s) { s.resize(std::min<std::size_t>(s.size(), 5)); };
    EXPECT_EQ(lines("PUBLIC", {MAKERECIPIENTENTRY("GUEST", 0)}, 1, five), (Lines{"\tCAROL", "Alice\tALICE", "Bob B\tBOB"}));
    // A user named by a nickname of the book is left out as the address it stands for.
    ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("CAROL", "", "DAVE @ SALES"), {}), NicknameSave::Appended);
    EXPECT_EQ(lines("PUBLIC", {MAKERECIPIENTENTRY("DAVE @ SALES", 0)}),
              (Lines{"ALICE\tAlice Archer", "BOB\tBob Baker", "GUEST\t"}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AddressBooks, AnotherServersBookIsReadThereAndTheConnectionGivenBack) {
    // Both values are taken before the scan, which may have to log in to SALES and switch to it
    // for a while. They must be the same afterwards.
    const std::uint8_t preferred = GETPREFERREDCONNECTION();
    const int attachments = COUNTATTACHMENTS();
    EXPECT_EQ(lines("SALES"), (Lines{"DAVE\t", "GUEST\t"}));
    // A recipient without a server belongs to CORP, so the plain GUEST does not take away the
    // GUEST of SALES, while DAVE is named with his server and goes.
    EXPECT_EQ(lines("SALES", {MAKERECIPIENTENTRY("DAVE @ SALES", 0), MAKERECIPIENTENTRY("GUEST", 0)}),
              (Lines{"GUEST\t"}))
        << "GUEST alone is the one of CORP";
    EXPECT_EQ(GETPREFERREDCONNECTION(), preferred);
    EXPECT_EQ(COUNTATTACHMENTS(), attachments) << "the GUEST login made for the scan is gone";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AddressBooks, AServerWithoutAnAddressIsReportedAndGivesNoLines) {
    addServerWithoutAddress("LAB");
    // The helper can fail with an ASSERT of its own, which would not end this test by itself.
    if (HasFatalFailure()) return;
    const std::uint8_t preferred = GETPREFERREDCONNECTION();

    int result = 0;
    EXPECT_TRUE(lines("LAB", {}, 0, {}, &result).empty());
    EXPECT_EQ(result, -1);
    // Has to stop the test on a mismatch, because the lines below use the first box.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Cannot Attach to File Server LAB!");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_CANNOT_ATTACH_SERVER);
    // The mask keeps only the icon bits of the style, so the check does not depend on the buttons.
    EXPECT_EQ(ui.boxes[0].style & 0xF0, VL_MB_ICONEXCLAMATION);
    EXPECT_EQ(GETPREFERREDCONNECTION(), preferred);
}

TEST_F(AddressBooks, ThePersonalBookListsTheNicknamesWhoseAddressesAreNotChosen) {
    EXPECT_EQ(lines("PERSONAL"), (Lines{"BOSS\tThe boss", "ME\tMyself"}));
    // The comparison uses the address behind the nickname, in any case: BOSS goes because it
    // stands for DAVE @ SALES, although nobody chose the word BOSS.
    EXPECT_EQ(lines("PERSONAL", {MAKERECIPIENTENTRY("dave @ sales", RECIPIENT_CC)}), (Lines{"ME\tMyself"}));
    EXPECT_EQ(lines("PERSONAL", {}, 1), (Lines{"Myself\tME", "The boss\tBOSS"}));
}

TEST_F(AddressBooks, TheListsBookHoldsEveryPersonalListAndTheGroupsThatAreNotHidden) {
    ASSERT_EQ(WRITEMAILINGLIST("EMPTY", "Nobody yet", {}), 1);
    // Chosen recipients never take a list away.
    EXPECT_EQ(lines("LISTS", team()),
              (Lines{"##EMPTY\t", "##TEAM\tThe team", "#STAFF\tAll Staff"}))
        << "a list without members shows no description; ADMINS is hidden";
    EXPECT_EQ(lines("LISTS", {}, 1), (Lines{"\t##EMPTY", "All Staff\t#STAFF", "The team\t##TEAM"}));
}

TEST_F(AddressBooks, ALineAddsItsUserNicknameListOrGroup) {
    struct Case {
        const char* line;
        const char* book;
        int byFullName;
        unsigned kind;
        std::vector<std::pair<std::string, int>> added;
        bool members;
        const char* expandedList;
    };
    // ADDRESS_KIND_STORED keeps the kind each list member was saved with and gives 0 for single
    // users and groups. Any other kind replaces them all, so TEAM added as RECIPIENT_BCC gives
    // three entries of kind 2. Entries from SALES carry their server; those from CORP do not.
    const Case cases[] = {
        {"BOB\tBob Baker", "PUBLIC", 0, ADDRESS_KIND_STORED, {{"BOB", 0}}, false, ""},
        {"Bob Baker\tBOB", "PUBLIC", 1, RECIPIENT_CC, {{"BOB", 1}}, false, ""},
        {"DAVE\t", "SALES", 0, RECIPIENT_BCC, {{"DAVE @ SALES", 2}}, false, ""},
        {"GUEST\t", "SALES", 0, ADDRESS_KIND_STORED, {{"GUEST @ SALES", 0}}, false, ""},
        {"BOSS\tThe boss", "PERSONAL", 0, ADDRESS_KIND_STORED, {{"DAVE @ SALES", 0}}, false, ""},
        {"##TEAM\tThe team", "LISTS", 0, ADDRESS_KIND_STORED,
         {{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 2}}, true, "##TEAM"},
        {"The team\t##TEAM", "LISTS", 1, RECIPIENT_BCC,
         {{"BOB", 2}, {"CAROL", 2}, {"DAVE @ SALES", 2}}, true, "##TEAM"},
        {"##GONE\t", "LISTS", 0, ADDRESS_KIND_STORED, {}, true, "##GONE"},
        // EVE is a member too, but hidden.
        {"#STAFF\tAll Staff", "LISTS", 0, ADDRESS_KIND_STORED, {{"ALICE", 0}, {"BOB", 0}}, true, ""},
        {"All Staff\t#STAFF", "LISTS", 1, RECIPIENT_CC, {{"ALICE", 1}, {"BOB", 1}}, true, ""},
        {"", "PUBLIC", 0, ADDRESS_KIND_STORED, {}, false, ""},
    };
    for (const Case& c : cases) {
        // CAROL is there beforehand, so the new entries start at index 1. TEAM adds her once more,
        // which shows that adding a line does not filter out recipients already in the list.
        RECIPIENTLIST list{MAKERECIPIENTENTRY("CAROL", RECIPIENT_TO)};
        ADDEDRECIPIENTS added;
        ADDAVAILABLELINE(c.line, c.book, c.byFullName, c.kind, list, added);
        const auto all = entries(list);
        // Skips the entry that was there before; what remains must be exactly the additions, in
        // order.
        EXPECT_EQ(std::vector(all.begin() + 1, all.end()), c.added) << c.line;
        ASSERT_EQ(added.entries.size(), c.added.size()) << c.line;
        // The function reports positions in the recipient list, not copies: the first addition is
        // at 1, the second at 2.
        for (std::size_t i = 0; i < added.entries.size(); ++i) EXPECT_EQ(added.entries[i], i + 1) << c.line;
        // True for every list or group, even ##GONE, which adds nothing. Only personal lists also
        // report their name in expandedList; a group leaves it empty.
        EXPECT_EQ(added.members, c.members) << c.line;
        EXPECT_EQ(added.expandedList, c.expandedList) << c.line;
    }
    EXPECT_TRUE(ui.boxes.empty()) << "a list that cannot be read adds nothing, silently";
}

TEST_F(AddressBooks, ARemovedRecipientBelongsBackIntoTheBookThatListsIt) {
    struct Case {
        const char* address;
        const char* book;
        int found;
        const char* name;
        const char* fullName;
    };
    // A plain BOB is the one of CORP and so is not found in SALES. The name comes back as typed,
    // "bob" included, but from the personal book it is the nickname, as with DAVE @ SALES giving
    // BOSS. LISTS never takes a recipient back, even one who is a member of TEAM.
    const Case cases[] = {
        {"BOB", "PUBLIC", 1, "BOB", "Bob Baker"},
        {"bob", "PUBLIC", 1, "bob", "Bob Baker"},
        {"CAROL", "PUBLIC", 1, "CAROL", ""},
        {"DAVE @ SALES", "PUBLIC", 0, "", ""},
        {"DAVE @ SALES", "SALES", 1, "DAVE", ""},
        {"BOB", "SALES", 0, "", ""},
        {"NOBODY", "PUBLIC", 0, "", ""},
        {"EVE", "PUBLIC", 0, "", ""},  // never listed, so never put back
        {"DAVE @ SALES", "PERSONAL", 1, "BOSS", "The boss"},
        {"ALICE", "PERSONAL", 1, "ME", "Myself"},
        {"BOB", "PERSONAL", 0, "", ""},
        {"BOB", "LISTS", 0, "", ""},
    };
    for (const Case& c : cases) {
        // The preset "x" shows that both results are cleared when nothing is found, so no name of
        // an earlier search is left in them.
        std::string name = "x", fullName = "x";
        EXPECT_EQ(FINDUSER(name, fullName, c.address, c.book), c.found) << c.address << " in " << c.book;
        EXPECT_EQ(name, c.name) << c.address << " in " << c.book;
        EXPECT_EQ(fullName, c.fullName) << c.address << " in " << c.book;
    }
}

TEST_F(AddressBooks, ALineNamesWhatItAdds) {
    struct Case {
        const char* line;
        int byFullName;
        const char* name;
    };
    // The order decides which side of the tab is read. The name ends at a dot, so J.SMITH gives J,
    // as it does when a nickname is built. In full-name order a line without a tab has no name
    // part and gives an empty text.
    const Case cases[] = {
        {"BOB\tBob Baker", 0, "BOB"}, {"Bob Baker\tBOB", 1, "BOB"}, {"J.SMITH\tJohn", 0, "J"},
        {"##TEAM\tThe team", 0, "##TEAM"}, {"The team\t##TEAM", 1, "##TEAM"}, {"no tab", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AVAILABLELINENAME(c.line, c.byFullName), c.name) << c.line;
}

TEST_F(AddressBooks, TheBookDialogOffersTheThreeBooksAndTheOtherServers) {
    ASSERT_EQ(net.createServer("LAB"), 0);
    Lines choices = ADDRESSBOOKCHOICES();
    std::sort(choices.begin(), choices.end());
    // CORP is not offered under its own name, since PUBLIC already stands for the book of the
    // current server. The three fixed books carry a title behind the tab, the other servers only
    // their name.
    EXPECT_EQ(choices, (Lines{"LAB", "LISTS\tMailing Lists", "PERSONAL\tPersonal Address Book",
                              "PUBLIC\tPublic Address Book", "SALES"}));
}
