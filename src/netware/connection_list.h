// The workstation's connections as the connection list shows them: one line per
// connection in use, "user @ server<tab>full name<tab>ID".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of the connections in use, in the order of the shell's connection table.
// Each connection is made preferred while its names are read; the preferred
// connection is as before when it returns.
std::vector<std::string> CONNECTIONLISTLINES();
// What the preferred connection's line begins with: "user @ server<tab>full name<tab>".
std::string CURRENTCONNECTIONPREFIX();
// The connection ID a line of the list ends with; 0 for any other text.
std::uint8_t CONNECTIONOFLINE(std::string_view line);
