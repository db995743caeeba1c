/*
 * Checks the text of a message printout and the ways it leaves the program: appended to a port or
 * file, copied from an attached file, exported, or handed to a print spooler. Results are compared
 * byte for byte with strings built here, and ScriptedUi records the message boxes and supplies the
 * answers. The tests steer the code through global state: the CURRENT_ identity buffers, the
 * NetWare request handler, the port device, the spooler and the fault hook. Whatever a test
 * installs there has to be taken out again, since later tests run in the same process.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/scripted_ui.h"
#include "native/temp_root.h"
#include "netware/bindery.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "platform/nwshell/netware_request.h"
#include "reading/file_names.h"
#include "reading/print_export.h"

namespace {
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string, so a failed open shows up only as a mismatch in the comparison.
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the caller goes on. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Who prints: the identity globals as the start-up leaves them.
class Identity {
public:
    Identity() {
        // The whole buffer is saved, not just the string up to its terminator, so the destructor
        // can put it back byte for byte.
        std::memcpy(saved_.data(), CURRENT_USER, sizeof CURRENT_USER);
        std::strcpy(CURRENT_USER, "ALICE");
        std::strcpy(CURRENT_SERVER, "CORP");
        std::strcpy(CURRENT_FULLNAME, "Alice Archer");
    }
    ~Identity() { std::memcpy(CURRENT_USER, saved_.data(), sizeof CURRENT_USER); }

private:
    std::array<char, sizeof CURRENT_USER> saved_{};
};

// A record with only the fields the printout tests need; the rest stay zero. The strings are
// copied without a length check, so they must fit their fields with the terminator.
MAILMESSAGE receivedFrom(const char* name, const char* user, const char* host) {
    MAILMESSAGE r{};
    // Year, month, day, hour and minute: the same moment the tests pass to PRINTOUTTEXT as
    // "12/22/26" and "09:05".
    r.date = {26, 12, 22, 9, 5};
    std::strcpy(r.from_name.data(), name);
    std::strcpy(r.user.data(), user);
    std::strcpy(r.host.data(), host);
    std::strcpy(r.subject.data(), "Budget");
    return r;
}

// 76 dashes and a line end make 78 bytes, the length the export test cuts off the front of a
// printout.
const std::string kDashes = std::string(76, '-') + "\r\n";

// Each label is padded on the left so that its colon falls in column ten, with two spaces before
// the value. Date, time and subject are fixed to those of receivedFrom, so only the two parties
// vary.
std::string header(const std::string& to, const std::string& from) {
    return kDashes + "     Date:  12/22/26    Time:  09:05\r\n" + kDashes + "       To:  " + to + "\r\n" +
           "     From:  " + from + "\r\n" + "  Subject:  Budget\r\n" + kDashes + "Message:\r\n\r\n";
}
}  // namespace

// For a received message the record names the sender and the identity is the addressee; for an own
// copy the two change places. A user with an empty host is printed as it stands, without " @ ",
// and an empty name still leaves its space before the bracket. The empty line between two filled
// ones is kept, while those after the last filled one are dropped.
TEST(Printout, LaysOutTheHeaderInTenColumnsAndEveryTextLine) {
    Identity id;
    MESSAGETEXT text{};
    std::strcpy(text[0].data(), "First line");
    std::strcpy(text[2].data(), "Third, after an empty one");
    struct Case {
        const char* what;
        MAILMESSAGE record;
        bool own;
        std::string to, from;
    } cases[] = {
        {"received", receivedFrom("Bob Baker", "BOB", "SALES"), false, "Alice Archer (ALICE @ CORP)",
         "Bob Baker (BOB @ SALES)"},
        {"received, whole address", receivedFrom("Bob", "BOB@SALES", ""), false, "Alice Archer (ALICE @ CORP)",
         "Bob (BOB@SALES)"},
        {"own copy", receivedFrom("Bob Baker", "BOB", "SALES"), true, "Bob Baker (BOB @ SALES)",
         "Alice Archer (ALICE @ CORP)"},
        {"from a create window", receivedFrom("", "BOB", "SALES"), true, " (BOB @ SALES)",
         "Alice Archer (ALICE @ CORP)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PRINTOUTTEXT(c.record, text, "12/22/26", "09:05", c.own),
                  header(c.to, c.from) + "First line\r\n\r\nThird, after an empty one\r\n")
            << c.what;
}

TEST(Printout, AnEmptyTextEndsAfterTheEmptyLineBelowMessage) {
    Identity id;
    const MESSAGETEXT text{};
    EXPECT_EQ(PRINTOUTTEXT(receivedFrom("Bob", "BOB", "CORP"), text, "12/22/26", "09:05", false),
              header("Alice Archer (ALICE @ CORP)", "Bob (BOB @ CORP)"));
}

namespace {
// A shell whose printers have the given capture flags; records the printer asked.
class CaptureShell {
public:
    // The handler holds copies of the arguments but a pointer to this object, so the object must
    // stay where it is until the destructor puts the previous handler back.
    CaptureShell(bool captured, std::uint8_t printFlags, std::uint8_t code = 0) {
        previous_ = NWSETREQUESTHANDLER([=, this](NetWareRegisters& r) {
            if (r.ah != 0xB8 || r.al != 0x02) return;
            // The printer number is in the high byte of DX and counts from 0, so LPT1 is asked for
            // as 0 and LPT3 as 2.
            asked.push_back(r.dx >> 8);
            // The highest byte written is at index 42, so a reply buffer shorter than 43 bytes is
            // left alone.
            if (r.esBx && r.cx >= 43) {
                r.esBx[1] = printFlags;
                r.esBx[42] = captured ? 1 : 0;
            }
            r.al = code;
        });
    }
    ~CaptureShell() { NWSETREQUESTHANDLER(std::move(previous_)); }
    std::vector<int> asked;

private:
    NetWareRequestHandler previous_;
};
}  // namespace

// Bit 0x08 of the flags decides for a captured port: 0xF7 has every other bit set and still gives
// 0, while 0x08 alone gives 1. An uncaptured port or a failed request (0xFF) also gives 1. LPT4,
// LPT0, COM1 and a file path get their 1 without any request to the shell.
TEST(FormFeed, OnlyACapturedPortThatKeepsItsOwnFormFeedGoesWithout) {
    struct Case {
        const char* port;
        bool captured;
        std::uint8_t flags;
        std::uint8_t code;
        int want;
        int printerAsked;  // -1: none asked
    } cases[] = {
        {"LPT1", true, 0x00, 0, 0, 0},   {"lpt2", true, 0x00, 0, 0, 1},  {"PRN", true, 0x00, 0, 0, 0},
        {"LPT3", true, 0xF7, 0, 0, 2},   {"LPT1", true, 0x08, 0, 1, 0},  {"LPT1", false, 0x00, 0, 1, 0},
        {"LPT1", true, 0x00, 0xFF, 1, 0}, {"LPT4", true, 0x00, 0, 1, -1}, {"COM1", true, 0x00, 0, 1, -1},
        {"LPT0", true, 0x00, 0, 1, -1},  {"C:\\OUT.PRN", true, 0, 0, 1, -1},
    };
    for (const Case& c : cases) {
        CaptureShell shell(c.captured, c.flags, c.code);
        EXPECT_EQ(NEEDTOADDFORMFEED(c.port), c.want) << c.port;
        // Comparing the whole list also proves that the shell was asked exactly once.
        if (c.printerAsked < 0) EXPECT_TRUE(shell.asked.empty()) << c.port;
        else EXPECT_EQ(shell.asked, std::vector<int>{c.printerAsked}) << c.port;
    }
}

// Printing to a file appends, so the second job follows the first with a banner and form feed of
// its own. The last argument turns the success box on: the second call passes false, and the count
// of boxes stays at one.
TEST(PrintToPort, AFileGetsBannerPrintoutAndOneFormFeedEachTime) {
    Identity id;
    nwtest::TempRoot dir("print");
    ScriptedUi ui;
    const std::string port = dir.path + "/PRINTER.OUT";
    const std::string banner = "Message Printout requested by ALICE (Alice Archer)\r\n\r\n";
    ASSERT_EQ(PRINTTOPORT(port, "LAYOUT\r\n", true), 1);
    EXPECT_EQ(readAll(port), banner + "LAYOUT\r\n\f");
    ASSERT_EQ(PRINTTOPORT(port, "AGAIN\r\n", false), 1);
    EXPECT_EQ(readAll(port), banner + "LAYOUT\r\n\f" + banner + "AGAIN\r\n\f");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Message Printed to " + port);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MESSAGES_PRINTED);
}

TEST(PrintToPort, APortThatCannotOpenIsReportedAndPrintsNothing) {
    Identity id;
    ScriptedUi ui;
    // A port whose device is not there, and a file that cannot be made.
    const DosPortDevice before = DOSSETPORTDEVICE([](int) { return std::string("/nonexistent-dir/lpt.dev"); });
    for (const char* port : {"LPT1", "/nonexistent-dir/sub/OUT.PRN"}) {
        // One ScriptedUi serves both ports, so the boxes of the previous round must go before this
        // round's are counted.
        ui.boxes.clear();
        EXPECT_EQ(PRINTTOPORT(port, "LAYOUT", true), 0) << port;
        ASSERT_EQ(ui.boxes.size(), 1u) << port;
        EXPECT_EQ(ui.boxes[0].text, std::string("Error Printing Message to ") + port);
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_PRINT_ERROR);
    }
    // A port name whose device fails must not fall back to a plain file of that name in the
    // current directory.
    EXPECT_FALSE(std::filesystem::exists("LPT1"));
    DOSSETPORTDEVICE(before);
}

// An attached file goes out without the banner, followed only by a form feed. A binary one raises
// a question first, and that question comes even when the success box is turned off.
TEST(PrintFile, CopiesTheFileUnchangedAndAsksFirstWhenItIsBinary) {
    nwtest::TempRoot dir("printfile");
    const std::string port = dir.path + "/PORT.OUT";
    const std::string text = dir.path + "/NOTE.TXT";
    const std::string binary = dir.path + "/DATA.BIN";
    std::string big;
    // The lines add up to 31890 bytes.
    for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + "\r\n";  // several copy pieces
    writeAll(text, big);
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after three characters.
    writeAll(binary, std::string("MZ\x90\x00\x03", 5) + "rest");
    {
        ScriptedUi ui;
        ASSERT_EQ(PRINTFILETOPORT(text, port, true), 1);
        EXPECT_EQ(readAll(port), big + "\f");
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "Message Printed to " + port);
    }
    // Printing appends, so the earlier output has to go before the next blocks can check that the
    // port is absent or holds only the binary file.
    std::filesystem::remove(port);
    {
        ScriptedUi ui;
        ui.answer(VL_IDCANCEL);
        EXPECT_EQ(PRINTFILETOPORT(binary, port, true), 0);
        EXPECT_FALSE(std::filesystem::exists(port));  // Cancel prints nothing and says nothing more
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "Attached File is Binary.\rDo you still wish to print the file?");
        EXPECT_EQ(ui.boxes[0].helpContext, HELP_BINARY_PRINT);
        EXPECT_EQ(ui.beeps, 1);
    }
    {
        ScriptedUi ui;
        ui.answer(VL_IDOK);
        EXPECT_EQ(PRINTFILETOPORT(binary, port, false), 1);
        EXPECT_EQ(readAll(port), std::string("MZ\x90\x00\x03", 5) + "rest\f");
        EXPECT_EQ(ui.boxes.size(), 1u);
    }
    {
        ScriptedUi ui;
        ui.answer(VL_IDOK);
        EXPECT_EQ(PRINTFILETOPORT(dir.path + "/GONE.TXT", port, true), 0);
        ASSERT_EQ(ui.boxes.size(), 2u);  // it fails the text test first, then cannot be read
        EXPECT_EQ(ui.boxes[1].text, "Cannot Access File:  " + dir.path + "/GONE.TXT");
    }
}

// An export appends the bare printout, with neither banner nor form feed. When the file cannot be
// opened, EXPORTTOFILE returns 0 and shows no box itself.
TEST(Export, AppendingTwiceGivesTwoWholePrintouts) {
    Identity id;
    nwtest::TempRoot dir("export");
    ScriptedUi ui;
    const std::string file = dir.path + "/OUT.TXT";
    writeAll(file, "");
    const MESSAGETEXT text{};
    const std::string once = PRINTOUTTEXT(receivedFrom("Bob", "BOB", "CORP"), text, "12/22/26", "09:05", false);
    ASSERT_EQ(EXPORTTOFILE(file, once), 1);
    ASSERT_EQ(EXPORTTOFILE(file, once), 1);
    EXPECT_EQ(readAll(file), once + once);
    EXPECT_EQ(once.substr(0, 78), kDashes);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Message Exported to File:\r " + file);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MESSAGE_EXPORTED);
    ui.boxes.clear();
    EXPECT_EQ(EXPORTTOFILE(dir.path + "/nowhere/OUT.TXT", once), 0);
    EXPECT_TRUE(ui.boxes.empty());
}


// The spooler supplies the path the job is written to and a ready callback. When that callback
// returns false, the caller gets the same result and box as for a port that cannot be opened.
TEST(PrintToPort, AJobTheSpoolerCannotMakeReadyIsAFailedPrint) {
    Identity id;
    nwtest::TempRoot dir("spool");
    ScriptedUi ui;
    const std::string jobPath = dir.path + "/JOB.TMP";
    const DosPrintSpooler before = DOSSETPRINTSPOOLER([&](int, DosPrintJob& job) {
        job.hostPath = jobPath;
        job.ready = [] { return false; };
        return 1;
    });
    EXPECT_EQ(PRINTTOPORT("LPT1", "LAYOUT\r\n", true), 0);
    // Put back before the first ASSERT, which could leave the test while the spooler still refers
    // to its local jobPath.
    DOSSETPRINTSPOOLER(before);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Error Printing Message to LPT1");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_PRINT_ERROR);
}

TEST(PrintToPort, AJobAWriteFailedInIsTakenBackNeverPrinted) {
    Identity id;
    nwtest::TempRoot dir("spool");
    ScriptedUi ui;
    const std::string jobPath = dir.path + "/JOB.TMP";
    bool madeReady = false;
    const DosPrintSpooler before = DOSSETPRINTSPOOLER([&](int, DosPrintJob& job) {
        job.hostPath = jobPath;
        // The assignment both records the call and returns true, so a job wrongly made ready would
        // be noticed below.
        job.ready = [&madeReady] { return madeReady = true; };
        return 1;
    });
    // The banner, the layout, the form feed: whichever write fails, the job goes.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        ui.boxes.clear();
        madeReady = false;
        int writes = 0;
        DOSSETFAULTHOOK([&](DosFaultOp op) {
            // Only writes are counted, because the && skips the increment for other operations.
            // With failing at 3, the banner and the layout pass and the form feed gets the error.
            // This relies on each of the three parts being a single write.
            return op == DosFaultOp::Write && ++writes == failing ? DosFault::IoError : DosFault::None;
        });
        EXPECT_EQ(PRINTTOPORT("LPT1", "LAYOUT\r\n", true), 0);
        // The hook refers to locals of this loop round, so it must be gone before the round ends.
        DOSSETFAULTHOOK(nullptr);
        EXPECT_FALSE(madeReady);
        EXPECT_FALSE(std::filesystem::exists(jobPath));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "Error Printing Message to LPT1");
    }
    DOSSETPRINTSPOOLER(before);
}
