// Printing and exporting from the view, create and main windows, importing into a
// create window, and printing the tagged messages: what reaches the printer port
// (a file named by VLLPT) and the export files, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/test_env.h"
#include "compose/compose_state_win.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "main_window_fixture.h"
#include "native/temp_root.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_queue.h"
#include "platform/nwshell/nw_shell.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/main_list_win.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"

namespace {
using harness::DialogDriver;
// 76 dashes and a line end, 78 bytes in all. The same rule stands above the date line, below it
// and below the subject in every expected printout.
const std::string kDashes = std::string(76, '-') + "\r\n";
// Starts each printout sent to the port. Exported files are compared without it, so it stays apart
// from printoutOf.
const std::string kBanner = "Message Printout requested by ALICE (Alice Archer)\r\n\r\n";

// Binary mode keeps "\r\n", "\f" and 0x1A as they are in the file, which byte-for-byte comparison
// needs. A file that cannot be opened gives an empty string, so a missing printout fails the
// comparison instead of throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on to import it.
void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Sends the printer port to a file in a fresh directory and makes that directory current. The bare
// names typed into the export and import boxes are therefore found under out.path, and each test
// reads them back from there.
class PrintCommands : public MainWindowFixture {
protected:
    PrintCommands() : MainWindowFixture(20, 20, 500, 300) {}
    nwtest::TempRoot out{"print"};
    std::string port;
    std::string before;

    void SetUp() override {
        MainWindowFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the set-up here would go on with a fixture that is half built.
        if (HasFatalFailure()) return;
        // Native separators matter because the success box quotes this path and the tests compare
        // its whole text.
        port = std::filesystem::path(out.path + "/PORT.OUT").make_preferred().string();
        setTestEnv("VLLPT", port.c_str());
        ASSERT_EQ(DOSGETCURRENTDIRECTORY(before), 0);
        ASSERT_EQ(DOSSETCURRENTDIRECTORY(std::filesystem::path(out.path).make_preferred().string()), 0);
    }
    void TearDown() override {
        // The directory is left before `out` is destroyed, since Windows does not remove a
        // directory that is a process's current one. VLLPT is reset too, so no later test prints
        // to this file.
        DOSSETCURRENTDIRECTORY(before);
        setTestEnv("VLLPT", nullptr);
        MainWindowFixture::TearDown();
    }
    // Messages M0 (newest) ... M(n-1) in the inbox, read, from Bob on SALES.
    void inbox(int n) {
        // Counts down because the newest message is listed first: inbox(3) appends M2, M1, M0, and
        // list index i then shows Mi.
        for (int i = n - 1; i >= 0; --i) {
            MAILMESSAGE r = mail("Bob Baker", ("M" + std::to_string(i)).c_str(), 'Y');
            std::snprintf(r.user.data(), r.user.size(), "BOB");
            std::snprintf(r.host.data(), r.host.size(), "SALES");
            appendTo(NEW_MAIL, r, ("Text of M" + std::to_string(i)).c_str());
        }
        // The records were appended behind the window's back, so the folder is shown again to
        // bring them into the list before anything is selected.
        MAINLISTSHOWFOLDER(main, NEW_MAIL);
        harness::pump();
    }
    // The printout of inbox message Mi, as the layout gives it.
    static std::string printoutOf(int i) {
        // Only the date of this record is used. The expected text holds as long as mail() gives
        // every record the same date, since the printed messages came from mail() as well.
        const MAILMESSAGE r = mail("", "");
        return kDashes + "     Date:  " + RECORDDATETEXT(r.date) + "    Time:  " + RECORDTIMETEXT(r.date) + "\r\n" +
               kDashes + "       To:  Alice Archer (ALICE @ CORP)\r\n" + "     From:  Bob Baker (BOB @ SALES)\r\n" +
               "  Subject:  M" + std::to_string(i) + "\r\n" + kDashes + "Message:\r\n\r\n" + "Text of M" +
               std::to_string(i) + "\r\n";
    }
    HWND view(int index, int n) {
        // 0x1000 is the high word of WS_VISIBLE, so the view window opens visible.
        HWND v = VIEWMAILMESSAGE(main, NEW_MAIL, index, n, 0, 0x1000);
        harness::pump();
        return v;
    }
    // Sends the command as a menu would and returns the window procedure's answer, which for
    // printing is 0 on success and 1 on failure. A nonzero lParam asks for quiet printing. Posted
    // messages are handled before the caller looks at windows or files.
    LRESULT command(HWND w, int id, LPARAM lParam = 0) {
        const LRESULT r = SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(id), lParam);
        harness::pump();
        return r;
    }
    // Opens an empty create window and types into it by setting the text of its controls. The
    // fields array is indexed by control id, the same ids bodyOf uses to read the text back.
    HWND createWindow(const char* to, const char* subject, const char* body) {
        HWND w = CREATEMAILMESSAGE(main, nullptr, nullptr, {}, {}, false);
        harness::pump();
        COMPOSESTATE* s = GETCOMPOSESTATE(w);
        SetWindowTextA(s->fields[CREATE_TO], to);
        SetWindowTextA(s->fields[CREATE_SUBJECT], subject);
        SetWindowTextA(s->fields[CREATE_BODY], body);
        return w;
    }
    static std::string bodyOf(HWND w) { return harness::windowText(GETCOMPOSESTATE(w)->fields[CREATE_BODY]); }
    // One step of a DialogDriver script: in the export box it enters the name and presses OK. The
    // name is captured by value because the step runs later, when the box is up, after this
    // function has returned.
    static DialogDriver::Scene exportTo(std::string name) {
        return {"Export/Save Message to ASCII File:", FILEDLG_NAME, [name](HWND box) {
                    SetDlgItemTextA(box, FILEDLG_NAME, name.c_str());
                    harness::post(box, IDOK);
                    return true;
                }};
    }
    // The same step for the import box. Only the caption it waits for differs.
    static DialogDriver::Scene importFrom(std::string name) {
        return {"Import ASCII File:", FILEDLG_NAME, [name](HWND box) {
                    SetDlgItemTextA(box, FILEDLG_NAME, name.c_str());
                    harness::post(box, IDOK);
                    return true;
                }};
    }
};
}  // namespace

