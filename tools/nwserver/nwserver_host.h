// What nwserver does differently on POSIX and on Windows: how it is asked to stop,
// its process id, and a time of day.
#pragma once
#include <ctime>
#include <string>

namespace nwdaemon {

// What stops it, for its usage text.
extern const char* const kStopHint;

// Before anything is made: what the server makes is its own account's.
void ownFilesOnly();
// Takes the stop requests (signals, or the console's control events) before any
// thread starts; false and why.
bool armStop(std::string& error);
// Blocks until asked to stop; what asked.
std::string waitForStop();
// The clean stop is done: a request that must wait for it (a console closing) may go on.
void stopped();
int processId();
std::tm utcTime(std::time_t t);

}  // namespace nwdaemon
