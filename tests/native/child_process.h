// Starts this test program again as a separate process that runs one (disabled)
// test, with parameters in its environment: real processes, natively and under Wine.
#pragma once
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

class ChildProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // Runs the test named by filter ("Suite.DISABLED_Name") in a new process.
    ChildProcess(const std::string& filter, const Env& env) {
        for (const auto& [k, v] : env) setEnv(k, v);
        const std::string filterArg = "--gtest_filter=" + filter;
        const std::string disabledArg = "--gtest_also_run_disabled_tests";
#ifdef _WIN32
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        std::string cmd = "\"" + std::string(exe) + "\" " + filterArg + " " + disabledArg;
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = nul;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
        }
        CloseHandle(nul);
#else
        std::string exe(4096, '\0');
        const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv = {exe.data(), const_cast<char*>(filterArg.c_str()),
                                   const_cast<char*>(disabledArg.c_str()), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
#endif
        for (const auto& [k, v] : env) setEnv(k, "");
    }
    ~ChildProcess() { wait(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const {
#ifdef _WIN32
        return process_ != nullptr;
#else
        return pid_ > 0;
#endif
    }

    // The exit code; -1 when it never started or died of a signal.
    int wait() {
#ifdef _WIN32
        if (process_) {
            WaitForSingleObject(process_, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process_, &code);
            CloseHandle(process_);
            process_ = nullptr;
            exit_ = static_cast<int>(code);
        }
#else
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
#endif
        return exit_;
    }

    static void setEnv(const std::string& k, const std::string& v) {
#ifdef _WIN32
        SetEnvironmentVariableA(k.c_str(), v.empty() ? nullptr : v.c_str());
        _putenv_s(k.c_str(), v.c_str());
#else
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
#endif
    }
    static std::string getEnv(const char* k) {
        const char* v = std::getenv(k);
        return v ? v : "";
    }

private:
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
    int exit_ = -1;
};
