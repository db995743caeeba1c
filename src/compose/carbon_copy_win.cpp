#include "compose/carbon_copy_win.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "addressing/recipient_list.h"
#include "compose/compose_state_win.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_state_win.h"

int CARBONCOPYDLGACTIVE = 0;
HHOOK LPFNOLDFILTERFUNCINS = nullptr;

namespace {
constexpr int kFields[] = {CARBONCOPY_TO, CARBONCOPY_CC, CARBONCOPY_BCC};
constexpr std::uint8_t kKinds[] = {RECIPIENT_TO, RECIPIENT_CC, RECIPIENT_BCC};

struct CarbonCopyState {
    HWND createWindow = nullptr;
    std::array<WNDPROC, std::size(kFields)> fieldProcs{};  // each field's own editor procedure
    bool closing = false;  // focus lost from now on is the dialog going away
};

// The open carbon-copy dialogs, innermost last: the filter acts for these alone.
std::vector<HWND>& openDialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

// The filter is in while at least one carbon-copy dialog runs.
class InsertFilter {
public:
    InsertFilter() {
        if (users_++ == 0)
            LPFNOLDFILTERFUNCINS = SetWindowsHookExA(WH_MSGFILTER, FILTERINSFUNCTION, nullptr, GetCurrentThreadId());
    }
    ~InsertFilter() {
        if (--users_ == 0 && LPFNOLDFILTERFUNCINS) {
            UnhookWindowsHookEx(LPFNOLDFILTERFUNCINS);
            LPFNOLDFILTERFUNCINS = nullptr;
        }
    }
    InsertFilter(const InsertFilter&) = delete;
    InsertFilter& operator=(const InsertFilter&) = delete;

private:
    static inline int users_ = 0;
};

CarbonCopyState* stateOf(HWND dialog) {
    return reinterpret_cast<CarbonCopyState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The field's place in kFields; -1 for any other control.
int fieldIndex(int id) {
    const auto it = std::find(std::begin(kFields), std::end(kFields), id);
    return it == std::end(kFields) ? -1 : static_cast<int>(it - std::begin(kFields));
}

std::string textOf(HWND field) {
    const int n = GetWindowTextLengthA(field);
    std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(std::max(GetWindowTextA(field, text.data(), n + 1), 0)));
    return text;
}

// Recipients are stored in upper case, as the To field stores them.
std::string upperTextOf(HWND field) {
    std::string text = textOf(field);
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

void focus(HWND dialog, int id) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

// A changed field shows what it stands for: nicknames rewritten, lists and groups
// expanded into those of their members that are of the field's kind. The create
// window's recipients are not touched.
void expandField(HWND field, std::uint8_t kind) {
    SendMessageA(field, EM_SETMODIFY, FALSE, 0);
    const std::string typed = upperTextOf(field);
    void* wait = BEGINWAIT();
    RECIPIENTLIST scratch;
    std::string text;
    ADDRESSSTRINGTOARRAY(typed, scratch, kind);
    ADDRESSARRAYTOSTRING(scratch, text, kind);
    SetWindowTextA(field, text.c_str());
    ENDWAIT(wait);
}

// A field whose text finds no memory stays empty (ADDRESSARRAYTOSTRING reports it).
void fillFields(HWND dialog, const COMPOSESTATE& compose) {
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        std::string text;
        ADDRESSARRAYTOSTRING(compose.recipients, text, kKinds[i]);
        SetDlgItemTextA(dialog, kFields[i], text.c_str());
    }
}

// A kind whose field text finds no memory keeps its entries.
void takeField(HWND field, RECIPIENTLIST& recipients, std::uint8_t kind) {
    std::string text;
    try {
        text = upperTextOf(field);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return;
    }
    ADDRESSSTRINGTOARRAY(text, recipients, kind);
}

// OK and Lists: each kind's entries become the field's, and the To field shows
// the To entries. A field still changed is expanded first, as leaving it would
// have done, so that whatever way the dialog was left, only a field's own kind of
// members reaches the window.
void takeFields(HWND dialog, CarbonCopyState& s, int button) {
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        HWND field = GetDlgItem(dialog, kFields[i]);
        if (SendMessageA(field, EM_GETMODIFY, 0, 0)) expandField(field, kKinds[i]);
    }
    void* wait = BEGINWAIT();
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        HWND field = GetDlgItem(dialog, kFields[i]);
        // The window may have gone while the dialog was up.
        if (COMPOSESTATE* compose = GETCOMPOSESTATE(s.createWindow)) takeField(field, compose->recipients, kKinds[i]);
    }
    CREATESHOWRECIPIENTS(s.createWindow);
    ENDWAIT(wait);
    s.closing = true;
    EndDialog(dialog, button);
}

