// The personal address book dialogs driven as a user would, and the main, view and
// create window commands that open them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addressing/nickname_dialogs_win.h"
#include "addressing/nicknames.h"
#include "common/retry_pauses.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "store/record_ops.h"

namespace {
using harness::DialogDriver;
// Scenes tell the two dialogs apart by these captions, so a test can follow the user from the list
// into an entry and back again.
constexpr char kList[] = "Personal Address Book Entries:";
constexpr char kEntry[] = "Add/Modify Address Book Entry:";

// The helpers set up the book, read it back from the file, work the controls of an open dialog,
// and run a dialog through its scenes. Tests compare what the dialog showed with what the file
// holds, since either can be wrong alone.
class NicknameDialogs : public MainWindowFixture {
protected:
    NicknameDialogs() : MainWindowFixture(20, 20, 500, 300) {}

    std::string book() { return aliceBox() + "ZRNICK.DAT"; }
    // Opened as binary so that no byte is translated and two states of the book can be compared
    // exactly. A book that does not exist gives an empty string.
    std::string bookBytes() {
        std::ifstream in(book(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Expects the entry to be appended, so the name must be new to the book. A failed ASSERT
    // leaves this helper only; the test that called it goes on.
    static void add(const char* name, const char* description, const char* address) {
        ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD(name, description, address), ""), NicknameSave::Appended);
    }
    // ANN, BOB and CAROL, in that order in the file.
    static void threeEntries() {
        add("ANN", "Ann Archer", "ANN");
        // The one entry of the three whose address differs from its nickname. Tests use it where
        // the two must not be mixed up.
        add("BOB", "Bob Baker", "BSMITH @ SALES");
        add("CAROL", "Carol Cole", "CAROL");
    }
    // One string for each record, in file order, with slashes between the parts: "BOB/Bob
    // Baker/BSMITH @ SALES". An empty description leaves two slashes together, as in "NEW//DAVE @
    // SALES". The order matters, as tests use it to tell a rewritten record from an appended one.
    static std::vector<std::string> inFile() {
        std::vector<std::string> out;
        for (const NICKNAMERECORD& r : READNICKNAMEBOOK())
            out.push_back(std::string(FIELDTEXT(r.nickname)) + "/" + std::string(FIELDTEXT(r.description)) + "/" +
                          NICKNAMEADDRESS(r));
        return out;
    }

    // A line has the nickname and the description with a tab between them, as in "ANN\tAnn
    // Archer"; the address is not in it.
    static std::vector<std::string> lines(HWND box) { return harness::listItems(box, NICKNAMELIST_LIST); }
    static std::string selectedLine(HWND box) { return harness::selectedItem(box, NICKNAMELIST_LIST); }
    // Selects the line of that nickname.
    static void choose(HWND box, const std::string& nickname) {
        harness::selectItemNamed(box, NICKNAMELIST_LIST, nickname);
    }
    // Replaces all three fields, so nothing typed by an earlier step remains.
    static void fill(HWND box, const char* name, const char* description, const char* address) {
        SetDlgItemTextA(box, CREATENICK_NAME, name);
        SetDlgItemTextA(box, CREATENICK_DESCRIPTION, description);
        SetDlgItemTextA(box, CREATENICK_ADDRESS, address);
    }
    static std::vector<std::string> fields(HWND box) {
        return {harness::itemText(box, CREATENICK_NAME), harness::itemText(box, CREATENICK_DESCRIPTION),
                harness::itemText(box, CREATENICK_ADDRESS)};
    }
    // Posted and not sent, so the key passes through the dialog's message loop as a real one does,
    // and the scene has ended before it is handled. The last argument is a repeat count of one.
    static void key(HWND control, WPARAM vk) { PostMessageA(control, WM_KEYDOWN, vk, 1); }
    static DialogDriver::Scene pressing(const char* caption, int id) {
        return {caption, 0, [id](HWND box) {
                    harness::post(box, id);
                    return true;
                }};
    }
    // Runs the list (select mode with a buffer, else edit mode) through the scenes.
    static int runList(std::vector<DialogDriver::Scene> scenes, std::string* chosen = nullptr) {
        // The driver must exist before the dialog call, which does not return until the dialog has
        // closed.
        DialogDriver driver(std::move(scenes));
        char buffer[NICKNAME_ROOM] = "";
        // A null buffer is what asks for edit mode. The result is 1 when a nickname was chosen and
        // 0 when the list was cancelled.
        const int result = DONICKNAMELISTDLG(HINST, nullptr, chosen ? buffer : nullptr, sizeof buffer);
        // The buffer starts out empty, so a list closed without a choice is expected to leave an
        // empty string here.
        if (chosen) *chosen = buffer;
        // Checked here for all callers: a dialog that closed too early or did not open leaves
        // scenes unplayed and fails the test.
        EXPECT_TRUE(driver.done()) << "scenes played: " << driver.played();
        return result;
    }
    // The text is a nickname whose entry is to be opened, or null for blank fields. The result is
    // 1 once an entry was saved.
    static int runEntry(const char* text, std::vector<DialogDriver::Scene> scenes) {
        DialogDriver driver(std::move(scenes));
        const int result = DOCREATENICKNAMEDLG(HINST, nullptr, text);
        EXPECT_TRUE(driver.done()) << "scenes played: " << driver.played();
        return result;
    }
};
}  // namespace

TEST_F(NicknameDialogs, ANameTypedAsBobSmithIsStoredAsBobAndSelectedForTheCaller) {
    std::uint32_t listHelp = 0, entryHelp = 0;
    std::vector<std::string> after;
    std::string selected, chosen;
    // The entry dialog opens on top of the list, so the scenes go list, entry, list. The third one
    // finds the list as it is after the entry was saved.
    const int result = runList({pressing(kList, NICKNAMELIST_ADD),
                                {kEntry, 0,
                                 [&](HWND box) {
                                     entryHelp = HELPCAT;
                                     // The name is cut at its first space and put in capitals, so
                                     // "bob smith" becomes BOB. The description and the address
                                     // are stored as typed.
                                     fill(box, "bob smith", "Bob Smith", "bsmith @ sales");
                                     harness::post(box, CREATENICK_OK);
                                     return true;
                                 }},
                                {kList, 0,
                                 [&](HWND box) {
                                     listHelp = HELPCAT;
                                     after = lines(box);
                                     selected = selectedLine(box);
                                     // Select is pressed without choosing a line first, so getting
                                     // BOB back proves that the new entry was selected by the list
                                     // itself.
                                     harness::post(box, NICKNAMELIST_SELECT);
                                     return true;
                                 }}},
                               &chosen);
    EXPECT_EQ(entryHelp, HELP_CREATE_NICKNAME);
    EXPECT_EQ(listHelp, HELP_NICKNAME_LIST);
    // Looked at after both dialogs have closed: each has its own topic while it is open, and
    // neither may leave it behind.
    EXPECT_EQ(HELPCAT, HELP_MAIN_WINDOW) << "the help topic in force before comes back";
    EXPECT_EQ(inFile(), (std::vector<std::string>{"BOB/Bob Smith/bsmith @ sales"}));
    EXPECT_EQ(after, (std::vector<std::string>{"BOB\tBob Smith"}));
    EXPECT_EQ(selected, "BOB\tBob Smith");
    EXPECT_EQ(result, 1);
    // The caller gets the nickname alone, without the tab and the description that the line shows.
    EXPECT_EQ(chosen, "BOB");
    EXPECT_TRUE(ui->boxes.empty());
}

// In select mode Select, Enter and a double click give the nickname alone; in edit
// mode Enter and a double click open the entry for modifying.
TEST_F(NicknameDialogs, SelectModeChoosesAndEditModeModifies) {
    threeEntries();
    enum How { Button, Enter, DoubleClick };
    for (const How how : {Button, Enter, DoubleClick}) {
        // Three ways to accept a line. Enter goes to the list box as a key. The double click is
        // given as the notification that a list box sends to its parent, so it is posted to the
        // dialog, with the control and the code packed in one parameter.
        const auto give = [how](HWND box) {
            HWND list = GetDlgItem(box, NICKNAMELIST_LIST);
            if (how == Enter) key(list, VK_RETURN);
            else if (how == DoubleClick)
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(NICKNAMELIST_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
            else harness::post(box, NICKNAMELIST_SELECT);
        };
        std::string chosen;
        EXPECT_EQ(runList({{kList, 0,
                            [&](HWND box) {
                                choose(box, "CAROL");
                                give(box);
                                return true;
                            }}},
                          &chosen),
                      1)
            << how;
        EXPECT_EQ(chosen, "CAROL") << how;
        // The edit mode has no Select button, so only Enter and the double click go on to the
        // second half.
        if (how == Button) continue;

        std::vector<std::string> opened;
        // Cancelling the entry brings the list back, so a third scene is needed to close it.
        // Nothing was chosen, hence the result 0.
        EXPECT_EQ(runList({{kList, 0,
                            [&](HWND box) {
                                choose(box, "BOB");
                                give(box);
                                return true;
                            }},
                           {kEntry, 0,
                            [&](HWND box) {
                                opened = fields(box);
                                harness::post(box, IDCANCEL);
                                return true;
                            }},
                           pressing(kList, IDCANCEL)}),
                  0)
            << how;
        EXPECT_EQ(opened, (std::vector<std::string>{"BOB", "Bob Baker", "BSMITH @ SALES"})) << how;
    }
}

TEST_F(NicknameDialogs, EditModeHasNoSelectAndShowsModifyAndAddAboveDeleteAndCancel) {
    threeEntries();
    struct Place { int id; RECT r; };
    std::vector<Place> places;
    // Starts as true, the value the test does not want, so that a scene that did not run cannot
    // pass for a missing button.
    bool hasSelect = true;
    std::string selected;
    runList({{kList, 0, [&](HWND box) {
                  hasSelect = GetDlgItem(box, NICKNAMELIST_SELECT) != nullptr;
                  selected = selectedLine(box);
                  // The order of the ids here is the order in which the rectangles are taken out
                  // of the vector below.
                  for (int id : {NICKNAMELIST_MODIFY, NICKNAMELIST_ADD, NICKNAMELIST_DELETE, IDCANCEL}) {
                      RECT r;
                      GetWindowRect(GetDlgItem(box, id), &r);
                      places.push_back({id, r});
                  }
                  harness::post(box, IDCANCEL);
                  return true;
              }}});
    EXPECT_FALSE(hasSelect);
    EXPECT_EQ(selected, "ANN\tAnn Archer") << "the first line is selected";
    // Must end the test on failure, as the next line reads four elements by index.
    ASSERT_EQ(places.size(), 4u);
    const RECT modify = places[0].r, addButton = places[1].r, del = places[2].r, cancel = places[3].r;
    // Modify stands over Delete and Add over Cancel: two columns with equal left edges, and two
    // rows with equal tops.
    EXPECT_EQ(modify.left, del.left);
    EXPECT_EQ(addButton.left, cancel.left);
    EXPECT_EQ(modify.top, addButton.top);
    EXPECT_LT(modify.bottom, del.top) << "Modify and Add stand above Delete and Cancel";
    EXPECT_EQ(del.top, cancel.top);
}

TEST_F(NicknameDialogs, ModifyingBobIntoBobbyRewritesItsRecordInPlaceAndReplacesItsLine) {
    threeEntries();
    // Taken before the dialog runs, to be compared with the size afterwards.
    const auto size = std::filesystem::file_size(book());
    std::vector<std::string> opened, after;
    std::string selected;
    runList({{kList, 0,
              [&](HWND box) {
                  choose(box, "BOB");
                  harness::post(box, NICKNAMELIST_MODIFY);
                  return true;
              }},
             {kEntry, 0,
              [&](HWND box) {
                  opened = fields(box);
                  // Only the name changes. The dialog must still know that it was opened for BOB,
                  // or BOBBY would be appended and BOB would stay.
                  SetDlgItemTextA(box, CREATENICK_NAME, "Bobby");
                  harness::post(box, CREATENICK_OK);
                  return true;
              }},
             {kList, 0, [&](HWND box) {
                  after = lines(box);
                  selected = selectedLine(box);
                  harness::post(box, IDCANCEL);
                  return true;
              }}});
    EXPECT_EQ(opened, (std::vector<std::string>{"BOB", "Bob Baker", "BSMITH @ SALES"}));
    EXPECT_EQ(std::filesystem::file_size(book()), size) << "the book did not grow";
    // BOBBY stands between ANN and CAROL, where BOB was. Together with the unchanged size this
    // shows a record written over and not one deleted and added again.
    EXPECT_EQ(inFile(), (std::vector<std::string>{"ANN/Ann Archer/ANN", "BOBBY/Bob Baker/BSMITH @ SALES",
                                                  "CAROL/Carol Cole/CAROL"}));
    EXPECT_EQ(after, (std::vector<std::string>{"ANN\tAnn Archer", "BOBBY\tBob Baker", "CAROL\tCarol Cole"}));
    // The selection follows the entry to its new line, although the old line was taken out of the
    // list.
    EXPECT_EQ(selected, "BOBBY\tBob Baker");
}

TEST_F(NicknameDialogs, AddingANicknameTheBookHoldsOverwritesThatEntry) {
    threeEntries();
    const auto size = std::filesystem::file_size(book());
    std::vector<std::string> after;
    runList({{kList, 0,
              [&](HWND box) {
                  // The Insert key in the list is Add.
                  key(GetDlgItem(box, NICKNAMELIST_LIST), VK_INSERT);
                  return true;
              }},
             {kEntry, 0,
              [&](HWND box) {
                  // The name in small letters is turned into CAROL, which the book already has.
                  // The entry was opened by Add, so it is the saving that has to find the old
                  // record.
                  fill(box, "carol", "Carol, moved", "CCOLE @ SALES");
                  harness::post(box, CREATENICK_OK);
                  return true;
              }},
             {kList, 0, [&](HWND box) {
                  after = lines(box);
                  harness::post(box, IDCANCEL);
                  return true;
              }}});
    // Three records before and three after; a second CAROL would have made the file longer.
    EXPECT_EQ(std::filesystem::file_size(book()), size);
    EXPECT_EQ(inFile(), (std::vector<std::string>{"ANN/Ann Archer/ANN", "BOB/Bob Baker/BSMITH @ SALES",
                                                  "CAROL/Carol, moved/CCOLE @ SALES"}));
    EXPECT_EQ(after, (std::vector<std::string>{"ANN\tAnn Archer", "BOB\tBob Baker", "CAROL\tCarol, moved"}));
}

TEST_F(NicknameDialogs, DeleteAsksAndClosesUpTheBook) {
    threeEntries();
    // Answers are used up in the order given, so they must match the order of the deleting scenes
    // below.
    ui->answer(VL_IDCANCEL);  // the first time: kept
    ui->answer(VL_IDOK);      // by the button: BOB goes
    ui->answer(VL_IDOK);      // by the Delete key: ANN goes
    std::vector<std::string> afterCancel, afterButton, afterKey;
    std::string selectedAfter;
    // Each scene notes the lines before it deletes, so it records the outcome of the scene before
    // it. The first argument therefore belongs to the previous deletion and the second to the
    // coming one. The vector is kept by reference and must outlive the run.
    const auto deleting = [&](std::vector<std::string>& seen, const char* nickname, bool byKey) -> DialogDriver::Scene {
        return {kList, 0, [&seen, nickname, byKey](HWND box) {
                    seen = lines(box);
                    choose(box, nickname);
                    if (byKey) key(GetDlgItem(box, NICKNAMELIST_LIST), VK_DELETE);
                    else harness::post(box, NICKNAMELIST_DELETE);
                    return true;
                }};
    };
    // Both of the first two scenes write to afterCancel. The first stores the untouched list, and
    // the second overwrites it with the list after Cancel, still three lines. The third stores the
    // two lines left after BOB went.
    runList({deleting(afterCancel, "BOB", false), deleting(afterCancel, "BOB", false),
             deleting(afterButton, "ANN", true),
             {kList, 0, [&](HWND box) {
                  afterKey = lines(box);
                  selectedAfter = selectedLine(box);
                  harness::post(box, IDCANCEL);
                  return true;
              }}});
    ASSERT_EQ(ui->boxes.size(), 3u);
    EXPECT_EQ(ui->boxes[0].text, "Nickname BOB will be deleted.");
    EXPECT_EQ(ui->boxes[2].text, "Nickname ANN will be deleted.");
    for (const RecordedBox& b : ui->boxes) {
        EXPECT_EQ(b.helpContext, HELP_DELETE_NICKNAME);
        // In a message box style the low byte holds the button set and the icon. The mask leaves
        // out the higher bits, such as the choice of the default button.
        EXPECT_EQ(b.style & 0xFFu, VL_MB_OKCANCEL | VL_MB_ICONQUESTION);
        EXPECT_EQ(b.caption, "Velantrix! Electronic Mail System");
    }
    EXPECT_EQ(afterCancel.size(), 3u) << "Cancel kept BOB";
    EXPECT_EQ(afterButton, (std::vector<std::string>{"ANN\tAnn Archer", "CAROL\tCarol Cole"}));
    EXPECT_EQ(afterKey, (std::vector<std::string>{"CAROL\tCarol Cole"}));
    EXPECT_EQ(selectedAfter, "CAROL\tCarol Cole");
    EXPECT_EQ(inFile(), (std::vector<std::string>{"CAROL/Carol Cole/CAROL"}));
    // The size of a book with one entry left. Deleted records are cut off the file and not merely
    // marked in it.
    EXPECT_EQ(std::filesystem::file_size(book()), 145u);
}

TEST_F(NicknameDialogs, ADeleteAfterAnotherWorkstationShortenedTheBookRemovesNothingAndSaysSo) {
    threeEntries();
    std::vector<std::string> after;
    std::string shortened;
    runList({{kList, 0,
              [&](HWND box) {
                  // BOB is the second line. Once it is deleted behind the dialog's back, CAROL is
                  // the second record, so a delete that went by position would remove CAROL.
                  choose(box, "BOB");
                  // Meanwhile another workstation deletes BOB itself.
                  EXPECT_EQ(DELETENICKNAME("BOB"), NicknameDelete::Deleted);
                  // Kept after the outside delete and before the dialog's own, so that any further
                  // change to the book shows up as a difference.
                  shortened = bookBytes();
                  harness::post(box, NICKNAMELIST_DELETE);
                  return true;
              }},
             {kList, 0, [&](HWND box) {
                  // The first box asks for the deletion and the second says that the nickname is
                  // gone. Until both are there the scene returns false and is tried again; reading
                  // the lines earlier could catch the list before it was brought up to date.
                  if (ui->boxes.size() < 2) return false;
                  after = lines(box);
                  harness::post(box, IDCANCEL);
                  return true;
              }}});
    EXPECT_EQ(bookBytes(), shortened) << "nothing else was deleted in BOB's stead";
    EXPECT_EQ(inFile(), (std::vector<std::string>{"ANN/Ann Archer/ANN", "CAROL/Carol Cole/CAROL"}));
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, "Nickname BOB is no longer in the Personal Address Book.");
    EXPECT_EQ(ui->boxes[1].helpContext, HELP_NICKNAME_GONE);
    // The list no longer has BOB, although the dialog did not delete it: it was filled anew from
    // the book.
    EXPECT_EQ(after, (std::vector<std::string>{"ANN\tAnn Archer", "CAROL\tCarol Cole"})) << "the list shows the book";
}

TEST_F(NicknameDialogs, EnterWalksTheFieldsToOkAndNameAndAddressAreRequired) {
    std::vector<int> focused;
    // Both start at 1, so that a 0 below must have been written by the edit field.
    DWORD selStart = 1, selEnd = 1;
    // One scene plays the whole test, and step counts its calls. Calls 0 to 3 walk the focus, 4 to
    // 7 make the four tries, and call 8 enters a valid entry and ends the scene.
    int step = 0;
    // An empty name; a name that begins with a space, of which nothing is left after the cut at
    // the first space; no address; and an address with no user before the @.
    const char* tries[][3] = {{"", "nobody", "BOB"}, {" bob", "cut away", "BOB"}, {"BOB", "no address", ""},
                              {"BOB", "nobody there", "@SALES"}};
    std::vector<int> focusAfter;
    const int result = runEntry(nullptr, {{kEntry, 0, [&](HWND box) {
                                               HWND now = GetFocus();
                                               const int s = step++;
                                               if (s < 4) {
                                                   if (s == 1)
                                                       SendMessageA(now, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                                                                    reinterpret_cast<LPARAM>(&selEnd));
                                                   // Five characters are put in before Enter moves the
                                                   // focus there. In an empty field a selection of
                                                   // everything would also read 0 to 0, and the check
                                                   // would prove nothing.
                                                   if (s == 0) SetDlgItemTextA(box, CREATENICK_DESCRIPTION, "typed");
                                                   focused.push_back(GetDlgCtrlID(now));
                                                   // Enter is pressed on the name, the description and
                                                   // the address. On call 3 the focus is on OK and is
                                                   // only noted, as Enter there would save the entry.
                                                   if (s < 3) key(now, VK_RETURN);
                                                   return false;
                                               }
                                               // Where the focus went after the try made one call
                                               // earlier. Calls 5 to 8 thus give one value for each
                                               // of the four tries.
                                               if (s > 4) focusAfter.push_back(GetDlgCtrlID(now));
                                               if (s - 4 < static_cast<int>(std::size(tries))) {
                                                   fill(box, tries[s - 4][0], tries[s - 4][1], tries[s - 4][2]);
                                                   harness::post(box, CREATENICK_OK);
                                                   return false;
                                               }
                                               // Enter on OK acts as OK.
                                               fill(box, "BOB", "at last", "BOB");
                                               SetFocus(GetDlgItem(box, CREATENICK_OK));
                                               key(GetDlgItem(box, CREATENICK_OK), VK_RETURN);
                                               return true;
                                           }}});
    EXPECT_EQ(focused, (std::vector<int>{CREATENICK_NAME, CREATENICK_DESCRIPTION, CREATENICK_ADDRESS, CREATENICK_OK}));
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, 0u) << "the description is not selected when Enter brings the caret there";
    ASSERT_EQ(ui->boxes.size(), std::size(tries));
    for (const RecordedBox& b : ui->boxes) {
        EXPECT_EQ(b.text, "This field is required!");
        EXPECT_EQ(b.helpContext, HELP_FIELD_REQUIRED);
        // This mask keeps the icon bits alone and leaves the buttons unchecked.
        EXPECT_EQ(b.style & 0xF0u, static_cast<unsigned>(VL_MB_ICONEXCLAMATION));
    }
    EXPECT_EQ(ui->beeps, static_cast<int>(std::size(tries)));
    // The focus goes to the field at fault: the first two tries fail on the name, the last two on
    // the address.
    EXPECT_EQ(focusAfter, (std::vector<int>{CREATENICK_NAME, CREATENICK_NAME, CREATENICK_ADDRESS, CREATENICK_ADDRESS}));
    EXPECT_EQ(result, 1);
    // None of the refused tries reached the file.
    EXPECT_EQ(inFile(), (std::vector<std::string>{"BOB/at last/BOB"}));
}

