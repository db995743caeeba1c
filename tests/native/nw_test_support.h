// Test support for the emulated network: a temporary network root, packets built
// the way a program builds them, and real processes of the nw tool.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/nwshell/netware_request.h"
#include "temp_root.h"

namespace nwtest {

// A request buffer: length word, subfunction, fields; sized exactly unless asked.
struct Request {
    std::vector<uint8_t> bytes{0, 0};
    Request& u8(uint8_t v) { bytes.push_back(v); return *this; }
    Request& hl16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    Request& hl32(uint32_t v) { return hl16(static_cast<uint16_t>(v >> 16)).hl16(static_cast<uint16_t>(v)); }
    Request& text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    Request& name(const std::string& s) { return u8(static_cast<uint8_t>(s.size())).text(s); }
    // Sets the length word to the bytes after it (or to a stated value).
    Request& done(int stated = -1) {
        const std::size_t n = stated >= 0 ? static_cast<std::size_t>(stated) : bytes.size() - 2;
        bytes[0] = static_cast<uint8_t>(n & 0xFF);
        bytes[1] = static_cast<uint8_t>(n >> 8);
        return *this;
    }
};

// A reply buffer with room stated in its length word, and a canary after it.
struct Reply {
    static constexpr uint8_t kCanary = 0xA5;
    std::vector<uint8_t> bytes;
    std::size_t room;
    explicit Reply(std::size_t r, std::size_t extra = 8) : bytes(2 + r + extra, kCanary), room(r) {
        bytes[0] = static_cast<uint8_t>(r & 0xFF);
        bytes[1] = static_cast<uint8_t>(r >> 8);
    }
    uint8_t at(std::size_t off) const { return bytes.at(off); }
    uint32_t hl32(std::size_t off) const {
        return (uint32_t{bytes[off]} << 24) | (uint32_t{bytes[off + 1]} << 16) | (uint32_t{bytes[off + 2]} << 8) |
               bytes[off + 3];
    }
    uint16_t hl16(std::size_t off) const { return static_cast<uint16_t>((bytes[off] << 8) | bytes[off + 1]); }
    std::string str(std::size_t off, std::size_t max) const {
        std::string s;
        for (std::size_t i = off; i < off + max && i < bytes.size() && bytes[i]; ++i) s.push_back(static_cast<char>(bytes[i]));
        return s;
    }
    bool canaryIntact() const {
        for (std::size_t i = 2 + room; i < bytes.size(); ++i)
            if (bytes[i] != kCanary) return false;
        return true;
    }
};

template <class Serve>
uint8_t call(Serve&& serve, uint8_t function, Request& req, Reply& rep, bool giveSizes = true) {
    NetWareRegisters r;
    r.ah = function;
    r.dsSi = req.bytes.data();
    r.esDi = rep.bytes.data();
    if (giveSizes) {
        r.requestSize = req.bytes.size();
        r.replySize = rep.bytes.size();
    }
    serve(r);
    return r.al;
}

struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};

inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string toolPath(const std::string& tool) {
#ifdef _WIN32
    std::string p = std::string(VL_TOOLS_DIR) + "/" + tool + ".exe";
    if (!p.empty() && p[0] == '/') p = "Z:" + p;  // the build directory seen from Wine
    return p;
#else
    return std::string(VL_TOOLS_DIR) + "/" + tool;
#endif
}

