#include "store/folder_list_win.h"

// Until the dialog is there, no folder is ever chosen.
int DOFOLDERLISTDLG(HINSTANCE, HWND, char*, std::size_t) { return 0; }