TEST_F(NicknameDialogs, ABookHeldByAnotherWriterIsReportedAndTheEntryStaysOpen) {
    threeEntries();
    const std::string before = bookBytes();
    // Holding the book open for update keeps the dialog from writing to it, as another workstation
    // would.
    DosFile holder;
    ASSERT_EQ(OPENFOLDERFORUPDATE(NICKNAMEBOOKPATH(), holder), 1);
    // Created after the holder has opened the book, so it counts the pauses of the dialog's own
    // attempts.
    CountedRetryPauses pauses;
    bool stillOpen = false;
    const int result = runEntry("ANN", {{kEntry, 0, [&](HWND box) {
                                             // The recorded box serves as the state. While there
                                             // is none, the scene types and presses OK; once the
                                             // failure has been reported, it goes on to the second
                                             // part.
                                             if (ui->boxes.empty()) {
                                                 SetDlgItemTextA(box, CREATENICK_DESCRIPTION, "changed");
                                                 harness::post(box, CREATENICK_OK);
                                                 return false;
                                             }
                                             stillOpen = IsWindowVisible(box) != FALSE;
                                             // The book has to be let go before OK is pressed
                                             // again, or the second save would fail like the
                                             // first.
                                             holder.close();
                                             harness::post(box, CREATENICK_OK);
                                             return true;
                                         }}});
    ASSERT_GE(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Cannot Access File:  " + NICKNAMEBOOKPATH());
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_CANNOT_ACCESS_FILE);
    // Pauses fall between attempts, so N attempts make N - 1 of them. The count also shows that
    // the second save got through at once, without adding a pause.
    EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 1) << "saved once the holder let go";
    EXPECT_NE(bookBytes(), before);
    // ANN is still the first record, with the description typed before the failure: the dialog
    // kept its fields while the book was held.
    EXPECT_EQ(inFile()[0], "ANN/changed/ANN");
}

