// What the windows asked of the help viewer, while the tests link a recorder in its
// place (the program's own viewer takes precedence when it is linked).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/help/help_viewer.h"

struct HelpRequest {
    HWND owner;
    std::string file;
    HelpCommand command;
    std::uint32_t context;
};

std::vector<HelpRequest>& helpRequests();
// True when HELPVIEW calls land in helpRequests().
bool helpRequestsRecorded();