// One running process with its output going to files.
class Process {
public:
    // Under Wine a new process now and then dies while Wine sets it up, before a single
    // instruction of the program ran ("failed to map the shared user data"), and
    // CreateProcess fails with ERROR_INTERNAL_ERROR. Nothing of the program happened,
    // so it is started again, a few times at most.
    static constexpr int kStartAttempts = 8;

    Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& input = {}) {
        dir_ = tempDir("proc");
        program_ = args.empty() ? std::string() : args[0];
        std::ofstream(dir_ + "/in", std::ios::binary) << input;
#ifdef _WIN32
        std::string cmd;
        for (const std::string& a : args) {
            if (!cmd.empty()) cmd += ' ';
            cmd += '"' + a + '"';
        }
        std::string block;
        char* strings = GetEnvironmentStringsA();
        for (char* p = strings; *p; p += std::strlen(p) + 1) {
            const std::string var(p);
            const std::string key = var.substr(0, var.find('=', 1));
            if (!env.count(key)) block += var + '\0';
        }
        FreeEnvironmentStringsA(strings);
        for (const auto& [k, v] : env) block += k + "=" + v + '\0';
        block += '\0';
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        auto open = [&](const char* name, bool write) {
            return CreateFileA((dir_ + "/" + name).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                               &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        for (int attempt = 0; attempt < kStartAttempts && !process_; ++attempt) {
            STARTUPINFOA si{};
            si.cb = sizeof si;
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = open("in", false);
            si.hStdOutput = open("out", true);
            si.hStdError = open("err", true);
            PROCESS_INFORMATION pi{};
            startError_ = 0;
            if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr, &si, &pi)) {
                process_ = pi.hProcess;
                CloseHandle(pi.hThread);
            } else {
                startError_ = static_cast<int>(GetLastError());
            }
            CloseHandle(si.hStdInput);
            CloseHandle(si.hStdOutput);
            CloseHandle(si.hStdError);
            if (startError_ != static_cast<int>(ERROR_INTERNAL_ERROR)) break;
        }
#else
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string var(*e);
            if (!env.count(var.substr(0, var.find('=')))) envStrings.push_back(var);
        }
        for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argsCopy = args;
        for (auto& s : argsCopy) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, (dir_ + "/in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, (dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        startError_ = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
        if (startError_ != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
#endif
    }

    ProcessResult wait() { return waitAtMost(-1); }

    // Exit code of a process that waitAtMost had to end.
    static constexpr int kKilled = -2;
    // wait(), but a process still running after limitMs (negative: no limit) is
    // killed and reported with kKilled: a test of something that must not stall
    // fails rather than hangs when it does.
    ProcessResult waitAtMost(int limitMs) {
        ProcessResult r;
#ifdef _WIN32
        if (process_) {
            if (WaitForSingleObject(process_, limitMs < 0 ? INFINITE : static_cast<DWORD>(limitMs)) == WAIT_TIMEOUT) {
                TerminateProcess(process_, 1);
                WaitForSingleObject(process_, INFINITE);
                r.exitCode = kKilled;
            } else {
                DWORD code = 0;
                GetExitCodeProcess(process_, &code);
                r.exitCode = static_cast<int>(code);
            }
            CloseHandle(process_);
            process_ = nullptr;
        }
#else
        if (pid_ > 0) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
            bool killed = false;
            for (;;) {
                const pid_t done = waitpid(pid_, &status, limitMs < 0 || killed ? 0 : WNOHANG);
                if (done == pid_) break;
                if (done < 0 && errno != EINTR) break;
                if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
                    kill(pid_, SIGKILL);
                    killed = true;
                } else if (done == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            pid_ = -1;
            r.exitCode = killed ? kKilled : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
#endif
        r.out = readAll(dir_ + "/out");
        r.err = readAll(dir_ + "/err");
        // A program that never ran says so, rather than looking like one that printed nothing.
        if (startError_ != 0)
            r.err += "could not start " + program_ + " (error " + std::to_string(startError_) + ")\n";
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        return r;
    }
    ~Process() {
        if (running()) wait();
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Started and not yet waited for.
    bool running() const {
#ifdef _WIN32
        return process_ != nullptr;
#else
        return pid_ > 0;
#endif
    }

private:
    std::string dir_;
    std::string program_;
    int startError_ = 0;  // why the program could not be started; 0 when it was
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
};

}  // namespace nwtest
