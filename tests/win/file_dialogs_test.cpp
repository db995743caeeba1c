// The file-name dialog in its uses, driven as a user would: typing names, moving
// through directories, answering the follow-up dialogs when the file exists.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/scripted_ui.h"
#include "dialog_driver.h"
#include "harness.h"
#include "native/temp_root.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/file_dialogs_win.h"
#include "reading/file_names.h"
#include "resources/control_ids.h"
#include "shell/window_globals_win.h"

namespace {
using harness::DialogDriver;
// The driver compares captions for equality, so these must match the dialogs' titles to the last
// colon.
constexpr char kExport[] = "Export/Save Message to ASCII File:";
constexpr char kImport[] = "Import ASCII File:";
constexpr char kReceive[] = "Receive Attached File:";
constexpr char kAttach[] = "Attach a File:";
constexpr char kFollowUp[] = "Velantrix! Electronic Mail";

// Binary mode keeps line ends as they are in the file. A file that cannot be opened reads as
// empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces what the file held. The temporary stream closes with the statement, so the bytes are
// written when the function returns.
void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
// For comparing paths without regard to case. The cast matters because toupper is undefined for
// negative values, which a char above 127 can be.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A directory of its own as the program's current one, with a subdirectory SUB.
class FileDialogs : public testing::Test {
protected:
    nwtest::TempRoot dir{"filedlg"};
    std::string before;
    // Records the program's message boxes, which need no scene. The follow-up dialog about an
    // existing file is a real window and does need one.
    ScriptedUi ui;
    std::string home;  // dir as the dialog shows it

    void SetUp() override {
        std::filesystem::create_directories(dir.path + "/SUB");
        ASSERT_EQ(DOSGETCURRENTDIRECTORY(before), 0);
        ASSERT_EQ(DOSSETCURRENTDIRECTORY(std::filesystem::path(dir.path).make_preferred().string()), 0);
        // Read back from the program after the change, so that it has the dialog's own spelling
        // and not that of dir.path.
        home = CURRENTDIRECTORYTEXT();
    }
    // Runs before dir is destroyed, so the process has left the directory by then; Windows does
    // not delete a directory that is a process's current one.
    void TearDown() override { DOSSETCURRENTDIRECTORY(before); }

    std::string at(const std::string& name) const { return dir.path + "/" + name; }

    // A step that types text into the file-name field and presses OK.
    static DialogDriver::Scene typing(const char* caption, std::string text) {
        // The text is captured by value because the step runs later, from the timer, when the
        // caller's string may be gone.
        return {caption, FILEDLG_NAME, [text](HWND box) {
                    SetDlgItemTextA(box, FILEDLG_NAME, text.c_str());
                    // OK acts on whichever control has the focus: with the list focused it would
                    // go into the selected entry instead of taking the typed name.
                    SetFocus(GetDlgItem(box, FILEDLG_NAME));
                    harness::post(box, IDOK);
                    return true;
                }};
    }
    // Presses a button of the dialog once no follow-up box is over it.
    static DialogDriver::Scene pressing(const char* caption, int id, std::function<void(HWND)> check = {}) {
        return {caption, FILEDLG_NAME, [id, check](HWND box) {
                    // The file dialog stays visible beneath a follow-up box and would match this
                    // scene too early. Returning false leaves the scene in place for the next
                    // tick, 20 ms later.
                    if (FindWindowA("#32770", kFollowUp)) return false;
                    if (check) check(box);
                    harness::post(box, id);
                    return true;
                }};
    }
    // Answers the follow-up dialog with the given button. Its text is read before the button
    // closes it, and shown must outlive the drive() call.
    static DialogDriver::Scene answering(int id, std::string* shown = nullptr) {
        return {kFollowUp, GENERICDLG_TEXT, [id, shown](HWND box) {
                    if (shown) *shown = harness::itemText(box, GENERICDLG_TEXT);
                    harness::post(box, id);
                    return true;
                }};
    }
    template <class Run>
    int drive(std::vector<DialogDriver::Scene> scenes, Run run) {
        // The driver has to exist before run(), which does not return until the dialog has closed.
        // Its timer plays the scenes from inside the dialog's loop.
        DialogDriver driver(std::move(scenes));
        const int result = run();
        // A dialog that closed before its script was through would otherwise pass unnoticed.
        EXPECT_TRUE(driver.done()) << "scenes played: " << driver.played();
        return result;
    }
};
}  // namespace

