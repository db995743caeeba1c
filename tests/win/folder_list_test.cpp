// The folder list dialog and its create/modify dialog, driven as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "dialog_driver.h"
#include "harness.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "store/folder_list_win.h"
#include "store/mail_folders.h"

namespace {
using harness::DialogDriver;
constexpr char kList[] = "Select Mail Folder:";
// Modify opens the dialog under this caption too, so scenes for both creating and renaming use it.
constexpr char kCreate[] = "Create Mail Folder:";

// Fixture for the folder list on its own, with no main window behind it. Message boxes go to a
// ScriptedUi, which records them and gives the answers a test has queued.
class FolderDialogs : public ReadingNetwork {
protected:
    std::unique_ptr<ScriptedUi> ui;

    void SetUp() override {
        ReadingNetwork::SetUp();
        // Stops here if the base set-up failed fatally, since an assertion there returns from the
        // base function alone.
        if (HasFatalFailure()) return;
        ui = std::make_unique<ScriptedUi>();
    }
    void TearDown() override {
        // The reverse of SetUp: the scripted boxes were put in last and go first, while the
        // network fixture still stands.
        ui.reset();
        ReadingNetwork::TearDown();
    }

    static std::vector<std::string> items(HWND box) { return harness::listItems(box, FOLDERLIST_LIST); }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::string selectedItem(HWND box) { return harness::selectedItem(box, FOLDERLIST_LIST); }
    // Selects the item whose folder name is name.
    static void choose(HWND box, const std::string& name) { harness::selectItemNamed(box, FOLDERLIST_LIST, name); }
    static void fillCreate(HWND box, const char* name, const char* description) {
        SetDlgItemTextA(box, CREATEFOLDER_NAME, name);
        SetDlgItemTextA(box, CREATEFOLDER_DESCRIPTION, description);
    }
    // Posted, so that the key passes through the dialog's message loop as a real one does. A sent
    // message would go straight to the control's window procedure and skip whatever the loop does
    // with keys. The 1 is the repeat count.
    static void key(HWND control, WPARAM vk) { PostMessageA(control, WM_KEYDOWN, vk, 1); }

