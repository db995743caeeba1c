// Shared by the commands of nw.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/nwshell/nw_network.h"

namespace nwtool {

struct Context {
    std::string root;     // the network root, in this process's form
    std::string station;  // empty: NWSTATION or the host name
};

// Reads a password without echo from the terminal, or one line from standard input.
bool readPassword(bool fromStdin, bool confirm, std::string& out, std::string& error);
bool stdinIsTerminal();

int demo(Context& ctx, const std::vector<std::string>& args);
// Loads this workstation's shell for the commands that go through it.
bool loadShell(const Context& ctx);

void fail(const std::string& message);  // "nw: message" on stderr

}  // namespace nwtool
