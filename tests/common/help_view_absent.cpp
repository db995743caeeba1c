// HELPVIEW for a program linked without the help viewer. Linked after the ui
// library, so it is only taken when that library has no HELPVIEW of its own.
#include "platform/help/help_viewer.h"

bool HELPVIEW(HWND, const char*, HelpCommand, std::uint32_t) { return false; }
