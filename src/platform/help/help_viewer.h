// The program's help viewer, standing in for the Windows help engine: opens the
// help file beside the program at a numeric context or at its index, and is told
// when the program no longer needs it.
#pragma once
#include <windows.h>

#include <cstdint>

enum class HelpCommand {
    Context,  // show the topic of the given context
    Index,    // show the list of topics
    Quit,     // the caller no longer needs this help file: close its viewer
};

// False when the help file cannot be read or has no topic for the context (the
// viewer then tells the user itself).
bool HELPVIEW(HWND owner, const char* helpFile, HelpCommand command, std::uint32_t context);