    // Runs the folder list from start; the scenes drive it and what it opens.
    static int run(std::string& name, std::vector<DialogDriver::Scene> scenes, bool* allPlayed = nullptr) {
        // The driver has to exist before the dialog opens, because DOFOLDERLISTDLG does not return
        // until the list is closed.
        DialogDriver driver(std::move(scenes));
        char buffer[50] = {};
        // The buffer carries the starting folder in and the chosen one out. lstrcpynA copies at
        // most 49 characters here and ends them with a null.
        lstrcpynA(buffer, name.c_str(), sizeof buffer);
        // Gives 1 when a folder was chosen and 0 after Cancel.
        const int chosen = DOFOLDERLISTDLG(HINST, nullptr, buffer, sizeof buffer);
        name = buffer;
        if (allPlayed) *allPlayed = driver.done();
        // Catches a dialog that never came up: its scene would be left unplayed even if the result
        // looked right.
        EXPECT_TRUE(driver.done()) << "scenes played: " << driver.played();
        return chosen;
    }
    // A scene that presses one button and is finished, for dialogs in which a test has nothing to
    // look at.
    static DialogDriver::Scene pressing(const char* caption, int id) {
        return {caption, 0, [id](HWND box) {
                    harness::post(box, id);
                    return true;
                }};
    }
    // Binary mode keeps the bytes as they are on disk, including nulls. A file that cannot be
    // opened gives an empty string.
    std::string readHost(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
}  // namespace

TEST_F(FolderDialogs, ForFilingOnlyTheUsersFoldersForChangingTheFixedOnesTooFromTheStart) {
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", "Old mail"), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", ""), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORKOLD", "Before"), 1);
    // An empty items list means that the case checks the selection alone.
    struct Case { const char* start; std::vector<std::string> items; const char* selected; };
    // An empty start asks for the filing list, with the three own folders and the first one
    // selected. A start that names a folder adds Mail-Log and NEW-Mail. "work" matches WORK
    // whatever the case of its letters, although WORKOLD begins the same way. WORKO is no folder,
    // so the first name beginning with it is selected.
    const Case cases[] = {
        {"", {"ARCHIVE\tOld mail", "WORK", "WORKOLD\tBefore"}, "ARCHIVE\tOld mail"},
        {"NEW-Mail",
         {"ARCHIVE\tOld mail", "Mail-Log\tRegistered Mail Log", "NEW-Mail\tMail Inbox", "WORK", "WORKOLD\tBefore"},
         "NEW-Mail\tMail Inbox"},
        {"Mail-Log",
         {"ARCHIVE\tOld mail", "Mail-Log\tRegistered Mail Log", "NEW-Mail\tMail Inbox", "WORK", "WORKOLD\tBefore"},
         "Mail-Log\tRegistered Mail Log"},
        {"work", {}, "WORK"},  // the folder itself, not the first that begins with it
        {"WORKO", {}, "WORKOLD\tBefore"},
    };
    for (const Case& c : cases) {
        std::string name = c.start;
        std::vector<std::string> seen;
        std::string selected;
        std::uint32_t help = 0;
        int tabStops = 0;
        const int chosen = run(name, {{kList, 0, [&](HWND box) {
                                           seen = items(box);
                                           selected = selectedItem(box);
                                           // Read while the dialog is up, because the topic
                                           // changes back when it closes, as the check after the
                                           // loop shows.
                                           help = HELPCAT;
                                           // With this style the list box expands the tab between
                                           // name and description, so descriptions line up in a
                                           // column.
                                           tabStops = static_cast<int>(GetWindowLongA(GetDlgItem(box, FOLDERLIST_LIST),
                                                                                      GWL_STYLE) & LBS_USETABSTOPS);
                                           harness::post(box, IDCANCEL);
                                           return true;
                                       }}});
        if (!c.items.empty()) {
            // Both sides are sorted, so the check does not depend on how the list box orders its
            // items.
            EXPECT_EQ(sorted(seen), sorted(c.items)) << c.start;
        }
        EXPECT_EQ(selected, c.selected) << c.start;
        EXPECT_EQ(help, HELP_FOLDER_LIST);
        EXPECT_NE(tabStops, 0);
        EXPECT_EQ(chosen, 0) << c.start;
        EXPECT_EQ(name, c.start) << "Cancel leaves the name alone";
    }
    EXPECT_EQ(HELPCAT, HELP_MAIN_WINDOW) << "the help topic in force before comes back";
}

TEST_F(FolderDialogs, SelectEnterAndDoubleClickGiveTheFolderNameAlone) {
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", "Old mail"), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", "Current"), 1);
    // pick: the folder selected, or a letter typed into the list; how: the button,
    // 0 for a double click, VK_RETURN for the Enter key in the list.
    struct Case { const char* start; const char* pick; int how; const char* name; };
    // In each case the result is the name without the description: the item "WORK\tCurrent" comes
    // back as WORK. The lower-case w has to find WORK in both kinds of list, with and without the
    // fixed folders.
    const Case cases[] = {
        {"", "WORK", FOLDERLIST_SELECT, "WORK"},
        {"NEW-Mail", "Mail-Log", IDOK, "Mail-Log"},
        {"NEW-Mail", "ARCHIVE", 0, "ARCHIVE"},
        {"NEW-Mail", "w", VK_RETURN, "WORK"},
        {"", "w", VK_RETURN, "WORK"},
    };
    for (const Case& c : cases) {
        std::string name = c.start;
        int step = 0;
        const int chosen = run(name, {{kList, 0, [&](HWND box) {
                                           HWND list = GetDlgItem(box, FOLDERLIST_LIST);
                                           // A single letter is typed on the first call, and
                                           // returning false asks for another call, so the list
                                           // can handle the letter before Enter follows. On the
                                           // second call step is 1 and the code goes on. Longer
                                           // picks skip this, since the first half of the
                                           // condition is already false.
                                           if (std::strlen(c.pick) == 1 && step++ == 0) {
                                               PostMessageA(list, WM_CHAR, static_cast<WPARAM>(c.pick[0]), 1);
                                               return false;
                                           }
                                           if (std::strlen(c.pick) > 1) choose(box, c.pick);
                                           // VK_RETURN has to be tested before the general branch,
                                           // which would otherwise post it as a button's command.
                                           // A how of 0 falls through to the double click, sent as
                                           // the notification a list box gives its parent, with
                                           // the list's handle in lParam.
                                           if (c.how == VK_RETURN)
                                               key(list, VK_RETURN);
                                           else if (c.how)
                                               harness::post(box, c.how);
                                           else
                                               PostMessageA(box, WM_COMMAND, MAKEWPARAM(FOLDERLIST_LIST, LBN_DBLCLK),
                                                            reinterpret_cast<LPARAM>(list));
                                           return true;
                                       }}});
        EXPECT_EQ(chosen, 1) << c.start << " " << c.pick;
        EXPECT_EQ(name, c.name) << c.start << " " << c.pick;
    }
}

