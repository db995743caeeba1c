// Printing on the emulated network: print queues, jobs written through the printer
// port while it is captured, the port itself while it is not, and the print server.
#include <cstdlib>

#include "child_process.h"
#include "nwshell_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_queue.h"
#include "print_job_faults.h"

namespace {

// Opens the network afresh from its root, so it finds what other processes have done to it. The
// result is empty when the server has no such queue.
std::string queueDirOf(const std::string& root, const std::string& server, const std::string& queue) {
    nwnet::Network net(root);
    const auto id = nwqueue::find(net, server, queue);
    return id ? nwqueue::directory(net.serverDir(server), *id) : std::string();
}

// The close stands first in the last line on purpose: were the short write tested first, && would
// skip the close and leave the file to its destructor. True means that both the write and the
// close succeeded.
bool printTo(std::string_view port, const std::string& bytes) {
    DosFile f = DOSOPENPRINTER(port);
    if (!f) return false;
    const bool whole = f.write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
    return f.close() && whole;
}

// A workstation with ALICE logged in to CORP, whose shell serves the printer ports.
class PrintQueue : public NetworkFixture {
protected:
    std::string dir;
    // Holds the files that stand in for the printer ports, apart from the network's own root.
    nwtest::TempRoot host{"port"};

    // Two hooks are set: the spooler, which offers a print job to this shell, and the port device,
    // which sends a port that is not captured to a file under host. Both are process-wide and must
    // be undone in TearDown().
    void SetUp() override {
        NetworkFixture::SetUp();
        uint32_t id = 0;
        ASSERT_EQ(nwqueue::create(net, "CORP", "PRINTQ_0", id), 0);
        dir = nwqueue::directory(net.serverDir("CORP"), id);
        ASSERT_NE(attachAndLogin(*shell, "CORP", "ALICE", "s3cret pw"), 0);
        // The hook keeps a bare pointer and does not own the shell, so it may not outlive it.
        NwShell* s = shell.get();
        DOSSETPRINTSPOOLER([s](int printer, DosPrintJob& job) { return s->spool(printer, job); });
        const std::string portDir = host.path;
        // Not named "lptN": Windows opens that name as the device in every directory.
        DOSSETPORTDEVICE([portDir](int printer) { return portDir + "/port" + std::to_string(printer) + ".out"; });
    }
    // The hooks go before the base's TearDown(), because the spooler's pointer leads to a shell
    // that belongs to the base fixture.
    void TearDown() override {
        DOSSETPRINTSPOOLER(nullptr);
        DOSSETPORTDEVICE(nullptr);
        NetworkFixture::TearDown();
    }
    // Printers are counted from 1 and the state's arrays from 0, so LPT2 is entry 1. The flags are
    // cleared first, so repeated captures in one test do not add up.
    void capture(int printer, const char* server, const char* queue, uint8_t printFlags) {
        auto& st = shell->state();
        std::memset(st.captureFlags[printer - 1], 0, 64);
        st.captureFlags[printer - 1][nwlayout::kCapturePrintFlags] = printFlags;
        st.captureFlags[printer - 1][nwlayout::kCaptureLptCaptured] = 0xFF;
        nwbind::setField(st.captureQueue[printer - 1].server, server);
        nwbind::setField(st.captureQueue[printer - 1].queue, queue);
    }
    // The platform port's stand-in, made as a device is there before anything opens it.
    std::string port(int printer) {
        const std::string path = host.path + "/port" + std::to_string(printer) + ".out";
        // An existing file is left alone, as opening it this way would empty it. That matters
        // where port() is called again after printing to read what arrived.
        if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary);
        return path;
    }
};

}  // namespace

