// Printing through nwserver: a captured port of a workstation that reaches its
// servers over TCP makes its job with the queue requests (E3h 68h, 69h, 6Ah), in a
// queue directory only the server writes, within the queue's users and the job's
// owner's rights.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "nw_test_support.h"
#include "nwshell_tcp_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_remote_queue.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_queue.h"
#include "print_job_faults.h"

namespace {

// The queue and its users are set up straight in the server's files, while jobs travel over TCP
// through tcp() or a session from wire. The checks then read the queue directory itself, so they
// see what the server put on disk and not what a reply claimed.
class PrintQueueOverTcp : public TcpShellFixture {
protected:
    uint32_t queue = 0, supervisor = 0;
    std::string dir;

    // A fatal failure in the base's SetUp returns from that function alone, so it is asked for
    // here before corp() is used. The property Q_USERS is deleted and made again with STAFF as its
    // one member, so nothing that create() put there can let a job in.
    void SetUp() override {
        TcpShellFixture::SetUp();
        if (HasFatalFailure()) return;
        nwbind::Bindery b = corp();
        ASSERT_EQ(b.setPassword(carol, "car0l pw"), 0);
        ASSERT_EQ(b.createObject("SUPERVISOR", nwlayout::kTypeUser, 0, supervisor), 0);
        ASSERT_EQ(b.setPassword(supervisor, "super pw"), 0);
        ASSERT_EQ(nwqueue::create(net, "CORP", "PRINTQ_0", queue), 0);
        // The queue's users: the group STAFF (ALICE and BOB), not CAROL.
        ASSERT_EQ(b.deleteProperty(queue, "Q_USERS"), 0);
        ASSERT_EQ(b.addToSet(queue, "Q_USERS", staff), 0);
        dir = nwqueue::directory(net.serverDir("CORP"), queue);
    }
    // Sets LPT1's capture directly in the shell's state, entry 0 of both arrays. The flags are
    // cleared first, so a bit left by an earlier capture cannot reach the next job's header.
    void capture(uint8_t printFlags) {
        auto& st = tcp().state();
        std::memset(st.captureFlags[0], 0, 64);
        st.captureFlags[0][nwlayout::kCapturePrintFlags] = printFlags;
        st.captureFlags[0][nwlayout::kCaptureLptCaptured] = 0xFF;
        nwbind::setField(st.captureQueue[0].server, "CORP");
        nwbind::setField(st.captureQueue[0].queue, "PRINTQ_0");
    }
    // A job made on a session of the test's own: its number, or 0 with the code.
    uint32_t jobOf(nwserve::Transport& t, const std::string& data, uint8_t& cc) {
        // A result of 0 has two meanings, which cc tells apart: a code other than kOk means the
        // create request was refused, while kOk means the write was short or the close failed.
        // Closing the file is what makes the job ready, so a number is returned only for a job
        // that got that far.
        std::unique_ptr<DosRemoteFile> file;
        uint32_t number = 0;
        const uint8_t flags[nwlayout::kCaptureFlags] = {};
        cc = nwserve::createQueueJob(t, queue, flags, "test", file, &number);
        if (cc != nwcc::kOk) return 0;
        if (file->write(data.data(), data.size()) != static_cast<int64_t>(data.size()) || !file->close()) return 0;
        return number;
    }
    // The host's path of a finished job. Its name is the number in eight capital hex digits, so
    // job 10 is 0000000A.JOB.
    std::string readyPath(uint32_t number) const {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.JOB", static_cast<unsigned>(number));
        return dir + "/" + name;
    }
    // The same directory as a workstation has to name it in a file request: on volume SYS, under
    // the queue's ID in hex. BOB's attempts to go around the queue requests use it.
    static std::string volumePath(uint32_t q, const std::string& name) {
        return "SYS:SYSTEM\\" + nwnet::hexId(q) + ".QDR\\" + name;
    }
};

}  // namespace

// Follows one job from open to close. The first write already leaves an unfinished job in the
// directory, and the close turns that same job into a ready one, so the unfinished list is empty
// again afterwards.
TEST_F(PrintQueueOverTcp, ACapturedPortMakesTheJobOnTheServerWithTheSessionsOwnerAndExactlyItsData) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    capture(nwlayout::kPrintBanner);
    DosFile f = DOSOPENPRINTER("LPT1");
    ASSERT_TRUE(f);
    const std::string data = "Hello\r\n\0binary\xff\r\n";
    ASSERT_EQ(f.write(data.data(), data.size()), static_cast<int64_t>(data.size()));
    EXPECT_TRUE(nwqueue::ready(dir).empty()) << "not ready before the close";
    EXPECT_EQ(nwqueue::unfinished(dir).size(), 1u);
    ASSERT_TRUE(f.close());
    const auto jobs = nwqueue::ready(dir);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
    EXPECT_EQ(jobs[0].number, 1u);
    EXPECT_EQ(nwbind::recordName(jobs[0].header.owner, 48), "ALICE");
    EXPECT_EQ(jobs[0].header.ownerId, alice);
    EXPECT_EQ(nwbind::recordName(jobs[0].header.station, 48), "TEST-T");
    EXPECT_EQ(jobs[0].header.banner, 1);
    // The banner bit was the one flag set. The form feed is on because its flag is a suppressing
    // one, and that bit is clear.
    EXPECT_EQ(jobs[0].header.formFeed, 1);
    std::string got;
    ASSERT_TRUE(nwqueue::readData(jobs[0], got));
    EXPECT_EQ(got, data);

    // A second print is a second job, after the first.
    DosFile g = DOSOPENPRINTER("LPT1");
    ASSERT_TRUE(g);
    ASSERT_EQ(g.write("two", 3), 3);
    ASSERT_TRUE(g.close());
    ASSERT_EQ(nwqueue::ready(dir).size(), 2u);
    // Job 1 is still waiting, so the next number is 2, and ready() lists the jobs in that order.
    EXPECT_EQ(nwqueue::ready(dir)[1].number, 2u);
}

