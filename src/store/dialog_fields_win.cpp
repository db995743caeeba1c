/*
 * Reads texts from dialog controls, moves the focus, and runs modal dialogs with the help topic
 * swapped for their duration. Enter is redirected by subclassing: enterMovesFocus stores the
 * field's old window procedure and the target control as window properties, and enterFieldProc
 * reads them back on each message until the field is destroyed.
 */
#include "store/dialog_fields_win.h"

namespace {
constexpr char kOwnProc[] = "VLEnterOwnProc";
constexpr char kNext[] = "VLEnterNext";

LRESULT CALLBACK enterFieldProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto own = reinterpret_cast<WNDPROC>(GetPropA(field, kOwnProc));
    switch (msg) {
    case WM_GETDLGCODE: {
        // The dialog manager asks this before it handles a key; without DLGC_WANTMESSAGE it would
        // keep Enter for the default button and WM_KEYDOWN would not arrive.
        LRESULT code = CallWindowProcA(own, field, msg, wParam, lParam);
        if (wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            const auto next = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(field, kNext)));
            focusDialogControl(GetParent(field), next);
            return 0;
        }
        break;
    // The key press also yields a '\r' character, which a single-line edit field would answer with
    // a beep.
    case WM_CHAR:
        if (wParam == '\r') return 0;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        RemovePropA(field, kOwnProc);
        RemovePropA(field, kNext);
        break;
    default:
        break;
    }
    return CallWindowProcA(own, field, msg, wParam, lParam);
}
}  // namespace

std::string dialogFieldText(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    const int n = GetWindowTextLengthA(field);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(field, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::string listLineText(HWND list, int index) {
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR) return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void focusDialogControl(HWND dialog, int id) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

void enterMovesFocus(HWND dialog, int id, int next) {
    HWND field = GetDlgItem(dialog, id);
    // A second call must not store enterFieldProc as its own predecessor, or it would call itself
    // without end.
    if (!field || GetPropA(field, kOwnProc)) return;
    SetPropA(field, kNext, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(next)));
    // Both properties are in place before the procedure is swapped, since enterFieldProc needs
    // them from its first message.
    SetPropA(field, kOwnProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(field, GWLP_WNDPROC)));
    SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(enterFieldProc));
}

INT_PTR runDialogUnderTopic(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, void* state,
                            std::uint32_t& helpTopic, std::uint32_t topic) {
    const std::uint32_t saved = helpTopic;
    helpTopic = topic;
    const INT_PTR result = DialogBoxParamA(instance, name, owner, proc, reinterpret_cast<LPARAM>(state));
    helpTopic = saved;
    return result;
}