TEST_F(PrintCommands, AViewWindowPrintsBannerLayoutAndFormFeedToThePort) {
    inbox(2);
    // Index 1 of 2 is M1, the older message, so a printout of the newest one would not pass for
    // it.
    HWND v = view(1, 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(command(v, VIEW_CMD_PRINT), 0);
    EXPECT_EQ(readAll(port), kBanner + printoutOf(1) + "\f");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message Printed to " + port);
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MESSAGES_PRINTED);
    // Quietly, as tagged printing asks: the same bytes once more, no box.
    EXPECT_EQ(command(v, VIEW_CMD_PRINT, 1), 0);
    // The second printout follows the first, so the port file is added to and not rewritten.
    EXPECT_EQ(readAll(port), kBanner + printoutOf(1) + "\f" + kBanner + printoutOf(1) + "\f");
    EXPECT_EQ(ui->boxes.size(), 1u);
    // A port that does not open: the result says so, and the box.
    setTestEnv("VLLPT", (out.path + "/no/such/dir/PORT").c_str());
    // lParam 1 silences only the success box. The failure still shows one, besides the result 1
    // that tells a caller to stop.
    EXPECT_EQ(command(v, VIEW_CMD_PRINT, 1), 1);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, "Error Printing Message to " + out.path + "/no/such/dir/PORT");
    EXPECT_EQ(ui->boxes[1].helpContext, HELP_PRINT_ERROR);
}

