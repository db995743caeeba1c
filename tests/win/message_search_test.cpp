// The message search dialog from the main window: its fields and keys, what it says
// when there is nothing to search for or nothing found, the results shown as a
// folder, the commands that remove them, and a search stopped with Esc.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/window_globals_win.h"
#include "store/mail_folders.h"

namespace {
using harness::DialogDriver;
// Scenes name the dialog they expect by this caption, so it has to stay equal to the dialog's
// title text.
constexpr char kSearch[] = "Message Search:";

// A test first builds a DialogDriver with its scenes and then sends the search command. The scenes
// run while the dialog is open, and the checks on files, boxes and the current folder follow once
// the command has come back.
class MessageSearchDialog : public MainWindowFixture {
protected:
    MessageSearchDialog() : MainWindowFixture(20, 20, 900, 400) {}

    // SendMessage comes back after the command has been handled, which for the search means after
    // its dialog has closed. A driver must therefore exist before this call. The pump then works
    // off what the command left in the queue.
    void command(int id) {
        SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    }
    // The results lie in a folder file of Alice's box, so whether this file exists tells whether a
    // search left results behind.
    std::string searchFile() { return aliceBox() + "$SEARCH$.FLD"; }
    // The dialog given both criteria and OK, from its own loop.
    static DialogDriver::Scene searching(const char* from, const char* text) {
        // The lambda keeps the two pointers and not the characters, so both texts must live until
        // the scene has played; string literals do. OK is posted, so the scene ends before the
        // dialog acts on it.
        return {kSearch, MSGSEARCH_OK, [from, text](HWND box) {
                    SetDlgItemTextA(box, MSGSEARCH_FROM, from);
                    SetDlgItemTextA(box, MSGSEARCH_TEXT, text);
                    harness::post(box, MSGSEARCH_OK);
                    return true;
                }};
    }
    // Copies the texts of the boxes seen so far before it cancels. A text found in the copy was
    // thus shown while the dialog was still open, which a look at the boxes after the command
    // could not prove. Without both pointers it just cancels.
    static DialogDriver::Scene cancelling(std::vector<std::string>* boxTexts = nullptr,
                                          const ScriptedUi* seen = nullptr) {
        return {kSearch, MSGSEARCH_OK, [boxTexts, seen](HWND box) {
                    if (boxTexts && seen)
                        for (const RecordedBox& b : seen->boxes) boxTexts->push_back(b.text);
                    harness::post(box, IDCANCEL);
                    return true;
                }};
    }
    // Subjects the main window paints, top to bottom.
    std::vector<std::string> shownSubjects(const std::vector<std::string>& candidates) {
        // Painted texts come with their positions, so sorting by y gives the order of the rows.
        // Only texts equal to a candidate are kept, which drops senders, dates and captions; a
        // candidate that is not painted is simply absent from the result.
        std::vector<std::string> out;
        std::vector<harness::DrawnText> texts = harness::paintedTexts(main);
        std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.at.y < b.at.y; });
        for (const harness::DrawnText& t : texts)
            if (std::find(candidates.begin(), candidates.end(), t.text) != candidates.end()) out.push_back(t.text);
        return out;
    }
};
}  // namespace

TEST_F(MessageSearchDialog, TheDialogRefusesNoCriteriaAndStays) {
    std::uint32_t topic = 0;
    LRESULT limits[2] = {};
    bool stayed = false;
    // Two scenes for one dialog: the second can play only if the dialog is still there after OK
    // was refused, and it is the one that closes it.
    DialogDriver driver({{kSearch, MSGSEARCH_OK, [&](HWND box) {
                              // Read inside the scene, because the topic wanted is the one in
                              // force while the dialog is open.
                              topic = HELPCAT;
                              limits[0] = SendDlgItemMessageA(box, MSGSEARCH_FROM, EM_GETLIMITTEXT, 0, 0);
                              limits[1] = SendDlgItemMessageA(box, MSGSEARCH_TEXT, EM_GETLIMITTEXT, 0, 0);
                              harness::post(box, MSGSEARCH_OK);  // both fields empty
                              return true;
                          }},
                         {kSearch, MSGSEARCH_OK, [&](HWND box) {
                              stayed = true;
                              harness::post(box, IDCANCEL);
                              return true;
                          }}});
    command(MAIN_CMD_SEARCH);
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(topic, HELP_MESSAGE_SEARCH);
    EXPECT_EQ(limits[0], 100);
    EXPECT_EQ(limits[1], 100);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "No Search Criteria Specified!");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_NO_SEARCH_CRITERIA);
    // A refused search must leave no trace: no results file, and the folder shown before is still
    // the current one.
    EXPECT_FALSE(exists(searchFile()));
    EXPECT_STREQ(CURRENT_FOLDER, "NEW-Mail");
}

