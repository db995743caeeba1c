// The address window of a create window, driven as a user would: choosing users,
// lists and groups from the books, changing and removing recipients, the sort order,
// the book dialog and the save-list dialog, and what closing leaves in the To field.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addressing/address_window_win.h"
#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"

namespace {
using Lines = std::vector<std::string>;
using harness::DialogDriver;

// A missing entry reads as an empty string, which TearDown relies on to tell that there was
// nothing to restore.
std::string profileSort() {
    char value[32] = {};
    GetProfileStringA("Velantrix!", "usersort", "", value, sizeof value);
    return value;
}

// CORP as the fixture makes it, and: BOB "Bob Baker", EVE hidden (".Eve Auditor") in
// STAFF, and ALICE's personal list TEAM of BOB (To), CAROL (CC) and DAVE @ SALES (BCC).
class AddressWindowTest : public ReadingNetwork {
protected:
    // Takes the place of message boxes and beeps: it records each one and gives the answers a test
    // has set beforehand.
    std::unique_ptr<ScriptedUi> ui;
    // The create window of the running test. The address window belongs to it and goes when it is
    // destroyed.
    HWND create = nullptr;
    uint32_t eve = 0;
    std::string savedSort;

    void SetUp() override {
        ReadingNetwork::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // lines below would work on a half-built network.
        if (HasFatalFailure()) return;
        ui = std::make_unique<ScriptedUi>();
        ASSERT_EQ(net.createUser("CORP", "EVE", eve), 0);
        nwbind::Bindery b = corp();
        setText(b, bob, "IDENTIFICATION", "Bob Baker");
        setText(b, carol, "IDENTIFICATION", "Carol Cole");
        setText(b, eve, "IDENTIFICATION", ".Eve Auditor");
        setText(b, staff, "IDENTIFICATION", "All Staff");
        // Puts a hidden user into the group, so that expanding STAFF has someone to leave out.
        ASSERT_EQ(b.addToSet(staff, "GROUP_MEMBERS", eve), 0);
        ASSERT_EQ(WRITEMAILINGLIST("TEAM", "The team",
                                   {MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC),
                                    MAKERECIPIENTENTRY("DAVE @ SALES", RECIPIENT_BCC)}),
                  1);
        lstrcpynA(DEFAULT_ADDR_BOOK, "PUBLIC", sizeof DEFAULT_ADDR_BOOK);
        // The profile outlives the test program, so the user's own setting is remembered here and
        // put back in TearDown.
        savedSort = profileSort();
        USERSORTBYFLAG = 0;
    }
    void TearDown() override {
        // Some tests have closed the window themselves already. Destroying it here, before ui is
        // reset, lets anything it still reports reach the scripted answers.
        if (create && IsWindow(create)) DestroyWindow(create);
        harness::pump();
        USERSORTBYFLAG = 0;
        // Writing a null value deletes the entry, so a setting that was absent before the test is
        // absent again after it.
        WriteProfileStringA("Velantrix!", "usersort", savedSort.empty() ? nullptr : savedSort.c_str());
        ui.reset();
        ReadingNetwork::TearDown();
    }

    // A create window with these recipients, and its address window.
    HWND open(RECIPIENTLIST recipients = {}) {
        // Goes through the create window's own command instead of making the address window
        // directly, so the link between the two is set up as in the program. Recipients are taken
        // by value and moved on, which leaves a caller's list usable for a second window.
        create = CREATEMAILMESSAGE(nullptr, nullptr, nullptr, std::move(recipients), {}, false);
        EXPECT_NE(create, nullptr);
        harness::pump();
        SendMessageA(create, WM_COMMAND, CREATE_CMD_ADDRESSLISTS, 0);
        harness::pump();
        HWND w = GETCOMPOSESTATE(create)->addressWindow;
        EXPECT_NE(w, nullptr);
        return w;
    }
    // The reference is good only while the window exists; tests that close the window read its
    // state before that.
    static ADDRESSSTATE& state(HWND w) { return *GETADDRESSSTATE(w); }
    static HWND availableOf(HWND w) { return state(w).available; }
    static HWND selectedOf(HWND w) { return state(w).selected; }
    static HWND button(HWND w, int id) { return GetDlgItem(w, id); }

