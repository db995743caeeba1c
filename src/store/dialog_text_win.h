// Texts of controls and list lines, and moving a dialog's focus: what every dialog
// and window with fields or lists asks of its controls.
#pragma once
#include <windows.h>

#include <string>

// The text of a control (a field, a button, a window).
inline std::string controlText(HWND control) {
    const int n = GetWindowTextLengthA(control);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(control, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}
inline std::string controlText(HWND dialog, int id) { return controlText(GetDlgItem(dialog, id)); }

// Line index of a list box; empty when there is none.
inline std::string listLineText(HWND list, int index) {
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR) return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got == LB_ERR ? 0 : got));
    return text;
}

// The focus to a dialog's control, as Tab would move it there.
inline void focusControl(HWND dialog, int id) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}