TEST_F(PrintQueueOverTcp, AJobAWriteFailedInIsTakenBackAndNeverPrinted) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    capture(0);
    // The server meets the faults where it puts the job's bytes down.
    expectAJobNotWrittenWholeIsTakenBack(dir);
}

// nw print, whose write the server could not put down: no job is ever started.
TEST_F(PrintQueueOverTcp, NwPrintWhoseWriteFailedLeavesNoJob) {
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "ALICE", "s3cret pw"), 1);
    capture(0);
    // The job's header goes down; the first write of the tool's data does not.
    std::atomic<bool> headerDone{false};
    // The hook is set in this process, where the server does its writing; nw runs as a process of
    // its own. Writes pass until an unfinished job exists. The next one finds headerDone false,
    // sets it and passes as the header, and the one after that gets the IoError. The flag is
    // atomic because the hook need not run on the thread that set it.
    DOSSETFAULTHOOK([&](DosFaultOp op) {
        if (op != DosFaultOp::Write || nwqueue::unfinished(dir).empty()) return DosFault::None;
        return headerDone.exchange(true) ? DosFault::IoError : DosFault::None;
    });
    const auto r = nwtest::Process({nwtest::toolPath("nw"), "print"},
                                   {{"NWROOT", root.path}, {"NWSTATION", "TEST-T"}}, "a job\r\n")
                       .wait();
    // The hook refers to locals of this test, so it is taken out before they go, and before the
    // checks below.
    DOSSETFAULTHOOK(nullptr);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Proves that a job had been begun. Without this the two empty lists would also fit a tool
    // that failed before it asked for a job.
    EXPECT_TRUE(headerDone);
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
}

// Membership is tried both ways: CAROL is refused for lack of it, BOB gets in through the group
// STAFF, and GUEST is refused with it.
TEST_F(PrintQueueOverTcp, OnlyTheQueuesUsersMayQueueAndNeverGuest) {
    auto carols = wire.loggedIn("TEST-C", "CAROL", "car0l pw");
    auto guests = wire.loggedIn("TEST-G", "GUEST", "");
    auto bobs = wire.loggedIn("TEST-B", "BOB", "b0b pw");
    uint8_t cc = 0;
    EXPECT_EQ(jobOf(*carols, "no", cc), 0u);
    EXPECT_EQ(cc, nwqueue::kNoQueueRights) << "CAROL is no user of the queue";
    const auto guest = corp().find("GUEST", nwlayout::kTypeUser);
    ASSERT_TRUE(guest);
    // GUEST is put on the list first, so the refusal that follows cannot come from a missing
    // membership.
    ASSERT_EQ(corp().addToSet(queue, "Q_USERS", guest->id), 0);
    EXPECT_EQ(jobOf(*guests, "no", cc), 0u);
    EXPECT_EQ(cc, nwqueue::kNoQueueRights) << "GUEST, even when listed";
    EXPECT_NE(jobOf(*bobs, "yes", cc), 0u) << "BOB, a member of STAFF";
    EXPECT_EQ(nwqueue::ready(dir).size(), 1u);
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());

    // Through the port: refused, nothing queued, nothing reached a port.
    ASSERT_EQ(attachAndLogin(tcp(), "CORP", "GUEST", ""), 1);
    capture(0);
    DosFile f = DOSOPENPRINTER("LPT1");
    EXPECT_FALSE(f);
    // The one ready job is still BOB's from above; the refused open added nothing to it.
    EXPECT_EQ(nwqueue::ready(dir).size(), 1u);
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
}

