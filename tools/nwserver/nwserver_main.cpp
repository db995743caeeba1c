// nwserver: serves the file servers of a network root over TCP (docs/nwserver.md).
// It alone opens the servers' files, and makes whatever it creates readable by its
// own account only.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nwserver/nw_config.h"
#include "platform/nwserver/nw_listener.h"
#include "platform/nwserver/nw_server.h"
#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_network.h"

namespace {

const char* const kUsage =
    "usage: nwserver [--root DIR] [--server NAME]... [--listen-any] [--pid-file FILE] [--log FILE]\n"
    "                [--ports-file FILE]\n"
    "Serves the file servers of the network root (NWROOT, default the demo network) on the\n"
    "addresses of DIR/nwserver.conf (NAME ADDRESS PORT a line); a server not named there\n"
    "listens on 127.0.0.1 on a free port. --ports-file gets every server's address and port\n"
    "once all listen, in the form of nwserver.conf. Addresses outside 127.0.0.0/8 need\n"
    "--listen-any: requests and replies are signed, not encrypted. SIGTERM or SIGINT stops it.\n";

std::mutex g_logMutex;
FILE* g_log = stderr;

void logLine(const std::string& line) {
    std::lock_guard lock(g_logMutex);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(g_log, "%s nwserver: %s\n", stamp, line.c_str());
    std::fflush(g_log);
}

int fail(const std::string& message) {
    logLine(message);
    return 1;
}

// Writes a whole file under a temporary name and moves it into place.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything the server makes (bindery records, mailboxes, its log) is its own.
    ::umask(077);
    std::string root, pidFile, logFile, portsFile;
    std::vector<std::string> servers;
    bool listenAny = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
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
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!logFile.empty()) {
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || !(g_log = ::fdopen(fd, "a"))) {
            std::fprintf(stderr, "nwserver: cannot write the log %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 1;
        }
    }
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

    // Signals are taken by the main thread alone, so they are blocked before any
    // thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    nwserve::Listener listener(server);
    std::vector<nwserve::ServerAddress> bound;
    for (const std::string& name : server.served()) {
        nwserve::ServerAddress a{name, "127.0.0.1", 0};
        for (const nwserve::ServerAddress& c : addresses)
            if (c.server == name) a = c;
        if (!listenAny && !nwserve::isLoopback(a.address))
            return fail(name + ": " + a.address + " is not a loopback address (--listen-any serves it anyway)");
        a.port = listener.listen(name, a.address, a.port, error);
        if (!a.port) return fail(name + ": " + error);
        logLine(name + " listens on " + a.address + ":" + std::to_string(a.port));
        bound.push_back(a);
    }
    if (!listener.start(error)) return fail(error);
    if (!portsFile.empty() && !writeWhole(portsFile, nwserve::formatConfig(bound)))
        return fail("cannot write " + portsFile);
    if (!pidFile.empty() && !writeWhole(pidFile, std::to_string(::getpid()) + "\n"))
        return fail("cannot write " + pidFile);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    logLine(std::string("stopping on ") + strsignal(signal));
    listener.stop();
    if (!pidFile.empty()) ::unlink(pidFile.c_str());
    if (!portsFile.empty()) ::unlink(portsFile.c_str());
    return 0;
}
