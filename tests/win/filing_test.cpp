// Filing from the view window, the create window and the main window, and Change
// Folder: the folder list as each of them uses it, and what lands on disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/retry_pauses.h"
#include "common/scripted_ui.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/app_win.h"
#include "shell/main_list_win.h"
#include "shell/program_globals.h"
#include "shell/window_globals_win.h"
#include "store/mail_folders.h"

namespace {
using harness::DialogDriver;
// Caption of the folder list. Each scene below names it first, so the driver can match the scene
// to the dialog.
constexpr char kList[] = "Select Mail Folder:";
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};

// Fixture for filing and Change Folder. A test starts with the main window up and two empty
// folders of the user's own: ARCHIVE, which has a description, and WORK, which has none.
class Filing : public MainWindowFixture {
protected:
    Filing() : MainWindowFixture(20, 20, 900, 400) {}

    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fatal assertion in the base SetUp leaves that function but not this one. Without this
        // check the folders would be saved on a fixture that is only half built.
        if (HasFatalFailure()) return;
        // One folder with a description and one without give both item forms in the list: name,
        // tab, description, or the bare name.
        ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", "Old mail"), 1);
        ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", ""), 1);
    }
    // Delivers the folder timer's message directly, so records a test has just appended reach the
    // list without waiting for a real tick.
    void refresh() { SendMessageA(main, WM_TIMER, MAIN_TIMER_FOLDER, 0); }
    // A command to the main window, or to another window.
    void command(int id, HWND to = nullptr) {
        // SendMessage returns after the handler has finished, including any dialog it runs. A
        // DialogDriver must therefore exist before command() is called. The pump then lets
        // messages still queued be handled.
        SendMessageA(to ? to : main, WM_COMMAND, static_cast<WPARAM>(id), 0);
        harness::pump();
    }
    // Moves the selection through the scroll bar message, which carries the position in its high
    // word, so index has to fit in 16 bits. Row 0 is the newest message.
    void select(int index) { SendMessageA(main, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, index), 0); }

    // The folder list's items, sorted here: the list box sorts by its own rules.
    static std::vector<std::string> items(HWND box) {
        std::vector<std::string> out = harness::listItems(box, FOLDERLIST_LIST);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The folder list: what it offered, then `folder` chosen (empty: Cancel).
    static DialogDriver::Scene choosing(const std::string& folder, std::vector<std::string>& offered) {
        // folder is copied into the step, but offered is held by reference and is filled while the
        // dialog is up, so the caller's vector must outlive the driver. Returning true ends the
        // scene.
        return {kList, 0, [folder, &offered](HWND box) {
                    offered = items(box);
                    if (folder.empty()) {
                        harness::post(box, IDCANCEL);
                        return true;
                    }
                    // LB_SETCURSEL needs a position in the box's own order. An index into the
                    // sorted copy in offered could select a different folder.
                    const std::vector<std::string> inOrder = harness::listItems(box, FOLDERLIST_LIST);
                    // The name is the part before the tab: "ARCHIVE\tOld mail" gives ARCHIVE. For
                    // "WORK" find returns npos and substr keeps the whole item. If nothing
                    // matches, the selection stays where it was and Select is still pressed.
                    for (std::size_t i = 0; i < inOrder.size(); ++i)
                        if (inOrder[i].substr(0, inOrder[i].find('\t')) == folder)
                            SendDlgItemMessageA(box, FOLDERLIST_LIST, LB_SETCURSEL, i, 0);
                    harness::post(box, FOLDERLIST_SELECT);
                    return true;
                }};
    }
    // index counts from 0 at the newest message, so with two messages index 1 is the one appended
    // first. HIWORD(WS_VISIBLE) is 0x1000, the visible style bit brought down into 16 bits.
    HWND view(const char* folderName, long index, long count) {
        HWND v = VIEWMAILMESSAGE(main, folderName, index, count, 0, HIWORD(WS_VISIBLE));
        harness::pump();
        return v;
    }
    // What filing should offer, in the order items() sorts it. WORK has no tab because its
    // description is empty.
    const std::vector<std::string> ownFolders = {"ARCHIVE\tOld mail", "WORK"};
};
}  // namespace

TEST_F(Filing, TheViewWindowFilesTheMessageIntoTheFolderChosenAndCloses) {
    MAILMESSAGE r = registeredFrom("BOB", "CORP", "Contract", kStamp);
    r.status = 'Y';
    appendTo(NEW_MAIL, r);
    appendTo(NEW_MAIL, mail("Carol Cole", "Stays", 'Y'));
    refresh();
    // Contract was appended first, so it is index 1 of 2. "Stays" is the newer one and must remain
    // in the inbox.
    HWND v = view(NEW_MAIL, 1, 2);
    ASSERT_NE(v, nullptr);
    std::vector<std::string> offered;
    {
        DialogDriver driver({choosing("ARCHIVE", offered)});
        command(VIEW_CMD_FILE, v);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(offered, ownFolders) << "neither NEW-Mail nor Mail-Log is offered for filing";
    EXPECT_FALSE(IsWindow(v));
    EXPECT_EQ(subjects(NEW_MAIL), std::vector<std::string>{"Stays"});
    const auto filed = folder("ARCHIVE");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].subject)), "Contract");
    EXPECT_EQ(filed[0].status, 'Y');
    // The filed copy keeps its status but not the registered mark that the message carried in the
    // inbox.
    EXPECT_EQ(filed[0].registered, 'N');
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message filed in Mail Folder ARCHIVE.");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MESSAGE_FILED);
    // 0xF0 masks the icon bits of a message box style, so the buttons do not affect this check.
    EXPECT_EQ(ui->boxes[0].style & 0xF0u, VL_MB_ICONINFORMATION);
    // The test sends no timer tick of its own here. The count falls from 2 to 1 through what the
    // filing set off, once queued messages have been handled.
    harness::pump();
    EXPECT_EQ(MAINLIST().list.count, 1) << "the list was told";
}