// ---- the commands that open them -------------------------------------------------

TEST_F(NicknameDialogs, MainCommandEightyOpensTheBookToEdit) {
    threeEntries();
    // Edit mode is recognised by the missing Select button; true is the value that would fail.
    bool hasSelect = true;
    std::string selected;
    DialogDriver driver({{kList, 0, [&](HWND box) {
                              hasSelect = GetDlgItem(box, NICKNAMELIST_SELECT) != nullptr;
                              selected = selectedLine(box);
                              harness::post(box, IDCANCEL);
                              return true;
                          }}});
    SendMessageA(main, WM_COMMAND, MAIN_CMD_ADDRESSBOOK, 0);
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(hasSelect);
    EXPECT_EQ(selected, "ANN\tAnn Archer");
}

TEST_F(NicknameDialogs, ViewCommandThirteenRecordsTheSenderUnderANewNickname) {
    threeEntries();
    // user and host: the record's; fields: what the entry dialog shows.
    struct Case { const char* user; const char* host; std::vector<std::string> fields; };
    // The first user field holds a whole address, which goes into the address field with the name
    // left open. CAROL is a nickname in the book, so its entry is shown. FRED is neither, and the
    // fields stay empty.
    const Case cases[] = {
        {"DAVE @ SALES", "", {"", "", "DAVE @ SALES"}},
        {"CAROL", "CORP", {"CAROL", "Carol Cole", "CAROL"}},  // a login name: looked up as a nickname
        {"FRED", "CORP", {"", "", ""}},
    };
    for (const Case& c : cases) {
        MAILMESSAGE r = mail("Sender", "Hello", 'Y');
        // Both fields are cleared before the new text is written, so nothing that mail() put there
        // remains behind a shorter one.
        std::memset(r.user.data(), 0, r.user.size());
        std::memset(r.host.data(), 0, r.host.size());
        std::snprintf(r.user.data(), r.user.size(), "%s", c.user);
        std::snprintf(r.host.data(), r.host.size(), "%s", c.host);
        appendTo("WORK", r);
        // Counted after the append, so the number is that of the message just added, and each turn
        // views its own one although WORK keeps growing.
        const long count = GETMAILMESSAGECOUNT(mailFolderPath("WORK"));
        HWND view = VIEWMAILMESSAGE(main, "WORK", 0, count, 0, 0x1000);
        ASSERT_NE(view, nullptr);
        harness::pump();
        std::vector<std::string> shown;
        // An address given is saved under a new nickname; the others are cancelled.
        DialogDriver driver({{kEntry, 0, [&](HWND box) {
                                  shown = fields(box);
                                  // True for the first case alone, where there is an address and
                                  // no name. CAROL comes with a name and FRED without an address,
                                  // so those two are cancelled and the book gains one entry.
                                  const bool address = shown[0].empty() && !shown[2].empty();
                                  if (address) SetDlgItemTextA(box, CREATENICK_NAME, "new");
                                  harness::post(box, address ? CREATENICK_OK : IDCANCEL);
                                  return true;
                              }}});
        // F7 in the text, as the user presses it.
        SendMessageA(VIEWSTATEOF(view)->edit, WM_KEYDOWN, VK_F7, 1);
        harness::pump();
        // The dialog need not have finished when the key has been handled, so messages are pumped
        // until the scene has played. The limit of 50 rounds turns a dialog that does not open
        // into a failure instead of a hang.
        for (int i = 0; i < 50 && !driver.done(); ++i) harness::pump(20);
        EXPECT_TRUE(driver.done()) << c.user;
        EXPECT_EQ(shown, c.fields) << c.user;
        DestroyWindow(view);
        harness::pump();
    }
    // The three old entries are untouched and in order. The new one has its name in capitals and,
    // as none was typed, an empty description.
    EXPECT_EQ(inFile(), (std::vector<std::string>{"ANN/Ann Archer/ANN", "BOB/Bob Baker/BSMITH @ SALES",
                                                  "CAROL/Carol Cole/CAROL", "NEW//DAVE @ SALES"}))
        << "the address was recorded under a new nickname, appended";
}

