// A reader's workstation writing receipts into ALICE's mailbox while ALICE's client
// runs its receipt pass: two real processes, each with its own NetWare shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/receipts.h"

namespace {
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};

bool waitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}  // namespace

// The children are workstations of the network NWROOT, each at its NWSTATION, so
// that a script can also run them natively and under Wine against one another.

// A reader of a registered copy from ALICE @ CORP posts its receipt, stopping inside
// the create of the receipt file: it says so in the file VL_MP_PAUSED and goes on
// once VL_MP_RESUME exists.
TEST(ReceiptChild, DISABLED_Writer) {
    ASSERT_EQ(NWLOADSHELL(), 1);
    LOADPROGRAMSTRINGS();
    const std::string paused = ChildProcess::getEnv("VL_MP_PAUSED");
    const std::string resume = ChildProcess::getEnv("VL_MP_RESUME");
    DOSSETCREATEHOOK([&](const std::string& host) {
        if (host.size() < 4 || host.compare(host.size() - 4, 4, ".RED") != 0) return;
        { std::ofstream(paused) << host; }
        EXPECT_TRUE(waitForFile(resume));
    });
    MAILMESSAGE r{};
    r.status = STATUS_READ;
    r.registered = REGISTERED_YES;
    r.stamp = kStamp;
    std::snprintf(r.user.data(), r.user.size(), "ALICE");
    std::snprintf(r.host.data(), r.host.size(), "CORP");
    ScriptedUi ui;
    POSTRECEIPTNOTIFYCLASSIC(r);
    for (const RecordedBox& b : ui.boxes) ADD_FAILURE() << b.text;
    DOSSETCREATEHOOK({});
    NWSTOPSHELL();
}

// The logged-in user's client runs one receipt pass.
TEST(ReceiptChild, DISABLED_Pass) {
    ASSERT_EQ(NWLOADSHELL(), 1);
    LOADPROGRAMSTRINGS();
    ASSERT_TRUE(CHOOSEMAILSERVER());
    LOADIDENTITY();
    ScriptedUi ui;
    ANYTHINGNEW();
    for (const RecordedBox& b : ui.boxes) ADD_FAILURE() << b.text;
    NWSTOPSHELL();
}

// ALICE's client at TEST-A; the reader BOB at TEST-B.
class ReceiptRace : public ReadingNetwork {
protected:
    void SetUp() override {
        ReadingNetwork::SetUp();
        if (HasFatalFailure()) return;
        std::unique_ptr<NwShell> b = NwShell::open(root.path, "TEST-B");
        ASSERT_TRUE(b);
        ASSERT_NE(attachAndLogin(*b, "CORP", "BOB"), 0);
    }
    nwtest::TempRoot markers{"receipt-race"};
    const std::string paused = markers.path + "/paused", resume = markers.path + "/resume";
};

TEST_F(ReceiptRace, AReceiptBeingCreatedIsNotTakenByThePass) {
    appendTo(MAIL_LOG, logRecord("BOB", "Contract", kStamp));
    ChildProcess writer("ReceiptChild.DISABLED_Writer", {{"NWROOT", root.path},
                                                         {"NWSTATION", "TEST-B"},
                                                         {"VL_MP_PAUSED", paused},
                                                         {"VL_MP_RESUME", resume}});
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(waitForFile(paused));
    // The writer is inside its create: the pass must neither take the receipt nor
    // delete it.
    ANYTHINGNEW();
    { std::ofstream(resume) << "go"; }
    EXPECT_EQ(writer.wait(), 0);
    ANYTHINGNEW();
    EXPECT_TRUE(filesIn(aliceBox(), ".RED").empty());
    EXPECT_EQ(folder(MAIL_LOG)[0].status, 'Y') << "the receipt was lost";
}
