// nw server start|stop|status: the network's nwserver in the background, its pid,
// log and listening addresses in <root>/nwserver/ (readable by its account only).
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nw_tool.h"
#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_transport.h"
#include "platform/nwshell/nw_host.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace nwtool {

namespace {

#ifndef _WIN32
// Limits the waits of start and stop, at most 500 steps of 20 ms, and is also the timeout for each
// server that status asks. The messages spell out 10 seconds, so change them together.
constexpr int kWaitMs = 10000;
constexpr int kStepMs = 20;

// dir has to stay the first member: members are initialized in the order of declaration, and the
// other paths are built from it.
struct DaemonFiles {
    std::string dir, pid, log, ports;
    explicit DaemonFiles(const std::string& root)
        : dir(root + "/nwserver"), pid(dir + "/nwserver.pid"), log(dir + "/nwserver.log"), ports(dir + "/ports") {}
};

// A file that is missing or cannot be opened reads as an empty string, which runningPid takes as
// no server.
std::string readText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The pid of the server that runs for this root, or 0.
pid_t runningPid(const DaemonFiles& f) {
    const std::string text = readText(f.pid);
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    // Zero and negative numbers are refused because kill would take them for process groups; an
    // unmoved end means the text held no number.
    if (pid <= 0 || end == text.c_str()) return 0;
    // Signal 0 delivers nothing; kill only reports whether the process exists and may be
    // signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 ? static_cast<pid_t>(pid) : 0;
}

// NWSERVER from the environment comes first, then the neighbour of the running executable:
// /usr/bin/nw gives /usr/bin/nwserver.
std::string serverBinary() {
    const std::string set = nwhost::environment("NWSERVER");
    if (!set.empty()) return set;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "nwserver";
    // readlink writes no terminator, so the string is built from the returned length.
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "nwserver";
}

// Succeeds without starting a second server when one runs. Otherwise it removes the old pid and
// ports files, forks, and waits until the new server has written both.
int start(const Context& ctx, const DaemonFiles& f) {
    if (const pid_t pid = runningPid(f)) {
        std::printf("nwserver runs already (pid %d):\n%s", static_cast<int>(pid), readText(f.ports).c_str());
        return 0;
    }
    ::mkdir(f.dir.c_str(), 0700);
    ::chmod(f.dir.c_str(), 0700);
    ::unlink(f.pid.c_str());
    ::unlink(f.ports.c_str());
    const std::string bin = serverBinary();
    const pid_t child = ::fork();
    if (child < 0) {
        fail("cannot start nwserver");
        return 1;
    }
    // The child gets its own session and lets go of the terminal. If execv fails it leaves through
    // _exit, so the parent's buffered output and exit handlers do not run a second time.
    if (child == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const char* argv[] = {bin.c_str(),    "--root",       ctx.root.c_str(), "--pid-file", f.pid.c_str(),
                              "--log",        f.log.c_str(),  "--ports-file",   f.ports.c_str(), nullptr};
        ::execv(bin.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
        // Both files were removed before the fork, so finding them means that the new server wrote
        // them. A live pid alone is not enough, since the addresses are printed from the ports
        // file.
        if (runningPid(f) && nwhost::isFile(f.ports)) {
            std::printf("nwserver started (pid %d), log %s:\n%s", static_cast<int>(child), f.log.c_str(),
                        readText(f.ports).c_str());
            return 0;
        }
        int status = 0;
        // Notices a child that has ended, a failed execv included, without waiting out the 10
        // seconds. Any exit counts as failure, even with status 0, so nwserver has to stay the
        // process that was forked here.
        if (::waitpid(child, &status, WNOHANG) == child) {
            fail("nwserver did not start (" + bin + "); the end of its log:\n" + readText(f.log));
            return 1;
        }
        nwhost::sleepMilliseconds(kStepMs);
    }
    // The child is not killed at this point; a slow server may still come up, and status will then
    // find it.
    fail("nwserver did not say it listens within 10 seconds; see " + f.log);
    return 1;
}

// Asks with SIGTERM only and never forces the end. A server that does not run counts as success.
int stop(const DaemonFiles& f) {
    const pid_t pid = runningPid(f);
    if (!pid) {
        std::printf("nwserver does not run.\n");
        return 0;
    }
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);  // when this process started it
        // The waitpid before this matters for a child of this process: once ended, it would remain
        // a zombie that kill still finds. For other processes waitpid just fails, and its result
        // is ignored.
        if (::kill(pid, 0) != 0) {
            std::printf("nwserver stopped.\n");
            return 0;
        }
        nwhost::sleepMilliseconds(kStepMs);
    }
    fail("nwserver (pid " + std::to_string(pid) + ") did not stop within 10 seconds");
    return 1;
}

// Returns 0 only when the server runs, its ports file parses and every server listed there
// answers; scripts can rely on the exit code.
int status(const DaemonFiles& f) {
    if (const pid_t pid = runningPid(f)) {
        std::printf("nwserver runs (pid %d):\n", static_cast<int>(pid));
        std::vector<nwserve::ServerAddress> servers;
        std::string error;
        if (!nwserve::parseConfig(readText(f.ports), servers, error)) {
            fail(f.ports + ": " + error);
            return 1;
        }
        int silent = 0;
        for (const nwserve::ServerAddress& a : servers) {
            // Asked as a workstation would: which server answers at that address.
            nwserve::Transport t;
            t.setTimeout(kWaitMs);
            std::string name;
            std::array<uint8_t, 12> address{};
            // The name has to match as well, so another server answering at that address counts as
            // silent. The tests stop at the first failure, and hello is tried only on an open
            // connection.
            const bool answers = t.connect(a.address, a.port, error) && t.hello(name, address) && name == a.server;
            std::printf("%s %s %d  %s\n", a.server.c_str(), a.address.c_str(), a.port,
                        answers ? "answers" : "does not answer");
            silent += answers ? 0 : 1;
        }
        return silent ? 1 : 0;
    }
    std::printf("nwserver does not run.\n");
    return 1;
}
#endif

}  // namespace

// Any verb other than start and stop is treated as status.
int serverDaemon(const Context& ctx, const std::string& verb) {
#ifdef _WIN32
    (void)ctx;
    fail("nw server " + verb + ": nwserver is not built for this host yet");
    return 1;
#else
    const DaemonFiles f(ctx.root);
    if (verb == "start") return start(ctx, f);
    if (verb == "stop") return stop(f);
    return status(f);
#endif
}

}  // namespace nwtool