TEST_F(FileDialogs, ExportToAnExistingFileAppendsOverwritesOrStays) {
    struct Case {
        const char* what;
        int button;
        int result;
        std::string content;
    } cases[] = {
        {"Append", IDOK, 1, "kept"},
        {"Overwrite", FILE_EXISTS_OVERWRITE, 1, ""},
        {"Cancel", IDCANCEL, 0, "kept"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, since Overwrite leaves the file empty.
        writeAll(at("OLD.TXT"), "kept");
        // Starts as junk to show that the dialog sets the name in every outcome, to an empty
        // string on Cancel.
        char name[FILE_NAME_ROOM] = "junk";
        std::string shown;
        std::vector<DialogDriver::Scene> scenes = {typing(kExport, "old.txt"), answering(c.button, &shown)};
        // Cancel in the follow-up returns to the export dialog, which then needs a Cancel of its
        // own before the call ends with 0.
        if (c.button == IDCANCEL) scenes.push_back(pressing(kExport, IDCANCEL));  // the dialog stayed
        EXPECT_EQ(drive(scenes, [&] { return DOEXPORTASCIIDLG(HINST, name); }), c.result) << c.what;
        EXPECT_EQ(shown, "old.txt") << c.what;
        // The name comes back as it was typed, in lower case, although the file on disk is
        // OLD.TXT.
        EXPECT_EQ(std::string(name), c.result ? "old.txt" : "") << c.what;
        // The dialog itself empties the file on Overwrite. On Append it leaves the content alone
        // and writes nothing yet.
        EXPECT_EQ(readAll(at("OLD.TXT")), c.content) << c.what;
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FileDialogs, ReceiveCreatesTheFileOrAsksBeforeReplacingIt) {
    // The buffer works both ways: it brings the suggested name in and takes the chosen one out.
    char name[FILE_NAME_ROOM] = "REPORT.DOC";
    // The suggested name starts in the field; a new file is created empty.
    EXPECT_EQ(drive({{kReceive, FILEDLG_NAME, [](HWND box) {
                          EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), "REPORT.DOC");
                          harness::post(box, IDOK);
                          return true;
                      }}},
                    [&] { return DORECEIVEFILEDLG(HINST, name); }),
              1);
    EXPECT_TRUE(std::filesystem::exists(at("REPORT.DOC")));
    // Given some content, so that the checks below can tell a kept file from one emptied again.
    writeAll(at("REPORT.DOC"), "old");
    EXPECT_EQ(drive({typing(kReceive, "REPORT.DOC"), answering(IDCANCEL), pressing(kReceive, IDCANCEL)},
                    [&] { return DORECEIVEFILEDLG(HINST, name); }),
              0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(readAll(at("REPORT.DOC")), "old");
    // In this dialog's follow-up IDOK means replace, where in the export dialog's it means append.
    // The name is typed again because the Cancel before emptied the buffer.
    EXPECT_EQ(drive({typing(kReceive, "REPORT.DOC"), answering(IDOK)}, [&] { return DORECEIVEFILEDLG(HINST, name); }),
              1);
    EXPECT_EQ(readAll(at("REPORT.DOC")), "");
}

TEST_F(FileDialogs, TypingADirectoryOrPickingOneInTheListChangesIntoIt) {
    writeAll(at("TOP.TXT"), "x");
    writeAll(at("SUB/INNER.TXT"), "x");
    char name[FILE_NAME_ROOM];
    std::vector<std::string> topList, subList;
    std::string subLine, afterType, upLine;
    // All three scenes meet the same dialog, which stays open while directories change. Windows
    // delivers a timer message only when no posted message is waiting, so the OK posted by one
    // scene has been handled before the next one looks.
    drive({{kExport, FILEDLG_NAME,
            [&](HWND box) {
                topList = harness::listItems(box, FILEDLG_LIST);
                EXPECT_EQ(upper(harness::itemText(box, FILEDLG_DIRECTORY)), upper(home));
                SetDlgItemTextA(box, FILEDLG_NAME, "sub");
                SetFocus(GetDlgItem(box, FILEDLG_NAME));
                harness::post(box, IDOK);
                return true;
            }},
           {kExport, FILEDLG_NAME,
            [&](HWND box) {
                subLine = harness::itemText(box, FILEDLG_DIRECTORY);
                afterType = harness::itemText(box, FILEDLG_NAME);
                subList = harness::listItems(box, FILEDLG_LIST);
                // Picking an entry of a list without files empties the field.
                SetDlgItemTextA(box, FILEDLG_NAME, "typed");
                harness::selectItemNamed(box, FILEDLG_LIST, "[..]");
                // LB_SETCURSEL does not notify the parent, so the test sends the message that a
                // user's click would have caused.
                SendMessageA(box, WM_COMMAND, MAKEWPARAM(FILEDLG_LIST, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, FILEDLG_LIST)));
                EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), "");
                SetFocus(GetDlgItem(box, FILEDLG_LIST));
                harness::post(box, IDOK);  // OK in the list goes into the entry
                return true;
            }},
           pressing(kExport, IDCANCEL, [&](HWND box) { upLine = harness::itemText(box, FILEDLG_DIRECTORY); })},
          [&] { return DOEXPORTASCIIDLG(HINST, name); });
    // Compared in upper case, since the directory was typed as "sub" but created as SUB.
    EXPECT_EQ(upper(subLine), upper(home + "\\SUB"));
    EXPECT_EQ(afterType, "");
    EXPECT_EQ(upper(upLine), upper(home));
    EXPECT_NE(std::find(topList.begin(), topList.end(), "[SUB]"), topList.end());
    EXPECT_EQ(std::find(topList.begin(), topList.end(), "TOP.TXT"), topList.end());  // never files here
    EXPECT_NE(std::find(subList.begin(), subList.end(), "[..]"), subList.end());
    // The change outlasts the dialog.
    EXPECT_EQ(upper(CURRENTDIRECTORYTEXT()), upper(home));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FileDialogs, ImportRefusesBinaryFilesAndTakesAFileDoubleClicked) {
    // The one byte E9, above the ASCII range, is enough for the import to refuse the file as
    // binary.
    writeAll(at("ACCENT.TXT"), "caf\xE9 au lait\r\n");
    writeAll(at("PLAIN.TXT"), "plain text\r\n");
    char name[FILE_NAME_ROOM];
    std::vector<std::string> list;
    EXPECT_EQ(drive({typing(kImport, "ACCENT.TXT"),
                     {kImport, FILEDLG_NAME,
                      [&](HWND box) {
                          // The dialog is open both before and after the refusal, so the recorded
                          // box is what shows that the typed name has been dealt with. Until then
                          // the scene waits for another tick.
                          if (ui.boxes.empty()) return false;  // the refusal comes first
                          list = harness::listItems(box, FILEDLG_LIST);
                          EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), "ACCENT.TXT");  // the text stays
                          harness::selectItemNamed(box, FILEDLG_LIST, "PLAIN.TXT");
                          SendMessageA(box, WM_COMMAND, MAKEWPARAM(FILEDLG_LIST, LBN_SELCHANGE),
                                       reinterpret_cast<LPARAM>(GetDlgItem(box, FILEDLG_LIST)));
                          EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), "PLAIN.TXT");
                          // Posted and not sent, because the double click takes the file and
                          // closes the dialog; this way that happens in the dialog's own loop,
                          // after the step has returned.
                          PostMessageA(box, WM_COMMAND, MAKEWPARAM(FILEDLG_LIST, LBN_DBLCLK),
                                       reinterpret_cast<LPARAM>(GetDlgItem(box, FILEDLG_LIST)));
                          return true;
                      }}},
                    [&] { return DOIMPORTASCIIDLG(HINST, name); }),
              1);
    EXPECT_STREQ(name, "PLAIN.TXT");
    EXPECT_NE(std::find(list.begin(), list.end(), "PLAIN.TXT"), list.end());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Cannot import a binary file:\r ACCENT.TXT");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_BINARY_IMPORT);
}

