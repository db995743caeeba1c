/*
 * Runs the Win32 user-interface services against real windows: the generic dialogs, progress box,
 * message boxes, F1 hook, help commands and wait cursor. Tests put a Win32Ui in force through
 * SETUI, then call the program's free functions as any caller would. A modal dialog or box does
 * not return until it is closed, so a DialogDriver created beforehand examines it and presses its
 * buttons while it is up. HELPCAT is the shared state to watch: a dialog or box sets its own
 * context while it is up, the earlier one comes back afterwards, and a help request shows the
 * topic in force at that moment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "shell/program_globals.h"
#include "harness.h"
#include "platform/help/help_contexts.h"
#include "platform/help/help_file.h"
#include "platform/help/help_viewer.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/app_win.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"

using harness::DialogDriver;

namespace {
// The caption the driver looks for when a generic dialog comes up; the message boxes below use
// PROGRAM_NAME_HEADER instead.
constexpr const char* kFileDialogCaption = "Velantrix! Electronic Mail";

// Gives each test a fresh visible main window with the focus and a Win32Ui of its own.
class WithMainWindow : public testing::Test {
protected:
    void SetUp() override {
        main = CREATEMAINWINDOW(100, 100, 600, 400);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetForegroundWindow(main);
        SetFocus(main);
        harness::pump();
        // Kept so that TearDown can put it back; `ui` is a member and lives no longer than the
        // fixture.
        previousUi = SETUI(&ui);
    }
    void TearDown() override {
        // Put back before the fixture's `ui` is destroyed, or the program would keep a pointer to
        // a dead object.
        SETUI(previousUi);
        // A test may have destroyed the main window itself, as the help file test does.
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
    }
    HWND main = nullptr;
    Win32Ui ui;
    Ui* previousUi = nullptr;
};

// What reached the main window as MAIN_CMD_HELP: the help context in force at that
// moment and the window the request came from.
struct HelpCommandSeen {
    // Copied on arrival, because the box puts the earlier context back before the test can look.
    std::uint32_t helpContext;
    HWND from;
};

// Subclasses the main window to record help commands on their way in. Each message still goes on
// to the real procedure, so the help viewer opens as usual. Only one spy can exist at a time,
// since the procedure finds it through a single static pointer.
class HelpCommandSpy {
public:
    explicit HelpCommandSpy(HWND main) : main_(main) {
        // Set before the procedure is swapped, because `proc` uses the pointer without testing it.
        self() = this;
        old_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~HelpCommandSpy() {
        // The old procedure goes back before the pointer is cleared; a message reaching `proc`
        // after that would go through null.
        if (IsWindow(main_)) SetWindowLongPtrA(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
        self() = nullptr;
    }
    std::vector<HelpCommandSeen> seen;

private:
    static HelpCommandSpy*& self() {
        static HelpCommandSpy* spy = nullptr;
        return spy;
    }
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        HelpCommandSpy* s = self();
        if (m == WM_COMMAND && LOWORD(w) == MAIN_CMD_HELP) {
            // Recorded before the real procedure runs, so HELPCAT is still what the requester left
            // there; lParam carries the window that asked.
            s->seen.push_back({HELPCAT, reinterpret_cast<HWND>(l)});
        }
        return CallWindowProcA(s->old_, h, m, w, l);
    }
    HWND main_;
    WNDPROC old_ = nullptr;
};

// ShowCursor has no way to ask for the count, only to change it and return the new value. Raising
// from 0 returns 1, the second call drops it again, and 1 - 1 gives the 0 that was there.
int cursorShowCount() {
    const int raised = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return raised - 1;
}
}  // namespace

// Every listed button gets its own run of the dialog, since pressing one ends it.
TEST_F(WithMainWindow, GenericDialogsReturnThePressedButtonWithTheirHelpContext) {
    struct Case {
        const char* name;
        std::uint32_t help;
        const char* fileName;  // the text for GENERICDLG_TEXT, or none
        std::vector<std::pair<int, const char*>> buttons;
        const char* label;
    };
    // The ampersand in A&B.TXT must appear in the text unchanged, and the last case passes no file
    // name, which must leave the text empty.
    const Case cases[] = {
        {"REPLACE_FILE", HELP_REPLACE_FILE, "C:\\MAIL\\REPORT.TXT", {{IDOK, "&Overwrite"}, {IDCANCEL, "&Cancel"}},
         "File Already Exists:"},
        {"FILE_EXISTS", HELP_FILE_EXISTS, "C:\\MAIL\\A&B.TXT",
         {{IDOK, "&Append"}, {FILE_EXISTS_OVERWRITE, "&Overwrite"}, {IDCANCEL, "&Cancel"}}, "File Already Exists:"},
        {"MESSAGE_SAVE", HELP_MESSAGE_SAVE, nullptr,
         {{IDOK, "&OK"}, {IDCANCEL, "&Cancel"}, {CREATE_CMD_SAVEDRAFT, "Save &Draft"}},
         "Message will be Discarded.  CONTINUE?"},
        {"REPLACE_FILE", HELP_REPLACE_FILE, nullptr, {{IDCANCEL, "&Cancel"}}, "File Already Exists:"},
    };
    for (const Case& c : cases) {
        for (const auto& [id, caption] : c.buttons) {
            SCOPED_TRACE(std::string(c.name) + " / " + caption);
            // None of the cases uses this context, so both the change while the dialog is up and
            // the return afterwards can be seen.
            HELPCAT = HELP_VIEW_WINDOW;
            std::string text300, buttonText;
            std::vector<std::string> labels;
            std::uint32_t contextWhileUp = 0;
            // Must exist before DOGENERICDLG is called, which returns only once a button is
            // pressed. The texts are copied here because the dialog's controls are gone by then.
            DialogDriver driver(kFileDialogCaption, id, [&](HWND box) {
                text300 = harness::itemText(box, GENERICDLG_TEXT);
                buttonText = harness::itemText(box, id);
                labels = harness::staticTexts(box);
                contextWhileUp = HELPCAT;
                harness::press(box, id);
                return true;
            });
            const int result = DOGENERICDLG(HINST, main, c.name, c.fileName, c.help);
            EXPECT_TRUE(driver.done());
            EXPECT_EQ(result, id);
            EXPECT_EQ(buttonText, caption);
            EXPECT_THAT(labels, testing::Contains(c.label));
            EXPECT_EQ(text300, c.fileName ? c.fileName : "");
            EXPECT_EQ(contextWhileUp, c.help);
            EXPECT_EQ(HELPCAT, HELP_VIEW_WINDOW) << "the context before the dialog comes back";
        }
    }
}

TEST_F(WithMainWindow, ProgressBoxShowsItsLinesWhileItLives) {
    // Declared outside the block so the handle can still be tested after the progress box's
    // destructor has run.
    HWND box = nullptr;
    {
        GenericProgressBox progress(HINST, main, STRING(140));  // "Deleting Tagged Messages."
        box = progress.window();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(IsWindowVisible(box));
        EXPECT_EQ(GetWindow(box, GW_OWNER), main);
        EXPECT_EQ(harness::windowText(box), PROGRAM_NAME_HEADER);
        EXPECT_THAT(harness::staticTexts(box), testing::Contains("Please Be Patient..."));
        EXPECT_EQ(harness::itemText(box, GENERIC_LINE1), STRING(140));
        EXPECT_EQ(harness::itemText(box, GENERIC_LINE2), "");
        progress.setLine(GENERIC_LINE2, "INBOX");
        EXPECT_EQ(harness::itemText(box, GENERIC_LINE2), "INBOX");
    }
    // Leaving the block destroyed `progress`, and its window must have gone with it.
    EXPECT_FALSE(IsWindow(box));

    // Neither owner nor text is required: a null text leaves the first line empty.
    GenericProgressBox unowned(HINST, nullptr, nullptr);
    ASSERT_NE(unowned.window(), nullptr);
    EXPECT_EQ(GetWindow(unowned.window(), GW_OWNER), nullptr);
    EXPECT_EQ(harness::itemText(unowned.window(), GENERIC_LINE1), "");
}

// Every window of the program is disabled while a box is up, whatever its owner, and
// a window disabled before stays disabled after.
TEST_F(WithMainWindow, MessageBoxesDisableEveryProgramWindowWhileUp) {
    HWND other = CreateWindowA("ZRWinView", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                               300, 200, nullptr, nullptr, HINST, nullptr);
    HWND disabled = CreateWindowA("ZRWinView", "disabled", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  80, 80, 300, 200, nullptr, nullptr, HINST, nullptr);
    ASSERT_TRUE(other && disabled);
    EnableWindow(disabled, FALSE);
    // The cast is needed because a bare nullptr would keep the list's element type from being
    // deduced as HWND.
    for (HWND owner : {main, other, static_cast<HWND>(nullptr)}) {
        SCOPED_TRACE(owner == main ? "owned by the main window"
                     : owner    ? "owned by another window"
                                : "without owner");
        // Both start as true, so the checks below fail if the driver never saw the box.
        bool mainEnabled = true, otherEnabled = true;
        DialogDriver driver(PROGRAM_NAME_HEADER, 0, [&](HWND box) {
            mainEnabled = IsWindowEnabled(main);
            otherEnabled = IsWindowEnabled(other);
            harness::press(box, IDOK);
            return true;
        });
        MESSAGEERRORBOX(owner, "Is every window disabled?", PROGRAM_NAME_HEADER,
                        VL_MB_OK | VL_MB_ICONINFORMATION, HELP_DELETE_TAGGED);
        EXPECT_TRUE(driver.done());
        EXPECT_FALSE(mainEnabled);
        EXPECT_FALSE(otherEnabled);
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_TRUE(IsWindowEnabled(other));
        // The box may enable again only what it disabled itself.
        EXPECT_FALSE(IsWindowEnabled(disabled));
    }
    DestroyWindow(other);
    DestroyWindow(disabled);
}

// The same key has to give two topics, the box's while it is up and the main window's once it has
// closed.
TEST_F(WithMainWindow, F1InAMessageBoxAsksHelpForTheBoxThenTheMainWindowForItsOwn) {
    F1HookScope hook;
    ASSERT_TRUE(hook.installed());
    HelpCommandSpy spy(main);
    ASSERT_EQ(HELPCAT, HELP_MAIN_WINDOW);

    HWND keyTarget = nullptr;
    // The driver calls this again for as long as it returns false: the first call posts F1, later
    // ones wait for the command, and only then is OK pressed.
    DialogDriver driver(PROGRAM_NAME_HEADER, 0, [&](HWND box) {
        if (!keyTarget) {
            keyTarget = GetFocus();
            // Without a focus inside the box the key goes to the box itself.
            if (!keyTarget || GetAncestor(keyTarget, GA_ROOT) != box) keyTarget = box;
            // Posted rather than sent, because the hook sees only messages that the box's own loop
            // retrieves.
            PostMessageA(keyTarget, WM_KEYDOWN, VK_F1, 0x003B0001);
            return false;
        }
        // Closing the box sooner would bring the old context back before the help command had read
        // the box's.
        if (spy.seen.empty()) return false;
        harness::press(box, IDOK);
        return true;
    });
    MESSAGEERRORBOX(main, "Press F1 for help.", PROGRAM_NAME_HEADER,
                    VL_MB_OK | VL_MB_ICONINFORMATION, HELP_DELETE_TAGGED);
    ASSERT_TRUE(driver.done());
    ASSERT_EQ(spy.seen.size(), 1u);
    EXPECT_EQ(spy.seen[0].helpContext, HELP_DELETE_TAGGED);
    EXPECT_EQ(spy.seen[0].from, keyTarget);

    PostMessageA(main, WM_KEYDOWN, VK_F1, 0x003B0001);
    harness::pump();
    ASSERT_EQ(spy.seen.size(), 2u);
    EXPECT_EQ(spy.seen[1].helpContext, HELP_MAIN_WINDOW);
    EXPECT_EQ(spy.seen[1].from, main);

    // The real viewer answered both: it now shows the main window's topic.
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    const std::string file = HELPFILENAME(module);
    HWND viewer = HELPVIEWERWINDOW(file.c_str());
    ASSERT_NE(viewer, nullptr);
    char title[128] = {};
    GetDlgItemTextA(viewer, HELPVIEW_TITLE, title, sizeof title);
    EXPECT_STREQ(title, "Main Window");
    // The viewer is told to quit so that it does not stay up into the next test.
    HELPVIEW(nullptr, file.c_str(), HelpCommand::Quit, 0);
}

// The hook sees messages of dialog, message-box and menu loops; only an F1 key-down
// there is taken, everything else goes down the chain.
TEST_F(WithMainWindow, F1HookTakesOnlyF1InDialogsBoxesAndMenus) {
    // Static because a hook procedure is a plain function pointer, so the lambda can capture
    // nothing.
    static int earlierHookCalls = 0;
    // Installed before the F1 hook, so it comes after it in the chain and counts just what the F1
    // hook passes on.
    struct EarlierHook {
        HHOOK h = SetWindowsHookExA(
            WH_MSGFILTER,
            [](int code, WPARAM w, LPARAM l) -> LRESULT {
                if (code >= 0) ++earlierHookCalls;
                return CallNextHookEx(nullptr, code, w, l);
            },
            nullptr, GetCurrentThreadId());
        ~EarlierHook() { UnhookWindowsHookEx(h); }
    } earlier;
    F1HookScope hook;
    ASSERT_TRUE(hook.installed());

    struct Case { int code; UINT message; WPARAM key; bool taken; };
    // The rows that are not taken each differ from a taken one in a single respect: the loop's
    // code, the message or the key.
    const Case cases[] = {
        {MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, true},  {MSGF_MENU, WM_KEYDOWN, VK_F1, true},
        {MSGF_MESSAGEBOX, WM_KEYDOWN, VK_F1, true}, {MSGF_SCROLLBAR, WM_KEYDOWN, VK_F1, false},
        {MSGF_DIALOGBOX, WM_KEYUP, VK_F1, false},   {MSGF_DIALOGBOX, WM_KEYDOWN, VK_F2, false},
        {MSGF_MENU, WM_SYSKEYDOWN, VK_F1, false},
    };
    // Stands in as the window the key was pressed in; its handle must come back as the posted
    // command's lParam.
    HWND target = GetDesktopWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " message " << c.message
                                        << " key " << c.key);
        // Clears out earlier messages, so that a command found below can only come from this case.
        harness::pump();
        earlierHookCalls = 0;
        MSG msg{target, c.message, c.key, 0x003B0001, 0, {}};
        // Runs the message-filter hooks directly, without a real dialog or menu loop, and returns
        // nonzero when one of them took the message.
        const BOOL swallowed = CallMsgFilterA(&msg, c.code);
        EXPECT_EQ(swallowed != FALSE, c.taken);
        EXPECT_EQ(earlierHookCalls, c.taken ? 0 : 1);
        MSG posted;
        // Removed without being dispatched, so the main window never acts on it and no help opens.
        const bool got = PeekMessageA(&posted, main, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(got, c.taken);
        if (got) {
            EXPECT_EQ(LOWORD(posted.wParam), MAIN_CMD_HELP);
            EXPECT_EQ(reinterpret_cast<HWND>(posted.lParam), target);
        }
    }
    REMOVEF1HOOK();
    EXPECT_EQ(LPFNOLDFILTERFUNC, nullptr);
    MSG msg{target, WM_KEYDOWN, VK_F1, 0, 0, {}};
    EXPECT_FALSE(CallMsgFilterA(&msg, MSGF_DIALOGBOX)) << "removed: F1 is not taken";
}

TEST_F(WithMainWindow, HelpCommandsOpenTheProgramsHelpFile) {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    const std::string file = HELPFILENAME(module);
    // Gives an empty string when no viewer is open for the file.
    auto shownTitle = [&] {
        char title[128] = {};
        HWND viewer = HELPVIEWERWINDOW(file.c_str());
        if (viewer) GetDlgItemTextA(viewer, HELPVIEW_TITLE, title, sizeof title);
        return std::string(title);
    };

    HELPCAT = HELP_DELETE_TAGGED;
    SendMessageA(main, WM_COMMAND, MAIN_CMD_HELP, 0);
    EXPECT_EQ(shownTitle(), "Delete Tagged Messages");
    SendMessageA(main, WM_COMMAND, MAIN_CMD_HELPINDEX, 0);
    EXPECT_EQ(shownTitle(), "Index");
    // HELPCAT is global and outlives the test; the F1 test expects to start with the main window's
    // context.
    HELPCAT = HELP_MAIN_WINDOW;
    // The program no longer needs its help once the main window is gone.
    DestroyWindow(main);
    harness::pump();
    EXPECT_EQ(HELPVIEWERWINDOW(file.c_str()), nullptr);
}

TEST(WaitCursor, HourglassAndShowCountNestAndComeBack) {
    Win32Ui ui;
    Ui* previous = SETUI(&ui);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    SetCursor(arrow);
    // Compared against instead of a fixed number, since the count at the start depends on the
    // machine.
    const int count = cursorShowCount();

    // Each BEGINWAIT returns what its own ENDWAIT needs, so nested waits must end in reverse
    // order. The inner one puts back the hourglass, the outer one the arrow.
    void* outer = BEGINWAIT();
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(cursorShowCount(), count + 1);
    void* inner = BEGINWAIT();
    EXPECT_EQ(cursorShowCount(), count + 2);
    ENDWAIT(inner);
    EXPECT_EQ(GetCursor(), wait) << "the outer wait still holds";
    EXPECT_EQ(cursorShowCount(), count + 1);
    ENDWAIT(outer);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(cursorShowCount(), count);
    // `ui` is local to this test, so the program must not be left pointing at it.
    SETUI(previous);
}