    // LB_GETTEXTLEN does not count the terminator but LB_GETTEXT writes one, so the buffer is one
    // byte longer and is cut afterwards: "BOB" gives length 3 and needs 4 bytes.
    static Lines items(HWND list) {
        Lines out;
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            std::string text(static_cast<std::size_t>(length) + 1, '\0');
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            out.push_back(text);
        }
        return out;
    }
    // LB_GETCURSEL gives LB_ERR, which is -1, when no line is selected, and that becomes an empty
    // string here.
    static std::string selectedLine(HWND list) {
        const int i = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        return i < 0 ? std::string() : items(list)[static_cast<std::size_t>(i)];
    }
    // Gives the list the focus and selects the line, as a click on it would.
    static void choose(HWND list, const std::string& line) {
        // Focus comes first because a list takes back its remembered selection when it gains the
        // focus. Selecting before that could be undone by it.
        SetFocus(list);
        const LRESULT at =
            SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line.c_str()));
        // A missing line ends only this helper, not the calling test, which goes on with whatever
        // was selected.
        ASSERT_NE(at, LB_ERR) << line;
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // Sends the key straight to the list's window procedure, bypassing the message loop. Keys that
    // the loop itself must translate need altKey instead.
    static void key(HWND list, WPARAM vk) {
        SetFocus(list);
        SendMessageA(list, WM_KEYDOWN, vk, 1);
        harness::pump();
    }
    // A letter typed with Alt down, as the message loop delivers it.
    static void altKey(HWND target, UINT vk) {
        // Whoever handles the message may ask for the key state and not only read the message, so
        // Alt is marked as down there too; 0x80 is the bit for a pressed key.
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
        // Bit 29 says that Alt is held, and the low bit is a repeat count of 1. The key-up message
        // adds bits 30 and 31, which say that the key was down and is now released.
        const LPARAM data = 1 | (1L << 29);
        // Posted and not sent, because a mnemonic is recognised in the message loop before the
        // message reaches a window.
        PostMessageA(target, WM_SYSKEYDOWN, vk, data);
        harness::pump();
        PostMessageA(target, WM_SYSKEYUP, vk, data | (3L << 30));
        // The key state stays as set until changed again, so leaving Alt down would turn later
        // keys of the test into Alt keys.
        keys[VK_MENU] = 0;
        SetKeyboardState(keys);
        harness::pump();
    }
    // BM_CLICK acts like a mouse press and release, so the button takes the focus on the way, and
    // the window must still know which list was in use.
    static void click(HWND w, int id) {
        SendMessageA(button(w, id), BM_CLICK, 0, 0);
        harness::pump();
    }
    // Gives the recipients in the order the message holds them, which differs from the sorted
    // order on screen. The plain numbers in the expectations are kinds: 0 for To, 1 for CC and 2
    // for BCC.
    std::vector<std::pair<std::string, int>> recipients() const {
        std::vector<std::pair<std::string, int>> out;
        for (const RECIPIENTENTRY& e : GETCOMPOSESTATE(create)->recipients) out.emplace_back(RECIPIENTTEXT(e), e.kind);
        return out;
    }
    std::string toField() const { return harness::windowText(GETCOMPOSESTATE(create)->fields[CREATE_TO]); }
    std::string listFile(const char* name) { return aliceBox() + name + ".LST"; }
    // Binary mode keeps each byte as stored, so sizes and offsets can be checked. A missing file
    // reads as an empty string.
    std::string fileBytes(const char* name) {
        std::ifstream in(listFile(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns only when the command is done. If the command opens a modal dialog, a DialogDriver
    // must already be waiting, or nothing would close it.
    static void command(HWND w, WPARAM id) {
        SendMessageA(w, WM_COMMAND, id, 0);
        harness::pump();
    }
};

// For centred text, x is the middle and not the left edge. TA_CENTER shares a bit with TA_RIGHT,
// so the whole mask is compared; a plain non-zero test would accept right-aligned text as well.
bool drawn(const std::vector<harness::DrawnText>& texts, const std::string& text, int x, int y) {
    return std::any_of(texts.begin(), texts.end(), [&](const harness::DrawnText& t) {
        return t.text == text && t.at.x == x && t.at.y == y && (t.align & TA_CENTER) == TA_CENTER;
    });
}
}  // namespace

TEST_F(AddressWindowTest, OpensBesideItsCreateWindowLaidOutOnTheCharacterGrid) {
    HWND w = open({MAKERECIPIENTENTRY("DAVE @ SALES", RECIPIENT_CC), MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)});
    EXPECT_EQ(harness::windowText(w), "Select Message Recipients");
    EXPECT_EQ(GetWindow(w, GW_OWNER), create);
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(ISPROGRAMWINDOW(w)) << "the window list never shows an address window";
    // The list is sorted by the text shown. An opening parenthesis sorts before letters, so CC and
    // BCC entries stand above the To entries.
    EXPECT_EQ(items(selectedOf(w)), (Lines{"(CC) DAVE @ SALES", "BOB"}));
    // GUEST has no full name, but the tab stays, as it separates the two columns.
    EXPECT_EQ(items(availableOf(w)), (Lines{"ALICE\tAlice Archer", "CAROL\tCarol Cole", "GUEST\t"}))
        << "BOB is chosen already and EVE is hidden";
    EXPECT_EQ(GetFocus(), availableOf(w));
    EXPECT_EQ(selectedLine(availableOf(w)), "ALICE\tAlice Archer");
    EXPECT_EQ(HELPCAT, HELP_ADDRESS_WINDOW);

    // The new size forces a fresh layout. The expected positions are worked out from the resulting
    // client area and the font's cell, so they hold for other fonts and frame widths.
    MoveWindow(w, 10, 10, 640, 400, TRUE);
    harness::pump();
    const ADDRESSSTATE& s = state(w);
    RECT client;
    GetClientRect(w, &client);
    const int c = s.charWidth, h = s.lineHeight, W = client.right, H = client.bottom;
    // Returns left, top, width and height in the window's client coordinates. MapWindowPoints
    // converts the two corners of the rectangle as two points.
    auto placed = [w](HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
        return std::vector<int>{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    // With c = 8, h = 16 and W = 640, the left list starts at x = 8 and the right one at 328, both
    // 640 / 2 - 16 = 304 wide, which leaves 8 pixels at the right edge. They start at y = 32 and
    // are 80 pixels shorter than the client area, which makes room for the headings and buttons.
    EXPECT_EQ(placed(s.selected), (std::vector<int>{c, 2 * h, W / 2 - 2 * c, H - 5 * h}));
    EXPECT_EQ(placed(s.available), (std::vector<int>{W / 2 + c, 2 * h, W / 2 - 2 * c, H - 5 * h}));
    const int ids[] = {ADDRESS_OK_BUTTON, ADDRESS_TO_BUTTON, ADDRESS_CC_BUTTON, ADDRESS_BCC_BUTTON,
                       ADDRESS_DELETE_BUTTON};
    const char* texts[] = {"&OK", "&To", "&CC", "&BCC", "&Delete"};
    // Left edges in sixteenths of the width. Each button is two sixteenths wide with one between,
    // so for W = 640 they start at 40, 160, 280, 400 and 520 and are 80 wide.
    const int x16[] = {1, 4, 7, 10, 13};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(harness::windowText(button(w, ids[i])), texts[i]);
        // Multiplying before dividing matters for the rounding: for W = 630 the second button is
        // at 4 * 630 / 16 = 157, while 4 * (630 / 16) would give 156.
        EXPECT_EQ(placed(button(w, ids[i])), (std::vector<int>{x16[i] * W / 16, H - 5 * h / 2, W / 8, 2 * h})) << i;
    }
    const auto painted = harness::paintedTexts(w);
    // Each heading is centred over its list: left edge plus half the width, so 8 + 304 / 2 = 160
    // in the numbers above.
    EXPECT_TRUE(drawn(painted, "Selected Recipients", c + (W / 2 - 2 * c) / 2, h / 2));
    EXPECT_TRUE(drawn(painted, "PUBLIC Address Book", W / 2 + c + (W / 2 - 2 * c) / 2, h / 2));

    // A second Address Lists brings the same window forward.
    SendMessageA(create, WM_COMMAND, CREATE_CMD_ADDRESSLISTS, 0);
    harness::pump();
    EXPECT_EQ(GETCOMPOSESTATE(create)->addressWindow, w);
    int windows = 0;
    // Continues the search after the window found last, so a second address window would be
    // counted even if the create window no longer pointed to it.
    for (HWND x = FindWindowA("ZRWinAddress", nullptr); x; x = FindWindowExA(nullptr, x, "ZRWinAddress", nullptr))
        ++windows;
    EXPECT_EQ(windows, 1);
}

TEST_F(AddressWindowTest, EnterAddsAUserAsToAndTheCcButtonAsCc) {
    HWND w = open();
    HWND available = availableOf(w);
    choose(available, "BOB\tBob Baker");
    key(available, VK_RETURN);
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"BOB", RECIPIENT_TO}}));
    EXPECT_EQ(items(selectedOf(w)), (Lines{"BOB"}));
    EXPECT_EQ(items(available), (Lines{"ALICE\tAlice Archer", "CAROL\tCarol Cole", "GUEST\t"}));
    // BOB was at index 1. Once he is gone CAROL moves up to index 1, so the user can go on
    // choosing from the same place.
    EXPECT_EQ(selectedLine(available), "CAROL\tCarol Cole") << "the line now at the same place";

    EXPECT_EQ(ui->waitDepth, 0);

    // Without the focus a list shows no selection, and gets it back with the focus.
    choose(available, "GUEST\t");
    key(available, VK_TAB);
    EXPECT_EQ(GetFocus(), selectedOf(w));
    EXPECT_EQ(selectedLine(available), "");
    key(selectedOf(w), VK_RIGHT);
    EXPECT_EQ(selectedLine(available), "GUEST\t");

    // The button takes the focus for the click and gives it back to the list.
    click(w, ADDRESS_CC_BUTTON);
    // New recipients go to the end of the message's list, while the window shows them sorted, so
    // the two orders differ here.
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"BOB", 0}, {"GUEST", RECIPIENT_CC}}));
    EXPECT_EQ(items(selectedOf(w)), (Lines{"(CC) GUEST", "BOB"}));
    EXPECT_EQ(GetFocus(), available);
    // GUEST was at index 2 of three lines. That index no longer exists after the removal, so the
    // selection falls back to 1.
    EXPECT_EQ(selectedLine(available), "CAROL\tCarol Cole") << "kept within the list after its last line went";
    EXPECT_TRUE(state(w).changed);

    // A double click acts as Enter.
    SendMessageA(available, LB_SETCURSEL, 0, 0);
    // Built as a list box would notify its parent: control id in the low word, notification code
    // in the high word, list handle in lParam.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(ADDRESS_AVAILABLE_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(available));
    harness::pump();
    EXPECT_EQ(recipients().back(), (std::pair<std::string, int>{"ALICE", RECIPIENT_TO}));
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AddressWindowTest, APersonalListKeepsItsKindsOnEnterAndTakesTheButtonsKind) {
    // want follows the order of the entries in the list file, while shown is sorted by the text
    // with its prefix, so "(BCC)" comes before "(CC)".
    struct Case {
        bool button;
        std::vector<std::pair<std::string, int>> want;
        Lines shown;
    };
    // Enter keeps the kinds stored in TEAM, which are 0, 1 and 2. The BCC button overrides them
    // and makes all three 2.
    const Case cases[] = {
        {false, {{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 2}}, {"(BCC) DAVE @ SALES", "(CC) CAROL", "BOB"}},
        {true, {{"BOB", 2}, {"CAROL", 2}, {"DAVE @ SALES", 2}},
         {"(BCC) BOB", "(BCC) CAROL", "(BCC) DAVE @ SALES"}},
    };
    for (const Case& c : cases) {
        HWND w = open();
        command(w, ADDRESS_CMD_MAILINGLISTS);
        HWND available = availableOf(w);
        // Two number signs mark a personal list and one marks a group from the server. The second
        // sign sorts before letters, which puts personal lists on top.
        EXPECT_EQ(items(available), (Lines{"##TEAM\tThe team", "#STAFF\tAll Staff"}));
        choose(available, "##TEAM\tThe team");
        if (c.button) click(w, ADDRESS_BCC_BUTTON);
        else key(available, VK_RETURN);
        EXPECT_EQ(recipients(), c.want) << c.button;
        EXPECT_EQ(items(selectedOf(w)), c.shown) << c.button;
        EXPECT_EQ(items(available), (Lines{"#STAFF\tAll Staff"}));
        // Keeps the prefix. The save dialog later proposes this list's name and description.
        EXPECT_EQ(state(w).lastList, "##TEAM");
        // Each case needs a fresh message, because TEAM leaves the list of choices once it has
        // been expanded.
        DestroyWindow(create);
        harness::pump();
    }
}