TEST_F(MessageSearchDialog, NothingFoundSaysSoStaysOpenAndLeavesNoSearchFolder) {
    // One message that does not match, so the search has something to read and still comes out
    // empty.
    appendTo(NEW_MAIL, mail("Bob Baker", "Lunch", 'Y'));
    std::vector<std::string> said;
    DialogDriver driver({searching("", "budget"), cancelling(&said, ui.get())});
    command(MAIN_CMD_SEARCH);
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(said, (std::vector<std::string>{"No Messages Found to Match Specified Criteria!"}));
    // The check above does not end the test when it fails, so at() is used here: with no box
    // recorded it throws instead of reading past the end.
    EXPECT_EQ(ui->boxes.at(0).helpContext, HELP_NOTHING_FOUND);
    EXPECT_FALSE(exists(searchFile()));
    EXPECT_STREQ(CURRENT_FOLDER, "NEW-Mail");
}

TEST_F(MessageSearchDialog, TheResultsAreShownAsTheSearchFolder) {
    // A second folder beside the inbox. One expected result lies in it, so a search of the inbox
    // alone would fail the test.
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", ""), 1);
    MAILMESSAGE smith = mail("John Smith", "Budget plan", 'Y');
    appendTo("WORK", smith);
    appendTo(NEW_MAIL, mail("Bob Baker", "Budget", 'Y'));
    // Matches by the user field alone: the sender's name has no "smith" in it, but SMITHJ does
    // once case is ignored. The field is cleared first so that nothing of its former content stays
    // behind the shorter text.
    MAILMESSAGE byUser = mail("Someone", "Minutes", 'Y');
    std::memset(byUser.user.data(), 0, byUser.user.size());
    std::strcpy(byUser.user.data(), "SMITHJ");
    appendTo(NEW_MAIL, byUser);
    // Has the word in its subject, which the From criterion must not look at.
    appendTo(NEW_MAIL, mail("Carol", "smith", 'Y'));
    DialogDriver driver({searching("smith", "")});
    command(MAIN_CMD_SEARCH);
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_STREQ(CURRENT_FOLDER, "$SEARCH$");
    // Of the four messages, John Smith matches by name and SMITHJ by user. Bob Baker's does not
    // match, and Carol's has the word only in the subject, so two remain.
    EXPECT_EQ(MAINLIST().list.count, 2);
    // Newest first: the inbox's match above the one from WORK.
    EXPECT_EQ(shownSubjects({"Budget plan", "Budget", "Minutes", "smith"}),
              (std::vector<std::string>{"Minutes", "Budget plan"}));
}

TEST_F(MessageSearchDialog, EveryCommandThatLeavesTheResultsDeletesThem) {
    struct Case {
        const char* what;
        int command;
        const char* then;
    };
    const Case cases[] = {
        {"Esc", MAIN_CMD_INBOX, "NEW-Mail"},
        {"Mail Log", MAIN_CMD_MAILLOG, "NEW-Mail"},
        {"another search, cancelled", MAIN_CMD_SEARCH, "NEW-Mail"},
    };
    for (const Case& c : cases) {
        // The results are written straight into the search folder, without a search. Each turn
        // needs a new one because the command of the turn before deleted it; had it not, the count
        // below would be 2 instead of 1.
        appendTo(SEARCH_FOLDER, mail("Bob Baker", "Found", 'Y'));
        MAINLISTSHOWFOLDER(main, SEARCH_FOLDER);
        ASSERT_EQ(MAINLIST().list.count, 1) << c.what;
        // Only the search command opens this dialog. In the other two turns the scene stays
        // unplayed, which is why done() is not checked here.
        DialogDriver driver({cancelling()});
        command(c.command);
        EXPECT_FALSE(exists(searchFile())) << c.what;
        EXPECT_STREQ(CURRENT_FOLDER, c.then) << c.what;
    }
    // Closing the window is the last way out of the results. It stands after the loop because no
    // command can be sent once the main window is gone.
    appendTo(SEARCH_FOLDER, mail("Bob Baker", "Found", 'Y'));
    MAINLISTSHOWFOLDER(main, SEARCH_FOLDER);
    SendMessageA(main, WM_CLOSE, 0, 0);
    harness::pump();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(exists(searchFile()));
}

TEST_F(MessageSearchDialog, EscStopsASearchAndTheDialogStays) {
    // This message matches "budget", so a search left to run would have shown it. An empty outcome
    // below can thus only come from Esc.
    appendTo(NEW_MAIL, mail("Bob Baker", "Budget", 'Y'));
    bool stayed = false;
    DialogDriver driver({{kSearch, MSGSEARCH_OK, [](HWND box) {
                              SetDlgItemTextA(box, MSGSEARCH_TEXT, "budget");
                              harness::post(box, MSGSEARCH_OK);
                              // Queued behind OK: the search finds it between two blocks.
                              PostMessageA(GetDlgItem(box, MSGSEARCH_TEXT), WM_KEYDOWN, VK_ESCAPE, 1);
                              return true;
                          }},
                         {kSearch, MSGSEARCH_OK, [&](HWND box) {
                              // Reached only if Esc ended the search and not the dialog: taken as
                              // Cancel, it would have left no dialog for this scene.
                              stayed = true;
                              harness::post(box, IDCANCEL);
                              return true;
                          }}});
    command(MAIN_CMD_SEARCH);
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(stayed);
    // A stopped search is not reported as one that found nothing, and what it had gathered is not
    // kept.
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_FALSE(exists(searchFile()));
    EXPECT_STREQ(CURRENT_FOLDER, "NEW-Mail");
}