TEST_F(NicknameDialogs, CreateWindowFSevenAddsThePickedNicknameToToAsItsAddress) {
    threeEntries();
    HWND w = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
    ASSERT_NE(w, nullptr);
    harness::pump();
    HWND to = GETCOMPOSESTATE(w)->fields[CREATE_TO];
    SetFocus(to);
    // Typed as characters and left unfinished, without a comma or a change of field, so that F7
    // finds text in To that has not yet become a recipient.
    for (char c : std::string("ann")) SendMessageA(to, WM_CHAR, static_cast<WPARAM>(c), 1);
    DialogDriver driver({{kList, 0, [&](HWND box) {
                              choose(box, "BOB");
                              harness::post(box, NICKNAMELIST_SELECT);
                              return true;
                          }}});
    // The key is posted, so the dialog opens from within the pumping below and the driver has to
    // be in place already.
    PostMessageA(to, WM_KEYDOWN, VK_F7, 1);
    for (int i = 0; i < 50 && !driver.done(); ++i) harness::pump(20);
    harness::pump();
    EXPECT_TRUE(driver.done());
    // The typed "ann" was turned into ANN first and the picked one put after it. BOB stands there
    // as its address and not as its nickname.
    EXPECT_EQ(harness::windowText(to), "ANN, BSMITH @ SALES");
    EXPECT_EQ(GetFocus(), to);
    // Stops the test unless there are two, since the next check reads the second recipient.
    ASSERT_EQ(GETCOMPOSESTATE(w)->recipients.size(), 2u);
    EXPECT_EQ(RECIPIENTTEXT(GETCOMPOSESTATE(w)->recipients[1]), "BSMITH @ SALES");
    DestroyWindow(w);
    harness::pump();
}