TEST_F(AddressWindowTest, AGroupAddsItsMembersButTheHidden) {
    HWND w = open();
    command(w, ADDRESS_CMD_MAILINGLISTS);
    choose(availableOf(w), "#STAFF\tAll Staff");
    click(w, ADDRESS_TO_BUTTON);
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"ALICE", 0}, {"BOB", 0}}))
        << "EVE's full name begins with a period";
    EXPECT_TRUE(state(w).lastList.empty()) << "a group is no personal list";

    // Removing a member while the lists are shown puts nothing back there.
    choose(selectedOf(w), "BOB");
    key(selectedOf(w), VK_DELETE);
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"ALICE", 0}}));
    // STAFF was expanded and stays out, and BOB is a user, so he has no place among lists.
    EXPECT_EQ(items(availableOf(w)), (Lines{"##TEAM\tThe team"}));
}

TEST_F(AddressWindowTest, TheSelectedListChangesKindsAndGivesRemovedUsersBack) {
    HWND w = open({MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_TO)});
    HWND selected = selectedOf(w);
    choose(selected, "CAROL");
    click(w, ADDRESS_CC_BUTTON);
    EXPECT_EQ(items(selected), (Lines{"(CC) CAROL", "BOB"})) << "moved to its sorted place";
    // The changed prefix gives the entry a new place in the sorted list, and the selection follows
    // the entry, not the index. The message's own order stays BOB, CAROL.
    EXPECT_EQ(selectedLine(selected), "(CC) CAROL");
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"BOB", 0}, {"CAROL", RECIPIENT_CC}}));
    EXPECT_EQ(GetFocus(), selected);

    // Delete removes it, and the book on display lists it again.
    click(w, ADDRESS_DELETE_BUTTON);
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"BOB", 0}}));
    EXPECT_EQ(items(selected), (Lines{"BOB"}));
    EXPECT_EQ(selectedLine(selected), "BOB");
    // CAROL returns to her sorted place between ALICE and GUEST, not to the end.
    EXPECT_EQ(items(availableOf(w)), (Lines{"ALICE\tAlice Archer", "CAROL\tCarol Cole", "GUEST\t"}));
    EXPECT_TRUE(state(w).changed);

    // Tab, Left and Right go across; Enter in the selected list does nothing.
    key(selected, VK_TAB);
    EXPECT_EQ(GetFocus(), availableOf(w));
    key(availableOf(w), VK_LEFT);
    EXPECT_EQ(GetFocus(), selected);
    key(selected, VK_RETURN);
    EXPECT_EQ(recipients().size(), 1u);
}

