// A console program: Ctrl+C, Ctrl+Break, the console closing, a logoff or a shutdown
// stop it cleanly. The handler runs on a thread of its own; the main thread does
// the stopping.
#include <windows.h>

#include "nwserver_host.h"

namespace nwdaemon {

namespace {
HANDLE g_stopAsked = nullptr;
HANDLE g_stopDone = nullptr;
volatile LONG g_event = -1;
// Past this the system ends the process anyway after a close, logoff or shutdown.
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI onControl(DWORD event) {
    InterlockedCompareExchange(&g_event, static_cast<LONG>(event), -1);
    SetEvent(g_stopAsked);
    // For these the process ends once the handler returns: it returns when the
    // stop is done, or at the bound.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_stopDone, kCloseWaitMs);
    return TRUE;
}

const char* eventName(LONG event) {
    switch (event) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console closing";
    case CTRL_LOGOFF_EVENT: return "a logoff";
    case CTRL_SHUTDOWN_EVENT: return "a shutdown";
    default: return "a console control event";
    }
}
}  // namespace

// Windows makes a file its creator's by the DACLs set where it is made
// (nwhost::makeOwnerOnly); there is no mask for the process.
const char* const kStopHint = "Ctrl+C or Ctrl+Break";

void ownFilesOnly() {}

bool armStop(std::string& error) {
    g_stopAsked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_stopDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopAsked || !g_stopDone || !SetConsoleCtrlHandler(onControl, TRUE)) {
        error = "cannot take the console's control events: error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

std::string waitForStop() {
    WaitForSingleObject(g_stopAsked, INFINITE);
    return eventName(g_event);
}

void stopped() { SetEvent(g_stopDone); }

int processId() { return static_cast<int>(GetCurrentProcessId()); }

std::tm utcTime(std::time_t t) {
    std::tm tm{};
    gmtime_s(&tm, &t);
    return tm;
}

}  // namespace nwdaemon
