// Broadcast messages on screen: the main window's timer takes them from the shell
// and lists them in one notice window, which never takes the keyboard away; the
// user can turn the notices off, and a new-mail notice brings the list up to date.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/broadcast_sender.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/broadcast_notice_win.h"
#include "shell/main_list_win.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/mail_folders.h"

namespace {
class BroadcastNotice : public MainWindowFixture {
protected:
    BroadcastNotice() : MainWindowFixture(40, 40, 640, 400) {}

    // Workstations TEST-B (BOB on CORP) and TEST-C (CAROL on CORP).
    std::unique_ptr<NwShell> other, third;
    int bobId = 0, carolId = 0;
    std::uint8_t aliceOnCorp = 0;
    std::map<std::string, std::string> profile;

    void SetUp() override {
        SETPROFILEREADER([this](std::string_view section, std::string_view key) {
            return profile[std::string(section) + "/" + std::string(key)];
        });
        SETPROFILEWRITER([this](std::string_view section, std::string_view key, std::string_view value) {
            profile[std::string(section) + "/" + std::string(key)] = value;
            return true;
        });
        readBroadcastNoticesSetting();
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        aliceOnCorp = GETCONNECTION();
        other = NwShell::open(root.path, "TEST-B");
        ASSERT_TRUE(other);
        third = NwShell::open(root.path, "TEST-C");
        ASSERT_TRUE(third);
        bobId = attachAndLogin(*other, "CORP", "BOB");
        carolId = attachAndLogin(*third, "CORP", "CAROL");
        ASSERT_NE(bobId, 0);
        ASSERT_NE(carolId, 0);
    }
    void TearDown() override {
        if (HWND w = broadcastNoticeWindow()) DestroyWindow(w);
        MainWindowFixture::TearDown();
        SETPROFILEREADER({});
        SETPROFILEWRITER({});
        readBroadcastNoticesSetting();
    }

    // What SEND does on BOB's or CAROL's workstation: a broadcast to ALICE.
    void send(NwShell& station, int from, const std::string& text) {
        ASSERT_TRUE(sendBroadcast(station, from, aliceOnCorp, text));
    }
    void tick() {
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
        harness::pump();
    }
    // What the notice window lists, one "time<tab>sender<tab>text" line a message.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        HWND list = GetDlgItem(broadcastNoticeWindow(), NOTICE_LIST);
        const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char line[512] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
            out.emplace_back(line);
        }
        return out;
    }
    static std::string now() {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        char text[16];
        BUILDTIME(text, t.wHour, t.wMinute);
        return text;
    }
    // The messages of ALICE's connection still waiting in the shell.
    int waiting() {
        int n = 0;
        std::string text;
        while (NWCURRENTSHELL()->takeBroadcast(PREFERREDCONNECTION - 1, text)) ++n;
        return n;
    }
    harness::MenuEntry broadcastItem() {
        const int items = GetMenuItemCount(GetMenu(main));
        harness::openPopup(main, items - 3);
        for (const harness::MenuEntry& e : harness::menuEntries(GetSubMenu(GetMenu(main), items - 3)))
            if (e.id == MAIN_CMD_BROADCASTS) return e;
        return {};
    }
};