namespace {
// The pictures of scripts/search_shot.sh: it runs a test below and takes the picture
// between the signal files "ready" and "taken" of VL_SHOT_DIR.
class SearchPictures : public MessageSearchDialog {
protected:
    std::string signals;
    // Gives false when the variable is not set, and the tests then skip themselves. It is not
    // gtest's SetUp, so each picture test has to call it first; until then signals is empty.
    bool SetUpPicture() {
        const char* dir = std::getenv("VL_SHOT_DIR");
        if (!dir) return false;
        signals = dir;
        // Wine shows the root of the Unix file system as drive Z:, so "/tmp/shot" becomes
        // "Z:/tmp/shot".
        if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
        EXPECT_EQ(SAVEMAILFOLDER({}, "PROJECTS", "Projects"), 1);
        EXPECT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", "Last year"), 1);
        struct Mail { const char* folder; const char* from; const char* subject; const char* line; int day, hour; };
        const Mail mails[] = {
            {"ARCHIVE", "Bob Baker", "Budget for the new year", "The plan is attached.", 2, 9},
            {"ARCHIVE", "Carol Cole", "Holiday rota", "Who takes which week?", 3, 10},
            {"PROJECTS", "Heidi Hall", "Sales plan, first draft", "The budget stays as it is.", 14, 11},
            {"PROJECTS", "Bob Baker", "Office move", "Boxes arrive on Monday.", 15, 15},
            {"NEW-Mail", "Bob Baker", "Budget plan: the figures", "Please read before Friday.", 21, 8},
            {"NEW-Mail", "Carol Cole", "Team lunch", "Thursday at noon.", 21, 12},
        };
        for (const Mail& m : mails) {
            MAILMESSAGE r = mail(m.from, m.subject, 'Y', m.day, m.hour);
            appendTo(m.folder, r, m.line);
        }
        MoveWindow(main, 0, 0, 768, 400, TRUE);
        // The mails were appended without the window's doing. Its folder timer message is sent by
        // hand so that the test need not wait for the timer.
        SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0);
        return true;
    }
    // The file stays empty, as its presence is the signal. If it cannot be created nothing is
    // reported here, and the wait for "taken" runs to its limit.
    void signal(const char* name) {
        std::FILE* f = std::fopen((signals + "/" + name).c_str(), "w");
        if (f) std::fclose(f);
    }
    bool taken() { return std::filesystem::exists(signals + "/taken"); }
};
}  // namespace

// docs/search-dialog.png: the dialog with both criteria typed.
TEST_F(SearchPictures, DISABLED_Dialog) {
    if (!SetUpPicture()) GTEST_SKIP() << "run by scripts/search_shot.sh";
    bool ready = false, shot = false;
    int ticks = 0;
    // A scene that returns false is called again. The first call arranges the dialog and gives the
    // signal, and later calls look for the answer.
    DialogDriver driver({{kSearch, MSGSEARCH_OK, [&](HWND box) {
                              if (!ready) {
                                  SetWindowPos(box, HWND_TOP, 120, 80, 0, 0, SWP_NOSIZE);
                                  SetDlgItemTextA(box, MSGSEARCH_FROM, "bob");
                                  SetDlgItemTextA(box, MSGSEARCH_TEXT, "budget plan");
                                  ready = true;
                                  signal("ready");
                                  return false;
                              }
                              shot = taken();
                              if (!shot && ++ticks < 3000) return false;  // about a minute at most
                              // Posted after a timeout too, so the dialog closes in either case
                              // and the missing picture shows up as shot being false.
                              harness::post(box, IDCANCEL);
                              return true;
                          }}});
    command(MAIN_CMD_SEARCH);
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(shot);
}

// docs/search-results.png: what that search found, shown in the main window.
TEST_F(SearchPictures, DISABLED_Results) {
    if (!SetUpPicture()) GTEST_SKIP() << "run by scripts/search_shot.sh";
    DialogDriver driver({searching("bob", "budget plan")});
    command(MAIN_CMD_SEARCH);
    ASSERT_TRUE(driver.done());
    ASSERT_STREQ(CURRENT_FOLDER, "$SEARCH$");
    // Both of Bob's budget mails match: one has "Budget plan" in its subject, the other has
    // "Budget" in the subject and "plan" in the text. Heidi's is ruled out by its sender, and
    // Bob's office move has neither word.
    EXPECT_EQ(MAINLIST().list.count, 2);
    SetForegroundWindow(main);
    SetFocus(main);
    harness::pump(500);
    signal("ready");
    bool shot = false;
    // No dialog loop runs here, so the test itself keeps pumping and the window can repaint while
    // the picture is taken. The number of rounds is bounded, so a missing picture fails the test
    // instead of hanging it.
    for (int i = 0; i < 1200 && !shot; ++i) {
        shot = taken();
        harness::pump(100);
    }
    EXPECT_TRUE(shot);
}