TEST_F(AddressWindowTest, ClosingAfterAChangeWritesTheToFieldAndWithoutOneLeavesIt) {
    // Holds one To and one BCC entry, so the field's final text also shows that the other kinds
    // are kept out of it.
    const RECIPIENTLIST start{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("DAVE @ SALES", RECIPIENT_BCC)};
    // Unchanged: the field keeps whatever it shows.
    HWND w = open(start);
    // A text the program would not produce itself: if it survives, closing did not write the
    // field.
    SetWindowTextA(GETCOMPOSESTATE(create)->fields[CREATE_TO], "as it was");
    SendMessageA(w, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(toField(), "as it was");
    EXPECT_EQ(GETCOMPOSESTATE(create)->addressWindow, nullptr);
    // The focus is on one of the create window's fields, hence the parent.
    EXPECT_EQ(GetParent(GetFocus()), create) << "the create window has the focus again";
    DestroyWindow(create);

    // Changed: closing runs OK, the To entries joined into the field; CC and BCC stay
    // in the list.
    w = open(start);
    choose(availableOf(w), "CAROL\tCarol Cole");
    key(availableOf(w), VK_RETURN);
    choose(availableOf(w), "ALICE\tAlice Archer");
    // The click adds ALICE because the available list had the focus last. Had it been the selected
    // list, the button would have changed an entry's kind instead.
    click(w, ADDRESS_CC_BUTTON);
    // Set after the changes and just before closing, so the text found below can only come from
    // the closing itself.
    SetWindowTextA(GETCOMPOSESTATE(create)->fields[CREATE_TO], "as it was");
    key(availableOf(w), VK_ESCAPE);
    EXPECT_FALSE(IsWindow(w));
    // BOB and CAROL have kind 0 and are joined with a comma and a space. DAVE with 2 and ALICE
    // with 1 remain recipients but are not named here.
    EXPECT_EQ(toField(), "BOB, CAROL");
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{
                                {"BOB", 0}, {"DAVE @ SALES", 2}, {"CAROL", 0}, {"ALICE", 1}}));
}