TEST_F(FolderDialogs, CreateCutsTheNameKeepsAThirtyCharacterDescriptionAndSelectsIt) {
    // Exactly thirty characters, the longest description this test expects to be kept whole.
    const std::string thirty = "Quarterly figures, 2026 (CORP)";
    std::string name;
    std::uint32_t help = 0;
    std::string selected;
    // The list appears twice because it comes back after the create dialog closes. Its second
    // scene presses Select without choosing, so the result proves that the new folder was already
    // selected.
    const int chosen = run(name, {pressing(kList, FOLDERLIST_CREATE),
                                  {kCreate, 0,
                                   [&](HWND box) {
                                       help = HELPCAT;
                                       // The name is cut at the blank and put in capitals: "abcd
                                       // 5" becomes ABCD.
                                       fillCreate(box, "abcd 5", thirty.c_str());
                                       harness::post(box, CREATEFOLDER_OK);
                                       return true;
                                   }},
                                  {kList, 0, [&](HWND box) {
                                       selected = selectedItem(box);
                                       harness::post(box, FOLDERLIST_SELECT);
                                       return true;
                                   }}});
    EXPECT_EQ(help, HELP_CREATE_FOLDER);
    EXPECT_EQ(selected, "ABCD\t" + thirty);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(name, "ABCD");
    // A new folder is an empty file, which exists before any message is filed in it.
    EXPECT_EQ(sizeOf(aliceBox() + "ABCD.FLD"), 0u);
    // The description file holds 41 bytes here: the thirty characters and eleven nulls.
    EXPECT_EQ(readHost(aliceBox() + "ABCD.DES"), thirty + std::string(11, '\0'));
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(FolderDialogs, EnterWalksNameDescriptionAndOkAndTheCaretStartsUnselected) {
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", "Current work"), 1);
    std::string name = "NEW-Mail";
    std::vector<int> focused;
    // Started at 1 so that the zeros expected below must have been written by the edit control.
    DWORD selStart = 1, selEnd = 1;
    int step = 0;
    run(name, {{kList, 0,
                [&](HWND box) {
                    choose(box, "WORK");
                    harness::post(box, FOLDERLIST_MODIFY);
                    return true;
                }},
               {kCreate, 0,
                [&](HWND box) {
                    HWND now = GetFocus();
                    // One dialog, three calls. Returning false keeps the scene going, and by the
                    // next call Enter has moved the focus, which is noted before the next key is
                    // posted.
                    switch (step++) {
                    case 0:
                        focused.push_back(GetDlgCtrlID(now));
                        // Changes the name while the focus is still in that field. The saved
                        // LATER.FLD then shows that the last Enter pressed OK.
                        SetDlgItemTextA(box, CREATEFOLDER_NAME, "LATER");
                        key(now, VK_RETURN);
                        return false;
                    case 1:
                        focused.push_back(GetDlgCtrlID(now));
                        SendMessageA(now, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                                     reinterpret_cast<LPARAM>(&selEnd));
                        key(now, VK_RETURN);
                        return false;
                    // The focus is on OK by now, so this Enter saves, and the scene ends.
                    default:
                        focused.push_back(GetDlgCtrlID(now));
                        key(now, VK_RETURN);
                        return true;
                    }
                }},
               pressing(kList, IDCANCEL)});
    EXPECT_EQ(focused, (std::vector<int>{CREATEFOLDER_NAME, CREATEFOLDER_DESCRIPTION, CREATEFOLDER_OK}));
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, 0u) << "the description is not selected when Enter brings the caret there";
    EXPECT_TRUE(exists(aliceBox() + "LATER.FLD")) << "Enter on OK saved";
    // The description was never typed in this test. It came from WORK when the dialog opened and
    // was saved again under the new name.
    EXPECT_EQ(READFOLDERDESCRIPTION("LATER"), "Current work");
}

