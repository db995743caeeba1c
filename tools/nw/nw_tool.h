// Shared by the commands of nw.
#pragma once
#include <cstdint>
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
bool readPassword(bool fromStdin, bool confirm, const std::string& prompt, std::string& out, std::string& error);
bool stdinIsTerminal();

int demo(Context& ctx, const std::vector<std::string>& args);
// nw server start|stop|status: the network's nwserver in the background. Exit code.
int serverDaemon(const Context& ctx, const std::string& verb);
// Loads this workstation's shell for the commands that go through it.
bool loadShell(const Context& ctx);

void fail(const std::string& message);  // "nw: message" on stderr

// Captures printer 1..3 of the loaded shell's workstation to a queue (none when queue
// is empty: captured flags alone), with the print flags byte. False and why when the
// queue is not there.
bool capturePrinter(int printer, const std::string& server, const std::string& queue, uint8_t printFlags,
                    std::string& error);
void releaseCapture(int printer);
// Runs a command of the host's shell with bytes on its standard input; true when it
// took them all and exited with 0.
bool pipeTo(const std::string& command, const std::string& bytes);

}  // namespace nwtool