TEST_F(FileDialogs, ANameTooLongOrOfADeviceIsRefusedAndTheDialogStays) {
    // One character more than the 149 allowed. The box quotes the first 40 of them and three dots.
    const std::string tooLong(150, 'N');
    struct Case {
        std::string typed;
        std::string box;
    } cases[] = {
        {tooLong, "File name too long:  " + tooLong.substr(0, 40) + "...\rA file name may have at most 149 characters."},
        {"LPT1", "Not a file name:  LPT1\rThat name is a device."},
        {"SUB\\PRN.TXT", "Not a file name:  SUB\\PRN.TXT\rThat name is a device."},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        char name[FILE_NAME_ROOM];
        EXPECT_EQ(drive({typing(kExport, c.typed),
                         pressing(kExport, IDCANCEL,
                                  [&](HWND box) { EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), c.typed); })},
                        [&] { return DOEXPORTASCIIDLG(HINST, name); }),
                  0)
            << c.typed;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.typed;
        EXPECT_EQ(ui.boxes[0].text, c.box);
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_FILE_NAME_REFUSED);
    }
    // The iterator does not go into subdirectories, so a count of 1 means that no refused name
    // left a file beside SUB.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // SUB alone
}

TEST_F(FileDialogs, AttachGivesAFullPathCutsAtASpaceAndAnEmptyFieldRemovesIt) {
    writeAll(at("SUB/NOTE.TXT"), "x");
    struct Case {
        std::string typed;
        std::string want;
    } cases[] = {
        {"SUB\\NOTE.TXT and more", upper(home) + "\\SUB\\NOTE.TXT"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char path[FILE_NAME_ROOM] = "C:\\OLD.DOC";
        EXPECT_EQ(drive({{kAttach, FILEDLG_NAME,
                          [&](HWND box) {
                              EXPECT_EQ(harness::itemText(box, FILEDLG_NAME), "C:\\OLD.DOC");
                              SetDlgItemTextA(box, FILEDLG_NAME, c.typed.c_str());
                              SetFocus(GetDlgItem(box, FILEDLG_NAME));
                              harness::post(box, IDOK);
                              return true;
                          }}},
                        [&] { return DOATTACHFILEDLG(HINST, path); }),
                  1);
        EXPECT_EQ(upper(path), c.want) << c.typed;
    }
    char path[FILE_NAME_ROOM] = "C:\\OLD.DOC";
    EXPECT_EQ(drive({pressing(kAttach, IDCANCEL)}, [&] { return DOATTACHFILEDLG(HINST, path); }), 0);
    // This differs from the export and receive dialogs, where Cancel empties the buffer.
    EXPECT_STREQ(path, "C:\\OLD.DOC");  // Cancel leaves the attachment as it was
    EXPECT_TRUE(ui.boxes.empty());
}

// The picture of the export dialog in a directory of a few subdirectories, taken by
// scripts/file_dialog_shot.sh.
TEST_F(FileDialogs, DISABLED_Picture) {
    const char* shots = std::getenv("VL_SHOT_DIR");
    if (!shots) GTEST_SKIP() << "run by scripts/file_dialog_shot.sh";
    std::string signals = shots;
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    for (const char* sub : {"LETTERS", "REPORTS", "BUDGET"}) std::filesystem::create_directories(at(sub));
    char name[FILE_NAME_ROOM];
    bool ready = false, taken = false;
    int ticks = 0;
    drive({{kExport, FILEDLG_NAME,
            [&](HWND box) {
                // The first tick sets the dialog up and then creates the file "ready" as a signal
                // to the script. Later ticks look for the file "taken" that answers it, and
                // returning false keeps the dialog on screen meanwhile.
                if (!ready) {
                    SetWindowPos(box, HWND_TOP, 80, 80, 0, 0, SWP_NOSIZE);
                    SetDlgItemTextA(box, FILEDLG_NAME, "MINUTES.TXT");
                    ready = true;
                    std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
                    if (f) std::fclose(f);
                    return false;
                }
                taken = std::filesystem::exists(signals + "/taken");
                // About a minute at most for the picture.
                if (!taken && ++ticks < 3000) return false;
                harness::post(box, IDCANCEL);
                return true;
            }}},
          [&] { return DOEXPORTASCIIDLG(HINST, name); });
    EXPECT_TRUE(taken);
}