// Runs the same quiet print twice against a captured LPT1, changing only the form feed flag, and
// reads the data of the job that reaches the queue.
TEST_F(PrintCommands, ACapturedPortMakesOneJobEndedByTheNetworkUnlessItsFormFeedIsSuppressed) {
    inbox(1);
    uint32_t queue = 0;
    ASSERT_EQ(nwqueue::create(net, "CORP", "PRINTQ_0", queue), 0);
    const std::string dir = nwqueue::directory(net.serverDir("CORP"), queue);
    HWND v = view(0, 1);
    struct Case {
        const char* port;
        std::uint8_t flags;
        // What follows the printout in the job data. Normally the program writes no form feed,
        // since the capture supplies it; with the suppress flag set the program's own "\f" is
        // there. The second case also spells the port in lower case, which has to find the same
        // capture.
        std::string tail;
    } cases[] = {{"LPT1", 0, ""}, {"lpt1", nwlayout::kPrintSuppressFormFeed, "\f"}};
    for (const Case& c : cases) {
        auto& st = NWCURRENTSHELL()->state();
        // Clears the flags of the first port, so nothing set for the previous case carries over
        // before the print flags and the captured mark are written.
        std::memset(st.captureFlags[0], 0, 64);
        st.captureFlags[0][nwlayout::kCapturePrintFlags] = c.flags;
        st.captureFlags[0][nwlayout::kCaptureLptCaptured] = 0xFF;
        nwbind::setField(st.captureQueue[0].server, "CORP");
        nwbind::setField(st.captureQueue[0].queue, "PRINTQ_0");
        setTestEnv("VLLPT", c.port);
        // The first case's job is still in the queue during the second, so the test checks for one
        // job more than before and not for a fixed number.
        const std::size_t before = nwqueue::ready(dir).size();
        EXPECT_EQ(command(v, VIEW_CMD_PRINT, 1), 0) << c.port;
        const auto jobs = nwqueue::ready(dir);
        ASSERT_EQ(jobs.size(), before + 1) << c.port;
        std::string data;
        ASSERT_TRUE(nwqueue::readData(jobs.back(), data));
        EXPECT_EQ(data, kBanner + printoutOf(0) + c.tail) << c.port;
    }
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(PrintCommands, TheMainWindowPrintsTheSelectedMessageThroughAHiddenViewWindow) {
    inbox(3);
    // The thumb request picks list position 2, which is M2, the oldest of the three.
    SendMessageA(main, WM_VSCROLL, MAINLISTTHUMBREQUEST(2), 0);
    command(main, MAIN_CMD_PRINT);
    EXPECT_EQ(readAll(port), kBanner + printoutOf(2) + "\f");
    // The view window made for printing has to be gone once the command returns.
    EXPECT_TRUE(programWindows("ZRWinView").empty());
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Message Printed to " + port);
}

TEST_F(PrintCommands, TaggedMessagesPrintInOrderWithOneBoxAndTagModeStays) {
    inbox(5);
    command(main, MAIN_CMD_TAG);
    // Tagged as 3, 0, 2 but printed as 0, 2, 3: the order of the list counts, not the order of
    // tagging.
    for (int p : {3, 0, 2}) {
        SendMessageA(main, WM_VSCROLL, MAINLISTTHUMBREQUEST(p), 0);
        command(main, MAIN_CMD_TAGONE);
    }
    command(main, MAIN_CMD_PRINT);
    // Each message is a complete printout with its own banner and form feed, yet only one summary
    // box appears at the end.
    EXPECT_EQ(readAll(port), kBanner + printoutOf(0) + "\f" + kBanner + printoutOf(2) + "\f" + kBanner +
                                 printoutOf(3) + "\f");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "3 Message(s) Printed.");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MESSAGES_PRINTED);
    EXPECT_TRUE(MAINLIST().tagMode);
    EXPECT_TRUE(programWindows("ZRWinView").empty());
    // The first failure ends it; the one that failed is counted.
    ui->boxes.clear();
    setTestEnv("VLLPT", (out.path + "/no/such/dir/PORT").c_str());
    // Nothing is tagged again here: the tags outlive the first printing, so the same command
    // starts over with all three.
    command(main, MAIN_CMD_PRINT);
    // The first box comes from the message that failed, the second is the summary. It says 1 and
    // not 3 because the other two were never tried.
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].text.rfind("Error Printing Message to ", 0), 0u);
    EXPECT_EQ(ui->boxes[1].text, "1 Message(s) Printed.");
}

