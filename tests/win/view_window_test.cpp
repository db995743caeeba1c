/*
 * Checks the message view window from the outside: its painted header, read-only body, movement
 * between messages, deletion, read marks and receipts, menus and closing. Tests append records to
 * folders, open a view through `open`, drive it with commands and keys, then compare what it
 * paints, its VIEWSTATE and the stored records. Positions count from the newest message, the
 * reverse of the order in which records are appended. Folder, index and count together identify a
 * view, so tests that reuse a position destroy the old window first.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"
#include "store/record_ops.h"

namespace {
// Begins with year, month, day, hour and minute; the header test builds its expected date from 12,
// 9, 26 and its time from 14, 30.
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};

class ViewWindows : public MainWindowFixture {
protected:
    ViewWindows() : MainWindowFixture(600, 500, 420, 260) {}

    // Looks through all top-level windows; VIEWSTATEOF gives null for those that are not views.
    static std::vector<HWND> views() {
        std::vector<HWND> out;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (VIEWSTATEOF(w)) out.push_back(w);
        return out;
    }
    // The pump lets a visible window paint, and it is painting that marks a new message read. The
    // result may be an existing window when the position is already open.
    HWND open(const char* folderName, int index, int count, bool visible = true) {
        HWND v = VIEWMAILMESSAGE(main, folderName, index, count, 0, visible ? 0x1000 : 0);
        harness::pump();
        return v;
    }
    // Appends M0 up to M(n-1), so index i of a filled folder shows M(n-1-i): with 17 messages,
    // index 3 is M13. They count as read unless a status is given.
    static void fill(const char* name, int n, char status = 'Y') {
        for (int i = 0; i < n; ++i) appendTo(name, mail("Bob Baker", ("M" + std::to_string(i)).c_str(), status));
    }
    // The space after "Message" keeps the "Message:" label from matching. Empty when no position
    // was painted.
    static std::string position(HWND v) {
        for (const harness::DrawnText& t : harness::paintedTexts(v))
            if (t.text.rfind("Message ", 0) == 0 && t.text.find(" of ") != std::string::npos) return t.text;
        return {};
    }
    static std::string body(HWND v) { return harness::windowText(VIEWSTATEOF(v)->edit); }
    // The pointer leads into `texts`, so the caller must keep that vector alive while using it;
    // null when no text matches exactly.
    static const harness::DrawnText* find(const std::vector<harness::DrawnText>& texts, const std::string& s) {
        for (const harness::DrawnText& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
    // Sends a key as if the `held` keys were down. SendMessage returns only after the key is
    // handled, so the real keyboard state can be restored straight afterwards.
    static void key(HWND edit, WPARAM vk, std::initializer_list<int> held = {}) {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE down[256];
        std::copy(std::begin(state), std::end(state), down);
        // The high bit is what marks a key as down.
        for (int k : held) down[k] = 0x80;
        SetKeyboardState(down);
        SendMessageA(edit, WM_KEYDOWN, vk, 1);
        SetKeyboardState(state);
    }
};
}  // namespace

TEST_F(ViewWindows, TheHeaderShowsDatePositionAddressesAttachmentAndRegisteredMark) {
    MAILMESSAGE r = registeredFrom("BOB", "CORP", "Contract draft", kStamp);
    std::snprintf(r.from_name.data(), r.from_name.size(), "%s", "Bob Baker");
    r.status = 'Y';
    MESSAGETEXT text{};
    std::snprintf(text[0].data(), text[0].size(), "%s", "First line");
    const std::string attach = root.path + "/terms.txt";
    writeFile(attach, "terms");
    // The header shows this stored name, not the name of the file on disk, which is in lower case
    // here.
    std::snprintf(r.document_name.data(), r.document_name.size(), "%s", "TERMS.TXT");
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), r, text, attach), 1);
    // Appended later and therefore listed first, which puts the contract at index 1, "Message 2 of
    // 2".
    appendTo(NEW_MAIL, mail("Carol Cole", "Newer", 'Y'));

    HWND v = open(NEW_MAIL, 1, 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(harness::windowText(v), "Message:  Contract draft");
    EXPECT_EQ(body(v), "First line\r\n");
    const VIEWSTATE& s = *VIEWSTATEOF(v);
    const int w = s.cw, h = s.lh, W = s.width;
    // Date and time as the "intl" settings of this machine write them.
    char date[16], time[16];
    BUILDDATE(date, 12, 9, 26);
    BUILDTIME(time, 14, 30);
    // `x` and `y` are the point the text is drawn from, and `right` says that it ends there
    // instead of starting.
    struct Want { const char* text; int x, y; bool right; };
    // Places are multiples of the character width and line height. The last header line lies at
    // six and a half lines: with a line height of 16, 13 * 16 / 2 = 104.
    const Want want[] = {
        {"Date:", 5 * w, h, true},           {date, 6 * w, h, false},
        {"Time:", 22 * w, h, true},          {time, 23 * w, h, false},
        {"Folder:", 42 * w, h, true},        {"NEW-Mail", 43 * w, h, false},
        {"Message 2 of 2", W - w, h, true},
        {"To:", 10 * w, 3 * h, true},        {"Alice Archer (ALICE @ CORP)", 12 * w, 3 * h, false},
        {"From:", 10 * w, 4 * h, true},      {"Bob Baker (BOB @ CORP)", 12 * w, 4 * h, false},
        {"Subject:", 10 * w, 5 * h, true},   {"Contract draft", 12 * w, 5 * h, false},
        {"Message:", 10 * w, 13 * h / 2, true},
        {"Attached File:  TERMS.TXT", W - w, 13 * h / 2, true},
        {"(Registered)", 12 * w, 13 * h / 2, false},
    };
    const auto texts = harness::paintedTexts(v);
    for (const Want& x : want) {
        const harness::DrawnText* t = find(texts, x.text);
        ASSERT_NE(t, nullptr) << x.text;
        EXPECT_EQ(t->at.x, x.x) << x.text;
        EXPECT_EQ(t->at.y, x.y) << x.text;
        // TA_LEFT is zero, so it can only be recognised by masking; centred text would match
        // neither value.
        EXPECT_EQ(t->align & (TA_RIGHT | TA_CENTER), x.right ? UINT{TA_RIGHT} : UINT{TA_LEFT}) << x.text;
        // With TA_BOTTOM, y is the lower edge of the text, not its top.
        EXPECT_EQ(t->align & TA_BOTTOM, UINT{TA_BOTTOM}) << x.text;
    }
    // The body lies below the header, a character in from each side.
    RECT body{};
    // GetWindowRect answers in screen coordinates, while the header's places are relative to the
    // view.
    GetWindowRect(s.edit, &body);
    MapWindowPoints(nullptr, v, reinterpret_cast<POINT*>(&body), 2);
    EXPECT_EQ(body.left, w);
    // Exactly the lower edge of the last header line, so the two touch without overlapping.
    EXPECT_EQ(body.top, 13 * h / 2);
    EXPECT_EQ(body.right, W - w);
}

// The second case has its host already within the user field, so the host field "X" must not show.
// The third is the user's own record, which swaps the sides: the stored user becomes To and the
// current user From.
TEST_F(ViewWindows, ToAndFromFollowTheKindOfRecord) {
    struct Case { const char* user; const char* host; bool own; const char* to; const char* from; };
    const Case cases[] = {
        {"BOB", "CORP", false, "Alice Archer (ALICE @ CORP)", "Bob Baker (BOB @ CORP)"},
        {"DAVE @ SALES", "X", false, "Alice Archer (ALICE @ CORP)", "Bob Baker (DAVE @ SALES)"},
        {"CAROL @ SALES", "CORP", true, "CAROL @ SALES", "Alice Archer (ALICE @ CORP)"},
    };
    for (const Case& c : cases) {
        // Starts each case with an empty folder, so its record is the one at index 0.
        std::filesystem::remove(host(mailFolderPath("KINDS")));
        MAILMESSAGE r = mail("Bob Baker", "Kinds", 'Y');
        std::snprintf(r.user.data(), r.user.size(), "%s", c.user);
        std::snprintf(r.host.data(), r.host.size(), "%s", c.host);
        r.own_mark = c.own ? MARK_SET : 0;
        appendTo("KINDS", r);
        HWND v = open("KINDS", 0, 1, false);
        const auto texts = harness::paintedTexts(v);
        const int h = VIEWSTATEOF(v)->lh;
        const harness::DrawnText* to = find(texts, c.to);
        const harness::DrawnText* from = find(texts, c.from);
        ASSERT_NE(to, nullptr) << c.user;
        ASSERT_NE(from, nullptr) << c.user;
        EXPECT_EQ(to->at.y, 3 * h) << c.user;
        EXPECT_EQ(from->at.y, 4 * h) << c.user;
        // The next case opens the same folder, index and count; with this window still there, it
        // would come back showing the old record.
        DestroyWindow(v);
    }
}

TEST_F(ViewWindows, TheSamePositionTwiceBringsTheFirstWindowBack) {
    fill(NEW_MAIL, 3);
    HWND first = open(NEW_MAIL, 1, 3);
    HWND other = open(NEW_MAIL, 2, 3);
    ASSERT_NE(first, other);
    // Minimised so that bringing it back also has to restore it.
    ShowWindow(first, SW_MINIMIZE);
    harness::pump();
    EXPECT_EQ(open("new-mail", 1, 3), first);  // folder names compare without case
    EXPECT_FALSE(IsIconic(first));
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(views().size(), 2u);
    // The same message under another count is another position.
    HWND again = open(NEW_MAIL, 1, 4);
    // The count is part of what is compared, so a third window opens although folder and index
    // match the first.
    EXPECT_NE(again, first);
    EXPECT_EQ(views().size(), 3u);
}

// Each window opens one caption height lower than the last, and the eleventh is back at the first
// place. With a caption of 19, the tops run from 19 to 190 and then return to 19.
TEST_F(ViewWindows, EveryTenthWindowStartsAgainAtTheTop) {
    fill("WORK", 11);
    // The counter is global, and views opened by earlier tests have already moved it on.
    VIEWWINDOWCOUNTER = 0;  // as at the program's start
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    std::vector<int> tops;
    for (int i = 0; i < 11; ++i) {
        HWND v = open("WORK", i, 11, false);
        RECT r;
        GetWindowRect(v, &r);
        tops.push_back(r.top);
        EXPECT_EQ(r.left, 0);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tops[i], caption * (i + 1)) << i;
    EXPECT_EQ(tops[10], tops[0]);
}

// Positions shift when mail arrives, so a step works on the folder as it is now, not as it was
// when the window opened.
TEST_F(ViewWindows, NextAndPreviousStopAtTheEndsAndFollowNewMail) {
    fill("WORK", 17);
    HWND v = open("WORK", 3, 17);
    EXPECT_EQ(position(v), "Message 4 of 17");
    EXPECT_EQ(harness::windowText(v), "Message:  M13");
    // Pushes M13 from index 3 to index 4, which is just where the next step lands.
    appendTo("WORK", mail("Carol Cole", "Fresh", 'Y'));
    SendMessageA(v, WM_COMMAND, VIEW_CMD_NEXT, 0);
    EXPECT_EQ(position(v), "Message 5 of 18");
    EXPECT_EQ(harness::windowText(v), "Message:  M13");  // the same message, one further down
    SendMessageA(v, WM_COMMAND, VIEW_CMD_NEXT, 0);
    EXPECT_EQ(harness::windowText(v), "Message:  M12");

    // Index 17 of 18 is the oldest message, so there is nothing further to step to.
    HWND oldest = open("WORK", 17, 18);
    SendMessageA(oldest, WM_COMMAND, VIEW_CMD_NEXT, 0);
    EXPECT_EQ(position(oldest), "Message 18 of 18");
    EXPECT_EQ(harness::windowText(oldest), "Message:  M0");
    HWND newest = open("WORK", 0, 18);
    SendMessageA(newest, WM_COMMAND, VIEW_CMD_PREVIOUS, 0);
    EXPECT_EQ(position(newest), "Message 1 of 18");
    EXPECT_EQ(harness::windowText(newest), "Message:  Fresh");
    // "+" and "-" in the body do the same.
    SendMessageA(VIEWSTATEOF(newest)->edit, WM_CHAR, '+', 0);
    harness::pump();
    EXPECT_EQ(position(newest), "Message 2 of 18");
    SendMessageA(VIEWSTATEOF(newest)->edit, WM_CHAR, '-', 0);
    harness::pump();
    EXPECT_EQ(position(newest), "Message 1 of 18");
}

TEST_F(ViewWindows, DeletingShowsTheNextOlderAndClosesOnAnEmptyFolder) {
    fill("WORK", 3);
    HWND v = open("WORK", 2, 3);  // the oldest
    // The answer is queued first, because the command asks its question before SendMessageA
    // returns.
    ui->answer(VL_IDOK);
    SendMessageA(v, WM_COMMAND, VIEW_CMD_DELETE, 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message will be deleted.\r\rFrom:  Bob Baker\rSubject:  M0\r");
    // `subjects` lists the records in stored order, oldest first.
    EXPECT_EQ(subjects("WORK"), (std::vector<std::string>{"M1", "M2"}));
    // No older message was left at index 2, so the window falls back to the new last one, M1 at
    // index 1.
    EXPECT_EQ(position(v), "Message 2 of 2");
    EXPECT_EQ(harness::windowText(v), "Message:  M1");

    // Cancelled: nothing goes, the window stays on its message.
    ui->answer(VL_IDCANCEL);
    // The Delete key in the body asks the same question as the menu command.
    SendMessageA(VIEWSTATEOF(v)->edit, WM_KEYDOWN, VK_DELETE, 0);
    harness::pump();
    EXPECT_EQ(folder("WORK").size(), 2u);
    EXPECT_EQ(harness::windowText(v), "Message:  M1");

    // The first deletion removes M1 and leaves M2 in the window; the second empties the folder and
    // so closes it.
    ui->answer(VL_IDOK);
    SendMessageA(v, WM_COMMAND, VIEW_CMD_DELETE, 0);
    ui->answer(VL_IDOK);
    SendMessageA(v, WM_COMMAND, VIEW_CMD_DELETE, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(v));
    EXPECT_TRUE(folder("WORK").empty());
}

TEST_F(ViewWindows, DeletingTheOnlyInboxMessageClosesTheWindowAndTheListCatchesUp) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Only one", 'N'));
    // The timer tick makes the list notice the message just appended.
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    ASSERT_EQ(MAINLIST().list.count, 1);
    HWND v = open(NEW_MAIL, 0, 1);  // painting marks it read; then it may go
    SendMessageA(v, WM_COMMAND, VIEW_CMD_DELETE, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(v));
    // The list is up to date without the test sending another tick.
    EXPECT_EQ(MAINLIST().list.count, 0);
}

// A receipt tells the sender that the message was seen, so it must depend on real display and be
// posted a single time.
TEST_F(ViewWindows, OnlyAVisibleWindowMarksReadAndPostsTheReceiptOnce) {
    appendTo(NEW_MAIL, registeredFrom("BOB", "CORP", "Contract", kStamp));
    // The receipt appears as a .RED file in the sender's mailbox.
    const std::string bobBox = mailboxOf("CORP", bob);

    HWND hidden = open(NEW_MAIL, 0, 1, false);
    harness::paintedTexts(hidden);  // printing its header is not showing it
    harness::pump();
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'N');
    EXPECT_TRUE(filesIn(bobBox, ".RED").empty());
    // Otherwise the next `open` would find this hidden window at the same position.
    DestroyWindow(hidden);

    HWND v = open(NEW_MAIL, 0, 1);
    EXPECT_EQ(folder(NEW_MAIL)[0].status, 'Y');
    // The window's own copy of the record must change along with the stored one.
    EXPECT_EQ(VIEWSTATEOF(v)->record->status, 'Y');
    EXPECT_EQ(filesIn(bobBox, ".RED").size(), 1u);
    // Painted again, or opened again now that it is read: no second receipt.
    InvalidateRect(v, nullptr, TRUE);
    harness::pump();
    DestroyWindow(v);
    harness::pump();
    open(NEW_MAIL, 0, 1);
    EXPECT_EQ(filesIn(bobBox, ".RED").size(), 1u);
    EXPECT_TRUE(ui->boxes.empty());
}

// A log entry turns read through the recipient's receipt, so the sender viewing it must leave its
// status alone.
TEST_F(ViewWindows, TheMailLogIsNeverMarkedReadAndOffersResend) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    HWND v = open(MAIL_LOG, 0, 1);
    EXPECT_EQ(folder(MAIL_LOG)[0].status, 'N');
    char item[32] = {};
    // Resend and Reply share one command id; only the menu text tells them apart.
    GetMenuStringA(GetMenu(v), VIEW_CMD_REPLY, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Resend");
    appendTo(NEW_MAIL, mail("Bob Baker", "Plain", 'Y'));
    HWND inbox = open(NEW_MAIL, 0, 1);
    GetMenuStringA(GetMenu(inbox), VIEW_CMD_REPLY, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Reply");
}

TEST_F(ViewWindows, TheBodyCopiesButNeverChanges) {
    MAILMESSAGE r = mail("Bob Baker", "Read only", 'Y');
    appendTo("WORK", r, "Nothing here may change.");
    HWND v = open("WORK", 0, 1);
    HWND edit = VIEWSTATEOF(v)->edit;
    const std::string before = body(v);
    ASSERT_EQ(before, "Nothing here may change.\r\n");

    ASSERT_TRUE(OpenClipboard(v));
    // Emptied so that what is found later can only come from the copy below.
    EmptyClipboard();
    CloseClipboard();
    // Characters 0 to 7 are the word "Nothing".
    SendMessageA(edit, EM_SETSEL, 0, 7);
    key(edit, VK_INSERT, {VK_CONTROL});  // Ctrl+Ins
    ASSERT_TRUE(OpenClipboard(v));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "Nothing");
    GlobalUnlock(data);
    CloseClipboard();

    // Typed characters and control characters must both be refused.
    for (WPARAM c : {WPARAM{'x'}, WPARAM{VK_BACK}, WPARAM{0x16}, WPARAM{0x18}, WPARAM{'\r'}, WPARAM{'\t'}})
        SendMessageA(edit, WM_CHAR, c, 1);
    key(edit, VK_INSERT, {VK_SHIFT});  // Shift+Ins pastes elsewhere
    // These reach the control without any key, so filtering the keyboard alone would not stop
    // them.
    for (UINT m : {UINT{WM_PASTE}, UINT{WM_CUT}, UINT{WM_CLEAR}, UINT{WM_UNDO}})
        SendMessageA(edit, m, 0, 0);
    SendMessageA(edit, WM_SYSKEYDOWN, VK_BACK, 1 | (1 << 29));  // Alt+Backspace
    harness::pump();
    EXPECT_EQ(body(v), before);
    EXPECT_TRUE(ui->boxes.empty());
    // Select All reaches every character.
    SendMessageA(v, WM_COMMAND, VIEW_CMD_SELECTALL, 0);
    // Preset to values that fail the checks, so the control has to fill them in.
    DWORD start = 1, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // The closing line break counts as selected too.
    EXPECT_EQ(end, before.size());
}

TEST_F(ViewWindows, AMessageWrittenInTheDosFontIsShownInItConverted) {
    MAILMESSAGE r = mail("Bob Baker", "Table", 'Y');
    r.font_mark = MARK_SET;
    // The literal is split because a hex escape would otherwise take the "e" as another digit.
    appendTo("WORK", r, "Gr\x81\xE1" "e");  // OEM: u-umlaut, sharp s
    appendTo("WORK", mail("Bob Baker", "Plain", 'Y'), "Plain text");
    // "Table" was appended first, so it is the older message at index 1.
    HWND v = open("WORK", 1, 2);
    HWND edit = VIEWSTATEOF(v)->edit;
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)), GetStockObject(OEM_FIXED_FONT));
    EXPECT_EQ(body(v), "Gr\xFC\xDF" "e\r\n");  // the same letters in the ANSI set

    // The toggle keeps text and selection.
    SendMessageA(edit, EM_SETSEL, 1, 3);
    SendMessageA(v, WM_COMMAND, VIEW_CMD_FONT, 0);
    // Zero means that no font was set and the control uses the system font.
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), 0);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(body(v), "Gr\xFC\xDF" "e\r\n");
    // Back to the DOS font first, so that moving to the plain message has something to undo.
    SendMessageA(v, WM_COMMAND, VIEW_CMD_FONT, 0);
    // A message of the system font gives the body its own font back.
    SendMessageA(v, WM_COMMAND, VIEW_CMD_PREVIOUS, 0);
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), 0);
    EXPECT_EQ(body(v), "Plain text\r\n");
}

TEST_F(ViewWindows, ClosingSelectsTheMessageInTheList) {
    fill(NEW_MAIL, 4);
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    // A plain function pointer is enough because none of the lambdas captures anything.
    struct Way { const char* what; void (*close)(HWND); };
    const Way ways[] = {
        {"Esc", [](HWND v) { SendMessageA(VIEWSTATEOF(v)->edit, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"right click", [](HWND v) { SendMessageA(v, WM_RBUTTONDOWN, 0, MAKELPARAM(20, 5)); }},
        {"Exit", [](HWND v) { SendMessageA(v, WM_COMMAND, VIEW_CMD_EXIT, 0); }},
    };
    // Starts at 1 and changes with each way, so neither a selection left at the top nor the one
    // from the way before can pass the check.
    int index = 1;
    for (const Way& way : ways) {
        HWND v = open(NEW_MAIL, index, 4);
        way.close(v);
        harness::pump();
        EXPECT_FALSE(IsWindow(v)) << way.what;
        EXPECT_EQ(MAINLIST().list.sel, index) << way.what;
        ++index;
    }
}

TEST_F(ViewWindows, TabReturnsToTheFieldThatHandedOver) {
    appendTo("WORK", mail("Bob Baker", "Split", 'Y'));
    HWND v = open("WORK", 0, 1);
    // A separate top-level edit control plays the field that passes the focus to the view.
    HWND other = CreateWindowA("edit", "", WS_OVERLAPPED | WS_VISIBLE, 500, 500, 100, 40, nullptr, nullptr,
                               HINST, nullptr);
    HWND edit = VIEWSTATEOF(v)->edit;
    // The command carries in lParam the window that Tab is to return to, and moves the focus into
    // the body.
    SendMessageA(v, WM_COMMAND, VIEW_CMD_HANDBACK, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(GetFocus(), edit);
    SendMessageA(edit, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), other);
    // The way back is used up after one Tab.
    EXPECT_EQ(VIEWSTATEOF(v)->handBack, nullptr);
    // Focus given to the view is passed on to its body.
    SetFocus(v);
    SendMessageA(edit, WM_KEYDOWN, VK_TAB, 0);  // nothing handed over now
    EXPECT_EQ(GetFocus(), edit);
    // Neither Tab ended up in the text.
    EXPECT_EQ(body(v), "Hello.\r\n");
    DestroyWindow(other);
}

TEST_F(ViewWindows, CommandsNotAvailableAreGrayedAndTheAttachmentMenuFollowsTheMessage) {
    appendTo("WORK", mail("Bob Baker", "No file", 'Y'));
    HWND v = open("WORK", 0, 1);
    std::vector<UINT> grayed, enabled;
    // A std::function because the lambda has to call itself for nested menus. Entries without an
    // id, such as separators, are left out.
    std::function<void(const std::vector<harness::MenuEntry>&)> walk = [&](const auto& entries) {
        for (const harness::MenuEntry& e : entries) {
            if (e.popup) walk(e.items);
            else if (e.id) (e.grayed ? grayed : enabled).push_back(e.id);
        }
    };
    walk(harness::menuEntries(GetMenu(v)));
    std::sort(grayed.begin(), grayed.end());
    std::sort(enabled.begin(), enabled.end());
    EXPECT_TRUE(grayed.empty());
    // Both sides are in ascending order of command id, so a new command must be put into this list
    // by its number, not its place in the menu.
    EXPECT_EQ(enabled, (std::vector<UINT>{VIEW_CMD_FILE, VIEW_CMD_PRINT, VIEW_CMD_EXPORT, VIEW_CMD_NICKNAME, VIEW_CMD_EXIT, VIEW_CMD_DELETE,
                                          VIEW_CMD_REPLY, VIEW_CMD_FORWARD,
                                          VIEW_CMD_NEXT, VIEW_CMD_PREVIOUS,
                                          VIEW_CMD_COPY, VIEW_CMD_SELECTALL, VIEW_CMD_FONT,
                                          VIEW_CMD_VIEWATTACH, VIEW_CMD_RECEIVEATTACH, VIEW_CMD_DELETEATTACH,
                                          VIEW_CMD_PRINTATTACH, VIEW_CMD_NEXTWINDOW, VIEW_CMD_PREVIOUSWINDOW, VIEW_CMD_WINDOWLIST, VIEW_CMD_HELP,
                                          VIEW_CMD_KEYSHELP, VIEW_CMD_HELPINDEX, VIEW_CMD_ABOUT}));

    // Graying is worked out when the pop-up opens; before that, nothing is grayed even though this
    // message has no file.
    harness::openPopup(v, 0);
    EXPECT_TRUE(harness::menuEntries(GetMenu(v))[0].items[0].grayed);
    MAILMESSAGE r = mail("Bob Baker", "With file", 'Y');
    const std::string attach = root.path + "/a.txt";
    writeFile(attach, "a");
    MESSAGETEXT text{};
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath("WORK"), r, text, attach), 1);
    SendMessageA(v, WM_COMMAND, VIEW_CMD_PREVIOUS, 0);  // now the newest of two
    SendMessageA(v, WM_COMMAND, VIEW_CMD_PREVIOUS, 0);
    ASSERT_EQ(harness::windowText(v), "Message:  With file");
    // Opened again because the state has to be worked out anew for the message now shown.
    harness::openPopup(v, 0);
    EXPECT_FALSE(harness::menuEntries(GetMenu(v))[0].items[0].grayed);
}

TEST_F(ViewWindows, AccentedTextShowsInTheWindowsSetWhateverTheFont) {
    // "Grüße, café" as the DOS set stores it, and as the windows must show it.
    const char* const oem = "Gr\x81\xE1" "e, caf\x82";
    const std::string ansi = "Gr\xFC\xDF" "e, caf\xE9";
    // The font mark only chooses the font; the stored text is in the DOS set and must be converted
    // either way.
    for (bool dosFont : {false, true}) {
        SCOPED_TRACE(dosFont ? "DOS font" : "system font");
        std::filesystem::remove(host(mailFolderPath("ACCENTS")));
        // The subject is stored in the DOS set too, so the caption and header need the same
        // conversion as the body.
        MAILMESSAGE r = mail("Bob Baker", oem, 'Y');
        r.font_mark = dosFont ? MARK_SET : 0;
        appendTo("ACCENTS", r, oem);
        HWND v = open("ACCENTS", 0, 1);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(body(v), ansi + "\r\n");
        EXPECT_EQ(harness::windowText(v), "Message:  " + ansi);
        const VIEWSTATE& s = *VIEWSTATEOF(v);
        const auto texts = harness::paintedTexts(v);
        const harness::DrawnText* subject = find(texts, ansi);
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(subject->at.x, 12 * s.cw);
        EXPECT_EQ(subject->at.y, 5 * s.lh);
        // The second round uses the same position and must not get this window back.
        DestroyWindow(v);
        harness::pump();
    }
}

TEST_F(ViewWindows, ShiftInsertLeavesTheBodyAloneWhileCtrlInsertCopies) {
    appendTo("WORK", mail("Bob Baker", "Read only", 'Y'), "Nothing here may change.");
    HWND v = open("WORK", 0, 1);
    HWND edit = VIEWSTATEOF(v)->edit;
    const std::string before = body(v);
    // Returns nothing because ASSERT_TRUE can only be used in a function returning void.
    auto setClipboard = [v](const char* text) {
        ASSERT_TRUE(OpenClipboard(v));
        EmptyClipboard();
        // The clipboard requires movable memory, with room for the terminating zero.
        HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::strcpy(static_cast<char*>(GlobalLock(data)), text);
        GlobalUnlock(data);
        // From here on the clipboard owns the memory, so it is not freed here.
        SetClipboardData(CF_TEXT, data);
        CloseClipboard();
    };
    auto clipboard = [v] {
        std::string out;
        if (!OpenClipboard(v)) return out;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            // Copied before unlocking, since the pointer is good only while the memory is locked.
            out = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return out;
    };

    setClipboard("Pasted over");
    // A paste would replace these seven characters, so it could not go unnoticed.
    SendMessageA(edit, EM_SETSEL, 0, 7);
    key(edit, VK_INSERT, {VK_SHIFT});
    harness::pump();
    EXPECT_EQ(body(v), before);
    key(edit, VK_INSERT, {VK_CONTROL});
    EXPECT_EQ(clipboard(), "Nothing");
    // Read-only, yet drawn as a text to read rather than a grayed one.
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
    HDC dc = GetDC(edit);
    // A read-only edit control asks its parent for colours with the message for static text, which
    // would normally give it a dialog's background. The view must answer with the brush of an
    // ordinary window.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(SendMessageA(v, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(edit))),
              GetSysColorBrush(COLOR_WINDOW));
    ReleaseDC(edit, dc);
}

TEST_F(ViewWindows, TheAttachmentSubMenuOpensForAFileWithTheCommandsThatWork) {
    appendTo("WORK", mail("Bob Baker", "No file", 'Y'));
    MAILMESSAGE r = mail("Bob Baker", "With file", 'Y');
    const std::string attach = root.path + "/a.txt";
    writeFile(attach, "a");
    MESSAGETEXT text{};
    ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath("WORK"), r, text, attach), 1);
    struct Case { int index; bool file; };
    // The record with the file was appended last and is therefore index 0.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.file ? "with a file" : "without a file");
        HWND v = open("WORK", c.index, 2);
        HMENU file = GetSubMenu(GetMenu(v), 0);
        HMENU attachment = GetSubMenu(file, 0);
        // The File pop-up opens, then the Attachment sub-menu, itself first in File.
        SendMessageA(v, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
        // Opening the sub-menu comes as a message of its own, and handling it must not disturb
        // what was set for its entry in File.
        SendMessageA(v, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(attachment), MAKELPARAM(0, FALSE));
        const harness::MenuEntry sub = harness::menuEntries(GetMenu(v))[0].items[0];
        EXPECT_EQ(sub.text, "&Attachment");
        // Only the entry that leads to the sub-menu is grayed; the four commands inside stay
        // enabled in both cases.
        EXPECT_EQ(sub.grayed, !c.file);
        ASSERT_EQ(sub.items.size(), 4u);
        for (const harness::MenuEntry& e : sub.items) EXPECT_FALSE(e.grayed) << e.text;
        DestroyWindow(v);
    }
}
