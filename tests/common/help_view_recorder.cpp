// HELPVIEW for the window tests: records each request instead of showing help. Linked
// after the ui library, so the program's own viewer wins wherever it is linked.
#include "win/help_requests.h"

bool HELPVIEW(HWND owner, const char* helpFile, HelpCommand command, std::uint32_t context) {
    helpRequests().push_back({owner, helpFile ? helpFile : "", command, context});
    return true;
}