// The port's file is made beforehand, so that output going astray would have somewhere to land and
// be noticed at the end.
TEST_F(PrintQueue, ACapturedPortWritesAJobThatIsReadyOnlyOnceClosed) {
    capture(1, "CORP", "PRINTQ_0", 0);
    port(1);
    DosFile f = DOSOPENPRINTER("LPT1");
    ASSERT_TRUE(f);
    ASSERT_EQ(f.write("Hello\r\n", 7), 7);
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    EXPECT_EQ(nwqueue::unfinished(dir).size(), 1u);
    ASSERT_TRUE(f.close());
    const auto jobs = nwqueue::ready(dir);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
    EXPECT_EQ(nwbind::recordName(jobs[0].header.owner, 48), "ALICE");
    EXPECT_EQ(jobs[0].header.ownerId, alice);
    EXPECT_EQ(nwbind::recordName(jobs[0].header.station, 48), "TEST-A");
    // Flags of 0 give a form feed and no banner: the one is suppressed by its bit, the other asked
    // for by its bit.
    EXPECT_EQ(jobs[0].header.formFeed, 1);
    EXPECT_EQ(jobs[0].header.banner, 0);
    std::string data;
    ASSERT_TRUE(nwqueue::readData(jobs[0], data));
    EXPECT_EQ(data, "Hello\r\n");
    EXPECT_EQ(nwtest::readAll(port(1)), "");  // nothing reached the port itself
}

TEST_F(PrintQueue, AJobAWriteFailedInIsTakenBackAndNeverPrinted) {
    capture(1, "CORP", "PRINTQ_0", 0);
    expectAJobNotWrittenWholeIsTakenBack(dir);
}

TEST_F(PrintQueue, EveryNameOfACapturedPortMakesItsOwnJobInOrder) {
    // Both bits are set here, so the header values are the reverse of the defaults: form feed 0,
    // banner 1.
    capture(1, "CORP", "PRINTQ_0", nwlayout::kPrintSuppressFormFeed | nwlayout::kPrintBanner);
    const char* names[] = {"LPT1", "lpt1:", "PRN", "prn:"};
    // Each job's data is the name it was printed to, so the loop below can tell which name made
    // which job. PRN counts as LPT1, and neither case nor a closing colon matters.
    for (const char* name : names) ASSERT_TRUE(printTo(name, name)) << name;
    const auto jobs = nwqueue::ready(dir);
    ASSERT_EQ(jobs.size(), std::size(names));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::string data;
        ASSERT_TRUE(nwqueue::readData(jobs[i], data));
        EXPECT_EQ(data, names[i]);
        // Numbers start at 1 in an empty queue, so entry 0 holds job 1 and the fourth name made
        // job 4.
        EXPECT_EQ(jobs[i].number, i + 1);
        EXPECT_EQ(jobs[i].header.formFeed, 0);
        EXPECT_EQ(jobs[i].header.banner, 1);
    }
}

TEST_F(PrintQueue, APortNotCapturedIsThePlatformsPort) {
    // LPT1 is captured while LPT2 is printed to, which shows that a capture holds for its own port
    // alone.
    capture(1, "CORP", "PRINTQ_0", 0);
    const std::string lpt2 = port(2);
    ASSERT_TRUE(printTo("LPT2", "to the port\f"));
    EXPECT_EQ(nwtest::readAll(lpt2), "to the port\f");
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    // Released, LPT1 is the port again.
    shell->state().captureFlags[0][nwlayout::kCaptureLptCaptured] = 0;
    const std::string lpt1 = port(1);
    ASSERT_TRUE(printTo("LPT1", "plain"));
    EXPECT_EQ(nwtest::readAll(lpt1), "plain");
    EXPECT_TRUE(nwqueue::ready(dir).empty());
}