TEST_F(Filing, AFailedAppendOrACancelLeavesTheMessageAndTheWindowAsTheyWere) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Stays put", 'Y'));
    const std::vector<MAILMESSAGE> before = folder(NEW_MAIL);
    HWND v = view(NEW_MAIL, 0, 1);
    std::vector<std::string> offered;
    {
        DialogDriver driver({choosing("", offered)});
        command(VIEW_CMD_FILE, v);
        EXPECT_TRUE(driver.done());
    }
    DosFile holder;
    // Holding ARCHIVE open for update makes the append fail, which is the second way this test
    // leaves the message unfiled.
    ASSERT_EQ(OPENFOLDERFORUPDATE(mailFolderPath("ARCHIVE"), holder), 1);
    // Has to be in place before the command, since it counts the pauses the append makes while
    // ARCHIVE is held.
    CountedRetryPauses pauses;
    {
        DialogDriver driver({choosing("ARCHIVE", offered)});
        command(VIEW_CMD_FILE, v);
        EXPECT_TRUE(driver.done());
    }
    // Released before the checks below read ARCHIVE themselves.
    holder.close();
    EXPECT_GT(pauses.count, 0) << "the append waited for the folder within its bound";
    EXPECT_TRUE(IsWindow(v));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(folder(NEW_MAIL).size(), 1u);
    // Compares the whole record, so a change to any field would show. The temporary vector lives
    // until the end of the statement, which keeps data() valid during the comparison.
    EXPECT_EQ(std::memcmp(folder(NEW_MAIL).data(), before.data(), MAILMESSAGE_SIZE), 0);
    EXPECT_TRUE(folder("ARCHIVE").empty());
}

TEST_F(Filing, TheMainWindowFilesTheSelectedMessageThroughAViewWindowItClosesAgain) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Older", 'Y'));
    appendTo(NEW_MAIL, mail("Carol Cole", "Newer", 'Y'));
    refresh();
    // Row 1 is "Older", because the newest message comes first.
    select(1);
    std::vector<std::string> offered;
    bool viewShown = false;
    {
        DialogDriver driver({{kList, 0, [&](HWND box) {
                                  // Looked at from inside the scene because the view window exists
                                  // while the folder list is up and is gone again once command()
                                  // returns.
                                  viewShown = !programWindows("ZRWinView").empty() &&
                                              IsWindowVisible(programWindows("ZRWinView")[0]);
                                  // Hands the box on to the ordinary choosing step. The temporary
                                  // scene lasts until the call returns, which is enough for a step
                                  // that finishes in one go.
                                  return choosing("WORK", offered).step(box);
                              }}});
        command(MAIN_CMD_FILE);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_TRUE(viewShown);
    EXPECT_EQ(offered, ownFolders);
    EXPECT_TRUE(programWindows("ZRWinView").empty());
    EXPECT_EQ(subjects(NEW_MAIL), std::vector<std::string>{"Newer"});
    EXPECT_EQ(subjects("WORK"), std::vector<std::string>{"Older"});
    EXPECT_EQ(MAINLIST().list.count, 1);
}