TEST_F(BroadcastNotice, MessagesQueueInOneWindowWithTimeAndSender) {
    EXPECT_EQ(broadcastNoticeWindow(), nullptr);
    send(*other, bobId, "Velantrix! E-Mail for you from BOB");
    send(*other, bobId, "From BOB[2]: lunch at noon?");
    send(*third, carolId, "From CAROL[3]: the figures are in");
    const std::string before = now();
    tick();
    const std::string after = now();
    HWND w = broadcastNoticeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetWindow(w, GW_OWNER), main);
    EXPECT_EQ(harness::windowText(w), "Broadcast Messages");
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    const std::string at = got[0].substr(0, got[0].find('\t'));
    EXPECT_TRUE(at == before || at == after) << got[0];
    EXPECT_EQ(got[0], at + "\tBOB\tVelantrix! E-Mail for you from BOB");
    EXPECT_EQ(got[1], at + "\tBOB\tFrom BOB[2]: lunch at noon?");
    EXPECT_EQ(got[2], at + "\tCAROL\tFrom CAROL[3]: the figures are in");
    EXPECT_EQ(waiting(), 0);

    // Later ones join the same window; a sender gone since shows no name.
    send(*third, carolId, "From CAROL[3]: bye");
    reg(*third, 0xF1, 0x02, static_cast<uint16_t>(carolId));
    tick();
    EXPECT_EQ(broadcastNoticeWindow(), w);
    EXPECT_EQ(programWindows("ZRWinNotice").size(), 1u);
    ASSERT_EQ(lines().size(), 4u);
    EXPECT_EQ(lines()[3].substr(lines()[3].find('\t')), "\t\tFrom CAROL[3]: bye");

    // Closed, it lists only what comes after.
    SendMessageA(w, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(broadcastNoticeWindow(), nullptr);
    send(*other, bobId, "From BOB[2]: again");
    tick();
    ASSERT_NE(broadcastNoticeWindow(), nullptr);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("\tBOB\tFrom BOB[2]: again"), std::string::npos);
}

TEST_F(BroadcastNotice, ShownWithoutTakingTheKeyboardFromACreateWindow) {
    HWND create = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
    ASSERT_NE(create, nullptr);
    harness::pump();
    HWND body = GETCOMPOSESTATE(create)->fields[CREATE_BODY];
    SetForegroundWindow(create);
    SetFocus(body);
    harness::pump();
    ASSERT_EQ(GetFocus(), body);

    send(*other, bobId, "From BOB[2]: are you there?");
    tick();
    ASSERT_NE(broadcastNoticeWindow(), nullptr);
    EXPECT_TRUE(IsWindowVisible(broadcastNoticeWindow()));
    EXPECT_EQ(GetForegroundWindow(), create);
    EXPECT_EQ(GetFocus(), body);

    // Keys typed now land in the message, all of them.
    INPUT keys[4] = {};
    const WORD vk[2] = {'O', 'K'};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = vk[i / 2];
        keys[i].ki.dwFlags = i % 2 ? KEYEVENTF_KEYUP : 0;
    }
    ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
    harness::pump(100);
    EXPECT_EQ(harness::windowText(body), "ok");
}

TEST_F(BroadcastNotice, F1InTheWindowAsksForItsHelp) {
    send(*other, bobId, "From BOB[2]: help?");
    tick();
    HWND list = GetDlgItem(broadcastNoticeWindow(), NOTICE_LIST);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, WM_KEYDOWN, VK_F1, 1);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, main, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MAIN_CMD_HELP));
    EXPECT_EQ(HELPCAT, HELP_BROADCAST_NOTICES);
    // Esc closes it.
    SendMessageA(list, WM_KEYDOWN, VK_ESCAPE, 1);
    harness::pump();
    EXPECT_EQ(broadcastNoticeWindow(), nullptr);
}

TEST_F(BroadcastNotice, TurnedOffTheyAreTakenButNotShownAndTheChoiceIsKept) {
    EXPECT_TRUE(broadcastItem().checked);  // on when the profile says nothing
    SendMessageA(main, WM_COMMAND, MAIN_CMD_BROADCASTS, 0);
    EXPECT_FALSE(broadcastItem().checked);
    EXPECT_EQ(profile["Velantrix!/broadcasts"], "off");

    send(*other, bobId, "From BOB[2]: unseen");
    tick();
    EXPECT_EQ(broadcastNoticeWindow(), nullptr);
    EXPECT_EQ(waiting(), 0);

    // The next start reads it; the menu of tag mode has no such item, and the
    // item is right again after it.
    broadcastNoticesOn = true;
    readBroadcastNoticesSetting();
    EXPECT_FALSE(broadcastNoticesOn);
    appendTo(NEW_MAIL, mail("Bob", "Old", 'Y'));
    tick();
    SendMessageA(main, WM_COMMAND, MAIN_CMD_TAG, 0);
    ASSERT_TRUE(MAINLIST().tagMode);
    SendMessageA(main, WM_COMMAND, MAIN_CMD_BROADCASTS, 0);  // not in its menu: nothing
    EXPECT_FALSE(broadcastNoticesOn);
    SendMessageA(main, WM_COMMAND, MAIN_CMD_TAG, 0);
    ASSERT_FALSE(MAINLIST().tagMode);
    EXPECT_FALSE(broadcastItem().checked);

    SendMessageA(main, WM_COMMAND, MAIN_CMD_BROADCASTS, 0);
    EXPECT_TRUE(broadcastItem().checked);
    EXPECT_EQ(profile["Velantrix!/broadcasts"], "on");
    for (const char* value : {"on", "ON", "", "yes"}) {
        profile["Velantrix!/broadcasts"] = value;
        readBroadcastNoticesSetting();
        EXPECT_TRUE(broadcastNoticesOn) << value;
    }
    profile["Velantrix!/broadcasts"] = "Off";
    readBroadcastNoticesSetting();
    EXPECT_FALSE(broadcastNoticesOn);
}

