#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "nwserver_host.h"

namespace nwdaemon {

namespace {
sigset_t g_stopSignals;
}

const char* const kStopHint = "SIGTERM or SIGINT";

void ownFilesOnly() { ::umask(077); }

bool armStop(std::string&) {
    // Signals are taken by the main thread alone, so they are blocked before any
    // thread starts.
    sigemptyset(&g_stopSignals);
    sigaddset(&g_stopSignals, SIGTERM);
    sigaddset(&g_stopSignals, SIGINT);
    sigaddset(&g_stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &g_stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

std::string waitForStop() {
    int signal = 0;
    sigwait(&g_stopSignals, &signal);
    return strsignal(signal);
}

void stopped() {}

int processId() { return static_cast<int>(::getpid()); }

std::tm utcTime(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace nwdaemon