LRESULT fieldProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(field);
    CarbonCopyState* s = stateOf(dialog);
    const int index = fieldIndex(GetDlgCtrlID(field));
    if (!s || index < 0)
        return CallWindowProcA(reinterpret_cast<WNDPROC>(GetClassLongPtrA(field, GCLP_WNDPROC)), field, msg, wParam,
                               lParam);
    const WNDPROC own = s->fieldProcs[static_cast<std::size_t>(index)];
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcA(own, field, msg, wParam, lParam);
        // The caret goes to the start, so the dialog must not select the text; and
        // Enter moves on instead of pressing the default button.
        code &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
        if (wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS: {
        const LRESULT r = CallWindowProcA(own, field, msg, wParam, lParam);
        SendMessageA(field, EM_SETSEL, 0, 0);
        return r;
    }
    case WM_KILLFOCUS: {
        const LRESULT r = CallWindowProcA(own, field, msg, wParam, lParam);
        if (!s->closing && SendMessageA(field, EM_GETMODIFY, 0, 0))
            expandField(field, kKinds[static_cast<std::size_t>(index)]);
        return r;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            focus(dialog, index + 1 < static_cast<int>(std::size(kFields)) ? kFields[index + 1] : CARBONCOPY_OK);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r' || wParam == '\n') return 0;
        break;
    default:
        break;
    }
    return CallWindowProcA(own, field, msg, wParam, lParam);
}

LRESULT CALLBACK CARBONCOPYFIELDPROC(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return fieldProc(field, msg, wParam, lParam); });
}

void openDialog(HWND dialog, CarbonCopyState& s) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
    if (const COMPOSESTATE* compose = GETCOMPOSESTATE(s.createWindow)) fillFields(dialog, *compose);
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        s.fieldProcs[i] = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            GetDlgItem(dialog, kFields[i]), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CARBONCOPYFIELDPROC)));
    openDialogs().push_back(dialog);
}

void closeDialog(HWND dialog, CarbonCopyState& s) {
    s.closing = true;
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (s.fieldProcs[i])
            SetWindowLongPtrA(GetDlgItem(dialog, kFields[i]), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.fieldProcs[i]));
    auto& dialogs = openDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
    // Deactivation may not come on the way out.
    if (dialogs.empty()) CARBONCOPYDLGACTIVE = 0;
}

INT_PTR dialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        openDialog(dialog, *reinterpret_cast<CarbonCopyState*>(lParam));
        return TRUE;
    }
    CarbonCopyState* s = stateOf(dialog);
    if (!s) return FALSE;
    switch (msg) {
    case WM_ACTIVATE:
        CARBONCOPYDLGACTIVE = LOWORD(wParam) != WA_INACTIVE;
        if (CARBONCOPYDLGACTIVE) HELPCAT = HELP_CARBON_COPY;
        return FALSE;
    case WM_COMMAND:
        // A second Insert may arrive after the first one ended the dialog.
        if (s->closing) return TRUE;
        switch (LOWORD(wParam)) {
        case IDOK:
        case CARBONCOPY_OK: takeFields(dialog, *s, CARBONCOPY_OK); return TRUE;
        case CARBONCOPY_LISTS: takeFields(dialog, *s, CARBONCOPY_LISTS); return TRUE;
        case IDCANCEL:
            s->closing = true;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        closeDialog(dialog, *s);
        return FALSE;
    default:
        return FALSE;
    }
}
}  // namespace

INT_PTR CALLBACK CARBONCOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return dialogProc(dialog, msg, wParam, lParam); }, INT_PTR{TRUE});
}

int DOCARBONCOPYDLG(HINSTANCE instance, HWND createWindow) {
    if (!GETCOMPOSESTATE(createWindow)) return 0;
    CarbonCopyState s;
    s.createWindow = createWindow;
    const std::uint32_t savedTopic = HELPCAT;
    HELPCAT = HELP_CARBON_COPY;
    INT_PTR button;
    {
        const InsertFilter filter;
        button = DialogBoxParamA(instance, "CARBON_COPY", createWindow, CARBONCOPYDLGPROC, reinterpret_cast<LPARAM>(&s));
    }
    HELPCAT = savedTopic;
    // The address window opens once this dialog is gone.
    if (button == CARBONCOPY_LISTS && GETCOMPOSESTATE(createWindow))
        SendMessageA(createWindow, WM_COMMAND, CREATE_CMD_ADDRESSLISTS, 0);
    return static_cast<int>(button);
}

LRESULT CALLBACK FILTERINSFUNCTION(int code, WPARAM wParam, LPARAM lParam) {
    if (CARBONCOPYDLGACTIVE && code == MSGF_DIALOGBOX && lParam) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_KEYDOWN && m->wParam == VK_INSERT && !(GetKeyState(VK_CONTROL) & 0x8000) &&
            !(GetKeyState(VK_SHIFT) & 0x8000)) {
            // The key is meant for a control of the dialog, or for the dialog itself.
            HWND dialog = m->hwnd ? GetAncestor(m->hwnd, GA_ROOT) : nullptr;
            const auto& dialogs = openDialogs();
            if (dialog && std::find(dialogs.begin(), dialogs.end(), dialog) != dialogs.end()) {
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CARBONCOPY_LISTS, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, CARBONCOPY_LISTS)));
                return TRUE;
            }
        }
    }
    return CallNextHookEx(LPFNOLDFILTERFUNCINS, code, wParam, lParam);
}
