// The client's two sides of a registered message, each run as its own workstation
// process by tests/e2e/registered_receipt.sh: the reader (whose view window marks
// the message read and drops the receipt) and the sender (whose main window's next
// timer tick shows the log entry read). Without VL_E2E_DIR they are skipped.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scripted_ui.h"
#include "compose/receipts.h"
#include "harness.h"
#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_shell.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/window_globals_win.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
const char kSubject[] = "Registered e2e";

// A file the script and the two processes signal each other with.
std::string signalFile(const char* name) {
    std::string dir = std::getenv("VL_E2E_DIR");
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;  // the script's directory seen from Wine
    return dir + "/" + name;
}
void raise(const char* name) { std::FILE* f = std::fopen(signalFile(name).c_str(), "w"); if (f) std::fclose(f); }
// Pumps messages until the other side raises the signal; false when it never came.
bool awaitSignal(const char* name) {
    for (int i = 0; i < 1200; ++i) {
        if (std::filesystem::exists(signalFile(name))) return true;
        harness::pump(100);
    }
    return false;
}

class TwoWorkstations : public testing::Test {
protected:
    HWND main = nullptr;
    std::unique_ptr<ScriptedUi> ui;

    void SetUp() override {
        if (!std::getenv("VL_E2E_DIR")) GTEST_SKIP() << "run by tests/e2e/registered_receipt.sh";
        ASSERT_EQ(NWLOADSHELL(), 1);
        ui = std::make_unique<ScriptedUi>();
        ASSERT_TRUE(CHOOSEMAILSERVER());
        LOADIDENTITY();
        main = CREATEMAINWINDOW(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetFocus(main);
        harness::pump();
    }
    void TearDown() override {
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
        EXPECT_TRUE(!ui || ui->boxes.empty()) << ui->boxes.front().text;
        ui.reset();
        NWSTOPSHELL();
    }
    std::vector<std::string> row(int p) {
        const MainListView& v = MAINLIST();
        const int y = v.lh * (p - v.list.top + 1);
        std::vector<std::string> out;
        for (const harness::DrawnText& t : harness::paintedTexts(main))
            if (t.at.y == y && !t.text.empty()) out.push_back(t.text);
        return out;
    }
    static bool has(const std::vector<std::string>& texts, const std::string& s) {
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    }
    static bool hasPrefix(const std::vector<std::string>& texts, const std::string& s) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(s, 0) == 0; });
    }
};
}  // namespace

TEST_F(TwoWorkstations, SenderSeesTheLogEntryReadOnTheNextTick) {
    ASSERT_STREQ(CURRENT_USER, "ALICE");
    SendMessageA(main, WM_COMMAND, MAIN_CMD_MAILLOG, 0);
    harness::pump();
    ASSERT_STREQ(CURRENT_FOLDER, "Mail-Log");
    ASSERT_EQ(MAINLIST().list.count, 1);
    const auto before = row(0);
    EXPECT_TRUE(has(before, kSubject));
    EXPECT_TRUE(hasPrefix(before, "Unread ")) << before.front();
    raise("sender-ready");

    ASSERT_TRUE(awaitSignal("reader-done"));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    const auto after = row(0);
    MAILMESSAGE log;
    GETMAILMESSAGEBRIEF(mailFolderPath(MAIL_LOG), log, 0, 1);
    ASSERT_EQ(log.status, 'Y');
    EXPECT_EQ(log.stamp[STAMP_HUNDREDTHS], 0xFF);
    char date[16], time[16];
    BUILDDATE(date, log.stamp[STAMP_MONTH], log.stamp[STAMP_DAY], log.stamp[STAMP_YEAR]);
    BUILDTIME(time, log.stamp[STAMP_HOUR], log.stamp[STAMP_MINUTE]);
    EXPECT_TRUE(has(after, std::string("Read ") + date + " " + time));
    // The receipt was taken.
    DosSearch search;
    DosFindData found;
    EXPECT_NE(search.first(mailFolderPath("") + "*.RED", DOS_ATTR_NORMAL, found), 0);
}

TEST_F(TwoWorkstations, ReaderShowsTheMessageAndDropsTheReceipt) {
    ASSERT_STREQ(CURRENT_USER, "BOB");
    ASSERT_GE(MAINLIST().list.count, 1);
    const auto listed = row(0);
    EXPECT_TRUE(has(listed, "NEW"));
    EXPECT_TRUE(has(listed, kSubject));
    EXPECT_TRUE(has(listed, "Alice Archer"));

    SendMessageA(main, WM_COMMAND, MAIN_CMD_READ, 0);
    harness::pump();
    HWND view = GetActiveWindow();
    ASSERT_NE(VIEWSTATEOF(view), nullptr);
    EXPECT_EQ(harness::windowText(view), std::string("Message:  ") + kSubject);
    MAILMESSAGE r;
    GETMAILMESSAGEBRIEF(mailFolderPath(NEW_MAIL), r, 0, MAINLIST().list.count);
    EXPECT_EQ(r.status, 'Y');

    // The receipt waits in ALICE's mailbox on CORP.
    std::array<char, MAILBOXPATH_ROOM> alice{};
    ASSERT_EQ(BUILDFILENAME(alice, "ALICE", ""), 1);
    DosSearch search;
    DosFindData found;
    if (NWCURRENTSHELL() && NWCURRENTSHELL()->overTcp()) {
        // A server lists no other user's mailbox; ALICE's side sees the receipt taken.
        EXPECT_EQ(search.first(std::string(alice.data()) + "*.RED", DOS_ATTR_NORMAL, found), DOSERR_ACCESS_DENIED);
    } else {
        ASSERT_EQ(search.first(std::string(alice.data()) + "*.RED", DOS_ATTR_NORMAL, found), 0);
        EXPECT_EQ(found.size, 14u);
    }

    if (std::getenv("VL_E2E_SHOT")) {
        // Windows wholly inside another show black in X screenshots under Wine.
        MoveWindow(main, 140, 120, 860, 560, TRUE);
        SetForegroundWindow(view);
        harness::pump(500);
        raise("view-open");
        EXPECT_TRUE(awaitSignal("shot-taken"));
    }
    SendMessageA(view, WM_CLOSE, 0, 0);
    harness::pump();
    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    EXPECT_FALSE(has(row(0), "NEW"));
}
