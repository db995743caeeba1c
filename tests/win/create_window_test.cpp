/*
 * Drives the create window through real Win32 messages and checks what comes of it. A test opens a
 * window with CREATEMAILMESSAGE or a main window command, fills its edit fields, then gives a key
 * or a WM_COMMAND and pumps the queue. Results are read back from COMPOSESTATE, the field texts,
 * the painted labels, the message boxes caught by ScriptedUi and the mailbox files on the host.
 * Keys go to the window that has the focus, so a test sets the focus before it presses. HWNDMAIN,
 * HELPCAT, EDITERRORFLAG and the clipboard are shared beyond one window, so tests set, reset or
 * empty them where a result depends on them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "addressing/nicknames.h"
#include "common/logged_in_network.h"
#include "common/mailbox_own_files.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "netware/mailbox_path.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/window_globals_win.h"
#include "store/text_grid.h"

namespace {
// All members have defaults, so a case names just the modifiers it holds, as in {.shift = true},
// and {} is the bare key.
struct Mods {
    bool shift = false, ctrl = false, alt = false;
};

// A key pressed and released on the window that has the focus, with the modifiers
// held in the thread's keyboard state, as the message loop would deliver it.
void press(UINT vk, Mods m = {}) {
    // The whole table is read first and written back with three entries changed, so the state of
    // the other keys stays as it was.
    BYTE keys[256];
    GetKeyboardState(keys);
    // 0x80 is the high bit of a key's entry, the one GetKeyState reports as "down".
    keys[VK_SHIFT] = m.shift ? 0x80 : 0;
    keys[VK_CONTROL] = m.ctrl ? 0x80 : 0;
    keys[VK_MENU] = m.alt ? 0x80 : 0;
    SetKeyboardState(keys);
    // The target is taken once, before the key goes down. The key-up then goes to the same window
    // even if the key moved the focus; if the key closed the window, as Ctrl+F10 does, the second
    // post merely fails.
    HWND target = GetFocus();
    // Windows delivers F10 as a system key even without Alt, so Shift+F10 and Ctrl+F10 take this
    // path too.
    const bool sys = m.alt || vk == VK_F10;
    // The low word is a repeat count of 1; bit 29 is the context code, set while Alt is held.
    const LPARAM data = 1 | (m.alt ? (1L << 29) : 0);
    PostMessageA(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, data);
    // The queue is emptied before the key-up is posted and before the modifiers are cleared, so
    // the handlers of the key still find Shift, Ctrl or Alt down.
    harness::pump();
    // Bits 30 and 31 say that the key was down before and is now being released.
    PostMessageA(target, sys ? WM_SYSKEYUP : WM_KEYUP, vk, data | (3L << 30));
    harness::pump();
    // The modifiers are cleared rather than restored, so the next press starts with none held.
    keys[VK_SHIFT] = keys[VK_CONTROL] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
}

// Characters typed into a field; a line feed is the Enter key.
void type(HWND field, const std::string& text) {
    // WM_CHAR goes straight to the field, so the field needs no focus and no key-down handling
    // runs; tests of keys use press() instead. The cast keeps a byte above 0x7F from being
    // sign-extended into a different character code.
    for (char c : text) SendMessageA(field, WM_CHAR, c == '\n' ? '\r' : static_cast<unsigned char>(c), 1);
}

// A top-level window that records the commands it receives: it stands in for a
// view window or for the main window.
class Recorder {
public:
    explicit Recorder(const char* cls) {
        hwnd = CreateWindowA(cls, "stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, HINST, nullptr);
        // The object pointer goes in before the procedure is replaced, because proc reads it on
        // the first message it gets.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~Recorder() {
        // A test may have closed the window already. Destroying it here, in the destructor's body,
        // matters: proc still runs for the messages of destruction and needs old_ and commands
        // alive.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    struct Command {
        WPARAM id;
        LPARAM param;
    };
    HWND hwnd = nullptr;
    // Commands stand in order of arrival and add up until a test clears them.
    std::vector<Command> commands;

private:
    static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        if (msg == WM_COMMAND) {
            // The command ends here and never reaches the class's own procedure, so a test sees
            // what was asked for without its being carried out.
            self->commands.push_back({wp, lp});
            return 0;
        }
        // Everything but commands behaves as the borrowed class does, including moving, sizing and
        // taking the focus.
        return CallWindowProcA(self->old_, w, msg, wp, lp);
    }
    WNDPROC old_ = nullptr;
};

// Reads a mailbox file straight from the host, without the program's own reader. A file that can't
// be opened gives an empty vector, so "no mail" covers both a missing and an empty file; an
// incomplete record at the end is dropped.
std::vector<MAILMESSAGE> recordsIn(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::vector<MAILMESSAGE> out;
    MAILMESSAGE r;
    while (in.read(reinterpret_cast<char*>(&r), sizeof r)) out.push_back(r);
    return out;
}

std::string gridLine(const MESSAGETEXT& t, int i) {
    return std::string(FIELDTEXT(t[static_cast<std::size_t>(i)].data(), TEXT_LINE_CHARS));
}

// Each test gets the logged-in network of the base, a ScriptedUi that collects message boxes, and
// a list of windows to destroy afterwards.
class CreateWindowTest : public LoggedInNetwork {
protected:
    ScriptedUi ui;
    // Handles may be dead by the end of a test, since many tests close their windows themselves;
    // TearDown asks IsWindow before it touches one.
    std::vector<HWND> windows;

    // Windows go first and the queue is emptied while the network of the base class still stands.
    // DestroyWindow skips WM_CLOSE, so a window with unsaved text is not asked about here.
    void TearDown() override {
        for (HWND w : windows)
            if (IsWindow(w)) DestroyWindow(w);
        harness::pump();
        // The flag is global: left set by the out-of-space test, it would still be set in the next
        // one.
        EDITERRORFLAG = 0;
        LoggedInNetwork::TearDown();
    }

    // Opens a create window and hands it to TearDown for cleanup. The attachment path is always
    // passed empty; a test that needs one calls CREATEMAILMESSAGE itself.
    HWND open(HWND origin = nullptr, const MAILMESSAGE* record = nullptr, const MESSAGETEXT* text = nullptr,
              RECIPIENTLIST list = {}, bool split = false) {
        HWND w = CREATEMAILMESSAGE(origin, record, text, std::move(list), {}, split);
        // EXPECT rather than ASSERT, because the fatal form can't be used in a function that
        // returns a value.
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        harness::pump();
        return w;
    }
    // The window must still be alive, as its state is read through the pointer GETCOMPOSESTATE
    // returns.
    static HWND fieldOf(HWND w, int id) { return GETCOMPOSESTATE(w)->fields[static_cast<std::size_t>(id)]; }
    static std::string textOf(HWND w, int id) { return harness::windowText(fieldOf(w, id)); }
    // Gives -1 when the focus is in none of this window's fields, for instance in a view window.
    static int focusedField(HWND w) {
        for (int id = 0; id < CREATE_FIELDS; ++id)
            if (GetFocus() == fieldOf(w, id)) return id;
        return -1;
    }
    std::string hostMailbox(const char* server, uint32_t id) {
        return net.serverDir(server) + "/SYS/MAIL/" + nwnet::hexId(id) + "/";
    }
    std::vector<MAILMESSAGE> mailLog() {
        std::vector<MAILMESSAGE> out;
        // The count is taken once and passed to each read, so all records are fetched against the
        // same total.
        const long n = GETMAILMESSAGECOUNT(mailFolderPath(MAIL_LOG));
        for (long p = 0; p < n; ++p) {
            MAILMESSAGE r;
            GETMAILMESSAGE(mailFolderPath(MAIL_LOG), r, nullptr, p, n);
            out.push_back(r);
        }
        return out;
    }
    // The texts the window paints, with where they were drawn.
    static std::vector<harness::DrawnText> painted(HWND w) {
        std::vector<harness::DrawnText> out;
        // Empty strings are dropped so that a test can count the texts; the layout test expects
        // exactly four.
        for (const harness::DrawnText& t : harness::paintedTexts(w))
            if (!t.text.empty()) out.push_back(t);
        return out;
    }
};

// The text must be right-aligned, so x is where it ends rather than where it starts: the labels at
// 10 * cw all end at the same column.
bool hasText(const std::vector<harness::DrawnText>& texts, const std::string& want, int x, int y) {
    return std::any_of(texts.begin(), texts.end(), [&](const harness::DrawnText& t) {
        return t.text == want && t.at.x == x && t.at.y == y && (t.align & TA_RIGHT);
    });
}
}  // namespace

TEST_F(CreateWindowTest, CreateCommandOpensAnEmptyWindowLaidOutWithItsLabels) {
    HWND main = CREATEMAINWINDOW(20, 20, 700, 400);
    ASSERT_NE(main, nullptr);
    windows.push_back(main);
    ShowWindow(main, SW_SHOWNORMAL);
    harness::pump();
    // The create command is given twice, once as WM_COMMAND and once by the Insert key, so two
    // windows are expected below.
    SendMessageA(main, WM_COMMAND, MAIN_CMD_CREATE, 0);
    SetFocus(main);
    SendMessageA(main, WM_KEYDOWN, VK_INSERT, 0);  // the list's key for the same command
    harness::pump();

    std::vector<HWND> opened;
    // The search walks the top-level windows in Z order, so the first one found is the topmost.
    for (HWND w = FindWindowA("ZRWinCreate", nullptr); w; w = FindWindowExA(nullptr, w, "ZRWinCreate", nullptr))
        opened.push_back(w);
    ASSERT_EQ(opened.size(), 2u);
    // These windows were not made by open(), so they are added by hand for TearDown.
    windows.insert(windows.end(), opened.begin(), opened.end());
    HWND w = opened.front();
    const COMPOSESTATE& s = *GETCOMPOSESTATE(w);
    EXPECT_EQ(s.origin, main);
    // -1 marks that no rectangle of the origin was saved; the split test finds the view window's
    // former top here instead.
    EXPECT_EQ(s.originRect.top, -1);
    EXPECT_EQ(harness::windowText(w), "Velantrix! Create Message");
    EXPECT_EQ(textOf(w, CREATE_TO), "");
    EXPECT_EQ(textOf(w, CREATE_FROM), "Alice Archer");
    EXPECT_EQ(textOf(w, CREATE_SUBJECT), "");
    EXPECT_EQ(textOf(w, CREATE_BODY), "");
    EXPECT_EQ(SendMessageA(fieldOf(w, CREATE_FROM), EM_GETLIMITTEXT, 0, 0), 41);
    EXPECT_EQ(SendMessageA(fieldOf(w, CREATE_SUBJECT), EM_GETLIMITTEXT, 0, 0), 68);
    EXPECT_EQ(SendMessageA(fieldOf(w, CREATE_BODY), EM_GETLIMITTEXT, 0, 0), 12288);
    EXPECT_TRUE(GetWindowLongA(fieldOf(w, CREATE_BODY), GWL_STYLE) & ES_MULTILINE);
    EXPECT_FALSE(GetWindowLongA(fieldOf(w, CREATE_SUBJECT), GWL_STYLE) & ES_MULTILINE);

    // Fields and labels where the character grid puts them.
    SetActiveWindow(w);
    harness::pump();
    const int cw = s.charWidth, lh = s.lineHeight;
    RECT client;
    GetClientRect(w, &client);
    // The layout is computed again from the window's own character size and client area, so the
    // loop compares the real controls with the function. The check after it pins one value
    // independently: with a line height of 16, Subject starts at 17 * 16 / 4 = 68.
    const CreateLayout l = CREATEWINDOWLAYOUT(cw, lh, client.right, client.bottom);
    EXPECT_EQ(l.fields[CREATE_SUBJECT].y, 17 * lh / 4);
    for (int id = 0; id < CREATE_FIELDS; ++id) {
        RECT r;
        GetWindowRect(fieldOf(w, id), &r);
        // GetWindowRect gives screen coordinates while the layout is in client coordinates; the
        // RECT is converted as two points, its corners.
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, l.fields[static_cast<std::size_t>(id)].x) << id;
        EXPECT_EQ(r.top, l.fields[static_cast<std::size_t>(id)].y) << id;
        EXPECT_EQ(r.right - r.left, l.fields[static_cast<std::size_t>(id)].width) << id;
    }
    const auto texts = painted(w);
    // With a line height of 16 the labels stand at 16, 44, 72 and 96. The Subject label at 72 is a
    // quarter line below the top of its field at 68.
    EXPECT_TRUE(hasText(texts, "To:", 10 * cw, lh));
    EXPECT_TRUE(hasText(texts, "From:", 10 * cw, 11 * lh / 4));
    EXPECT_TRUE(hasText(texts, "Subject:", 10 * cw, 9 * lh / 2));
    EXPECT_TRUE(hasText(texts, "Message:", 10 * cw, 6 * lh));
    EXPECT_EQ(texts.size(), 4u) << "no attachment line without a file";

    ShowWindow(w, SW_MINIMIZE);
    harness::pump();
    // The caption loses its program name while the window is an icon and gets it back on
    // restoring.
    EXPECT_EQ(harness::windowText(w), "Create Message");
    ShowWindow(w, SW_RESTORE);
    harness::pump();
    EXPECT_EQ(harness::windowText(w), "Velantrix! Create Message");
}

TEST_F(CreateWindowTest, MenuGraysWhatIsNotThereAndTheEditPopupFollowsTheField) {
    HWND w = open();
    const auto menu = harness::menuEntries(GetMenu(w));
    ASSERT_EQ(menu.size(), 6u);
    std::vector<UINT> grayed, enabled;
    for (const harness::MenuEntry& popup : menu)
        for (const harness::MenuEntry& item : popup.items)
            if (item.id) (item.grayed ? grayed : enabled).push_back(item.id);
    // Sorted first, because std::unique drops only neighbouring duplicates, and a command may
    // stand in more than one popup.
    std::sort(grayed.begin(), grayed.end());
    grayed.erase(std::unique(grayed.begin(), grayed.end()), grayed.end());
    EXPECT_TRUE(grayed.empty());
    // Send and the others are enabled even though the window is empty: a missing To or Subject is
    // refused when the command runs, not by graying it.
    for (UINT id : {CREATE_CMD_UNDO, CREATE_CMD_CLEAR, CREATE_CMD_SELECTALL, CREATE_CMD_FONT, CREATE_CMD_CARBONCOPY,
                    CREATE_CMD_ADDRESSLISTS, CREATE_CMD_ATTACH,
                    CREATE_CMD_EXIT,
                    CREATE_CMD_SEND, CREATE_CMD_SENDREGISTERED, CREATE_CMD_FILE, CREATE_CMD_PRINT, CREATE_CMD_EXPORT,
                    CREATE_CMD_IMPORT, CREATE_CMD_SAVEDRAFT, CREATE_CMD_NEXTWINDOW, CREATE_CMD_PREVIOUSWINDOW,
                    CREATE_CMD_WINDOWLIST, CREATE_CMD_HELP,
                    CREATE_CMD_KEYSHELP, CREATE_CMD_HELPINDEX, CREATE_CMD_ABOUT})
        EXPECT_NE(std::find(enabled.begin(), enabled.end(), id), enabled.end()) << id;

    auto editState = [&] {
        // The popup is opened before it is read, so that the window can set the graying for the
        // current field; entries read without this could be those of an earlier state.
        harness::openPopup(w, 1);
        std::vector<bool> on;
        for (const harness::MenuEntry& e : harness::menuEntries(GetSubMenu(GetMenu(w), 1)))
            if (e.id >= CREATE_CMD_UNDO && e.id <= CREATE_CMD_PASTE) on.push_back(!e.grayed);
        return on;  // undo, cut, copy, paste
    };
    // The clipboard belongs to the whole desktop, so it is emptied to make Paste start out gray.
    OpenClipboard(w);
    EmptyClipboard();
    CloseClipboard();
    SetFocus(fieldOf(w, CREATE_SUBJECT));
    EXPECT_EQ(editState(), (std::vector<bool>{false, false, false, false}));
    type(fieldOf(w, CREATE_SUBJECT), "Quarterly figures");
    // Typed text can be undone, but nothing is selected yet, so Cut and Copy stay gray.
    EXPECT_EQ(editState(), (std::vector<bool>{true, false, false, false}));
    SendMessageA(w, WM_COMMAND, CREATE_CMD_SELECTALL, 0);
    EXPECT_EQ(editState(), (std::vector<bool>{true, true, true, false}));
    SendMessageA(w, WM_COMMAND, CREATE_CMD_COPY, 0);
    EXPECT_EQ(editState(), (std::vector<bool>{true, true, true, true}));
    // The state is the current field's: the body has nothing to undo or select.
    SetFocus(fieldOf(w, CREATE_BODY));
    // Paste stays on because the clipboard is shared, while the other three now follow the empty
    // body.
    EXPECT_EQ(editState(), (std::vector<bool>{false, false, false, true}));
    SendMessageA(w, WM_COMMAND, CREATE_CMD_PASTE, 0);
    EXPECT_EQ(textOf(w, CREATE_BODY), "Quarterly figures");

    // Alt+Backspace undoes once: the paste is gone, not done again.
    press(VK_BACK, {.alt = true});
    EXPECT_EQ(textOf(w, CREATE_BODY), "");
}

TEST_F(CreateWindowTest, ACommandOfTwoItemsIsOfferedWhereverItStands) {
    HWND w = open();
    // Save Draft stands in File and again, with its key, in Send.
    std::vector<const harness::MenuEntry*> drafts;
    // Kept in a variable for the whole test, because drafts holds pointers into its items.
    const auto menu = harness::menuEntries(GetMenu(w));
    for (const harness::MenuEntry& popup : menu)
        for (const harness::MenuEntry& item : popup.items)
            if (item.id == CREATE_CMD_SAVEDRAFT) drafts.push_back(&item);
    ASSERT_EQ(drafts.size(), 2u);
    for (const harness::MenuEntry* item : drafts) EXPECT_FALSE(item->grayed) << item->text;
}

TEST_F(CreateWindowTest, KeysMoveAroundTheFieldCycle) {
    HWND w = open();
    type(fieldOf(w, CREATE_BODY), "first line\nsecond line");
    struct Case {
        int from;
        UINT vk;
        Mods mods;
        int to;
    };
    // Forward the cycle is To, From, Subject, Body and To again; Shift reverses it for Tab, Enter
    // and Down. The cases share one window, and the Enter in the body leaves a line behind that
    // the checks after the loop count on.
    const Case cases[] = {
        {CREATE_TO, VK_TAB, {}, CREATE_FROM},
        {CREATE_FROM, VK_RETURN, {}, CREATE_SUBJECT},
        {CREATE_SUBJECT, VK_DOWN, {}, CREATE_BODY},
        {CREATE_BODY, VK_TAB, {}, CREATE_TO},
        {CREATE_TO, VK_TAB, {.shift = true}, CREATE_BODY},
        {CREATE_SUBJECT, VK_RETURN, {.shift = true}, CREATE_FROM},
        {CREATE_FROM, VK_DOWN, {.shift = true}, CREATE_TO},
        {CREATE_FROM, VK_UP, {}, CREATE_TO},
        {CREATE_TO, VK_UP, {}, CREATE_BODY},
        {CREATE_BODY, VK_RETURN, {}, CREATE_BODY},  // a new line instead
        {CREATE_BODY, VK_DOWN, {}, CREATE_BODY},
    };
    for (const Case& c : cases) {
        SetFocus(fieldOf(w, c.from));
        // The caret goes to the very start, so Up would leave the body from here, Enter adds its
        // line above "first line" and Down has lines to move through.
        if (c.from == CREATE_BODY) SendMessageA(fieldOf(w, CREATE_BODY), EM_SETSEL, 0, 0);
        press(c.vk, c.mods);
        EXPECT_EQ(focusedField(w), c.to) << "from " << c.from << " key " << c.vk << " shift " << c.mods.shift;
        // The state must agree with the real focus, since the window gives the focus back to the
        // field that had it last.
        EXPECT_EQ(GETCOMPOSESTATE(w)->currentField, c.to);
    }
    // Up in the body leaves it only from the first line.
    HWND body = fieldOf(w, CREATE_BODY);
    SetFocus(body);
    ASSERT_EQ(SendMessageA(body, EM_GETLINECOUNT, 0, 0), 3);  // Enter above added a line
    const LRESULT end = GetWindowTextLengthA(body);
    SendMessageA(body, EM_SETSEL, end, end);
    for (int line = 2; line > 0; --line) {
        press(VK_UP);
        EXPECT_EQ(focusedField(w), CREATE_BODY) << line;
    }
    press(VK_UP);
    EXPECT_EQ(focusedField(w), CREATE_SUBJECT);

    // No tab reaches a field, no line break a one-line field; the body takes Enter.
    EXPECT_EQ(textOf(w, CREATE_SUBJECT), "");
    EXPECT_EQ(textOf(w, CREATE_BODY), "\r\nfirst line\r\nsecond line");

    // The window hands the focus to the field that had it last.
    SetFocus(fieldOf(w, CREATE_FROM));
    SetFocus(w);
    EXPECT_EQ(focusedField(w), CREATE_FROM);
}

TEST_F(CreateWindowTest, TabOutOfTheCycleGoesToTheViewWindowBeingAnswered) {
    Recorder view("ZRWinView");
    // Taken before the create window opens, because a split moves the view window at once.
    RECT before;
    GetWindowRect(view.hwnd, &before);
    HWND w = open(view.hwnd, nullptr, nullptr, {}, true);

    // Split: the view window above, this one below.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT top, bottom;
    GetWindowRect(view.hwnd, &top);
    GetWindowRect(w, &bottom);
    EXPECT_EQ(top.left, 0);
    EXPECT_EQ(top.top, 0);
    EXPECT_EQ(top.right, sw);
    EXPECT_EQ(top.bottom, sh / 2);
    EXPECT_EQ(bottom.top, sh / 2);
    EXPECT_EQ(bottom.bottom, sh);
    EXPECT_EQ(GETCOMPOSESTATE(w)->originRect.top, before.top);

    struct Case {
        int from;
        UINT vk;
        Mods mods;
        int target;  // field handed to the view window; -1: focus moves inside
        int focus;
    };
    const Case cases[] = {
        {CREATE_BODY, VK_TAB, {}, CREATE_TO, CREATE_BODY},
        {CREATE_TO, VK_TAB, {.shift = true}, CREATE_BODY, CREATE_TO},
        {CREATE_TO, VK_RETURN, {.shift = true}, CREATE_BODY, CREATE_TO},
        {CREATE_TO, VK_DOWN, {.shift = true}, CREATE_BODY, CREATE_TO},
        {CREATE_TO, VK_UP, {}, -1, CREATE_BODY},
        {CREATE_SUBJECT, VK_TAB, {}, -1, CREATE_BODY},
    };
    for (const Case& c : cases) {
        view.commands.clear();
        SetFocus(fieldOf(w, c.from));
        press(c.vk, c.mods);
        if (c.target < 0) {
            EXPECT_TRUE(view.commands.empty()) << c.from << "/" << c.vk;
        } else {
            ASSERT_EQ(view.commands.size(), 1u) << c.from << "/" << c.vk;
            EXPECT_EQ(view.commands[0].id, static_cast<WPARAM>(VIEW_CMD_HANDBACK));
            EXPECT_EQ(reinterpret_cast<HWND>(view.commands[0].param), fieldOf(w, c.target));
        }
        EXPECT_EQ(focusedField(w), c.focus) << c.from << "/" << c.vk;
    }

    // Closing puts the view window back where it was.
    SendMessageA(w, WM_CLOSE, 0, 0);
    harness::pump();
    ASSERT_FALSE(IsWindow(w));
    RECT after;
    GetWindowRect(view.hwnd, &after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(GetFocus(), view.hwnd);
}

TEST_F(CreateWindowTest, ToFieldTakesItsStoredFormWhenLeft) {
    // Zeroed first, so the names copied in without a terminator are followed by zero bytes.
    NICKNAMERECORD boss{};
    std::memcpy(boss.nickname.data(), "BOSS", 4);
    std::memcpy(boss.user.data(), "DAVE", 4);
    std::memcpy(boss.server.data(), "SALES", 5);
    {
        // The stream lives in a block of its own so that the record is flushed and the file closed
        // before the window looks up a nickname.
        std::ofstream book(hostMailbox("CORP", alice) + NICKNAME_FILE, std::ios::binary);
        book.write(reinterpret_cast<const char*>(&boss), sizeof boss);
    }
    RECIPIENTLIST list{MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC)};
    HWND w = open(nullptr, nullptr, nullptr, list);
    EXPECT_EQ(textOf(w, CREATE_TO), "") << "only the To entries show";
    SetFocus(fieldOf(w, CREATE_TO));
    type(fieldOf(w, CREATE_TO), "joe, boss");
    press(VK_TAB);
    // "joe" has no entry in the nickname file and is only put in capitals; "boss" is replaced by
    // the user and server of its record.
    EXPECT_EQ(textOf(w, CREATE_TO), "JOE, DAVE @ SALES");
    const RECIPIENTLIST& got = GETCOMPOSESTATE(w)->recipients;
    ASSERT_EQ(got.size(), 3u);
    // The Cc entry stays first although the To entries were rebuilt, and the new ones follow it.
    EXPECT_EQ(RECIPIENTTEXT(got[0]), "CAROL");
    EXPECT_EQ(got[0].kind, RECIPIENT_CC);
    EXPECT_EQ(RECIPIENTTEXT(got[1]), "JOE");
    EXPECT_EQ(RECIPIENTTEXT(got[2]), "DAVE @ SALES");
    EXPECT_EQ(got[2].kind, RECIPIENT_TO);
    EXPECT_FALSE(GETCOMPOSESTATE(w)->changed) << "To changes lose nothing on closing";

    // Unmodified, leaving To changes nothing.
    SetWindowTextA(fieldOf(w, CREATE_TO), "typed but not by the user");
    SetFocus(fieldOf(w, CREATE_TO));
    press(VK_TAB);
    EXPECT_EQ(GETCOMPOSESTATE(w)->recipients.size(), 3u);
}

TEST_F(CreateWindowTest, WindowOpenedFromARecordAndGridCarriesThemOn) {
    MAILMESSAGE r = mail("Bob Baker", "Budget for 2027");
    // The fifth byte is the terminator, so whatever mail() left in the field after the name is cut
    // off.
    std::memcpy(r.user.data(), "DAVE\0", 5);
    std::memcpy(r.host.data(), "SALES", 5);
    std::memcpy(r.attachment_name.data(), "A0000001", 8);
    std::memcpy(r.document_name.data(), "BUDGET.XLS", 10);
    MESSAGETEXT grid{};
    // Row 0 ends in a blank, which means that the paragraph runs on, so rows 0 and 1 become one
    // line. Rows 1 and 2 end without one and each get a line break. Byte 0x82 is e acute in the
    // OEM character set and becomes 0xE9 in the window.
    std::snprintf(grid[0].data(), grid[0].size(), "%s", "Caf\x82 first, then the figures of the ");
    std::snprintf(grid[1].data(), grid[1].size(), "%s", "quarter.");
    std::snprintf(grid[2].data(), grid[2].size(), "%s", "Bob");
    HWND w = open(nullptr, &r, &grid);
    const COMPOSESTATE& s = *GETCOMPOSESTATE(w);
    // With no recipient list given, To is filled from the user and host of the record.
    EXPECT_EQ(textOf(w, CREATE_TO), "DAVE @ SALES");
    ASSERT_EQ(s.recipients.size(), 1u);
    EXPECT_EQ(textOf(w, CREATE_SUBJECT), "Budget for 2027");
    const std::string body = "Caf\xe9 first, then the figures of the quarter.\r\nBob\r\n";
    EXPECT_EQ(textOf(w, CREATE_BODY), body);
    DWORD start = 0, end = 0;
    SendMessageA(fieldOf(w, CREATE_BODY), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, body.size()) << "the caret at the end";
    EXPECT_EQ(focusedField(w), CREATE_BODY);
    // The message counts as changed before the user types anything; the draft below, opened
    // without a grid, starts unchanged.
    EXPECT_TRUE(s.changed);
    EXPECT_FALSE(s.resumedDraft);
    EXPECT_EQ(s.documentName, "BUDGET.XLS");

    // The attached file travels with the message, named in the band above the body.
    char dir[MAILBOXPATH_ROOM];
    BUILDFILENAME(dir, "ALICE", "");
    // The path is the mailbox directory plus attachment_name, while document_name is kept
    // separately in documentName.
    const std::string path = std::string(dir) + "A0000001";
    EXPECT_EQ(s.attachPath, path);
    bool band = false;
    // The band shares the row at 6 * lineHeight with the "Message:" label and is placed one
    // character in from the right edge.
    for (const harness::DrawnText& t : painted(w))
        band |= t.text == "Attached File:  " + path && t.at.x == s.clientWidth - s.charWidth &&
                t.at.y == 6 * s.lineHeight;
    EXPECT_TRUE(band);

    // A given list names the recipients instead; a draft is a resumed draft.
    MAILMESSAGE draft = mail("Alice Archer", "Unfinished", STATUS_DRAFT);
    // BOB has kind 0 and shows in To; CAROL has kind 1 and is held in the list without being
    // shown.
    HWND w2 = open(nullptr, &draft, nullptr, {MAKERECIPIENTENTRY("BOB", 0), MAKERECIPIENTENTRY("CAROL", 1)});
    EXPECT_EQ(textOf(w2, CREATE_TO), "BOB");
    EXPECT_TRUE(GETCOMPOSESTATE(w2)->resumedDraft);
    EXPECT_FALSE(GETCOMPOSESTATE(w2)->changed) << "the subject from the record is no change";
    EXPECT_EQ(focusedField(w2), CREATE_BODY);
}

TEST_F(CreateWindowTest, AForwardCarriesNoneOfTheMailboxsOwnFiles) {
    // A record from another workstation may name the inbox or the address book as
    // its attachment; sending the forward would copy that file to the recipients.
    for (const OwnFileName& c : NAMES_OF_OWN_FILES) {
        SCOPED_TRACE(c.stored);
        MAILMESSAGE r = mail("Mallory", "Take this");
        // The name is written over the raw bytes from the offset of the field, so one longer than
        // attachment_name runs on into the bytes after it.
        std::memcpy(r.bytes() + offsetof(MAILMESSAGE, attachment_name), c.stored, std::strlen(c.stored));
        HWND w = open(nullptr, &r);
        EXPECT_EQ(GETCOMPOSESTATE(w)->attachPath, "");
        // The handle stays in windows, where TearDown skips it as no longer alive.
        DestroyWindow(w);
    }
}

TEST_F(CreateWindowTest, ScreenToBufferWrapsTheBodyAt76Columns) {
    std::string paragraph;
    // Every third word is followed by two blanks, so a wrap that merges or loses blanks shows up
    // when the rows are joined. The paragraph comes to 214 characters: 170 in the words, 40 blanks
    // and "end.".
    for (int i = 0; i < 30; ++i) paragraph += "word" + std::to_string(i) + (i % 3 ? " " : "  ");
    paragraph += "end.";
    const std::string body = "Two short\nlines.\n\n" + paragraph + "\nBye";
    // Whatever width the editor wraps at, the grid wraps at 76.
    for (const int width : {1000, 380}) {
        HWND w = open();
        MoveWindow(w, 0, 0, width, 400, TRUE);
        harness::pump();
        type(fieldOf(w, CREATE_TO), "DAVE @ SALES, BOB");
        SetWindowTextA(fieldOf(w, CREATE_SUBJECT), (std::string("Caf\xe9 ") + std::string(80, 's')).c_str());
        type(fieldOf(w, CREATE_BODY), body);
        // The text has five lines of its own, so more than five means that the editor has wrapped
        // the paragraph at its own width, which the grid must ignore.
        ASSERT_GT(SendMessageA(fieldOf(w, CREATE_BODY), EM_GETLINECOUNT, 0, 0), 5);

        std::unique_ptr<MAILMESSAGE> r;
        std::unique_ptr<MESSAGETEXT> t;
        ASSERT_EQ(MESSAGESCREENTOBUFFER(w, r, t), 1);
        EXPECT_EQ(gridLine(*t, 0), "Two short");
        EXPECT_EQ(gridLine(*t, 1), "lines.");
        EXPECT_EQ(gridLine(*t, 2), "");
        std::string joined;
        int i = 3;
        // A row that ends in a blank continues on the next one; the first row without it ends the
        // paragraph. The test for an empty row comes first because back() needs a character, and
        // the limit of 20 stops the loop if the grid is wrong.
        for (; i < 20 && !gridLine(*t, i).empty() && gridLine(*t, i).back() == ' '; ++i) {
            EXPECT_LE(gridLine(*t, i).size(), 76u) << width;
            EXPECT_GT(gridLine(*t, i).size(), 60u) << "filled up to the word that did not fit";
            joined += gridLine(*t, i);
        }
        // The loop stops at the paragraph's last row without adding it.
        joined += gridLine(*t, i);
        EXPECT_EQ(joined, paragraph) << width;
        // Two rows of 76 hold 152 characters, too few for 214, so the paragraph takes rows 3, 4
        // and 5. "Bye" is then row 6, and the count of lines is 7.
        EXPECT_EQ(i, 5) << width;  // three grid lines for the paragraph
        EXPECT_EQ(gridLine(*t, i + 1), "Bye");
        EXPECT_EQ(COUNTMESSAGELINES(*t), i + 2);

        // 85 characters were set, since setting the text from the program is not held to the
        // field's typing limit. The record keeps 67 of them: "Café " is 5, and 62 of the 80
        // letters follow.
        EXPECT_EQ(FIELDTEXT(r->subject), std::string("Caf\x82 ") + std::string(62, 's')) << "67 characters, OEM";
        EXPECT_EQ(FIELDTEXT(r->user), "DAVE") << "the first recipient only";
        EXPECT_EQ(FIELDTEXT(r->host), "SALES");
        EXPECT_EQ(r->own_mark, MARK_SET);
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->registered, 0);
        EXPECT_NE(r->stamp[STAMP_DAY], 0);
        DestroyWindow(w);
    }
}

TEST_F(CreateWindowTest, SendIsRefusedWithoutToOrSubject) {
    struct Case {
        const char* to;
        const char* subject;
        const char* box;
        std::uint32_t help;
        int focus;
    };
    const Case cases[] = {
        {"", "Hello", "A 'To:' Message Recipient is Required!", HELP_TO_REQUIRED, CREATE_TO},
        {"BOB", "", "This field is required!", HELP_FIELD_REQUIRED, CREATE_SUBJECT},
    };
    for (const Case& c : cases) {
        HWND w = open();
        SetWindowTextA(fieldOf(w, CREATE_TO), c.to);
        // SetWindowTextA leaves the field unmodified, so the flag is set by hand to make the
        // window take To as typed by the user.
        SendMessageA(fieldOf(w, CREATE_TO), EM_SETMODIFY, TRUE, 0);
        SetWindowTextA(fieldOf(w, CREATE_SUBJECT), c.subject);
        // The focus starts in the body, so finding it in To or Subject afterwards shows that the
        // refusal moved it to the field that is missing.
        SetFocus(fieldOf(w, CREATE_BODY));
        ui.boxes.clear();
        SendMessageA(w, WM_COMMAND, CREATE_CMD_SENDREGISTERED, 0);
        ASSERT_EQ(ui.boxes.size(), 1u) << c.box;
        EXPECT_EQ(ui.boxes[0].text, c.box);
        EXPECT_EQ(ui.boxes[0].helpContext, c.help);
        // 0xF0 picks the icon part of the style; the buttons are not checked here.
        EXPECT_EQ(ui.boxes[0].style & 0xF0, VL_MB_ICONERROR);
        EXPECT_EQ(focusedField(w), c.focus);
    }
    // A refused message leaves no trace, neither in the recipient's inbox nor in the sender's log.
    EXPECT_TRUE(recordsIn(hostMailbox("CORP", bob) + "MAIL.DAT").empty());
    EXPECT_TRUE(mailLog().empty());
}

TEST_F(CreateWindowTest, SendRegisteredReachesUsersOfTwoServersAndLogsThem) {
    HWND w = open();
    SetFocus(fieldOf(w, CREATE_TO));
    type(fieldOf(w, CREATE_TO), "bob, dave @ sales");
    press(VK_TAB);
    type(fieldOf(w, CREATE_SUBJECT), "Contract");
    SetFocus(fieldOf(w, CREATE_BODY));
    type(fieldOf(w, CREATE_BODY), "Please sign.\nAlice");
    // A partial selection is set first, so that a font change that resets it would be noticed.
    SendMessageA(fieldOf(w, CREATE_BODY), EM_SETSEL, 2, 6);
    SendMessageA(w, WM_COMMAND, CREATE_CMD_FONT, 0);  // the fixed OEM font, keeping the selection
    EXPECT_NE(SendMessageA(fieldOf(w, CREATE_BODY), WM_GETFONT, 0, 0), 0);
    DWORD start = 0, end = 0;
    SendMessageA(fieldOf(w, CREATE_BODY), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 6u);
    ui.boxes.clear();
    press(VK_F10, {.alt = true});

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Message Sent to 2 User(s).");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MESSAGE_SENT);
    EXPECT_EQ(ui.boxes[0].style & 0xF0, VL_MB_ICONINFORMATION);
    EXPECT_EQ(ui.waitDepth, 0);
    for (const auto& [server, id] : {std::pair{"CORP", bob}, std::pair{"SALES", dave}}) {
        const auto inbox = recordsIn(hostMailbox(server, id) + "MAIL.DAT");
        ASSERT_EQ(inbox.size(), 1u) << server;
        EXPECT_EQ(inbox[0].status, STATUS_UNREAD);
        EXPECT_EQ(inbox[0].registered, REGISTERED_YES);
        // The delivered copy has the mark cleared, although the record made from the screen
        // carries MARK_SET there.
        EXPECT_EQ(inbox[0].own_mark, 0);
        EXPECT_EQ(inbox[0].font_mark, MARK_SET);
        EXPECT_EQ(FIELDTEXT(inbox[0].user), "ALICE");
        EXPECT_EQ(FIELDTEXT(inbox[0].from_name), "Alice Archer");
        EXPECT_EQ(FIELDTEXT(inbox[0].subject), "Contract");
    }
    const auto log = mailLog();
    // A registered message is logged once for each recipient, here two records for one send; the
    // plain send in the next test logs nothing.
    ASSERT_EQ(log.size(), 2u);
    for (const MAILMESSAGE& r : log) {
        EXPECT_EQ(r.status, STATUS_UNREAD);
        EXPECT_EQ(FIELDTEXT(r.subject), "Contract");
    }
    EXPECT_EQ(textOf(w, CREATE_TO), "BOB, DAVE @ SALES");
    EXPECT_FALSE(GETCOMPOSESTATE(w)->changed);
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w)) << "a sent message closes without a question";
}

TEST_F(CreateWindowTest, ToTypedAndSentAtOnceIsSentToWhatWasTyped) {
    HWND w = open();
    type(fieldOf(w, CREATE_SUBJECT), "Lunch");
    type(fieldOf(w, CREATE_BODY), "At noon?");
    // To is filled last and not left before sending, so the send itself has to take over what was
    // typed.
    SetFocus(fieldOf(w, CREATE_TO));
    type(fieldOf(w, CREATE_TO), "carol, nobody");
    ui.boxes.clear();
    press(VK_F10, {.shift = true});
    ASSERT_EQ(ui.boxes.size(), 2u);
    // The failure is shown first, in a box of its own, and the name typed without a server is
    // reported with the user's own, CORP. The closing box counts only the one delivered message.
    EXPECT_EQ(ui.boxes[0].text, "Mail Not Sent to NOBODY @ CORP.\rUser Does Not Exist!");
    EXPECT_EQ(ui.boxes[1].text, "Message Sent to 1 User(s).");
    const auto inbox = recordsIn(hostMailbox("CORP", carol) + "MAIL.DAT");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].registered, REGISTERED_NO);
    EXPECT_TRUE(mailLog().empty());
    EXPECT_EQ(textOf(w, CREATE_TO), "CAROL") << "the recipient that could not be reached is gone";
}

TEST_F(CreateWindowTest, FunctionKeysGiveTheirCommands) {
    Recorder main("ZRWinView");
    HWND savedMain = HWNDMAIN;
    // HWNDMAIN is global; pointing it at the recorder brings the commands meant for the main
    // window here, and the old value goes back at the end of the test.
    HWNDMAIN = main.hwnd;
    HWND w = open();
    struct Case {
        int field;
        UINT vk;
        Mods mods;
        const char* box;  // the box the command shows; null: none
    };
    const Case cases[] = {
        {CREATE_TO, VK_F10, {.shift = true}, "A 'To:' Message Recipient is Required!"},
        {CREATE_SUBJECT, VK_F10, {.alt = true}, "A 'To:' Message Recipient is Required!"},
        {CREATE_FROM, VK_F8, {}, "Message will be discarded.\rContinue?"},
        {CREATE_BODY, VK_F9, {}, nullptr},
        {CREATE_BODY, VK_F9, {.shift = true}, nullptr},
        {CREATE_TO, VK_F6, {}, nullptr},
        {CREATE_TO, VK_INSERT, {}, nullptr},
    };
    // Shift+F9 files the message: the folder list comes up, and is cancelled.
    int folderLists = 0;
    // The driver must exist before the key is pressed, because the dialog runs inside press().
    // Returning false keeps it waiting, so a second folder list would be counted as well.
    harness::DialogDriver cancel("Select Mail Folder:", 0, [&](HWND box) {
        ++folderLists;
        harness::post(box, IDCANCEL);
        return false;
    });
    for (const Case& c : cases) {
        ui.boxes.clear();
        SetFocus(fieldOf(w, c.field));
        press(c.vk, c.mods);
        if (c.box) {
            ASSERT_EQ(ui.boxes.size(), 1u) << c.vk;
            EXPECT_EQ(ui.boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(ui.boxes.empty()) << c.vk << ": " << (ui.boxes.empty() ? "" : ui.boxes[0].text);
        }
        // Each key here is refused, cancelled or harmless to the window, so all cases can share
        // one.
        EXPECT_TRUE(IsWindow(w));
    }
    EXPECT_EQ(textOf(w, CREATE_SUBJECT), "") << "F9 types nothing";
    EXPECT_EQ(folderLists, 1) << "Shift+F9 alone brings up the folder list";

    // F1 asks the main window for help on the field, and the field sees the key too.
    main.commands.clear();
    SetFocus(fieldOf(w, CREATE_SUBJECT));
    press(VK_F1);
    ASSERT_EQ(main.commands.size(), 1u);
    EXPECT_EQ(main.commands[0].id, static_cast<WPARAM>(MAIN_CMD_HELP));
    EXPECT_EQ(reinterpret_cast<HWND>(main.commands[0].param), fieldOf(w, CREATE_SUBJECT));
    EXPECT_EQ(HELPCAT, HELP_CREATE_WINDOW);
    // The Help menu: editing keys has its own topic, the index and the about box
    // are the main window's.
    main.commands.clear();
    // The three commands are passed on in the order given. The first arrives as the plain help
    // command and differs only in HELPCAT, which the other two leave as it is.
    for (WPARAM id : {CREATE_CMD_KEYSHELP, CREATE_CMD_HELPINDEX, CREATE_CMD_ABOUT}) SendMessageA(w, WM_COMMAND, id, 0);
    harness::pump();
    ASSERT_EQ(main.commands.size(), 3u);
    EXPECT_EQ(main.commands[0].id, static_cast<WPARAM>(MAIN_CMD_HELP));
    EXPECT_EQ(HELPCAT, HELP_CREATE_EDITING_KEYS);
    EXPECT_EQ(main.commands[1].id, static_cast<WPARAM>(MAIN_CMD_HELPINDEX));
    EXPECT_EQ(main.commands[2].id, static_cast<WPARAM>(MAIN_CMD_ABOUT));

    // Ctrl+F10 saves the message as a draft, which closes the window.
    ui.boxes.clear();
    SetFocus(fieldOf(w, CREATE_BODY));
    press(VK_F10, {.ctrl = true});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Message Draft Saved");
    EXPECT_FALSE(IsWindow(w));
    HWNDMAIN = savedMain;
}

TEST_F(CreateWindowTest, ClearMessageAsksAndKeepsTheSender) {
    RECIPIENTLIST list{MAKERECIPIENTENTRY("BOB", 0), MAKERECIPIENTENTRY("CAROL", 2)};
    // CREATEMAILMESSAGE is called directly because open() has no parameter for an attachment path.
    HWND w = CREATEMAILMESSAGE(nullptr, nullptr, nullptr, list, "C:\\REPORT.TXT", false);
    windows.push_back(w);
    harness::pump();
    type(fieldOf(w, CREATE_SUBJECT), "Report");
    type(fieldOf(w, CREATE_BODY), "Attached.");
    // From is altered so that the check below tells a sender that was kept from one that was
    // filled in again.
    SetWindowTextA(fieldOf(w, CREATE_FROM), "Alice A.");

    // The answer is set before the command, since the question is asked and answered within the
    // SendMessageA call.
    ui.answer(VL_IDCANCEL);
    SendMessageA(w, WM_COMMAND, CREATE_CMD_CLEAR, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_CLEAR_MESSAGE);
    // 0xFF covers the buttons as well as the icon, so both are checked.
    EXPECT_EQ(ui.boxes[0].style & 0xFF, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(textOf(w, CREATE_BODY), "Attached.");

    ui.answer(VL_IDOK);
    SendMessageA(w, WM_COMMAND, CREATE_CMD_CLEAR, 0);
    for (int id : {CREATE_TO, CREATE_SUBJECT, CREATE_BODY}) EXPECT_EQ(textOf(w, id), "") << id;
    EXPECT_EQ(textOf(w, CREATE_FROM), "Alice A.");
    const COMPOSESTATE& s = *GETCOMPOSESTATE(w);
    // The whole list is emptied, including CAROL, whose kind keeps her out of the To field.
    EXPECT_TRUE(s.recipients.empty());
    EXPECT_TRUE(s.attachPath.empty());
    for (const harness::DrawnText& t : painted(w)) EXPECT_EQ(t.text.find("Attached File"), std::string::npos);
}

TEST_F(CreateWindowTest, ClosingAsksOnlyWhenSubjectOrBodyChanged) {
    HWND plain = open();
    SetWindowTextA(fieldOf(plain, CREATE_TO), "BOB");  // To and From changes lose nothing
    SendMessageA(plain, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(plain));

    HWND w = open();
    type(fieldOf(w, CREATE_BODY), "Dear Bob,");
    // One answer is used for each dialog: Cancel for Escape, then OK for the Exit command. The
    // driver is done when none is left.
    std::vector<int> answers = {IDCANCEL, IDOK};
    std::uint32_t helpWhileUp = 0;
    bool draftOffered = true;
    std::string text;
    harness::DialogDriver driver("Velantrix! Electronic Mail", CREATE_CMD_SAVEDRAFT, [&](HWND box) {
        // Everything is read before the button is pressed, because the press ends the dialog and
        // the help context is wanted as it stands while the box is up.
        helpWhileUp = HELPCAT;
        draftOffered = IsWindowEnabled(GetDlgItem(box, CREATE_CMD_SAVEDRAFT)) != 0;
        text = harness::staticTexts(box).at(0);
        harness::press(box, answers.front());
        answers.erase(answers.begin());
        return answers.empty();
    });
    SetFocus(fieldOf(w, CREATE_BODY));
    press(VK_ESCAPE);
    EXPECT_TRUE(IsWindow(w)) << "Cancel keeps the window";
    EXPECT_EQ(text, "Message will be Discarded.  CONTINUE?");
    EXPECT_EQ(helpWhileUp, HELP_MESSAGE_SAVE);
    EXPECT_TRUE(draftOffered);
    EXPECT_EQ(textOf(w, CREATE_BODY), "Dear Bob,");
    SendMessageA(w, WM_COMMAND, CREATE_CMD_EXIT, 0);
    harness::pump();
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(IsWindow(w)) << "OK closes it";
}

// Each instance owns its own create windows, so another one running changes nothing.
TEST_F(CreateWindowTest, ClosingTheMainWindowClosesCreateWindowsFirst) {
    for (bool otherInstance : {false, true}) {
        SCOPED_TRACE(otherInstance ? "another instance running" : "alone");
        HWND otherMain = nullptr;
        if (otherInstance) {
            // The other instance's main window: a top-level window of the main class.
            otherMain = CreateWindowA("ZRWin", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, HINST, nullptr);
            ASSERT_NE(otherMain, nullptr);
            windows.push_back(otherMain);
        }
        HWND main = CREATEMAINWINDOW(20, 20, 600, 300);
        windows.push_back(main);
        ShowWindow(main, SW_SHOWNORMAL);
        HWND untouched = open(main);
        HWND written = open(main);
        type(fieldOf(written, CREATE_SUBJECT), "Half done");
        type(fieldOf(written, CREATE_BODY), "Not saved anywhere yet.");
        // Minimized on purpose: the close must restore the window before asking, or the user would
        // not see which message is meant.
        ShowWindow(written, SW_MINIMIZE);
        BringWindowToTop(untouched);  // asked first
        harness::pump();

        // The driver captures the variable by reference, so changing it later changes the answer
        // given to the second close.
        int answer = IDCANCEL;
        int asked = 0;
        harness::DialogDriver driver("Velantrix! Electronic Mail", CREATE_CMD_SAVEDRAFT, [&](HWND box) {
            ++asked;
            harness::press(box, answer);
            return false;
        });
        SendMessageA(main, WM_CLOSE, 0, 0);
        harness::pump();
        // Only the window with text asks. The untouched one closes silently, and it stays closed
        // even though Cancel then keeps the main window open.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(IsWindow(main)) << "the user kept a message open";
        ASSERT_TRUE(IsWindow(written));
        EXPECT_FALSE(IsIconic(written)) << "restored to be asked";
        EXPECT_EQ(textOf(written, CREATE_SUBJECT), "Half done");
        EXPECT_EQ(textOf(written, CREATE_BODY), "Not saved anywhere yet.");
        EXPECT_FALSE(IsWindow(untouched));

        answer = IDOK;
        SendMessageA(main, WM_CLOSE, 0, 0);
        harness::pump();
        // The count runs on over both closes: one question was cancelled and one accepted.
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(IsWindow(written));
        EXPECT_FALSE(IsWindow(main));
        if (otherMain) {
            EXPECT_TRUE(IsWindow(otherMain));
        }
    }
}

TEST_F(CreateWindowTest, BodyOutOfSpaceIsReported) {
    HWND w = open();
    // The body is filled to exactly its limit of 12288, and the caret is put at the end with
    // nothing selected, so one more character must grow the text and can't replace any.
    SetWindowTextA(fieldOf(w, CREATE_BODY), std::string(12288, 'x').c_str());
    SendMessageA(fieldOf(w, CREATE_BODY), EM_SETSEL, 12288, 12288);
    // 70 characters go to a field that takes 68, so the last two are refused without a message
    // box.
    type(fieldOf(w, CREATE_SUBJECT), std::string(70, 's'));
    EXPECT_TRUE(ui.boxes.empty()) << "a full Subject is only full";
    EXPECT_EQ(EDITERRORFLAG, 0);
    type(fieldOf(w, CREATE_BODY), "y");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Edit Control Out of Space!");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_OUT_OF_SPACE);
    EXPECT_EQ(EDITERRORFLAG, 1);
    // The refused character leaves the body at its full length, with nothing cut off.
    EXPECT_EQ(GetWindowTextLengthA(fieldOf(w, CREATE_BODY)), 12288);
}