TEST_F(FolderDialogs, ANameThatCannotBeAFolderIsRefusedAndCreatesNothing) {
    struct Case { const char* typed; std::string text; std::uint32_t help; unsigned icon; };
    // The text shows the name as the dialog uses it, in capitals. CON and LPT1 are Windows device
    // names, the next three belong to the program's own folders, and the rest hold path or
    // wildcard characters. "..\\UP" and the blank count as an empty name, so they get the message
    // for a required field and the error icon.
    const Case cases[] = {
        {"CON", "Error Creating Folder:  CON!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"lpt1", "Error Creating Folder:  LPT1!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"new-mail", "Error Creating Folder:  NEW-MAIL!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"Mail-Log", "Error Creating Folder:  MAIL-LOG!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"$SEARCH$", "Error Creating Folder:  $SEARCH$!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"A\\B", "Error Creating Folder:  A\\B!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"C:X", "Error Creating Folder:  C:X!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"A*B", "Error Creating Folder:  A*B!", HELP_FOLDER_CREATE_ERROR, VL_MB_ICONEXCLAMATION},
        {"..\\UP", "This field is required!", HELP_FIELD_REQUIRED, VL_MB_ICONERROR},
        {" ", "This field is required!", HELP_FIELD_REQUIRED, VL_MB_ICONERROR},
    };
    // Compared with the listing at the end, so a stray file under any name would show, not just
    // one under the name typed.
    const std::vector<std::string> before = filesIn(aliceBox(), "");
    std::size_t tried = 0;
    bool stillOpen = true;
    std::string name;
    run(name, {pressing(kList, FOLDERLIST_CREATE),
               {kCreate, 0,
                [&](HWND box) {
                    // The dialog is still there after each refusal, for another try.
                    if (tried == std::size(cases)) {
                        // Reached once all ten names have been tried. Cancel then closes the
                        // dialog, which the refusals have left open.
                        harness::post(box, IDCANCEL);
                        return true;
                    }
                    stillOpen = stillOpen && IsWindowVisible(box);
                    // tried moves on here, so the next call types the next name. The scene ends by
                    // Cancel before the index could run past the table.
                    fillCreate(box, cases[tried++].typed, "hostile");
                    harness::post(box, CREATEFOLDER_OK);
                    return false;
                }},
               pressing(kList, IDCANCEL)});
    EXPECT_TRUE(stillOpen);
    // Fatal on purpose: the loop below indexes the recorded boxes by case, so their number has to
    // match first.
    ASSERT_EQ(ui->boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui->boxes[i].text, cases[i].text) << cases[i].typed;
        EXPECT_EQ(ui->boxes[i].helpContext, cases[i].help) << cases[i].typed;
        EXPECT_EQ(ui->boxes[i].style & 0xF0u, cases[i].icon) << cases[i].typed;
        EXPECT_EQ(ui->boxes[i].caption, "Velantrix! Electronic Mail System");
    }
    EXPECT_EQ(filesIn(aliceBox(), ""), before);
}

TEST_F(FolderDialogs, DeleteAsksWithTheCountAndTakesTheFolderWithItsFiles) {
    std::vector<std::string> own;
    for (int i = 0; i < 3; ++i) {
        // Each message brings two files of its own, an overflow and an attachment, so the three
        // messages leave six names to check after the delete.
        const auto [overflow, attachment] = appendWithFiles("WORK", mail("Bob Baker", "With files", 'Y'));
        own.push_back(overflow);
        own.push_back(attachment);
    }
    // Saving WORK under its own name gives the folder that already exists a description and leaves
    // its messages in place.
    ASSERT_EQ(SAVEMAILFOLDER("WORK", "WORK", "Three messages"), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "EMPTY", "Nothing in it"), 1);
    ASSERT_EQ(SAVEMAILFOLDER({}, "ARCHIVE", ""), 1);

    ui->answer(VL_IDCANCEL);  // the first time: kept
    ui->answer(VL_IDOK);      // the second: deleted
    std::vector<std::string> afterCancel, afterDelete, afterKey;
    std::string selectedAfter;
    std::string name;
    // Notes the items before acting, so each scene sees what the one before it left: the second
    // runs after the cancelled delete, the third after WORK has gone. The third deletes EMPTY with
    // the Delete key instead of the button.
    auto deleting = [&](std::vector<std::string>& seen, bool byKey) -> DialogDriver::Scene {
        return {kList, 0, [&seen, byKey](HWND box) {
                    seen = items(box);
                    choose(box, byKey ? "EMPTY" : "WORK");
                    if (byKey) key(GetDlgItem(box, FOLDERLIST_LIST), VK_DELETE);
                    else harness::post(box, FOLDERLIST_DELETE);
                    return true;
                }};
    };
    run(name, {deleting(afterCancel, false), deleting(afterCancel, false), deleting(afterDelete, true),
               {kList, 0, [&](HWND box) {
                    // The last look comes after EMPTY was deleted by key, when ARCHIVE alone is
                    // left.
                    afterKey = items(box);
                    selectedAfter = selectedItem(box);
                    harness::post(box, IDCANCEL);
                    return true;
                }}});
    // Two boxes for three deletes: one for each try at WORK and none for EMPTY.
    ASSERT_EQ(ui->boxes.size(), 2u) << "an empty folder goes without a question";
    for (const RecordedBox& b : ui->boxes) {
        EXPECT_EQ(b.text, "3 messages in Folder WORK will be deleted.");
        EXPECT_EQ(b.helpContext, HELP_DELETE_FOLDER);
        // 0xFF takes in the button bits as well as the icon bits, so OK and Cancel are checked
        // along with the question mark.
        EXPECT_EQ(b.style & 0xFFu, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
    }
    EXPECT_EQ(sorted(afterDelete), (std::vector<std::string>{"ARCHIVE", "EMPTY\tNothing in it"}));
    EXPECT_EQ(afterKey, (std::vector<std::string>{"ARCHIVE"}));
    // With the selected folder deleted, the selection passes to one that remains, so the list is
    // not left without any.
    EXPECT_EQ(selectedAfter, "ARCHIVE");
    // The files belonging to the messages must go with the folder, as nothing would refer to them
    // any more.
    for (const std::string& f : own) EXPECT_FALSE(exists(aliceBox() + f)) << f;
    for (const char* f : {"WORK.FLD", "WORK.DES", "EMPTY.FLD", "EMPTY.DES"}) EXPECT_FALSE(exists(aliceBox() + f)) << f;
    EXPECT_TRUE(exists(aliceBox() + "ARCHIVE.FLD"));
}

