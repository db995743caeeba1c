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

// One viewer window per help file: a later call for the same file reuses it and
// brings it to the front. False when the help file cannot be read (the user is told
// in a message box owned by owner) or has no topic for the context (the viewer then
// shows its index and says so). Quit always succeeds.
bool HELPVIEW(HWND owner, const char* helpFile, HelpCommand command, std::uint32_t context);

// The open viewer of a help file, or null.
HWND HELPVIEWERWINDOW(const char* helpFile);

// Controls of the viewer window, for code that drives it.
inline constexpr int HELPVIEW_INDEX_BUTTON = 101;  // "&Index": the list of topics
inline constexpr int HELPVIEW_BACK_BUTTON = 102;   // "&Back": the page shown before
inline constexpr int HELPVIEW_TITLE = 103;         // the topic's title, "Index" on the index
inline constexpr int HELPVIEW_NOTE = 104;          // a line of guidance on the index
inline constexpr int HELPVIEW_TEXT = 105;          // the topic's text (read-only edit)
inline constexpr int HELPVIEW_LIST = 106;          // the index (list box of titles)