// The cases are a queue that does not exist, a queue on a server ALICE is not logged in to, no
// names at all, and a server name that would step out of a directory. Each must fail at the open,
// before the program has written a byte.
TEST_F(PrintQueue, ACaptureWhoseQueueCannotTakeTheJobFailsAndNeverFallsBackToThePort) {
    port(1);
    struct Case {
        const char *server, *queue;
    } cases[] = {{"CORP", "NO_SUCH_Q"}, {"SALES", "PRINTQ_0"}, {"", ""}, {"..", "PRINTQ_0"}};
    uint32_t id = 0;
    ASSERT_EQ(nwqueue::create(net, "SALES", "PRINTQ_0", id), 0);  // there, but not logged in to SALES
    for (const Case& c : cases) {
        capture(1, c.server, c.queue, 0);
        DosFile f = DOSOPENPRINTER("LPT1");
        EXPECT_FALSE(f) << c.server << "/" << c.queue;
        EXPECT_NE(f.error(), 0);
    }
    // The port's file was there the whole time, so its being empty shows that no refused job was
    // sent to the port instead.
    EXPECT_EQ(nwtest::readAll(port(1)), "");
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    EXPECT_TRUE(nwqueue::unfinished(dir).empty());
}

TEST_F(PrintQueue, AnyOtherNameIsAFilePathAndADeviceInAPathOpensNothing) {
    capture(1, "CORP", "PRINTQ_0", 0);
    const std::string file = host.path + "/printout.txt";
    ASSERT_TRUE(printTo(file, "one\r\n"));
    {
        // Opening an existing file for printing keeps its contents, and the seek to the end makes
        // the second write an addition. The end of the block closes the file before it is read
        // back.
        DosFile f = DOSOPENPRINTER(file);
        ASSERT_TRUE(f);
        ASSERT_GE(f.seek(0, DosSeek::End), 0);
        ASSERT_EQ(f.write("two\r\n", 5), 5);
    }
    EXPECT_EQ(nwtest::readAll(file), "one\r\ntwo\r\n");
    // None of these is a port, nor may one be opened as a file: a device name with an extension,
    // one at the end of a path, and devices other than LPT1 to LPT3 and PRN. The number 0 stands
    // for no printer.
    for (const std::string& name : {std::string("LPT1.TXT"), host.path + "/LPT1", std::string("NUL"),
                                    std::string("LPT4"), std::string("COM1"), host.path + "/sub/PRN"}) {
        EXPECT_FALSE(DOSOPENPRINTER(name)) << name;
        EXPECT_EQ(DOSPRINTERNUMBER(name), 0) << name;
    }
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    EXPECT_EQ(DOSPRINTERNUMBER("Lpt3"), 3);
    EXPECT_EQ(DOSPRINTERNUMBER("PRN"), 1);
}

TEST_F(PrintQueue, AFileInTheQueueThatIsNoJobIsNeverPrinted) {
    // Three ways to be no job: a proper name with contents too short for a header, a name whose G
    // is no hex digit, and another extension. The last two are 200 bytes long, so it is not their
    // size that rules them out.
    std::ofstream(dir + "/00000007.JOB", std::ios::binary) << "not a job header at all";
    std::ofstream(dir + "/0000000G.JOB", std::ios::binary) << std::string(200, 'x');
    std::ofstream(dir + "/NOTES.TXT", std::ios::binary) << std::string(200, 'x');
    EXPECT_TRUE(nwqueue::ready(dir).empty());
    capture(1, "CORP", "PRINTQ_0", 0);
    ASSERT_TRUE(printTo("LPT1", "real"));
    const auto jobs = nwqueue::ready(dir);
    ASSERT_EQ(jobs.size(), 1u);
    // 7 is the highest number found in a job's name, though that file holds no job, and so the new
    // one gets 8.
    EXPECT_EQ(jobs[0].number, 8u);  // after every name a job has, so it is never taken for an old one
}

// Opens the captured port, writes and dies before closing it.
TEST(PrintChild, DISABLED_DiesMidJob) {
    // Runs in a child process started by the test AProcessThatDiesMidJobLeavesNoReadyJob, which
    // passes the network's root in the environment. Being disabled keeps it out of an ordinary
    // run.
    ASSERT_TRUE(NWSTARTSHELL(ChildProcess::getEnv("VL_PQ_ROOT"), "WS-A"));
    DosFile f = DOSOPENPRINTER("LPT1");
    ASSERT_TRUE(f);
    ASSERT_EQ(f.write("half a job", 10), 10);
    // Ends the process without running destructors. A return would destroy the DosFile, which
    // takes the job back, and no half-written job would be left to look at.
    std::_Exit(0);
}