TEST_F(AddressWindowTest, ClearAsksAndEmptiesTheRecipientsAndTheToField) {
    HWND w = open({MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC)});
    // The answer has to be set before the command, since the box is asked and answered while the
    // command is still running.
    ui->answer(VL_IDCANCEL);
    command(w, ADDRESS_CMD_CLEAR);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "The current mailing list will be cleared.\rContinue?");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_CLEAR_RECIPIENTS);
    // The low four bits of a box style hold its set of buttons.
    EXPECT_EQ(ui->boxes[0].style & 0x0F, VL_MB_OKCANCEL);
    EXPECT_EQ(recipients().size(), 2u);

    ui->answer(VL_IDOK);
    command(w, ADDRESS_CMD_CLEAR);
    EXPECT_TRUE(recipients().empty());
    EXPECT_TRUE(items(selectedOf(w)).empty());
    // Both former recipients are offered again, each at the sorted place.
    EXPECT_EQ(items(availableOf(w)),
              (Lines{"ALICE\tAlice Archer", "BOB\tBob Baker", "CAROL\tCarol Cole", "GUEST\t"}));
    SendMessageA(w, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_EQ(toField(), "") << "the To field names no recipient the message no longer has";
}

TEST_F(AddressWindowTest, DeleteAsksBeforeDeletingAPersonalListAndOnlyBeepsAtAUser) {
    // A list of its own to delete, which leaves the fixture's TEAM in place to show that only the
    // chosen list goes.
    ASSERT_EQ(WRITEMAILINGLIST("OLD", "Old friends", {MAKERECIPIENTENTRY("BOB", 0)}), 1);
    HWND w = open();
    HWND available = availableOf(w);
    choose(available, "BOB\tBob Baker");
    key(available, VK_DELETE);
    EXPECT_TRUE(ui->boxes.empty());
    // Beeps add up over the whole test, so the group below brings the count to 2.
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(items(available).size(), 4u);

    command(w, ADDRESS_CMD_MAILINGLISTS);
    choose(available, "#STAFF\tAll Staff");
    click(w, ADDRESS_DELETE_BUTTON);
    EXPECT_TRUE(ui->boxes.empty()) << "a public list cannot be deleted here";
    EXPECT_EQ(ui->beeps, 2);

    // Cancel comes first because the list must still exist for the second round, in which OK
    // deletes the file. Clearing the boxes makes index 0 the question of the current round.
    for (int answer : {VL_IDCANCEL, VL_IDOK}) {
        ui->boxes.clear();
        ui->answer(answer);
        choose(available, "##OLD\tOld friends");
        key(available, VK_DELETE);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Mailing List will be Deleted:  OLD");
        EXPECT_EQ(ui->boxes[0].helpContext, HELP_DELETE_MAILING_LIST);
        EXPECT_EQ(exists(listFile("OLD")), answer == VL_IDCANCEL);
    }
    EXPECT_EQ(items(available), (Lines{"##TEAM\tThe team", "#STAFF\tAll Staff"}));
    EXPECT_FALSE(state(w).changed) << "deleting a list changes no recipient";
}

TEST_F(AddressWindowTest, FullNameOrderIsWrittenToTheProfileAndRefillsTheBook) {
    // GUEST has no full name to sort by and is already a recipient, so the book holds only users
    // who have one.
    HWND w = open({MAKERECIPIENTENTRY("GUEST", 0)});
    // Gives the profile a known value. USERSORTBYFLAG is already 0 from SetUp, so both agree on
    // user name order.
    WriteProfileStringA("Velantrix!", "usersort", "username");
    // Opens the popup before reading the marks, as that is the moment a window can bring its menu
    // up to date.
    auto checks = [w] {
        harness::openPopup(w, 3);
        std::vector<bool> on;
        for (const harness::MenuEntry& e : harness::menuEntries(GetSubMenu(GetMenu(w), 3))) on.push_back(e.checked);
        return on;
    };
    EXPECT_EQ(checks(), (std::vector<bool>{true, false}));

    command(w, ADDRESS_CMD_SORTBYNAME);
    EXPECT_EQ(USERSORTBYFLAG, 1);
    EXPECT_EQ(profileSort(), "fullname");
    EXPECT_EQ(items(availableOf(w)), (Lines{"Alice Archer\tALICE", "Bob Baker\tBOB", "Carol Cole\tCAROL"}));
    EXPECT_EQ(items(selectedOf(w)), (Lines{"GUEST"}));
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));

    // Choosing in full-name order takes the name after the tab.
    choose(availableOf(w), "Bob Baker\tBOB");
    key(availableOf(w), VK_RETURN);
    // Only the user name becomes the recipient, whichever side of the tab it is shown on.
    EXPECT_EQ(recipients().back(), (std::pair<std::string, int>{"BOB", 0}));

    // The order in force again changes nothing; the other one writes the profile back.
    WriteProfileStringA("Velantrix!", "usersort", "something else");
    command(w, ADDRESS_CMD_SORTBYNAME);
    EXPECT_EQ(profileSort(), "something else");
    command(w, ADDRESS_CMD_SORTBYUSER);
    EXPECT_EQ(profileSort(), "username");
    EXPECT_EQ(items(availableOf(w)), (Lines{"ALICE\tAlice Archer", "CAROL\tCarol Cole"}));
}