// The list of entries for docs/nickname-list.png: scripts/nickname_list_shot.sh runs
// it and takes the picture between the signal files "ready" and "taken" of
// VL_SHOT_DIR.
TEST_F(NicknameDialogs, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "run by scripts/nickname_list_shot.sh";
    std::string signals = dir;
    // Wine shows the Unix root as drive Z:, so "/tmp/shot" is opened as "Z:/tmp/shot".
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    add("BOB", "Bob Baker", "BOB");
    add("HEIDI", "Heidi Hall, Sales", "HEIDI @ SALES");
    add("CAROL", "Carol Cole", "CAROL");
    add("BOSS", "Frank, the director", "FRANK @ SALES");
    add("LABDAVE", "Dave in the lab", "DAVE @ LAB");
    MoveWindow(main, 0, 0, 640, 400, TRUE);
    bool ready = false, taken = false;
    int ticks = 0;
    std::string chosen;
    runList({{kList, 0, [&](HWND box) {
                  // Done on the first call only: the dialog is placed and its line chosen before
                  // the signal, so the picture cannot be taken too early. Later calls only wait
                  // for the answer.
                  if (!ready) {
                      SetWindowPos(box, HWND_TOP, 60, 60, 0, 0, SWP_NOSIZE);
                      choose(box, "HEIDI");
                      ready = true;
                      std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
                      if (f) std::fclose(f);
                      return false;
                  }
                  taken = std::filesystem::exists(signals + "/taken");
                  // About a minute at most for the picture.
                  if (!taken && ++ticks < 3000) return false;
                  // Pressed after a timeout as well, so that the dialog closes and the missing
                  // picture is reported by the check on taken.
                  harness::post(box, NICKNAMELIST_SELECT);
                  return true;
              }}},
            &chosen);
    EXPECT_TRUE(taken);
    EXPECT_EQ(chosen, "HEIDI");
}
