// Starts this test program again as a separate process that runs one (disabled)
// test, with parameters in its environment: real processes, natively and under Wine.
#pragma once
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "nw_test_support.h"

class ChildProcess {
public:
    using Env = std::map<std::string, std::string>;

    // Runs the test named by filter ("Suite.DISABLED_Name") in a new process.
    ChildProcess(const std::string& filter, const Env& env)
        : process_(std::make_unique<nwtest::Process>(
              std::vector<std::string>{selfPath(), "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"},
              env)) {}
    ~ChildProcess() { wait(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ ? process_->running() : exit_ != -1; }

    // The exit code; -1 when it never started or died of a signal.
    int wait() {
        if (process_) {
            const nwtest::ProcessResult r = process_->wait();
            process_.reset();
            exit_ = r.exitCode;
            // The child's complaints and its failures belong in this test's log.
            std::cerr << r.err;
            if (exit_ != 0) std::cerr << r.out;
        }
        return exit_;
    }

    static std::string getEnv(const char* k) {
        const char* v = std::getenv(k);
        return v ? v : "";
    }

private:
    static std::string selfPath() {
#ifdef _WIN32
        char exe[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        return std::string(exe, n);
#else
        std::string exe(4096, '\0');
        const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return exe;
#endif
    }

    std::unique_ptr<nwtest::Process> process_;
    int exit_ = -1;
};