TEST_F(AddressWindowTest, AnotherServerWithoutAnAddressIsReportedWithAnEmptyBook) {
    addServerWithoutAddress("LAB");
    // The helper uses fatal assertions, which end only the helper itself, so the test has to stop
    // here on its own.
    if (HasFatalFailure()) return;

    HWND w = open();
    Lines offered;
    std::uint32_t dialogHelp = 0;
    // Set up before F2 is pressed, as the dialog keeps that key press from returning until it has
    // closed.
    DialogDriver books("Address Books:", ADDRBOOKLIST_LIST, [&](HWND box) {
        offered = harness::listItems(box, ADDRBOOKLIST_LIST);
        dialogHelp = HELPCAT;
        const int at = static_cast<int>(SendDlgItemMessageA(box, ADDRBOOKLIST_LIST, LB_FINDSTRINGEXACT,
                                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("LAB")));
        SendDlgItemMessageA(box, ADDRBOOKLIST_LIST, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        // Posted so that the callback returns before the dialog acts on Enter and closes. Here
        // Enter in the list chooses the book; the second visit below uses the OK button's command.
        PostMessageA(GetDlgItem(box, ADDRBOOKLIST_LIST), WM_KEYDOWN, VK_RETURN, 1);
        return true;
    });
    key(availableOf(w), VK_F2);
    EXPECT_TRUE(books.done());
    EXPECT_EQ(offered, (Lines{"LAB", "LISTS\tMailing Lists", "PERSONAL\tPersonal Address Book",
                              "PUBLIC\tPublic Address Book", "SALES"}))
        << "the current mail server is no other book";
    EXPECT_EQ(dialogHelp, HELP_ADDRESS_BOOK_LIST);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Cannot Attach to File Server LAB!");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_CANNOT_ATTACH_SERVER);
    // The chosen book stays in force although the server could not be reached, so the list is
    // emptied and the heading names LAB.
    EXPECT_EQ(state(w).book, "LAB");
    EXPECT_TRUE(items(availableOf(w)).empty());
    RECT client;
    GetClientRect(w, &client);
    const ADDRESSSTATE& s = state(w);
    EXPECT_TRUE(drawn(harness::paintedTexts(w), "LAB Address Book",
                      client.right / 2 + s.charWidth + (client.right / 2 - 2 * s.charWidth) / 2, s.lineHeight / 2));

    // Another server that answers is read there; F7 goes to the personal book.
    DialogDriver sales("Address Books:", ADDRBOOKLIST_LIST, [](HWND box) {
        const int at = static_cast<int>(SendDlgItemMessageA(box, ADDRBOOKLIST_LIST, LB_FINDSTRINGEXACT,
                                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("SALES")));
        SendDlgItemMessageA(box, ADDRBOOKLIST_LIST, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        harness::post(box, IDOK);
        return true;
    });
    command(w, ADDRESS_CMD_OTHERBOOKS);
    EXPECT_EQ(items(availableOf(w)), (Lines{"DAVE\t", "GUEST\t"}));
    choose(availableOf(w), "DAVE\t");
    key(availableOf(w), VK_RETURN);
    // DAVE is shown without a server in the book of SALES, but the recipient carries it, since the
    // message starts from CORP.
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"DAVE @ SALES", 0}}));
    // Saved after DAVE became a recipient, so the personal book must recognise that its only entry
    // leads to someone already chosen.
    ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("BOSS", "The boss", "DAVE @ SALES"), {}), NicknameSave::Appended);
    key(availableOf(w), VK_F7);
    EXPECT_EQ(state(w).book, "PERSONAL");
    EXPECT_TRUE(items(availableOf(w)).empty()) << "BOSS stands for a chosen recipient";
}

