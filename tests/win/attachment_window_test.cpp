/*
 * Checks how a mail message's attached file is shown, opened by an associated program, received,
 * printed, deleted and chosen for sending, by sending menu commands to real windows and looking at
 * what follows. The fixture registers test file types, then each viewing test appends a message
 * with viewOf and usually opens its file with viewAttachment. Results are read back from window
 * texts, the view's record, the mail folder, files on disk and the scripted message boxes in ui.
 * Answers and dialog scenes have to be in place before the command is sent, because the command
 * runs its boxes and dialogs before SendMessageA returns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "common/test_env.h"
#include "compose/compose_state_win.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "reading/attachment_window_win.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
// File types of the tests' own: one opened by the recording program, one whose
// program is not there, and one nothing opens.
constexpr char kRecorded[] = "VLD";
constexpr char kBroken[] = "VLX";
constexpr char kUnknown[] = "VLN";

std::string besideThisProgram(const char* name) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path = self;
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

// Writes the two default values the shell follows from a file to its program: .VLD names the type
// Velantrix.Test.VLD, and that type's shell\open\command holds the command line. RegSetValueA
// creates the keys on the way.
void associate(const char* extension, const std::string& command) {
    const std::string type = std::string("Velantrix.Test.") + extension;
    const std::string open = type + "\\shell\\open\\command";
    RegSetValueA(HKEY_CLASSES_ROOT, (std::string(".") + extension).c_str(), REG_SZ, type.c_str(), 0);
    RegSetValueA(HKEY_CLASSES_ROOT, open.c_str(), REG_SZ, command.c_str(), 0);
}
// Removes both keys that associate writes. A key that is not there merely gives an error code,
// which is ignored, so this also works for an extension that was not registered.
void forget(const char* extension) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(".") + extension).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("Velantrix.Test.") + extension).c_str());
}

class AttachmentWindows : public MainWindowFixture {
protected:
    AttachmentWindows() : MainWindowFixture(600, 500, 420, 260) {}

    // Where the recording program leaves its record. SetUp passes the path on in VL_OPEN_RECORD,
    // and recorded waits for the file to appear.
    std::string recordFile;

    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone. Without this
        // check the registry and environment would still be changed for a fixture that is not
        // ready.
        if (HasFatalFailure()) return;
        // The quotes around the program and around %1 keep paths with spaces together as single
        // arguments.
        associate(kRecorded, "\"" + besideThisProgram("vl_openrecorder.exe") + "\" \"%1\"");
        associate(kBroken, "\"C:\\no such place\\nothing.exe\" \"%1\"");
        // An association left in the registry would send the .VLN tests to a program instead of
        // the attachment window.
        forget(kUnknown);
        recordFile = root.path + "/opened.txt";
        // A started process inherits this environment, which is how the recording program learns
        // the path without an argument of its own.
        SetEnvironmentVariableA("VL_OPEN_RECORD", recordFile.c_str());
    }
    void TearDown() override {
        // Attachment windows can outlive their view window, as the delete test shows, so those
        // still open are closed here before the base fixture is torn down.
        for (HWND w : programWindows("ZRWinAttach")) DestroyWindow(w);
        forget(kRecorded);
        forget(kBroken);
        SetEnvironmentVariableA("VL_OPEN_RECORD", nullptr);
        MainWindowFixture::TearDown();
    }

    // A message in NEW-Mail with bytes attached as document; its view window.
    HWND viewOf(const std::string& document, const std::string& bytes) {
        // The same source file is overwritten by later calls. The tests that remove or look for an
        // attachment use the file in the mailbox directory under storedName, not this one.
        const std::string source = root.path + "/source.bin";
        writeFile(source, bytes);
        MAILMESSAGE r = mail("Bob Baker", "With a file", 'Y');
        // The document name is what the user sees. The name the file is stored under is a separate
        // one, read with storedName, until opening through a program renames it.
        setFieldText(r.document_name, document);
        MESSAGETEXT text{};
        EXPECT_EQ(APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), r, text, source), 1);
        // Counted after the append, so the number is that of the newest message: the first call
        // opens message 1, the second message 2. A loop can thus call viewOf again without
        // emptying the folder.
        const long count = GETMAILMESSAGECOUNT(mailFolderPath(NEW_MAIL));
        HWND v = VIEWMAILMESSAGE(main, NEW_MAIL, 0, count, 0, 0x1000);
        harness::pump();
        return v;
    }
    // Reads the name from the record held by the view window, so the view must still exist. Tests
    // that care about the stored folder compare folder(NEW_MAIL).back() as well.
    static std::string storedName(HWND view) { return std::string(RECORDATTACHMENTNAME(*VIEWSTATEOF(view)->record)); }
    // Gives the first attachment window found, or null when none opened. A window left from an
    // earlier step could be taken for the new one, so tests close theirs before opening another.
    static HWND viewAttachment(HWND view) {
        SendMessageA(view, WM_COMMAND, VIEW_CMD_VIEWATTACH, 0);
        harness::pump();
        const auto windows = programWindows("ZRWinAttach");
        return windows.empty() ? nullptr : windows.front();
    }
    static HWND textOf(HWND window) { return GetWindow(window, GW_CHILD); }
    // What the recording program was asked to open, and where; empty while nothing.
    std::vector<std::string> recorded() {
        // Waits at most 200 times 50 ms, about ten seconds. If no record comes, the stream does
        // not open and the result is empty, so the callers' size checks fail instead of hanging.
        std::vector<std::string> lines;
        // The program runs on its own; a bounded wait for its record.
        for (int i = 0; i < 200 && !std::filesystem::exists(recordFile); ++i) Sleep(50);
        // The file can exist before its lines are written, so the program gets a moment to finish.
        Sleep(100);
        std::ifstream in(recordFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Comparing the whole list checks the number and order of the boxes along with their wording.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const RecordedBox& b : ui->boxes) out.push_back(b.text);
        return out;
    }
};

// Repeats a to z, so a shorter pattern is the beginning of a longer one. pattern(30720) is
// therefore what pattern(30721) must look like once cut, with the last letter, an o, missing.
std::string pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}
}  // namespace

TEST_F(AttachmentWindows, WithoutAProgramTheFileShowsWholeUpTo30KAndZeroBytesAsSpaces) {
    constexpr char kLarge[] = "File is too large!\rFirst 30KB of file will be displayed.";
    constexpr char kNotText[] = "WARNING:  Attached file is not a text file.\rDisplay Anyway?";
    struct Case { std::string bytes; const char* asks; std::string shown; const char* title; };
    // The first two cases sit on either side of the limit, 30 * 1024 = 30720 bytes. The third
    // gives its length, 8, because a plain literal would end at the first zero byte. The titles
    // give the full file size even when the text is cut.
    const Case cases[] = {
        {pattern(30720), nullptr, pattern(30720), "NOTES.VLN (30720 bytes)"},
        {pattern(30721), kLarge, pattern(30720), "NOTES.VLN (30721 bytes)"},
        {std::string("one\0two\0", 8), kNotText, "one two ", "NOTES.VLN (8 bytes)"},
    };
    for (const Case& c : cases) {
        HWND view = viewOf("NOTES.VLN", c.bytes);
        const std::string stored = storedName(view);
        // Boxes are collected across the loop, so the list is emptied to leave those of this
        // opening.
        ui->boxes.clear();
        HWND w = viewAttachment(view);
        ASSERT_NE(w, nullptr) << c.title;
        EXPECT_EQ(harness::windowText(w), c.title);
        EXPECT_EQ(harness::windowText(textOf(w)), c.shown) << c.title;
        if (c.asks) {
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].text, c.asks);
            // Compares addresses, not characters. This holds because the table stores a pointer to
            // this same kLarge array.
            if (c.asks == kLarge) {
                EXPECT_EQ(ui->boxes[0].helpContext, HELP_FILE_TOO_LARGE);
                // The size question belongs to the attachment window, which already exists when it
                // is asked. The not-a-text-file question comes earlier and belongs to the view
                // window.
                EXPECT_EQ(ui->boxes[0].owner, w);
            }
        } else {
            EXPECT_TRUE(ui->boxes.empty()) << c.title;
        }
        // No program: the file keeps its stored name.
        EXPECT_EQ(storedName(view), stored);
        DestroyWindow(w);
        DestroyWindow(view);
    }
}

TEST_F(AttachmentWindows, CancellingTheLargeFileQuestionShowsNothing) {
    HWND view = viewOf("BIG.VLN", pattern(30721));
    // Set beforehand, since the box is answered while viewAttachment is still sending its command.
    // The window that owned the question must be gone again afterwards.
    ui->answer(VL_IDCANCEL);
    viewAttachment(view);
    EXPECT_TRUE(programWindows("ZRWinAttach").empty());
}

TEST_F(AttachmentWindows, ABinaryFileWithoutAProgramIsShownOnlyWhenTheUserSaysSo) {
    for (int answer : {VL_IDCANCEL, VL_IDOK}) {
        // No period: no program is ever asked for it.
        HWND view = viewOf("README", std::string("\x01\x02\x03 binary", 10));
        ui->boxes.clear();
        ui->answer(answer);
        HWND w = viewAttachment(view);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "WARNING:  Attached file is not a text file.\rDisplay Anyway?");
        EXPECT_EQ(ui->boxes[0].helpContext, HELP_NOT_A_TEXT_FILE);
        EXPECT_EQ(ui->boxes[0].owner, view);
        // Cancel must give no window and OK must give one, so a single comparison covers both
        // passes.
        EXPECT_EQ(w != nullptr, answer == VL_IDOK);
        if (w) DestroyWindow(w);
        DestroyWindow(view);
    }
}

TEST_F(AttachmentWindows, TheAssociatedProgramOpensTheFileUnderItsDocumentName) {
    HWND view = viewOf("REPORT.VLD", "quarterly figures");
    const std::string generated = storedName(view);
    // The associated program takes the file, so no attachment window may appear.
    EXPECT_EQ(viewAttachment(view), nullptr);
    const std::vector<std::string> opened = recorded();
    ASSERT_EQ(opened.size(), 2u);
    // The new name has to reach both the record in the open view and the one in the folder.
    // Otherwise a later opening would look for a file that has been renamed.
    EXPECT_EQ(storedName(view), "REPORT.VLD");
    EXPECT_EQ(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()), "REPORT.VLD");
    // The file itself, in the mailbox directory, and the program works there.
    std::string box = host(CURRENTMAILBOXDIRECTORY());
    // Slashes are turned round and a closing backslash added on both sides, and lstrcmpiA ignores
    // case, so two spellings of one path compare equal.
    std::replace(box.begin(), box.end(), '/', '\\');
    if (box.back() != '\\') box += '\\';
    std::string file = opened[0];
    std::replace(file.begin(), file.end(), '/', '\\');
    EXPECT_EQ(lstrcmpiA(file.c_str(), (box + "REPORT.VLD").c_str()), 0) << opened[0] << " in " << box;
    std::string directory = opened[1];
    if (directory.back() != '\\') directory += '\\';
    EXPECT_EQ(lstrcmpiA(directory.c_str(), box.c_str()), 0) << opened[1];
    // The file was renamed and not copied: nothing is left under the generated name.
    EXPECT_FALSE(exists(aliceBox() + generated));
    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? "" : ui->boxes[0].text);
    // A second message with a document of that name takes the next name.
    DestroyWindow(view);
    // With the first record still there, recorded would return at once and read the earlier
    // opening.
    std::filesystem::remove(recordFile);
    HWND second = viewOf("REPORT.VLD", "other figures");
    viewAttachment(second);
    ASSERT_EQ(recorded().size(), 2u);
    // REPORT.VLD is taken by the first message, so a 0 goes before the period.
    EXPECT_EQ(storedName(second), "REPORT0.VLD");
    // The label names the file as it is now stored.
    bool labelled = false;
    for (const harness::DrawnText& t : harness::paintedTexts(second))
        labelled = labelled || t.text == "Attached File:  REPORT0.VLD";
    EXPECT_TRUE(labelled);
}

TEST_F(AttachmentWindows, AProgramThatCannotStartLeavesTheFileRenamedAndShowsItHere) {
    HWND view = viewOf("NOTES.VLX", "plain words");
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(harness::windowText(textOf(w)), "plain words");
    // Unlike a .VLN file, this one has an association, so it takes its document name before the
    // start is tried and keeps it when the start fails.
    EXPECT_EQ(storedName(view), "NOTES.VLX");
    EXPECT_EQ(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()), "NOTES.VLX");
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AttachmentWindows, AFileThatIsGoneIsReportedAndNothingOpens) {
    HWND view = viewOf("REPORT.VLD", "gone soon");
    // Takes the file away while the record still names it, so the command itself has to notice.
    std::filesystem::remove(aliceBox() + storedName(view));
    EXPECT_EQ(viewAttachment(view), nullptr);
    ASSERT_EQ(boxTexts(), std::vector<std::string>{"Message File Attachment is Missing!"});
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_ATTACHMENT_MISSING);
    EXPECT_EQ(ui->boxes[0].owner, view);
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST_F(AttachmentWindows, TypingPastingAndDeletingChangeNothingAndEscCloses) {
    HWND view = viewOf("NOTES.VLN", "fixed text");
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    HWND text = textOf(w);
    // Selects the five letters of "fixed", so that backspace, delete, cut and clear would each
    // have something to remove if the control let them through.
    SendMessageA(text, EM_SETSEL, 0, 5);
    for (WPARAM c : {WPARAM{'x'}, WPARAM{VK_BACK}}) SendMessageA(text, WM_CHAR, c, 1);
    SendMessageA(text, WM_KEYDOWN, VK_DELETE, 1);
    SendMessageA(text, WM_PASTE, 0, 0);
    SendMessageA(text, WM_CUT, 0, 0);
    SendMessageA(text, WM_CLEAR, 0, 0);
    harness::pump();
    EXPECT_EQ(harness::windowText(text), "fixed text");
    // The key goes to the text control, but it is the attachment window around it that must close.
    // The view stays open.
    SendMessageA(text, WM_KEYDOWN, VK_ESCAPE, 1);
    harness::pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindow(view));
}

TEST_F(AttachmentWindows, DeleteGoesThroughTheViewWindowAndClosesThisOne) {
    HWND view = viewOf("NOTES.VLN", "to be deleted");
    // Taken now because deleting empties the stored name in the record, and the path could not be
    // built afterwards.
    const std::string file = aliceBox() + storedName(view);
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    ui->boxes.clear();
    SendMessageA(w, WM_COMMAND, ATTACH_CMD_DELETE, 0);
    harness::pump();
    // The size is that of "to be deleted", 13 characters. The box names the document, not the
    // generated file.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"File Attachment will be Deleted.\rNOTES.VLN (13 bytes)"});
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(RECORDATTACHMENTNAME(*VIEWSTATEOF(view)->record).empty());
    EXPECT_TRUE(RECORDATTACHMENTNAME(folder(NEW_MAIL).back()).empty());
    // rfind with position 0 matches at the very start only, so this asks whether a text begins
    // with the label.
    for (const harness::DrawnText& t : harness::paintedTexts(view))
        EXPECT_EQ(t.text.rfind("Attached File:", 0), std::string::npos) << t.text;
    // With the view window gone, the attachment window's commands do nothing.
    HWND other = viewOf("KEEP.VLN", "kept");
    const std::string kept = aliceBox() + storedName(other);
    HWND w2 = viewAttachment(other);
    ASSERT_NE(w2, nullptr);
    // Destroying the view leaves its attachment window open, but the delete command works through
    // the view, so it must neither ask nor touch the file.
    DestroyWindow(other);
    harness::pump();
    ui->boxes.clear();
    SendMessageA(w2, WM_COMMAND, ATTACH_CMD_DELETE, 0);
    harness::pump();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(IsWindow(w2));
}

TEST_F(AttachmentWindows, TheMenusOfferWhatIsBuilt) {
    HWND view = viewOf("NOTES.VLN", "menu");
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    std::vector<UINT> grayed, enabled;
    // Goes down into popups and sorts the commands into the two lists, leaving out entries with id
    // 0. It is a std::function because the lambda has to call itself by name.
    std::function<void(const std::vector<harness::MenuEntry>&)> walk = [&](const auto& items) {
        for (const harness::MenuEntry& e : items) {
            if (e.popup) walk(e.items);
            else if (e.id) (e.grayed ? grayed : enabled).push_back(e.id);
        }
    };
    walk(harness::menuEntries(GetMenu(w)));
    for (UINT id : {ATTACH_CMD_DELETE, ATTACH_CMD_EXIT, ATTACH_CMD_COPY, ATTACH_CMD_SELECTALL, ATTACH_CMD_HELP,
                    ATTACH_CMD_NEXTWINDOW, ATTACH_CMD_PREVIOUSWINDOW, ATTACH_CMD_WINDOWLIST})
        EXPECT_NE(std::find(enabled.begin(), enabled.end(), id), enabled.end()) << id;
    // Both lists are filled by reference, so the attachment window's entries are dropped before
    // the view's menu is read.
    grayed.clear();
    enabled.clear();
    harness::openPopup(view, 0);
    walk(harness::menuEntries(GetMenu(view)));
    for (UINT id : {VIEW_CMD_VIEWATTACH, VIEW_CMD_DELETEATTACH})
        EXPECT_NE(std::find(enabled.begin(), enabled.end(), id), enabled.end()) << id;
}

// The file-name dialog's field gets text, and OK.
harness::DialogDriver::Scene naming(const char* caption, std::string text, std::string* suggested = nullptr) {
    // The text is captured by value because the scene plays after this function has returned. Only
    // the pointer in suggested is copied, so the caller's string must live until the dialog has
    // been played.
    return {caption, FILEDLG_NAME, [text, suggested](HWND box) {
                // The proposed name is read first, since the next step overwrites it.
                if (suggested) *suggested = harness::itemText(box, FILEDLG_NAME);
                SetDlgItemTextA(box, FILEDLG_NAME, text.c_str());
                SetFocus(GetDlgItem(box, FILEDLG_NAME));
                harness::post(box, IDOK);
                return true;
            }};
}

TEST_F(AttachmentWindows, ReceivingCopiesTheFileToTheNameTheUserGives) {
    std::string bytes;
    // 31 is odd, so 256 steps in a row run through all 256 byte values: 0, 31, 62 and so on. Zero
    // bytes, line ends and Ctrl-Z must then come through the copy unchanged.
    for (int i = 0; i < 9000; ++i) bytes += static_cast<char>(i * 31 % 256);
    HWND view = viewOf("DATA.BIN", bytes);
    const std::string target = root.path + "/received.bin";
    std::string suggested;
    {
        // The driver has to exist before the command, which returns once the dialog is over. The
        // block ends its life before the next driver is made.
        harness::DialogDriver driver({naming("Receive Attached File:", target, &suggested)});
        SendMessageA(view, WM_COMMAND, VIEW_CMD_RECEIVEATTACH, 0);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(suggested, "DATA.BIN");
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Attached File Copied to File " + target});
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_ATTACHMENT_COPIED);

    // Gone meanwhile: said at once, and no dialog leaves an empty file behind.
    std::filesystem::remove(aliceBox() + storedName(view));
    ui->boxes.clear();
    // This scene is there to catch a dialog that should not open: played must stay 0.
    harness::DialogDriver never({naming("Receive Attached File:", root.path + "/never.bin")});
    SendMessageA(view, WM_COMMAND, VIEW_CMD_RECEIVEATTACH, 0);
    EXPECT_EQ(never.played(), 0u);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Message File Attachment is Missing!"});
    EXPECT_FALSE(exists(root.path + "/never.bin"));
}

TEST_F(AttachmentWindows, TheCreateWindowAttachesTheFileTheDialogNamesAndShowsIt) {
    const std::string file = root.path + "/plan.txt";
    writeFile(file, "the plan");
    HWND w = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
    ASSERT_NE(w, nullptr);
    harness::pump();
    std::string windowsPath = file;
    // The test root is joined with forward slashes, while the path is typed the way a Windows user
    // would, with backslashes.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    {
        harness::DialogDriver driver({naming("Attach a File:", windowsPath)});
        SendMessageA(w, WM_COMMAND, CREATE_CMD_ATTACH, 0);
        EXPECT_TRUE(driver.done());
    }
    harness::pump();
    const COMPOSESTATE* s = GETCOMPOSESTATE(w);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lstrcmpiA(s->attachPath.c_str(), windowsPath.c_str()), 0) << s->attachPath;
    bool labelled = false;
    for (const harness::DrawnText& t : harness::paintedTexts(w))
        labelled = labelled || t.text == "Attached File:  " + s->attachPath;
    EXPECT_TRUE(labelled);
    // An emptied field takes the attachment away again.
    {
        harness::DialogDriver driver({naming("Attach a File:", "")});
        SendMessageA(w, WM_COMMAND, CREATE_CMD_ATTACH, 0);
    }
    EXPECT_TRUE(GETCOMPOSESTATE(w)->attachPath.empty());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AttachmentWindows, PrintingSendsTheFileAsItIsAndAsksFirstForOneThatIsNotText) {
    const std::string port = root.path + "/PORT.OUT";
    // Sends printer output to an ordinary file, where the bytes can be read back.
    setTestEnv("VLLPT", port.c_str());
    // The length 10 counts two control bytes and eight characters. The space also ends the escape;
    // without it the f of figures would be read as another hex digit.
    const std::string binary("\x01\x02 figures", 10);
    struct Case { const char* document; std::string bytes; int answer; bool printed; };
    const Case cases[] = {
        {"DATA.BIN", binary, VL_IDCANCEL, false},
        {"DATA.BIN", binary, VL_IDOK, true},
        {"NOTES.VLN", "plain text", VL_IDOK, true},
    };
    for (const Case& c : cases) {
        // Output from the previous case would otherwise be mistaken for this one's.
        std::filesystem::remove(port);
        HWND view = viewOf(c.document, c.bytes);
        ui->boxes.clear();
        ui->answer(c.answer);
        SendMessageA(view, WM_COMMAND, VIEW_CMD_PRINTATTACH, 0);
        harness::pump();
        std::ifstream in(port, std::ios::binary);
        const std::string out(std::istreambuf_iterator<char>(in), {});
        // Looks at the beginning only, so whatever follows the file in the output does not matter.
        // If nothing was printed, the string is empty and the search fails, as the cancelled case
        // expects.
        EXPECT_EQ(out.rfind(c.bytes, 0) == 0, c.printed) << c.document << " " << c.answer;
        if (c.bytes == binary) {
            ASSERT_FALSE(ui->boxes.empty());
            EXPECT_EQ(ui->boxes[0].text, "Attached File is Binary.\rDo you still wish to print the file?");
        }
        DestroyWindow(view);
    }
    // From the attachment window, through its view window; a file gone is said so.
    HWND view = viewOf("NOTES.VLN", "printed from its window");
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    std::filesystem::remove(port);
    SendMessageA(w, WM_COMMAND, ATTACH_CMD_PRINT, 0);
    harness::pump();
    {
        // The stream is closed at the end of this block, because Windows would refuse to remove
        // the port file while it is open.
        std::ifstream in(port, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).rfind("printed from its window", 0), 0u);
    }
    std::filesystem::remove(aliceBox() + storedName(view));
    std::filesystem::remove(port);
    ui->boxes.clear();
    SendMessageA(w, WM_COMMAND, ATTACH_CMD_PRINT, 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Message File Attachment is Missing!"});
    EXPECT_FALSE(exists(port));
    setTestEnv("VLLPT", nullptr);
}

// The attachment window for docs/attachment-window.png: scripts/attachment_window_shot.sh
// runs it and takes the picture between the signal files "ready" and "taken" of
// VL_SHOT_DIR.
TEST_F(AttachmentWindows, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    // The DISABLED_ prefix keeps the test out of ordinary runs, and without the directory it is
    // skipped, since nobody would answer its signal.
    if (!dir) GTEST_SKIP() << "run by scripts/attachment_window_shot.sh";
    std::string signals = dir;
    // A path that starts at the root gets a drive, so /tmp/shot becomes Z:/tmp/shot and does not
    // depend on the current drive.
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;
    const std::string text =
        "Quarterly figures, third quarter\r\n"
        "================================\r\n\r\n"
        "Region        July    August  September\r\n"
        "CORP         12400     13150      14020\r\n"
        "SALES         8300      9120       9875\r\n"
        "LAB           2210      2305       2460\r\n\r\n"
        "Totals       22910     24575      26355\r\n\r\n"
        "All figures in units shipped. The September figures for LAB\r\n"
        "are preliminary until the stock count on the 5th.\r\n";
    // No period: no program of the workstation takes it.
    HWND view = viewOf("FIGURES", text);
    MoveWindow(view, 0, 0, 600, 400, TRUE);
    HWND w = viewAttachment(view);
    ASSERT_NE(w, nullptr);
    MoveWindow(w, 80, 60, 560, 360, TRUE);
    SetForegroundWindow(w);
    harness::pump();
    // An empty file is enough as a signal. It is made after the windows are placed and the
    // messages handled, so the picture is not taken too early.
    std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
    if (f) std::fclose(f);
    // Handles messages between looks instead of sleeping, so the window keeps painting while the
    // picture is taken. It gives up after 1200 rounds, and the check below then fails.
    for (int i = 0; i < 1200 && !std::filesystem::exists(signals + "/taken"); ++i) harness::pump(50);
    EXPECT_TRUE(std::filesystem::exists(signals + "/taken"));
}