TEST_F(FolderDialogs, TheInboxAndTheMailLogAreNeitherModifiedNorDeleted) {
    appendTo(NEW_MAIL, mail("Bob Baker", "Kept", 'Y'));
    appendTo(MAIL_LOG, mail("", "Kept", 'N'));
    // Kept as raw bytes, so the comparison at the end would show any change to either file, even
    // one that left its length alone.
    const std::string inbox = readHost(aliceBox() + "MAIL.DAT"), log = readHost(aliceBox() + "MAIL.LOG");
    struct Case { const char* folder; int button; std::string text; std::uint32_t help; };
    const Case cases[] = {
        {"NEW-Mail", FOLDERLIST_MODIFY, "The NEW-Mail folder may not be modified!", HELP_FOLDER_NOT_MODIFIED},
        {"NEW-Mail", FOLDERLIST_DELETE, "The NEW-Mail folder may not be deleted!", HELP_FOLDER_NOT_DELETED},
        {"Mail-Log", FOLDERLIST_MODIFY, "The Mail-Log folder may not be modified!", HELP_FOLDER_NOT_MODIFIED},
        {"Mail-Log", FOLDERLIST_DELETE, "The Mail-Log folder may not be deleted!", HELP_FOLDER_NOT_DELETED},
    };
    // Each scene keeps a reference to its case, so the table has to outlive the run.
    std::vector<DialogDriver::Scene> scenes;
    for (const Case& c : cases)
        scenes.push_back({kList, 0, [&c](HWND box) {
                              choose(box, c.folder);
                              harness::post(box, c.button);
                              return true;
                          }});
    scenes.push_back(pressing(kList, IDCANCEL));
    // Starting from NEW-Mail brings the fixed folders into the list. An empty start would leave
    // them out, and there would be nothing to choose.
    std::string name = "NEW-Mail";
    run(name, std::move(scenes));
    // No scene waits for the create dialog, and the number of boxes is checked first because the
    // loop below indexes them.
    ASSERT_EQ(ui->boxes.size(), std::size(cases)) << "and no create dialog came up";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui->boxes[i].text, cases[i].text);
        EXPECT_EQ(ui->boxes[i].helpContext, cases[i].help);
        EXPECT_EQ(ui->boxes[i].style & 0xF0u, VL_MB_ICONINFORMATION);
    }
    // One beep for each refusal, four in all.
    EXPECT_EQ(ui->beeps, static_cast<int>(std::size(cases)));
    EXPECT_EQ(readHost(aliceBox() + "MAIL.DAT"), inbox);
    EXPECT_EQ(readHost(aliceBox() + "MAIL.LOG"), log);
    // The refused Modify must not leave a description file beside the inbox either.
    EXPECT_FALSE(exists(aliceBox() + "MAIL.DES"));
}