TEST_F(AddressWindowTest, SaveListWritesTheRecipientsAndClosesTheWindow) {
    // One recipient of each kind, to check how the file stores all three.
    HWND w = open({MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC),
                   MAKERECIPIENTENTRY("DAVE @ SALES", RECIPIENT_BCC)});
    // proposed and publicBox start with values that are not expected, so a callback that never ran
    // cannot pass for a right result.
    std::string proposed = "?";
    bool publicBox = true;
    std::vector<int> focused;  // where each Enter left the focus
    DialogDriver save("Save Mailing List:", SAVELIST_NAME, [&](HWND box) {
        // The callback runs once per Enter, and only the first run fills in the fields. By then
        // nothing has been recorded in focused.
        if (focused.empty()) {
            proposed = harness::itemText(box, SAVELIST_NAME);
            publicBox = GetDlgItem(box, SAVELIST_PUBLIC) != nullptr;
            SetDlgItemTextA(box, SAVELIST_NAME, "crew");
            SetDlgItemTextA(box, SAVELIST_DESCRIPTION, "Three kinds");
        }
        focused.push_back(GetDlgCtrlID(GetFocus()));
        // Enter walks from Name to Description and to OK, and saves there.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
        // The third Enter is pressed on OK and saves, so the driver must not look for the dialog
        // again after it.
        return focused.size() == 3;
    });
    command(w, ADDRESS_CMD_SAVELIST);
    EXPECT_TRUE(save.done());
    EXPECT_EQ(focused, (std::vector<int>{SAVELIST_NAME, SAVELIST_DESCRIPTION, SAVELIST_OK}));
    EXPECT_EQ(proposed, "") << "no list expanded yet";
    EXPECT_FALSE(publicBox);
    ASSERT_EQ(ui->boxes.size(), 1u);
    // The name was typed as "crew" and is saved in capitals.
    EXPECT_EQ(ui->boxes[0].text, "Mailing List Created:  CREW");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MAILING_LIST_CREATED);
    const std::string bytes = fileBytes("CREW");
    // A 41-byte description comes first, then 98 bytes for each recipient: 41 + 3 * 98 = 335.
    ASSERT_EQ(bytes.size(), 335u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("Three kinds") + '\0');
    // The kind is at offset 48 of each record, so at 89, 187 and 285 in the file: To, CC and BCC
    // as 0, 1 and 2.
    EXPECT_EQ(bytes[41 + 48], 0);
    EXPECT_EQ(bytes[41 + 98 + 48], 1);
    EXPECT_EQ(bytes[41 + 196 + 48], 2);
    // The server name follows the kind at offset 49. BOB was entered without one, so the file gets
    // the server he belongs to, and the list does not depend on where it is used later.
    EXPECT_EQ(bytes.substr(41 + 49, 5), std::string("CORP") + '\0') << "the mail server is named";
    EXPECT_FALSE(IsWindow(w)) << "a saved list closes the window";
}

TEST_F(AddressWindowTest, SaveListProposesTheListExpandedAndAsksBeforeReplacingIt) {
    // Taken before anything is opened, so the comparison at the end shows whether a single byte
    // was written.
    const std::string before = fileBytes("TEAM");
    HWND w = open();
    harness::openPopup(w, 0);
    // Entry 0 of the first menu is the save command, which needs at least one recipient.
    EXPECT_TRUE(harness::menuEntries(GetSubMenu(GetMenu(w), 0))[0].grayed) << "nothing to save yet";
    command(w, ADDRESS_CMD_MAILINGLISTS);
    choose(availableOf(w), "##TEAM\tThe team");
    key(availableOf(w), VK_RETURN);
    harness::openPopup(w, 0);
    EXPECT_FALSE(harness::menuEntries(GetSubMenu(GetMenu(w), 0))[0].grayed);

    std::string name, description;
    ui->answer(VL_IDCANCEL);
    DialogDriver save("Save Mailing List:", SAVELIST_NAME, [&](HWND box) {
        name = harness::itemText(box, SAVELIST_NAME);
        description = harness::itemText(box, SAVELIST_DESCRIPTION);
        // Accepts the proposed name unchanged, and since TEAM.LST exists this leads to the
        // question about replacing it.
        harness::press(box, SAVELIST_OK);
        return true;
    });
    command(w, ADDRESS_CMD_SAVELIST);
    EXPECT_EQ(name, "TEAM");
    EXPECT_EQ(description, "The team");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Replace Existing Mailing List?");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_REPLACE_MAILING_LIST);
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(fileBytes("TEAM"), before) << "Cancel leaves the list untouched";
    EXPECT_TRUE(IsWindow(w)) << "and the window open";
}

