/*
 * Walks a menu tree and changes the items that carry a command number; both setters share the walk
 * and pass in their change as a lambda.
 */
#include "shell/menu_win.h"

namespace {
// Calls f(menu, position) for every item, in pop-ups too, that gives the command.
template <class F>
void forEachItem(HMENU menu, UINT command, F&& f) {
    if (!menu) return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // The callback gets the menu that directly holds the item, since the position counts only
        // there.
        if (HMENU popup = GetSubMenu(menu, i)) forEachItem(popup, command, f);
        else if (GetMenuItemID(menu, i) == command) f(menu, static_cast<UINT>(i));
    }
}
}  // namespace

void MENUENABLECOMMAND(HMENU menu, UINT command, bool enabled) {
    forEachItem(menu, command, [enabled](HMENU m, UINT at) {
        EnableMenuItem(m, at, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    });
}

void MENUSETCOMMANDTEXT(HMENU menu, UINT command, const char* text) {
    forEachItem(menu, command, [text](HMENU m, UINT at) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // With only the string in the mask, the item's number and grayed state stay.
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char*>(text);
        SetMenuItemInfoA(m, at, TRUE, &info);
    });
}