namespace {

// Drives the nw tool as separate processes that share nothing but the network under root. A login
// or a capture made by one command therefore has to be found again by the next, under the station
// name WS-A.
class PrintTool : public ::testing::Test {
protected:
    nwtest::TempRoot root;
    nwtest::TempRoot scratch{"print"};

    nwtest::ProcessResult nw(const std::vector<std::string>& args, const std::string& input = {}) {
        std::vector<std::string> argv{nwtest::toolPath("nw")};
        argv.insert(argv.end(), args.begin(), args.end());
        return nwtest::Process(argv, {{"NWROOT", root.path}, {"NWSTATION", "WS-A"}, {"NWHASHITERATIONS", "1000"}},
                               input)
            .wait();
    }
    // The assertion ends this helper and not the test that called it, so later steps still run
    // after a failure. The message carries the command and its error output.
    void ok(const std::vector<std::string>& args, const std::string& input = {}) {
        const auto r = nw(args, input);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    void SetUp() override {
        ok({"server", "add", "CORP"});
        ok({"user", "add", "CORP/ALICE", "--password-stdin"}, "wonderland\n");
        ok({"queue", "add", "CORP/PRINTQ_0"});
        ok({"login", "CORP/ALICE", "--password-stdin"}, "wonderland\n");
    }
    std::string dir() { return queueDirOf(root.path, "CORP", "PRINTQ_0"); }
    // Reads the flags as a program would, with function B8h and AL 2, through a shell opened here
    // on the same root and station. The buffer starts as EEh, so a byte the call did not fill
    // cannot pass for a 0.
    std::vector<uint8_t> flagsOfLpt1() {
        auto s = NwShell::open(root.path, "WS-A");
        std::vector<uint8_t> flags(63, 0xEE);
        NetWareRegisters r;
        r.ah = 0xB8;
        r.al = 0x02;
        r.dx = 0;  // DH: LPT1
        r.cx = 63;
        r.esBx = flags.data();
        s->serve(r);
        EXPECT_EQ(r.al, 0);
        return flags;
    }
};

}  // namespace

TEST_F(PrintTool, CaptureToAQueueKeepsTheCaptureFlagsTheProgramReads) {
    struct Case {
        std::vector<std::string> options;
        // The expected state of bit 08h in byte 1, which suppresses the form feed. The last case
        // adds a banner to show that the two options do not disturb each other.
        uint8_t suppressed;
    } cases[] = {{{}, 0}, {{"--no-form-feed"}, 0x08}, {{"--banner", "--no-form-feed"}, 0x08}};
    for (const Case& c : cases) {
        std::vector<std::string> args{"capture", "LPT1", "--queue", "CORP/PRINTQ_0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ok(args);
        const auto flags = flagsOfLpt1();
        // Byte 42 tells whether the port is captured: nonzero after a capture, 0 after --off.
        EXPECT_NE(flags[42], 0);
        EXPECT_EQ(flags[1] & 0x08, c.suppressed);
    }
    ok({"capture", "LPT1", "--off"});
    EXPECT_EQ(flagsOfLpt1()[42], 0);
    const auto noQueue = nw({"capture", "LPT1", "--queue", "CORP/NO_SUCH_Q"});
    EXPECT_EQ(noQueue.exitCode, 1);
    EXPECT_EQ(flagsOfLpt1()[42], 0);  // a capture that failed leaves the port as it was
}

TEST_F(PrintTool, AProcessThatDiesMidJobLeavesNoReadyJob) {
    ok({"capture", "LPT1", "--queue", "CORP/PRINTQ_0"});
    ChildProcess child("PrintChild.DISABLED_DiesMidJob", {{"VL_PQ_ROOT", root.path}, {"NWHASHITERATIONS", "1000"}});
    ASSERT_EQ(child.wait(), 0);
    EXPECT_TRUE(nwqueue::ready(dir()).empty());
    // Nobody was left to take the job back, so its file remains, but as an unfinished one. The
    // next print works beside it.
    EXPECT_EQ(nwqueue::unfinished(dir()).size(), 1u);
    ok({"print"}, "whole job\r\n");
    const auto jobs = nwqueue::ready(dir());
    ASSERT_EQ(jobs.size(), 1u);
    // Nine characters and the line end make 11 bytes; the header is not counted.
    EXPECT_EQ(jobs[0].dataSize, 11u);
}

#ifndef _WIN32
// The print server's commands run in the host's shell.
TEST_F(PrintTool, ThePrintServerHandsJobsOnInOrderAndKeepsAJobItsCommandFailed) {
    ok({"capture", "LPT1", "--queue", "CORP/PRINTQ_0"});
    ok({"print"}, "first job\r\n");
    // The capture is changed between the two prints. The first job still comes out with a form
    // feed and no banner, since the flags went into its header when it was made.
    ok({"capture", "LPT1", "--queue", "CORP/PRINTQ_0", "--banner", "--no-form-feed"});
    ok({"print"}, "second job\r\n");
    ASSERT_EQ(nwqueue::ready(dir()).size(), 2u);

    const std::string out = scratch.path + "/printed";
    // The command reads the whole job and then exits with 3, so it is the exit code that counts as
    // the failure. The job must stay in the queue.
    const auto failed = nw({"pserver", "CORP/PRINTQ_0", "--once", "--to", "cat > /dev/null; exit 3"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("stays queued"), std::string::npos) << failed.err;
    EXPECT_EQ(nwqueue::ready(dir()).size(), 2u);
    // A command that does not even read its input fails the job too, and the server lives.
    EXPECT_EQ(nw({"pserver", "CORP/PRINTQ_0", "--once", "--to", "exit 4"}).exitCode, 1);
    EXPECT_EQ(nwqueue::ready(dir()).size(), 2u);

    // The command runs once for each job, so it appends; with a plain > the second job would
    // replace the first.
    ok({"pserver", "CORP/PRINTQ_0", "--once", "--to", "cat >> '" + out + "'"});
    EXPECT_TRUE(nwqueue::ready(dir()).empty());
    const std::string printed = nwtest::readAll(out);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the first job and its form feed.
    EXPECT_EQ(printed.rfind("first job\r\n\f", 0), 0u) << printed;  // the queue's form feed ends it
    const std::size_t banner = printed.find("Owner: ALICE\r\nWorkstation: WS-A\r\n");
    ASSERT_NE(banner, std::string::npos) << printed;
    // The last job is 12 bytes with its line end. Finding exactly these at the end shows that no
    // form feed follows them.
    EXPECT_EQ(printed.substr(printed.size() - 12), "second job\r\n");  // form feed suppressed
    // Showing a queue that has been emptied is no error.
    EXPECT_NE(nw({"queue", "show", "CORP/PRINTQ_0"}).exitCode, 1);
}
#endif

TEST_F(PrintTool, QueueCommandsListShowAndDelete) {
    ok({"capture", "LPT1", "--queue", "CORP/PRINTQ_0"});
    ok({"print"}, "a\r\n");
    ok({"print"}, "b\r\n");
    const auto list = nw({"queue", "list"});
    EXPECT_NE(list.out.find("CORP/PRINTQ_0"), std::string::npos);
    EXPECT_NE(list.out.find("2 ready"), std::string::npos) << list.out;
    const auto show = nw({"queue", "show", "CORP/PRINTQ_0"});
    EXPECT_NE(show.out.find("ALICE"), std::string::npos) << show.out;
    ok({"queue", "delete", "CORP/PRINTQ_0", "1"});
    // The same number a second time fails, because the job is gone and the other one does not move
    // up into its place.
    EXPECT_EQ(nw({"queue", "delete", "CORP/PRINTQ_0", "1"}).exitCode, 1);
    const auto jobs = nwqueue::ready(dir());
    ASSERT_EQ(jobs.size(), 1u);
    // The job that is left keeps the number it was made with.
    EXPECT_EQ(jobs[0].number, 2u);
}