TEST_F(AddressWindowTest, SaveListRefusesANameThatCannotNameAListAndWritesNothing) {
    HWND w = open({MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)});
    // An empty name, a device name, a drive separator and a parent directory: none of them can
    // become a file in the mail directory.
    std::vector<std::string> tries = {"", "CON", "A:B", ".."};
    std::size_t at = 0;
    bool stillOpen = true;
    DialogDriver save("Save Mailing List:", SAVELIST_NAME, [&](HWND box) {
        // Each refusal leaves the dialog open, so the driver calls again with the next name. After
        // four tries the fifth call cancels, which is the only way out of the dialog here.
        if (at == tries.size()) {
            harness::press(box, IDCANCEL);
            return true;
        }
        SetDlgItemTextA(box, SAVELIST_NAME, tries[at++].c_str());
        stillOpen = stillOpen && IsWindowVisible(box);
        harness::press(box, SAVELIST_OK);
        return false;
    });
    command(w, ADDRESS_CMD_SAVELIST);
    ASSERT_EQ(ui->boxes.size(), tries.size());
    EXPECT_EQ(ui->boxes[0].text, "This field is required!");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_FIELD_REQUIRED);
    // Starts at 1 because the empty name gets its own message, checked above; the others are
    // reported with the name as typed.
    for (std::size_t i = 1; i < tries.size(); ++i) {
        EXPECT_EQ(ui->boxes[i].text, "Error Creating Mailing List:  " + tries[i]);
        EXPECT_EQ(ui->boxes[i].helpContext, HELP_MAILING_LIST_ERROR);
        // These four bits of the style hold the icon.
        EXPECT_EQ(ui->boxes[i].style & 0xF0, VL_MB_ICONERROR);
    }
    EXPECT_TRUE(stillOpen);
    // Only the fixture's list is there, so no refused name left a file behind.
    EXPECT_EQ(filesIn(aliceBox(), ".LST"), (std::vector<std::string>{"TEAM.LST"}));
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(AddressWindowTest, TheWindowGoesWithItsCreateWindow) {
    HWND w = open({MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)});
    choose(availableOf(w), "CAROL\tCarol Cole");
    key(availableOf(w), VK_RETURN);
    // Makes sure there is a change still waiting to be written, otherwise the closing below would
    // prove less.
    ASSERT_TRUE(state(w).changed);
    // An unchanged message closes without a question, and takes its address window.
    SendMessageA(create, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(create));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AddressWindowTest, KeysMenusAndMnemonics) {
    HWND w = open();
    HWND available = availableOf(w);
    // Alt and a button's letter presses it: Alt+T adds the chosen user as To.
    choose(available, "CAROL\tCarol Cole");
    // The focus stays in the available list, so the button adds from it as a mouse click would.
    altKey(available, 'T');
    EXPECT_EQ(recipients(), (std::vector<std::pair<std::string, int>>{{"CAROL", 0}}));
    // The high word of the answer tells Windows what to do with a letter that no menu entry uses.
    EXPECT_EQ(HIWORD(SendMessageA(w, WM_MENUCHAR, MAKEWPARAM('q', MF_POPUP), reinterpret_cast<LPARAM>(GetMenu(w)))),
              MNC_IGNORE);

    // Editing the personal book: the book on display shows what was saved there.
    command(w, ADDRESS_CMD_PERSONALBOOK);
    EXPECT_TRUE(items(available).empty());
    bool editMode = false;
    DialogDriver edit("Personal Address Book Entries:", NICKNAMELIST_LIST, [&](HWND box) {
        // The dialog has a Select button only when it is used for choosing, so its absence shows
        // that it was opened for editing.
        editMode = GetDlgItem(box, NICKNAMELIST_SELECT) == nullptr;
        // Saves an entry while the dialog is open and then cancels, so the book shown behind it
        // must be read again however the dialog ends.
        SAVENICKNAME(MAKENICKNAMERECORD("BOSS", "The boss", "DAVE @ SALES"), {});
        harness::post(box, IDCANCEL);
        return true;
    });
    command(w, ADDRESS_CMD_EDITPERSONAL);
    EXPECT_TRUE(edit.done());
    EXPECT_TRUE(editMode);
    EXPECT_EQ(items(available), (Lines{"BOSS\tThe boss"}));

    // F1 asks the main window for help on the list.
    HWND savedMain = HWNDMAIN;
    // A plain STATIC window stands in as the main window, so the help request only waits in the
    // queue and opens nothing.
    HWNDMAIN = CreateWindowA("STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINST, nullptr);
    SetFocus(available);
    // Sent directly and not through key(), whose pumping would take the posted command out of the
    // queue before PeekMessageA can look at it.
    SendMessageA(available, WM_KEYDOWN, VK_F1, 1);
    MSG msg{};
    EXPECT_TRUE(PeekMessageA(&msg, HWNDMAIN, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MAIN_CMD_HELP));
    EXPECT_EQ(reinterpret_cast<HWND>(msg.lParam), available);
    DestroyWindow(HWNDMAIN);
    HWNDMAIN = savedMain;
    EXPECT_EQ(HELPCAT, HELP_ADDRESS_WINDOW);
}

TEST_F(AddressWindowTest, InsertInToAndF2OpenItWithWhatWasTypedAlreadyChosen) {
    // Insert works from the To field, and F2 is tried from the subject and the body, so each round
    // covers another way in.
    for (const auto& [field, vk] : {std::pair{CREATE_TO, VK_INSERT}, {CREATE_SUBJECT, VK_F2}, {CREATE_BODY, VK_F2}}) {
        // Does not use open(), because here the key itself has to bring up the address window.
        create = CREATEMAILMESSAGE(nullptr, nullptr, nullptr, {}, {}, false);
        harness::pump();
        const COMPOSESTATE& s = *GETCOMPOSESTATE(create);
        SetFocus(s.fields[CREATE_TO]);
        // Typed in small letters as single characters. The text is split at the comma and taken
        // over in capitals, so "carol" must appear as CAROL.
        for (char c : std::string("carol, dave @ sales")) SendMessageA(s.fields[CREATE_TO], WM_CHAR, c, 1);
        // Leaves the To field before the key is pressed in the other two rounds, so the typed
        // names must be picked up although the focus is elsewhere.
        SetFocus(s.fields[static_cast<std::size_t>(field)]);
        SendMessageA(s.fields[static_cast<std::size_t>(field)], WM_KEYDOWN, vk, 1);
        harness::pump();
        ASSERT_NE(s.addressWindow, nullptr) << field;
        EXPECT_EQ(GetFocus(), availableOf(s.addressWindow)) << field;
        EXPECT_EQ(items(selectedOf(s.addressWindow)), (Lines{"CAROL", "DAVE @ SALES"})) << field;
        // Takes the address window along, so the next round starts without one; s must not be used
        // after this.
        DestroyWindow(create);
        harness::pump();
    }
}
