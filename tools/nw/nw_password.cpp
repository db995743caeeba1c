// Password input: the terminal with echo off, or one line of standard input.
#include <cstdio>
#include <iostream>

#include "nw_tool.h"
#include "platform/nwshell/nw_host.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace nwtool {

// Gets a password into a caller's string, either as one plain line of standard input or typed at a
// terminal with echo switched off. Both routes end in the same line reader; the terminal route
// wraps it in saving, changing and restoring the terminal mode, and can ask twice and compare.
bool stdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

namespace {
bool readLine(std::string& out) {
    out.clear();
    // An int, so that EOF stays distinct from a 0xFF byte.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') out.push_back(static_cast<char>(c));
    if (!out.empty() && out.back() == '\r') out.pop_back();
    // Enter alone succeeds with an empty string; "abc" cut off by EOF also succeeds. Only EOF
    // before any kept byte fails.
    return c != EOF || !out.empty();
}

bool readHidden(const char* prompt, std::string& out) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const bool ok = readLine(out);
    SetConsoleMode(in, mode);
#else
    termios old{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        // Only echo goes off; line editing stays with the terminal.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readLine(out);
    if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
#endif
    // The user's Enter was not echoed, so the cursor is still on the prompt line.
    std::fputs("\n", stderr);
    return ok;
}
}  // namespace

bool readPassword(bool fromStdin, bool confirm, std::string& out, std::string& error) {
    return readPassword(fromStdin, confirm, "Password: ", out, error);
}

bool readPassword(bool fromStdin, bool confirm, const std::string& prompt, std::string& out, std::string& error) {
    // Here confirm and prompt have no effect.
    if (fromStdin) {
        if (!readLine(out)) {
            error = "no password on standard input";
            return false;
        }
        return true;
    }
    if (!stdinIsTerminal()) {
        error = "no terminal to read the password from (use --password-stdin)";
        return false;
    }
    if (!readHidden(prompt.c_str(), out)) {
        error = "no password given";
        return false;
    }
    if (confirm) {
        std::string again;
        // End of input at the second prompt counts as a mismatch too.
        const bool ok = readHidden("Password again: ", again) && again == out;
        nwhost::secureZero(again.data(), again.size());
        if (!ok) {
            // Wipe before clear(), which sets the size to zero and would leave nothing to
            // overwrite.
            nwhost::secureZero(out.data(), out.size());
            out.clear();
            error = "the passwords do not match";
            return false;
        }
    }
    return true;
}

}  // namespace nwtool