TEST_F(PrintCommands, ACreateWindowPrintsItsOwnNameAsFromAndTheFirstRecipientAsTo) {
    HWND w = createWindow("BOB @ SALES, CAROL", "Plans", "Line one\r\nLine two");
    command(w, CREATE_CMD_PRINT);
    const std::string printed = readAll(port);
    ASSERT_EQ(printed.substr(0, kBanner.size()), kBanner);
    // The date and time lines are skipped because they depend on when the test runs, so the search
    // starts at the rule below them. The recipient has no full name, which leaves two extra spaces
    // before "(BOB @ SALES)", and CAROL is not printed. The body has no final line end, and the
    // printout adds one.
    EXPECT_NE(printed.find(kDashes + "       To:   (BOB @ SALES)\r\n     From:  Alice Archer (ALICE @ CORP)\r\n"
                                     "  Subject:  Plans\r\n" + kDashes + "Message:\r\n\r\nLine one\r\nLine two\r\n\f"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.back(), '\f');
}

TEST_F(PrintCommands, ExportingTwiceWithAppendGivesTwoWholePrintouts) {
    inbox(1);
    HWND v = view(0, 1);
    {
        // The file does not exist yet, so the name box is the only one in the script. done() then
        // confirms that every scripted box did appear.
        DialogDriver driver({exportTo("SAVED.TXT")});
        command(v, VIEW_CMD_EXPORT);
        EXPECT_TRUE(driver.done());
    }
    {
        // Now the file exists, and a second box asks what to do with it.
        DialogDriver driver({exportTo("SAVED.TXT"), {"Velantrix! Electronic Mail", GENERICDLG_TEXT, [](HWND box) {
                                                          harness::post(box, IDOK);  // Append
                                                          return true;
                                                      }}});
        command(v, VIEW_CMD_EXPORT);
        EXPECT_TRUE(driver.done());
    }
    // An export is the bare layout, without the banner and the form feed the port gets.
    EXPECT_EQ(readAll(out.path + "/SAVED.TXT"), printoutOf(0) + printoutOf(0));
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].text, "Message Exported to File:\r SAVED.TXT");
    EXPECT_EQ(ui->boxes[0].helpContext, HELP_MESSAGE_EXPORTED);
    // A create window exports its own printout.
    HWND w = createWindow("CAROL", "Draft", "Body");
    {
        DialogDriver driver({exportTo("MINE.TXT")});
        command(w, CREATE_CMD_EXPORT);
        EXPECT_TRUE(driver.done());
    }
    // A recipient typed without a server is printed with the user's own, CORP.
    EXPECT_NE(readAll(out.path + "/MINE.TXT").find("       To:   (CAROL @ CORP)\r\n"), std::string::npos);
}

TEST_F(PrintCommands, ImportOffersTheFirst6143BytesOfALargerFile) {
    std::string big;
    while (big.size() < 10000) big += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstu\r\n";
    // Each line is 67 characters plus "\r\n", 69 bytes, so 145 lines make 10005 and are cut to
    // 10000. The first 6143 bytes are 89 whole lines (6141) and the "01" of the next, so the limit
    // falls inside a line.
    big.resize(10000);
    writeAll(out.path + "/BIG.TXT", big);
    // The trailing 0x1A is the DOS end-of-file mark. It must not reach the message text.
    writeAll(out.path + "/SMALL.TXT", std::string("Small text.\x1A"));
    struct Case {
        const char* file;
        int answer;  // to the partial offer; 0: no offer
        std::string body;
        std::string lastBox;
    } cases[] = {
        {"SMALL.TXT", 0, "Small text.", "File Imported:  SMALL.TXT"},
        {"BIG.TXT", IDCANCEL, "", "File too large:  BIG.TXT\rImport partial file?"},
        {"BIG.TXT", IDOK, big.substr(0, 6143), "File Imported:  BIG.TXT"},
    };
    for (const Case& c : cases) {
        HWND w = createWindow("BOB", "Imported", "");
        // The cases check boxes[0] and the last box, so boxes left from the previous case have to
        // go first.
        ui->boxes.clear();
        // The answer is queued before the command, because the question comes up while the command
        // is still running.
        if (c.answer) ui->answer(c.answer);
        {
            DialogDriver driver({importFrom(c.file)});
            command(w, CREATE_CMD_IMPORT);
            EXPECT_TRUE(driver.done()) << c.file;
        }
        EXPECT_EQ(bodyOf(w), c.body) << c.file;
        ASSERT_FALSE(ui->boxes.empty()) << c.file;
        // When the offer is declined the question itself is the last box, so nothing claims that a
        // file was imported.
        EXPECT_EQ(ui->boxes.back().text, c.lastBox) << c.file;
        if (c.answer) {
            EXPECT_EQ(ui->boxes[0].helpContext, HELP_IMPORT_PARTIAL);
            // The low four bits of a message box style select its buttons; the rest hold icon and
            // default button.
            EXPECT_EQ(ui->boxes[0].style & 0x0F, static_cast<unsigned>(VL_MB_OKCANCEL));
        }
        DestroyWindow(w);
        harness::pump();
    }
}
