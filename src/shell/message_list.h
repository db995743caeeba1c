// Selection and scrolling of the main window's message list, kept apart from the
// window so the rules can be checked without one. Display index 0 is the newest
// message; "rows" is the number of whole rows the window shows.
#pragma once

struct MessageListState {
    int count = 0;
    int last = 0;   // count - 1, or 0 for an empty folder
    int sel = 0;    // selected display index
    int top = 0;    // display index of the first row shown
    int rows = 0;   // whole rows shown
    int hpos = 0;   // horizontal position in characters
    int hmax = 0;
};

enum class ListVScroll { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom, Other };
enum class ListHScroll { LineLeft, LineRight, PageLeft, PageRight, Thumb, Leftmost, Other };

struct ListVScrollResult {
    bool moved = false;  // false: nothing changes, nothing is drawn
    int oldSel = 0;      // the row whose highlight is removed
    int k = 0;           // rows the band scrolls by (0: only the highlight moves)
};

// Applies a vertical scroll request: moves sel, then top to follow it.
ListVScrollResult LISTVSCROLL(MessageListState& s, ListVScroll request, int thumb = 0);

// Applies a horizontal request; returns the characters scrolled (0: none).
int LISTHSCROLL(MessageListState& s, ListHScroll request, int thumb = 0);

// Takes a new message count after a refresh: sel stays within the list and top
// follows it.
void LISTSETCOUNT(MessageListState& s, int count);

// Largest horizontal position for a client width: the list is 120 characters.
int LISTHMAX(int clientWidth, int charWidth);

// Display indexes [first, end) that a paint of the band [paintTop, paintBottom) draws.
void LISTPAINTROWS(const MessageListState& s, int paintTop, int paintBottom, int lineHeight,
                   int& first, int& end);

// The display index a click at height y asks for (before the scroll limits apply).
int LISTROWATY(const MessageListState& s, int y, int lineHeight);