// ALICE makes two jobs, so that one can be removed by its owner and the other by SUPERVISOR. BOB
// belongs to STAFF and may queue, which shows that a right to the queue gives none over another's
// job.
TEST_F(PrintQueueOverTcp, AJobIsReadAndRemovedOnlyByItsOwnerOrASupervisor) {
    auto alices = wire.loggedIn("TEST-A", "ALICE", "s3cret pw");
    auto bobs = wire.loggedIn("TEST-B", "BOB", "b0b pw");
    auto supervisors = wire.loggedIn("TEST-S", "SUPERVISOR", "super pw");
    uint8_t cc = 0;
    const uint32_t first = jobOf(*alices, "alice's", cc);
    const uint32_t second = jobOf(*alices, "alice's too", cc);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Cuts the directory and its slash off the host's path, leaving the bare file name that
    // volumePath() needs.
    const std::string name = readyPath(first).substr(dir.size() + 1);

    // The job's file and the queue directory give BOB nothing.
    EXPECT_EQ(bobs->open(volumePath(queue, name), DosAccess::Read, DosShare::DenyNone).code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(bobs->search(volumePath(queue, "*.*"), 0, 0).code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(bobs->remove(volumePath(queue, name)).code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(nwserve::removeQueueJob(*bobs, queue, first), nwqueue::kNoJobRights);
    // A number with no job gets a code of its own, even for a user without rights to the jobs that
    // are there.
    EXPECT_EQ(nwserve::removeQueueJob(*bobs, queue, 99), nwqueue::kNoQueueJob);
    EXPECT_TRUE(std::filesystem::exists(readyPath(first)));

    EXPECT_EQ(nwserve::removeQueueJob(*alices, queue, first), nwcc::kOk);
    EXPECT_FALSE(std::filesystem::exists(readyPath(first)));
    EXPECT_EQ(nwserve::removeQueueJob(*supervisors, queue, second), nwcc::kOk);
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    EXPECT_EQ(nwserve::removeQueueJob(*alices, 0x12345678, 1), nwqueue::kNoQueue);
}

// Uses createQueueJob() without closing the file, so the job stays between its creation and its
// start while three things are tried on it: writing over the header, starting it from another
// session, and ending its own session.
TEST_F(PrintQueueOverTcp, AJobNotStartedIsNeverPrintedAndItsHeaderStaysTheServers) {
    auto alices = wire.loggedIn("TEST-A", "ALICE", "s3cret pw");
    const uint8_t flags[nwlayout::kCaptureFlags] = {};
    std::unique_ptr<DosRemoteFile> file;
    uint32_t number = 0;
    ASSERT_EQ(nwserve::createQueueJob(*alices, queue, flags, "test", file, &number), nwcc::kOk);
    ASSERT_EQ(file->write("data", 4), 4);
    // The header is not the workstation's to write: a write below it is refused.
    ASSERT_EQ(file->seek(0, DosSeek::Begin), 0);
    EXPECT_EQ(file->write("SUPERVISOR", 10), -1);
    // Another session cannot start it.
    auto bobs = wire.loggedIn("TEST-B", "BOB", "b0b pw");
    nwtest::Request start;
    // The start request by hand: subfunction 69h, the queue's ID, then the job's number in 16
    // bits. BOB is told that there is no such job, and the job stays unfinished.
    start.u8(0x69).hl32(queue).hl16(static_cast<uint16_t>(number)).done();
    EXPECT_EQ(bobs->netware(0xE3, start.bytes, 0).code, nwqueue::kNoQueueJob);
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    ASSERT_EQ(nwqueue::unfinished(dir).size(), 1u);
    // Its session ends: the job goes.
    EXPECT_EQ(alices->logout().code, nwcc::kOk);
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    // The file is let go only here, after the checks, so it was the logout that removed the job
    // and not the closing of this handle.
    file.reset();
}

// Each case spoils one thing in a request. The create entry has to be 256 bytes, so 255 fails, and
// the reply needs room for 54 bytes, so 53 fails.
TEST_F(PrintQueueOverTcp, AQueueRequestThatIsNotWholeOrNamesNoQueueOrJobMakesNothing) {
    auto alices = wire.loggedIn("TEST-A", "ALICE", "s3cret pw");
    struct Case {
        const char* what;
        nwtest::Request request;
        uint16_t room;
        uint8_t code;
    };
    auto create = [](uint32_t q, std::size_t entry) {
        nwtest::Request r;
        r.u8(0x68).hl32(q);
        for (std::size_t i = 0; i < entry; ++i) r.u8(0);
        return r.done();
    };
    // Starting and removing a job share one layout and differ in the subfunction alone.
    auto job = [](uint8_t sub, uint32_t q, uint16_t number) {
        return nwtest::Request().u8(sub).hl32(q).hl16(number).done();
    };
    Case cases[] = {
        {"an entry cut short", create(queue, 255), 54, nwcc::kBoundaryCheckFailed},
        {"no room for the reply", create(queue, 256), 53, nwcc::kBoundaryCheckFailed},
        {"a user's ID for the queue", create(alice, 256), 54, nwqueue::kNoQueue},
        {"no queue ID at all", nwtest::Request().u8(0x68).u8(0).done(), 54, nwcc::kBoundaryCheckFailed},
        {"starting a job never made", job(0x69, queue, 1), 0, nwqueue::kNoQueueJob},
        {"removing a job never made", job(0x6A, queue, 1), 0, nwqueue::kNoQueueJob},
        {"a job number cut short", nwtest::Request().u8(0x69).hl32(queue).u8(0).done(), 0, nwcc::kBoundaryCheckFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alices->netware(0xE3, c.request.bytes, c.room).code, c.code) << c.what;
    // Looks at the whole directory and not just at jobs, so a stray file of any name would show
    // too.
    EXPECT_TRUE(nwhost::listDirectory(dir).empty());
}
#endif