// A message deleted and another delivered within one two-second file time leave
// the inbox with its size and its stamp: only the notice tells the list.
TEST_F(BroadcastNotice, ANewMailNoticeRefreshesTheListWhenTheFolderLooksTheSame) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "notices on" : "notices off");
        if (broadcastNoticesOn != on) SendMessageA(main, WM_COMMAND, MAIN_CMD_BROADCASTS, 0);
        const std::string inbox = host(mailFolderPath(NEW_MAIL));
        std::filesystem::remove(inbox);
        appendTo(NEW_MAIL, mail("Bob", "Old"));
        tick();
        ASSERT_EQ(MAINLIST().list.count, 1);
        const auto stamp = std::filesystem::last_write_time(inbox);
        std::filesystem::remove(inbox);
        appendTo(NEW_MAIL, mail("Bob", "New"));
        std::filesystem::last_write_time(inbox, stamp);

        // Nothing to see for the folder check: the list is not painted again.
        ValidateRect(main, nullptr);
        tick();
        RECT pending{};
        EXPECT_FALSE(GetUpdateRect(main, &pending, FALSE));

        send(*other, bobId, "Velantrix! E-Mail for you from BOB");
        ValidateRect(main, nullptr);
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
        EXPECT_TRUE(GetUpdateRect(main, &pending, FALSE));
        harness::pump();
        EXPECT_EQ(broadcastNoticeWindow() != nullptr, on);
        if (HWND w = broadcastNoticeWindow()) DestroyWindow(w);
    }
}
}  // namespace

namespace {
// The picture of docs/broadcast-notice.png: three messages beside the main window
// while a message is being written (scripts/broadcast_notice_shot.sh).
TEST_F(BroadcastNotice, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "run by scripts/broadcast_notice_shot.sh";
    std::string signals = dir;
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    appendTo(NEW_MAIL, mail("Carol", "Figures for the third quarter", 'Y', 9, 9));
    appendTo(NEW_MAIL, mail("Bob", "Lunch on Friday", 'N', 9, 11));
    tick();
    HWND create = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
    ASSERT_NE(create, nullptr);
    MoveWindow(create, 120, 300, 600, 400, TRUE);
    harness::pump();
    SetForegroundWindow(create);
    SetFocus(GETCOMPOSESTATE(create)->fields[CREATE_BODY]);
    SetWindowTextA(GETCOMPOSESTATE(create)->fields[CREATE_BODY], "Dear Bob,\r\n\r\nthe figures are ");
    harness::pump();
    send(*other, bobId, "Velantrix! E-Mail for you from BOB");
    send(*third, carolId,
         "From CAROL[3]: The projector in room 4 is booked from two o'clock; bring your own cable, please.");
    tick();
    send(*other, bobId, "From BOB[2]: Lunch at noon?");
    tick();
    harness::pump(200);
    std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
    if (f) std::fclose(f);
    bool taken = false;
    // The script's word, looked for every 20 ms for at most 3000 looks.
    for (int looks = 0; !(taken = std::filesystem::exists(signals + "/taken")) && looks < 3000; ++looks)
        harness::pump(20);
    EXPECT_TRUE(taken);
}
}  // namespace
