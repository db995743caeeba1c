// The main window's message list: the rows of CURRENT_FOLDER under a gray heading,
// newest first, painted straight from the folder file, with the footer below.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "shell/message_list.h"
#include "shell/message_tags.h"
#include "store/mail_message.h"


struct MainListView {
    MessageListState list;
    int cw = 8;    // average character width of the system font
    int lh = 16;   // line height: font height plus external leading
    int width = 0, height = 0;
    int listHeight = 0;
    bool focus = false;
    bool dragging[2] = {};  // the user holds the thumb: SB_HORZ, SB_VERT
    bool tagMode = false;
    MessageTags tags;  // held while tagging
};

// One text of a row or of the heading: where it starts (or ends, right-aligned) in
// character columns from the list's left edge, and its colour.
struct ListCell {
    int column;
    bool right;
    std::string text;
    COLORREF colour;
};
std::vector<ListCell> MAINLISTHEADINGCELLS();
// The texts of the row of display index p holding record r. mailboxDirectory is the
// current user's mailbox directory when the caller has it; nullptr looks it up.
std::vector<ListCell> MAINLISTROWCELLS(const MAILMESSAGE& r, int p, const std::string* mailboxDirectory = nullptr);

// The one list of this instance's main window.
MainListView& MAINLIST();

// Handlers called by the main window procedure.
void MAINLISTCREATE(HWND hwnd);
void MAINLISTSIZE(HWND hwnd, WPARAM kind, int width, int height);
void MAINLISTMOVE(HWND hwnd);
// Puts the footer along the bottom of the client area.
void MAINLISTPLACEFOOTER(HWND hwnd);
void MAINLISTSETFOCUS(HWND hwnd);
void MAINLISTKILLFOCUS(HWND hwnd);
void MAINLISTPAINT(HWND hwnd);
// The whole list painted into dc (WM_PRINTCLIENT).
void MAINLISTPRINT(HWND hwnd, HDC dc);
void MAINLISTTIMER(HWND hwnd, UINT_PTR id);
void MAINLISTVSCROLL(HWND hwnd, int request, int thumb);
void MAINLISTHSCROLL(HWND hwnd, int request, int thumb);
// The thumb position of a scroll message for bar SB_VERT or SB_HORZ, in full. The
// bar's own message has room for 16 bits of it, so while the user drags, the bar
// is asked; the program's own requests carry it whole (MAINLISTTHUMBREQUEST).
// Follows the drag from the messages it is given.
int MAINLISTTHUMB(HWND hwnd, int bar, WPARAM wParam);
// A thumb-position request for a display index, as a closing view window posts it.
WPARAM MAINLISTTHUMBREQUEST(long displayIndex);
void MAINLISTKEYDOWN(HWND hwnd, WPARAM key);
void MAINLISTMOUSE(HWND hwnd, int y, WPARAM keys, bool doubleClick);
// MAIN_CMD_REFRESH: recount the folder and repaint; the Mail Log item and the
// caption follow. In tag mode the tags follow the new count: a folder that lost
// messages ends tag mode with the tag error (through MAIN_CMD_TAG).
void MAINLISTREFRESH(HWND hwnd);
// Shows another folder from its first message.
void MAINLISTSHOWFOLDER(HWND hwnd, const char* folder);
// Invalidates the selected row, erasing it, and paints it at once.
void MAINLISTREPAINTSELECTED(HWND hwnd);
// Reports sel and count to the footer.
void MAINLISTREPORT();
// Grays the Window pop-up while this is the program's only window.
void MAINLISTUPDATEWINDOWMENU(HWND hwnd);