TEST_F(Filing, DraftsAndUnreadInboxMessagesAreRefusedBeforeAnyWindowOpens) {
    struct Case { const char* folder; char status; };
    // Status 'N' is tried in the inbox, while 'F' is tried both there and in a folder of the
    // user's own.
    const Case cases[] = {{"NEW-Mail", 'N'}, {"NEW-Mail", 'F'}, {"WORK", 'F'}};
    for (const Case& c : cases) {
        // Two cases share NEW-Mail. Removing its file first leaves one record per case, as the
        // size check at the end expects. A file that does not exist is no error here.
        std::filesystem::remove(host(mailFolderPath(c.folder)));
        appendTo(c.folder, mail("Bob Baker", "Refused", c.status));
        MAINLISTSHOWFOLDER(main, c.folder);
        ui->boxes.clear();
        // No driver is set up, since the refusal has to come before the folder list would open.
        command(MAIN_CMD_FILE);
        ASSERT_EQ(ui->boxes.size(), 1u) << c.folder << " " << c.status;
        EXPECT_EQ(ui->boxes[0].text, "Selected function is not supported for 'DRAFT' or 'NEW' messages!");
        EXPECT_EQ(ui->boxes[0].helpContext, HELP_DRAFT_OR_NEW);
        EXPECT_EQ(ui->boxes[0].owner, main);
        EXPECT_EQ(ui->boxes[0].style & 0xF0u, VL_MB_ICONERROR);
        EXPECT_TRUE(programWindows("ZRWinView").empty());
        EXPECT_EQ(folder(c.folder).size(), 1u);
    }
    // An empty folder: nothing at all.
    MAINLISTSHOWFOLDER(main, "ARCHIVE");
    ui->boxes.clear();
    command(MAIN_CMD_FILE);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Filing, TheCreateWindowFilesACopyAndStaysOpen) {
    HWND w = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
    ASSERT_NE(w, nullptr);
    harness::pump();
    // The fields are filled through the control handles in the window's state, and the attachment
    // path is set there directly, so no file dialog is needed.
    COMPOSESTATE* s = GETCOMPOSESTATE(w);
    SetWindowTextA(s->fields[CREATE_TO], "BOB");
    SetWindowTextA(s->fields[CREATE_SUBJECT], "Minutes");
    SetWindowTextA(s->fields[CREATE_BODY], "Notes of the meeting.");
    s->attachPath = root.path + "/notes.txt";
    writeFile(s->attachPath, "attached");
    std::vector<std::string> offered;
    {
        DialogDriver driver({choosing("ARCHIVE", offered)});
        command(CREATE_CMD_FILE, w);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(offered, ownFolders);
    // Unlike the view window, which closes after filing, this one stays, because what was filed is
    // a copy of the text being written.
    EXPECT_TRUE(IsWindow(w));
    const auto filed = folder("ARCHIVE");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].status, 'Y');
    EXPECT_EQ(filed[0].registered, 'N');
    EXPECT_EQ(filed[0].own_mark, MARK_SET);
    EXPECT_TRUE(RECORDATTACHMENTNAME(filed[0]).empty()) << "the attached file itself is not filed";
    // The copy records the attachment's bare name, without the directory set in attachPath, though
    // it has no attachment file of its own.
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].document_name)), "notes.txt");
    EXPECT_EQ(std::string(FIELDTEXT(filed[0].user)), "BOB");
    EXPECT_EQ(std::string(filed[0].inline_text.data()), "Notes of the meeting.");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message filed in Mail Folder ARCHIVE.");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MESSAGE_FILED);
}

TEST_F(Filing, ChangeFolderOffersEveryFolderFromTheOneShownAndShowsTheChoice) {
    appendTo("WORK", mail("Bob Baker", "In work", 'Y'));
    appendTo("WORK", mail("Bob Baker", "Also in work", 'Y'));
    refresh();
    std::vector<std::string> offered;
    std::string selected;
    {
        DialogDriver driver({{kList, 0, [&](HWND box) {
                                  // Read before choosing() moves the selection, to show that the
                                  // list opens on the folder the main window is showing.
                                  const int i = static_cast<int>(
                                      SendDlgItemMessageA(box, FOLDERLIST_LIST, LB_GETCURSEL, 0, 0));
                                  selected = harness::listItems(box, FOLDERLIST_LIST)[static_cast<std::size_t>(i)];
                                  return choosing("WORK", offered).step(box);
                              }}});
        command(MAIN_CMD_CHANGEFOLDER);
        EXPECT_TRUE(driver.done());
    }
    // Changing folder adds the inbox and the Mail-Log to the user's own folders, which filing
    // leaves out.
    EXPECT_EQ(offered, (std::vector<std::string>{"ARCHIVE\tOld mail", "Mail-Log\tRegistered Mail Log",
                                                 "NEW-Mail\tMail Inbox", "WORK"}));
    EXPECT_EQ(selected, "NEW-Mail\tMail Inbox");
    EXPECT_STREQ(CURRENT_FOLDER, "WORK");
    EXPECT_EQ(MAINLIST().list.count, 2);
    // The new folder is shown from its first row, whatever was selected in the old one.
    EXPECT_EQ(MAINLIST().list.sel, 0);
    // Cancelled: the folder shown stays.
    {
        DialogDriver driver({choosing("", offered)});
        command(MAIN_CMD_CHANGEFOLDER);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_STREQ(CURRENT_FOLDER, "WORK");
}

TEST_F(Filing, ChangeFolderFromTheSearchResultsRemovesThem) {
    appendTo(SEARCH_FOLDER, mail("Bob Baker", "Found", 'Y'));
    // Makes the search results the folder shown, so that Change Folder starts from them.
    MAINLISTSHOWFOLDER(main, SEARCH_FOLDER);
    std::vector<std::string> offered;
    {
        DialogDriver driver({choosing("ARCHIVE", offered)});
        command(MAIN_CMD_CHANGEFOLDER);
        EXPECT_TRUE(driver.done());
    }
    // Leaving the results deletes their file, and the next check makes sure the list did not offer
    // them as a folder either.
    EXPECT_FALSE(exists(aliceBox() + "$SEARCH$.FLD"));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "$SEARCH$"), 0);
    EXPECT_STREQ(CURRENT_FOLDER, "ARCHIVE");
}
