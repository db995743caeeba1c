// nwserver: serves the file servers of a network root over TCP (docs/nwserver.md).
// It alone opens the servers' files, and makes whatever it creates readable by its
// own account only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_network.h"
#include "nwserver_host.h"

namespace {

// Binds one address for each served file server of a network root, then blocks until a stop
// request and takes down the listener and the published files. Order matters throughout: the file
// mask is set before anything is made, stop requests are armed before the listener starts, and the
// ports and pid files are written only after each server has its port. Once the log is chosen,
// failures go through fail, which logs the reason and gives exit code 1; bad arguments give 2.
const char* const kUsage =
    "usage: nwserver [--root DIR] [--server NAME]... [--listen-any] [--pid-file FILE] [--log FILE]\n"
    "                [--ports-file FILE]\n"
    "Serves the file servers of the network root (NWROOT, default the demo network) on the\n"
    "addresses of DIR/nwserver.conf (NAME ADDRESS PORT a line); a server not named there\n"
    "listens on 127.0.0.1 on a free port. --ports-file gets every server's address and port\n"
    "once all listen, in the form of nwserver.conf. Addresses outside 127.0.0.0/8 need\n"
    "--listen-any: requests and replies are signed, not encrypted. %s stops it.\n";

// Held for a whole line, because logLine is also handed to the server as its log callback. g_log
// itself is switched without the lock, which works because that happens before the server is
// built.
std::mutex g_logMutex;
FILE* g_log = stderr;

void logLine(const std::string& line) {
    std::lock_guard lock(g_logMutex);
    const std::tm tm = nwdaemon::utcTime(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(g_log, "%s nwserver: %s\n", stamp, line.c_str());
    // A log file is fully buffered, so without the flush its last lines would be lost if the
    // process were killed.
    std::fflush(g_log);
}

int fail(const std::string& message) {
    logLine(message);
    return 1;
}

// Writes a whole file, its own account's only, under a temporary name and moves it
// into place.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".new";
    // A leftover of an interrupted run goes first, so that its contents or permissions cannot
    // carry over.
    nwhost::removeFile(tmp);
    nwhost::File f;
    // The chain stops at the first failure. Permissions are narrowed before the text goes in, and
    // the data is synced before the rename gives it the final name.
    bool ok = f.open(tmp, true) && nwhost::makeOwnerOnly(tmp, false) &&
              f.writeAt(0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}) && f.sync();
    f.close();
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) nwhost::removeFile(tmp);
    return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything the server makes (bindery records, mailboxes, its log) is its own.
    nwdaemon::ownFilesOnly();
    std::string root, pidFile, logFile, portsFile;
    std::vector<std::string> servers;
    bool listenAny = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it. With none left it returns false, so the
        // else-if chain falls through to the usage text: a trailing "--root" exits with 2.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::printf(kUsage, nwdaemon::kStopHint);
            return 0;
        } else if (a == "--root" && value(root)) {
        } else if (a == "--server" && value(v)) {
            servers.push_back(nwbind::upperName(v));
        } else if (a == "--pid-file" && value(pidFile)) {
        } else if (a == "--log" && value(logFile)) {
        } else if (a == "--ports-file" && value(portsFile)) {
        } else if (a == "--listen-any") {
            listenAny = true;
        } else {
            std::fprintf(stderr, kUsage, nwdaemon::kStopHint);
            return 2;
        }
    }
    if (!logFile.empty()) {
        FILE* log = std::fopen(logFile.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "nwserver: cannot write the log %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 1;
        }
        if (!nwhost::makeOwnerOnly(logFile, false)) {
            std::fclose(log);
            std::fprintf(stderr, "nwserver: cannot make the log %s owner-only\n", logFile.c_str());
            return 1;
        }
        g_log = log;
    }
    // The option wins over NWROOT, and NWROOT over the built-in default.
    if (root.empty()) root = nwhost::environment("NWROOT");
    if (root.empty()) root = nwhost::defaultRoot();

    std::vector<nwserve::ServerAddress> addresses;
    std::string error;
    if (!nwserve::readConfig(root, addresses, error)) return fail(error);
    nwserve::Options options;
    options.root = root;
    options.servers = servers;
    options.log = logLine;
    options.ownerOnly = true;
    options.freeStaleSlots = true;
    nwserve::Server server(options);
    if (!server.open(error)) return fail(error);

    // On POSIX new threads inherit the blocked signal mask, so this has to precede listener.start;
    // a thread with SIGTERM unblocked could end the process without the clean stop.
    if (!nwdaemon::armStop(error)) return fail(error);

    nwserve::Listener listener(server);
    std::vector<nwserve::ServerAddress> bound;
    for (const std::string& name : server.served()) {
        nwserve::ServerAddress a{name, "127.0.0.1", 0};
        for (const nwserve::ServerAddress& c : addresses)
            if (c.server == name) a = c;
        if (!listenAny && !nwserve::isLoopback(a.address))
            return fail(name + ": " + a.address + " is not a loopback address (--listen-any serves it anyway)");
        // The port that comes back replaces the one asked for, so the log and the ports file show
        // the real number even where 0 was asked; 0 coming back means failure.
        a.port = listener.listen(name, a.address, a.port, error);
        if (!a.port) return fail(name + ": " + error);
        logLine(name + " listens on " + a.address + ":" + std::to_string(a.port));
        bound.push_back(a);
    }
    if (!listener.start(error)) return fail(error);
    if (!portsFile.empty() && !writeWhole(portsFile, nwserve::formatConfig(bound)))
        return fail("cannot write " + portsFile);
    if (!pidFile.empty() && !writeWhole(pidFile, std::to_string(nwdaemon::processId()) + "\n"))
        return fail("cannot write " + pidFile);

    // The argument is evaluated before logLine is entered, so the log mutex is not held during the
    // wait.
    logLine("stopping on " + nwdaemon::waitForStop());
    listener.stop();
    if (!pidFile.empty()) nwhost::removeFile(pidFile);
    if (!portsFile.empty()) nwhost::removeFile(portsFile);
    logLine("stopped");
    // Must stay last: on Windows the control handler holds a closing console open until this call,
    // or for 4000 ms at most.
    nwdaemon::stopped();
    return 0;
}