TEST_F(FolderDialogs, ModifyRenamesTheFolderKeepingItsMessages) {
    appendTo("WORK", mail("Bob Baker", "First", 'Y'));
    appendTo("WORK", mail("Bob Baker", "Second", 'Y'));
    ASSERT_EQ(SAVEMAILFOLDER("WORK", "WORK", "Old work"), 1);
    // The folder file's bytes before the rename. The renamed file has to match them exactly, so
    // the messages are carried over unchanged.
    const std::string bytes = readHost(aliceBox() + "WORK.FLD");
    std::string shownName, shownDescription;
    std::vector<std::string> afterCancel, afterRename;
    std::string selected;
    std::string name;
    run(name, {{kList, 0,
                [&](HWND box) {
                    choose(box, "WORK");
                    harness::post(box, FOLDERLIST_MODIFY);
                    return true;
                }},
               pressing(kCreate, IDCANCEL),
               {kList, 0,
                [&](HWND box) {
                    // The first Modify was cancelled, so the old name and description must still
                    // be listed before the real rename begins.
                    afterCancel = items(box);
                    choose(box, "WORK");
                    harness::post(box, FOLDERLIST_MODIFY);
                    return true;
                }},
               {kCreate, 0,
                [&](HWND box) {
                    // Read before anything is typed, to show that Modify opens the dialog with the
                    // folder's present name and description.
                    shownName = harness::itemText(box, CREATEFOLDER_NAME);
                    shownDescription = harness::itemText(box, CREATEFOLDER_DESCRIPTION);
                    // "Archive" is saved as ARCHIVE: names are put in capitals when a folder is
                    // renamed as well as when it is created.
                    fillCreate(box, "Archive", "Kept mail");
                    harness::post(box, CREATEFOLDER_OK);
                    return true;
                }},
               {kList, 0, [&](HWND box) {
                    afterRename = items(box);
                    selected = selectedItem(box);
                    harness::post(box, IDCANCEL);
                    return true;
                }}});
    EXPECT_EQ(afterCancel, (std::vector<std::string>{"WORK\tOld work"}));
    EXPECT_EQ(shownName, "WORK");
    EXPECT_EQ(shownDescription, "Old work");
    EXPECT_EQ(afterRename, (std::vector<std::string>{"ARCHIVE\tKept mail"}));
    // The list comes back with the renamed folder selected, although nothing in the last scene
    // chose it.
    EXPECT_EQ(selected, "ARCHIVE\tKept mail");
    EXPECT_EQ(readHost(aliceBox() + "ARCHIVE.FLD"), bytes);
    EXPECT_EQ(subjects("ARCHIVE"), (std::vector<std::string>{"First", "Second"}));
    // Both old files have to go. A leftover WORK.FLD would show up as a second folder holding the
    // same messages.
    EXPECT_FALSE(exists(aliceBox() + "WORK.FLD"));
    EXPECT_FALSE(exists(aliceBox() + "WORK.DES"));
}

TEST_F(FolderDialogs, TheQuestionIsARealBoxOfTheProgram) {
    // The seam is honest: the program's own box comes up, over the dialog.
    ASSERT_EQ(SAVEMAILFOLDER({}, "WORK", ""), 1);
    appendTo("WORK", mail("Bob Baker", "Kept", 'Y'));
    Win32Ui real;
    // SETUI returns the object in use before, kept here so the fixture's own can be put back.
    Ui* scripted = SETUI(&real);
    std::string seen;
    std::string name;
    run(name, {{kList, 0,
                [&](HWND box) {
                    choose(box, "WORK");
                    harness::post(box, FOLDERLIST_DELETE);
                    return true;
                }},
               {"Velantrix! Electronic Mail System", 0,
                [&](HWND box) {
                    // Joins the texts of the box's static controls, so the check does not depend
                    // on which of them holds the question.
                    for (const std::string& t : harness::staticTexts(box)) seen += t;
                    harness::post(box, IDCANCEL);
                    return true;
                }},
               pressing(kList, IDCANCEL)});
    // Has to happen before the test ends, because real is a local variable and must not stay in
    // use once it is gone.
    SETUI(scripted);
    // The count goes into fixed wording, so a single message still reads "1 messages".
    EXPECT_EQ(seen, "1 messages in Folder WORK will be deleted.");
    // The box was answered with Cancel, so the folder is still on disk.
    EXPECT_TRUE(exists(aliceBox() + "WORK.FLD"));
}
