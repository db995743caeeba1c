/*
 * Checks what the main window's list and footer paint for a folder file of known content: column
 * texts, order, selection, scrolling and the message count. Tests write records first and then
 * call open(), or write later and send a timer message so that the list looks again. The painted
 * texts are collected through the harness and compared by row, with the newest message at display
 * index 0 while the file keeps it last. The largest test builds a folder of a million records and
 * drags the real scroll bar, to show that positions beyond 16 bits survive.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/logged_in_network.h"
#include "harness.h"
#include "platform/dos/dos_file.h"
#include "resources/commands.h"
#include "shell/app_win.h"
#include "shell/footer_win.h"
#include "shell/main_list_win.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"

namespace {
class MainListOnNetwork : public LoggedInNetwork {
protected:
    // Stays null until open() is called. IsWindow(nullptr) is false, so TearDown copes with a test
    // that has not opened a window.
    HWND main = nullptr;

    // Called by the test itself, so that mail can be stored before the list first reads the
    // folder. A failing ASSERT in here leaves this helper, not the test that called it.
    void open(int width = 900, int height = 400) {
        main = CREATEMAINWINDOW(20, 20, width, height);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWNORMAL);
        SetFocus(main);
        harness::pump();
    }
    void TearDown() override {
        // The window goes before the network underneath it is taken down.
        if (IsWindow(main)) DestroyWindow(main);
        harness::pump();
        LoggedInNetwork::TearDown();
    }

    // The texts painted on the row of display index p (heading: p = -1).
    std::vector<std::string> row(int p) {
        const MainListView& v = MAINLIST();
        const int y = v.lh * (p - v.list.top + 1);
        std::vector<std::string> out;
        for (const harness::DrawnText& t : harness::paintedTexts(main))
            if (t.at.y == y && !t.text.empty()) out.push_back(t.text);
        return out;
    }
    static bool has(const std::vector<std::string>& texts, const std::string& want) {
        return std::find(texts.begin(), texts.end(), want) != texts.end();
    }
    std::string footerCount() {
        // Keeps the last matching text in the collected paint. The result is empty if the footer
        // painted no count, which then fails the comparison with the expected text.
        std::string last;
        for (const harness::DrawnText& t : harness::paintedTexts(HWNDFOOTER))
            if (t.text.find("Messages") != std::string::npos) last = t.text;
        return last;
    }
};
}  // namespace

TEST_F(MainListOnNetwork, ShowsTheInboxNewestFirstWithTheUserInTheFooter) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Budget", 'Y', 8, 9));
    // The last two arguments are day and hour: this row is expected to show 12/9/26 and 13:30.
    // Appended second, it is the newest and comes up in row 0.
    appendTo(NEW_MAIL, mail("Carol Cole", "Lunch on Friday?", 'N', 9, 13));
    open();
    EXPECT_EQ(MAINLIST().list.count, 2);
    EXPECT_EQ(harness::windowText(main), "Velantrix! E-Mail:  NEW-Mail Folder");

    const auto heading = row(-1);
    for (const char* h : {"Status:", "From:", "Subject:", "Date:", "Time:", "Attachment:"})
        EXPECT_TRUE(has(heading, h)) << h;
    const auto newest = row(0);
    EXPECT_TRUE(has(newest, "NEW"));
    EXPECT_TRUE(has(newest, "Carol Cole"));
    EXPECT_TRUE(has(newest, "Lunch on Friday?"));
    char date[16], time[16];  // in the workstation's own date and time form
    BUILDDATE(date, 12, 9, 26);
    BUILDTIME(time, 13, 30);
    EXPECT_TRUE(has(newest, date));
    EXPECT_TRUE(has(newest, time));
    const auto older = row(1);
    EXPECT_FALSE(has(older, "NEW"));  // already read
    EXPECT_TRUE(has(older, "Budget"));

    bool identity = false;
    for (const harness::DrawnText& t : harness::paintedTexts(HWNDFOOTER))
        identity |= t.text == "Alice Archer (ALICE @ CORP)";
    EXPECT_TRUE(identity);
    EXPECT_EQ(footerCount(), "     1 of 2 Messages");
}

TEST_F(MainListOnNetwork, MailLogColumnsShowWhatBecameOfEachMessage) {
    MAILMESSAGE read = mail("Alice Archer", "Contract", 'Y');
    // The user field holds user and server in one text of fixed size, and snprintf ends it with a
    // null within that size.
    std::snprintf(read.user.data(), read.user.size(), "%s", "BOB@CORP");
    read.stamp = {26, 12, 10, 15, 5, 0, 0xFF, 0};
    appendTo(MAIL_LOG, read);
    // A status the log has no wording for. The row must still appear with its subject, but must
    // not claim that the message was read.
    MAILMESSAGE odd = mail("Alice Archer", "Odd status", 'Q');
    appendTo(MAIL_LOG, odd);
    open();
    MAINLISTSHOWFOLDER(main, MAIL_LOG);
    harness::pump();
    EXPECT_EQ(harness::windowText(main), "Velantrix! E-Mail:  Mail-Log Folder");
    const auto heading = row(-1);
    EXPECT_TRUE(has(heading, "To:"));
    EXPECT_FALSE(has(heading, "From:"));
    EXPECT_FALSE(has(heading, "Time:"));
    const auto odd0 = row(0);
    EXPECT_TRUE(has(odd0, "Odd status"));
    EXPECT_FALSE(has(odd0, "Read"));
    const auto read1 = row(1);
    char date[16], time[16];
    BUILDDATE(date, 12, 10, 26);
    BUILDTIME(time, 15, 5);
    EXPECT_TRUE(has(read1, std::string("Read ") + date + " " + time));
    EXPECT_TRUE(has(read1, "BOB"));  // cut at the "@"
    // Away from the inbox the menu offers the way back.
    char item[32] = {};
    GetMenuStringA(GetMenu(main), 70, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&New Mail");
}

TEST_F(MainListOnNetwork, EmptyFolderAndClicksAndHome) {
    open(500, 400);  // narrower than the list, so it scrolls sideways
    EXPECT_EQ(MAINLIST().list.count, 0);
    // With nothing selected the footer gives the count alone, without the "1 of" part.
    EXPECT_EQ(footerCount(), "            0 Messages");
    EXPECT_TRUE(row(0).empty());

    for (int i = 0; i < 5; ++i) appendTo(NEW_MAIL, mail("Bob Baker", ("Note " + std::to_string(i)).c_str()));
    SendMessageA(main, WM_TIMER, MAIN_TIMER_TICK, 0);
    harness::pump();
    ASSERT_EQ(MAINLIST().list.count, 5);
    // A click far below the last row selects the last message.
    const int lh = MAINLIST().lh;
    // Row 0 starts at lh, so 12 * lh would be row 11. With five messages the selection is held at
    // the last one, index 4, shown as 5 of 5.
    SendMessageA(main, WM_LBUTTONDOWN, 0, MAKELPARAM(10, lh * 12));
    EXPECT_EQ(MAINLIST().list.sel, 4);
    EXPECT_EQ(footerCount(), "     5 of 5 Messages");
    // Home from the right: first message and left edge together.
    SendMessageA(main, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    ASSERT_EQ(MAINLIST().list.hpos, 5);
    SendMessageA(main, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(MAINLIST().list.sel, 0);
    EXPECT_EQ(MAINLIST().list.hpos, 0);
}

TEST_F(MainListOnNetwork, MailAppendedByAnotherProcessAppearsOnTheNextTick) {
    for (int i = 0; i < 3; ++i) appendTo(NEW_MAIL, mail("Bob Baker", ("Old " + std::to_string(i)).c_str()));
    open();
    SendMessageA(main, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(MAINLIST().list.sel, 1);

    std::string host;
    // The folder path is a DOS path. The other process needs the path of the same file on the
    // host.
    ASSERT_TRUE(DOSHOSTPATH(mailFolderPath(NEW_MAIL), host));
    nwtest::Process other({nwtest::toolPath("vlmail"), "append", host, "--subject", "Fresh news",
                           "--from-user", "CAROL", "--from-server", "CORP"},
                          {});
    // Waits for the other process to end, so the record is complete in the file before the list
    // looks.
    ASSERT_EQ(other.wait().exitCode, 0);

    SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
    harness::pump();
    EXPECT_EQ(MAINLIST().list.count, 4);
    EXPECT_EQ(MAINLIST().list.sel, 1);  // the same index, now the next older message
    EXPECT_TRUE(has(row(0), "Fresh news"));
}

TEST_F(MainListOnNetwork, AccentedSubjectsShowInTheWindowsSet) {
    // The literal is split before the "e" because that letter is a hex digit and would otherwise
    // become part of the escape. On the way to the screen 81 becomes FC, E1 becomes DF and 82
    // becomes E9.
    appendTo(NEW_MAIL, mail("Bob Baker", "Gr\x81\xE1" "e, caf\x82", 'Y'));  // as the DOS set stores it
    open();
    EXPECT_TRUE(has(row(0), "Gr\xFC\xDF" "e, caf\xE9"));
}

namespace {
// Sees what the scroll bar itself holds at the moment it reports the end of a drag.
WNDPROC listProc = nullptr;
// Stays -1 if no release was reported, which the range check after the drag then catches.
int trackAtRelease = -1;
LRESULT CALLBACK watchThumb(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
        // The message has just 16 bits for the position. The scroll bar itself gives the full
        // 32-bit value while the drag is being reported, so the test takes it from there.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS};
        if (GetScrollInfo(hwnd, SB_VERT, &si)) trackAtRelease = si.nTrackPos;
    }
    return CallWindowProcA(listProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST_F(MainListOnNetwork, AMillionMessagesCountAndScrollInFull) {
    constexpr long kCount = 1000000;
    std::string host;
    ASSERT_TRUE(DOSHOSTPATH(mailFolderPath(NEW_MAIL), host));
    // Sparse: only the newest record is written, the rest read as empty records.
    std::ofstream(host, std::ios::binary).close();
    {
        // Opening for both reading and writing does not create a file, hence the empty one made
        // just before. The block closes the stream, so the record is on file before the window
        // opens.
        std::fstream out(host, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(out);
        MAILMESSAGE newest = mail("Bob Baker", "Newest", 'Y');
        // Record 999999 is the last of the million, and the last record is the newest, so it comes
        // up in row 0.
        out.seekp(static_cast<std::streamoff>(kCount - 1) * MAILMESSAGE_SIZE);
        out.write(reinterpret_cast<const char*>(&newest), sizeof newest);
    }
    open();
    ASSERT_EQ(MAINLIST().list.count, kCount);
    EXPECT_EQ(footerCount(), "     1 of 1000000 Messages");
    EXPECT_TRUE(has(row(0), "Newest"));
    SendMessageA(main, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(MAINLIST().list.sel, kCount - 1);
    EXPECT_EQ(footerCount(), "     1000000 of 1000000 Messages");
    SendMessageA(main, WM_KEYDOWN, VK_HOME, 0);

    // The user drags the thumb from the top to the middle of the bar and lets go.
    listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchThumb)));
    SCROLLBARINFO bar{sizeof bar};
    ASSERT_TRUE(GetScrollBarInfo(main, OBJID_VSCROLL, &bar));
    // The thumb's top and bottom are measured from the start of the bar, so the bar's own top is
    // added to get a point on the screen.
    POINT grab{(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
               bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
    POINT drop{grab.x, (bar.rcScrollBar.top + bar.rcScrollBar.bottom) / 2};
    // Mouse moves and the button release carry client coordinates, while the press on the scroll
    // bar further down takes screen coordinates. That is why drop is converted and grab is not.
    ScreenToClient(main, &drop);
    harness::pump();
    trackAtRelease = -1;
    // The bar's own drag loop takes the moves that follow the press from the queue.
    PostMessageA(main, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(drop.x, drop.y));
    PostMessageA(main, WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    // Does not return until the drag loop has taken the button release, so the two messages above
    // must already be in the queue.
    SendMessageA(main, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(grab.x, grab.y));
    harness::pump();
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc));
    // A position that had passed through a signed 16-bit number could not be this large, so the
    // comparison with the selection below shows that nothing was cut off.
    ASSERT_GT(trackAtRelease, 32767);
    ASSERT_LT(trackAtRelease, kCount - 1);
    const int landed = MAINLIST().list.sel;
    EXPECT_EQ(landed, trackAtRelease);
    EXPECT_EQ(footerCount(), "     " + std::to_string(landed + 1) + " of 1000000 Messages");
    SCROLLINFO si{sizeof si, SIF_POS | SIF_RANGE};
    ASSERT_TRUE(GetScrollInfo(main, SB_VERT, &si));
    EXPECT_EQ(si.nMax, kCount - 1);
    EXPECT_EQ(si.nPos, landed);

    // That row is the message a view window shows, and closing the view brings the
    // list back to it.
    {
        std::fstream out(host, std::ios::in | std::ios::out | std::ios::binary);
        MAILMESSAGE there = mail("Carol Cole", "Landed here", 'Y');
        // Turns a display index into a record number: for landed = 500000 it is 999999 - 500000 =
        // 499999. The record is overwritten in place, so the count stays a million.
        out.seekp(static_cast<std::streamoff>(kCount - 1 - landed) * MAILMESSAGE_SIZE);
        out.write(reinterpret_cast<const char*>(&there), sizeof there);
    }
    // No timer message is sent in between, so painting the row has to bring up the new content of
    // the record.
    EXPECT_TRUE(has(row(landed), "Landed here"));
    SendMessageA(main, WM_COMMAND, MAIN_CMD_READ, 0);
    harness::pump();
    HWND view = FindWindowA("ZRWinView", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(harness::windowText(view), "Message:  Landed here");
    bool position = false;
    for (const harness::DrawnText& t : harness::paintedTexts(view))
        position |= t.text == "Message " + std::to_string(landed + 1) + " of 1000000";
    EXPECT_TRUE(position);
    SetFocus(main);
    // Moves the selection away first. Otherwise the last check would pass even if closing the view
    // did nothing to the list.
    SendMessageA(main, WM_KEYDOWN, VK_HOME, 0);
    ASSERT_EQ(MAINLIST().list.sel, 0);
    SendMessageA(view, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(MAINLIST().list.sel, landed);
}
