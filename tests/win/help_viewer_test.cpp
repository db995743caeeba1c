/*
 * Drives the help viewer with small help files written to a temporary directory, then reads its
 * title, text, list and buttons back through their control ids. A viewer belongs to a file path:
 * HELPVIEW opens, redirects or closes it, and HELPVIEWERWINDOW finds its window. Key presses and
 * clicks are sent straight to the controls and followed by a pump, so each check sees the settled
 * page. The last test uses the program's own help file instead.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/help/help_contexts.h"
#include "platform/help/help_viewer.h"

namespace {

// The topics are not in title order, so the index test can tell sorting from file order. The first
// topic has a paragraph broken over two lines, a blank line and an indented line, to show which
// breaks survive.
const char kTestHelp[] =
    ".help Test Help\n"
    ".topic 10 Main Window\n"
    "The main window lists\n"
    "messages.\n"
    "\n"
    " Enter\tread\n"
    ".topic 300 Read Message\n"
    "A view window shows one message.\n"
    ".topic 1001 Memory Allocation Error\n"
    "Not enough memory.\n";

std::string tempDir() {
    char base[MAX_PATH];
    GetTempPathA(sizeof(base), base);
    // The process id keeps test programs running at the same time out of each other's files.
    std::string dir = std::string(base) + "vl-help-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::string writeFile(const std::string& path, const std::string& content) {
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string text(HWND viewer, int id) { return harness::windowText(GetDlgItem(viewer, id)); }

// IsWindowVisible also looks at the parents, so a control in a hidden viewer counts as not shown.
bool shown(HWND viewer, int id) { return IsWindowVisible(GetDlgItem(viewer, id)) != FALSE; }

std::vector<std::string> listItems(HWND viewer) {
    HWND list = GetDlgItem(viewer, HELPVIEW_LIST);
    std::vector<std::string> items;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // LB_GETTEXTLEN leaves out the terminating null; LB_GETTEXT writes it over the string's
        // own terminator.
        std::string s(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        items.push_back(s);
    }
    return items;
}

std::string selectedItem(HWND viewer) {
    const LRESULT sel = SendMessageA(GetDlgItem(viewer, HELPVIEW_LIST), LB_GETCURSEL, 0, 0);
    // No selection gives an empty string instead of an index that at() would reject.
    if (sel == LB_ERR) return {};
    return listItems(viewer).at(static_cast<std::size_t>(sel));
}

void click(HWND viewer, int id) {
    SendMessageA(GetDlgItem(viewer, id), BM_CLICK, 0, 0);
    harness::pump();
}

// Sent directly to the control, so it works whichever window has the focus. Since nothing
// translates the message, no WM_CHAR follows.
void key(HWND viewer, int id, WPARAM vk) {
    SendMessageA(GetDlgItem(viewer, id), WM_KEYDOWN, vk, 0);
    harness::pump();
}

// Each search resumes after the window found last; starting from null begins at the first
// top-level window. Every viewer on the desktop counts, so one left open would upset later tests.
int viewerCount() {
    int n = 0;
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VLHelpViewer", nullptr)) != nullptr) ++n;
    return n;
}

class HelpViewer : public testing::Test {
protected:
    void SetUp() override {
        dir = tempDir();
        help = writeFile(dir + "\\TEST.HLP", kTestHelp);
    }
    void TearDown() override {
        // Viewers are closed before their files are deleted. Asking for OTHER.HLP does no harm in
        // tests that never opened it, as Quit with nothing open succeeds.
        for (const std::string& f : {help, dir + "\\OTHER.HLP"}) HELPVIEW(nullptr, f.c_str(), HelpCommand::Quit, 0);
        harness::pump();
        DeleteFileA(help.c_str());
        DeleteFileA((dir + "\\OTHER.HLP").c_str());
        DeleteFileA((dir + "\\BAD.HLP").c_str());
        // Works only on an empty directory, so it comes after the file deletions.
        RemoveDirectoryA(dir.c_str());
    }
    // Checks the result of HELPVIEW against expect and returns the window either way, since a call
    // can report failure and still open a viewer.
    HWND open(HelpCommand command, std::uint32_t context, bool expect = true) {
        EXPECT_EQ(HELPVIEW(nullptr, help.c_str(), command, context), expect);
        harness::pump();
        return HELPVIEWERWINDOW(help.c_str());
    }
    std::string dir, help;
};

}  // namespace

TEST_F(HelpViewer, OpensAtAContextWithItsTitleAndText) {
    HWND viewer = open(HelpCommand::Context, 10);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(IsWindowVisible(viewer));
    EXPECT_EQ(harness::windowText(viewer), "Test Help");
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Main Window");
    // The two lines of the paragraph are joined by a space, while the blank line and the indented
    // line keep their breaks.
    EXPECT_EQ(text(viewer, HELPVIEW_TEXT), "The main window lists messages.\r\n\r\n Enter\tread");
    EXPECT_TRUE(shown(viewer, HELPVIEW_TEXT));
    EXPECT_FALSE(shown(viewer, HELPVIEW_LIST));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, HELPVIEW_BACK_BUTTON))) << "nothing to go back to";
    EXPECT_EQ(GetParent(viewer), nullptr);
    // GetParent reports an owner only for pop-up windows, so the owner is asked for separately.
    EXPECT_EQ(GetWindow(viewer, GW_OWNER), nullptr) << "a top-level window of its own";
}

TEST_F(HelpViewer, ContextWithoutTopicOpensTheIndexAndSaysSo) {
    // False because the topic was not found, yet the viewer must still open, on its index.
    HWND viewer = open(HelpCommand::Context, 4242, false);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Index");
    EXPECT_NE(text(viewer, HELPVIEW_NOTE).find("no help topic for context 4242"), std::string::npos)
        << text(viewer, HELPVIEW_NOTE);
    EXPECT_TRUE(shown(viewer, HELPVIEW_NOTE));
    EXPECT_TRUE(shown(viewer, HELPVIEW_LIST));
    EXPECT_FALSE(shown(viewer, HELPVIEW_TEXT));
    // Sorted by title: "Memory Allocation Error" comes before "Read Message", though it is last in
    // the file.
    EXPECT_EQ(listItems(viewer),
              (std::vector<std::string>{"Main Window", "Memory Allocation Error", "Read Message"}));
}

TEST_F(HelpViewer, IndexLeadsToTopicsAndBackRetracesThePages) {
    HWND viewer = open(HelpCommand::Index, 0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Index");
    EXPECT_EQ(text(viewer, HELPVIEW_NOTE).find("no help topic"), std::string::npos);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, HELPVIEW_INDEX_BUTTON)));

    // Enter on a title opens it.
    SendMessageA(GetDlgItem(viewer, HELPVIEW_LIST), LB_SETCURSEL, 2, 0);
    // Item 2 of the sorted list is "Read Message".
    key(viewer, HELPVIEW_LIST, VK_RETURN);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Read Message");
    EXPECT_EQ(text(viewer, HELPVIEW_TEXT), "A view window shows one message.");

    // The Index button comes back with that topic selected; a double click opens another.
    click(viewer, HELPVIEW_INDEX_BUTTON);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Index");
    EXPECT_EQ(selectedItem(viewer), "Read Message");
    SendMessageA(GetDlgItem(viewer, HELPVIEW_LIST), LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL sends no notification, so the double click is reported to the viewer by hand,
    // as the list would do it.
    SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(HELPVIEW_LIST, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(GetDlgItem(viewer, HELPVIEW_LIST)));
    harness::pump();
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Memory Allocation Error");

    // Back by button and by Backspace, all the way to the first page.
    click(viewer, HELPVIEW_BACK_BUTTON);
    // The pages visited were Index, Read Message, Index, Memory Allocation Error, so three steps
    // back show Index, Read Message and Index again.
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Index");
    // The key goes to the control that the current page shows: the list on the index, the text on
    // a topic.
    key(viewer, HELPVIEW_LIST, VK_BACK);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Read Message");
    key(viewer, HELPVIEW_TEXT, VK_BACK);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Index");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, HELPVIEW_BACK_BUTTON)));
}

TEST_F(HelpViewer, ALaterCallReusesTheViewerAndBringsItBack) {
    HWND viewer = open(HelpCommand::Context, 10);
    ASSERT_NE(viewer, nullptr);
    ShowWindow(viewer, SW_MINIMIZE);
    EnableWindow(viewer, FALSE);  // as a task-modal message box leaves it
    harness::pump();

    // One call must restore, enable and redirect the same window.
    EXPECT_EQ(open(HelpCommand::Context, 300), viewer);
    EXPECT_EQ(viewerCount(), 1);
    EXPECT_FALSE(IsIconic(viewer));
    EXPECT_TRUE(IsWindowEnabled(viewer));
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Read Message");
    // Reuse adds to the history instead of starting it over, so the page from before the second
    // call is still reachable.
    click(viewer, HELPVIEW_BACK_BUTTON);
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Main Window");

    // The same file by another spelling of its path is the same viewer; another file
    // gets a viewer of its own.
    std::string lower = help;
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(HELPVIEW(nullptr, lower.c_str(), HelpCommand::Index, 0));
    EXPECT_EQ(HELPVIEWERWINDOW(lower.c_str()), viewer);
    const std::string other = writeFile(dir + "\\OTHER.HLP", kTestHelp);
    EXPECT_TRUE(HELPVIEW(nullptr, other.c_str(), HelpCommand::Context, 1001));
    harness::pump();
    HWND second = HELPVIEWERWINDOW(other.c_str());
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, viewer);
    EXPECT_EQ(viewerCount(), 2);
}

TEST_F(HelpViewer, QuitClosesTheViewerOfThatFileOnly) {
    // Quit without a viewer counts as success and must not create one.
    EXPECT_TRUE(HELPVIEW(nullptr, help.c_str(), HelpCommand::Quit, 0)) << "nothing open: nothing to do";
    EXPECT_EQ(viewerCount(), 0);

    HWND viewer = open(HelpCommand::Context, 10);
    const std::string other = writeFile(dir + "\\OTHER.HLP", kTestHelp);
    ASSERT_TRUE(HELPVIEW(nullptr, other.c_str(), HelpCommand::Context, 10));
    EXPECT_TRUE(HELPVIEW(nullptr, help.c_str(), HelpCommand::Quit, 0));
    harness::pump();
    // The handle itself must be dead, the lookup by path must forget it, and the other file's
    // viewer must stay.
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(HELPVIEWERWINDOW(help.c_str()), nullptr);
    EXPECT_NE(HELPVIEWERWINDOW(other.c_str()), nullptr);

    // Esc in the viewer closes it as well.
    key(HELPVIEWERWINDOW(other.c_str()), HELPVIEW_TEXT, VK_ESCAPE);
    EXPECT_EQ(viewerCount(), 0);
}

TEST_F(HelpViewer, AnUnreadableFileIsReportedAndOpensNothing) {
    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"missing", dir + "\\NONE.HLP", "cannot be opened"},
        {"damaged", writeFile(dir + "\\BAD.HLP", ".help T\n.topic ten A\nx\n"), "Line 2:"},
    };
    for (const Case& c : cases) {
        // Must exist before the call: the message box is modal, so HELPVIEW does not return until
        // the button is pressed. A new one per case starts with no seen text.
        harness::BoxAnswerer answer("Help", IDOK);
        EXPECT_FALSE(HELPVIEW(nullptr, c.path.c_str(), HelpCommand::Context, 10)) << c.what;
        EXPECT_NE(answer.seenText().find(c.path), std::string::npos) << c.what << ": " << answer.seenText();
        EXPECT_NE(answer.seenText().find(c.says), std::string::npos) << c.what << ": " << answer.seenText();
        EXPECT_EQ(viewerCount(), 0) << c.what;
    }
}

// The build puts the program's help file beside the program; the window tests
// live in the same directory.
TEST(ProgramHelpFile, OpensBesideTheProgramWithEveryTopicInItsIndex) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof(module));
    std::string path(module);
    // Keeps the directory with its final separator. Were there none, npos + 1 wraps to 0 and the
    // bare file name is left.
    path = path.substr(0, path.find_last_of("\\/") + 1) + "VELANTRW.HLP";

    ASSERT_TRUE(HELPVIEW(nullptr, path.c_str(), HelpCommand::Context, HELP_MAIN_WINDOW)) << path;
    harness::pump();
    HWND viewer = HELPVIEWERWINDOW(path.c_str());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(harness::windowText(viewer), "Velantrix! Help");
    EXPECT_EQ(text(viewer, HELPVIEW_TITLE), "Main Window");
    EXPECT_TRUE(HELPVIEW(nullptr, path.c_str(), HelpCommand::Index, 0));
    // The index must have as many entries as the program has help contexts, so a topic missing
    // from the file shows up here.
    EXPECT_EQ(listItems(viewer).size(), std::size(HELP_CONTEXTS));
    // This test has no fixture to clean up after it, so it closes its viewer itself.
    HELPVIEW(nullptr, path.c_str(), HelpCommand::Quit, 0);
    harness::pump();
}
