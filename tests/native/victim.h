// A child process killed at a chosen step of its work, for the crash tests: it runs
// its work over and over, reports every success on a pipe before it goes on, and
// stops before its step numbered stopAt; the test then kills it with SIGKILL.
#pragma once
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_faults.h"
#include "platform/nwserver/nw_transport.h"

namespace crashtest {

// How long a victim may take to report before the test gives up on it: a safety
// net against a hang, far beyond any real run.
constexpr int kReportTimeoutMs = 60000;

// One success, as the victim reports it, or the word that it stopped before a write.
struct Report {
    char subject[32];
};
static_assert(sizeof(Report) < PIPE_BUF, "a report is written whole");
constexpr char kStopped[] = "\x01stopped";

// What a victim counts as its steps: the writes, truncates, creates, renames and
// deletes it makes itself, or the requests it sends to nwserver (where a
// workstation over TCP acts: its files are the server's to write).
enum class Steps { FileOps, Requests };

// A child process running work(report) over and over. Before the step numbered
// stopAt it tells the test and waits; the test then kills it with SIGKILL, so that
// over many runs every point between two steps of the work is where one died.
class Victim {
public:
    template <class Work>
    Victim(int stopAt, Work work, Steps steps = Steps::FileOps) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int out = fds[1];
            auto send = [out](std::string_view subject) {
                Report r{};
                std::memcpy(r.subject, subject.data(), std::min(subject.size(), sizeof r.subject - 1));
                while (::write(out, &r, sizeof r) < 0 && errno == EINTR) {
                }
            };
            int ops = 0;
            auto step = [&ops, stopAt, send] {
                if (++ops == stopAt) {
                    send(kStopped);
                    for (;;) ::pause();
                }
            };
            if (steps == Steps::FileOps)
                DOSSETFAULTHOOK([step](DosFaultOp) {
                    step();
                    return DosFault::None;
                });
            else
                nwserve::setRequestHook([step](uint8_t) { step(); });
            // The report is out before the victim goes on.
            work(send);
            ::_exit(0);
        }
        ::close(fds[1]);
        in_ = fds[0];
    }
    ~Victim() {
        kill();
        if (in_ >= 0) ::close(in_);
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    bool started() const { return pid_ > 0 && in_ >= 0; }

    // Waits until the victim stopped (or ended), kills it and returns the successes
    // it reported.
    std::vector<std::string> kill9() {
        std::vector<std::string> got;
        Report r{};
        while (readOne(r) && std::strcmp(r.subject, kStopped) != 0) got.emplace_back(r.subject);
        kill();
        return got;
    }

private:
    bool readOne(Report& r) {
        pollfd p{in_, POLLIN, 0};
        if (::poll(&p, 1, kReportTimeoutMs) <= 0) return false;
        return ::read(in_, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int in_ = -1;
};

}  // namespace crashtest
#endif
