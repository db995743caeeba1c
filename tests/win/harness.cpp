/*
 * Runs the message loop for the tests and turns window state into plain data they can compare.
 * Menus are read recursively, message boxes are answered from a DialogDriver callback, and painted
 * text is captured by letting a window draw into a metafile and walking its records.
 */
#include "harness.h"

#include "dialog_driver.h"

namespace harness {

void pump(DWORD settleMs) {
    const DWORD start = GetTickCount();
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;  // a window's own quit: ignore in tests
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Unsigned subtraction stays right when the tick count wraps. With settleMs 0 the loop
        // ends as soon as the queue has been emptied once.
        if (GetTickCount() - start >= settleMs) break;
        // Sleeps until input arrives or 10 ms pass, so the wait does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::string windowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    // One extra character makes room for the terminating null, which the resize below cuts off
    // again.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::vector<MenuEntry> menuEntries(HMENU menu) {
    std::vector<MenuEntry> out;
    // A failed call gives -1, so the loop is skipped and the result is empty.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // Set up afresh for each item because the call overwrites fields such as cch.
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof(text) - 1;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        MenuEntry e;
        e.text = text;
        e.separator = (info.fType & MFT_SEPARATOR) != 0;
        e.grayed = (info.fState & MFS_GRAYED) != 0;
        e.checked = (info.fState & MFS_CHECKED) != 0;
        if (info.hSubMenu) {
            e.popup = true;
            e.items = menuEntries(info.hSubMenu);
        } else if (!e.separator) {
            e.id = info.wID;
        }
        out.push_back(std::move(e));
    }
    return out;
}

void openPopup(HWND hwnd, int index) {
    HMENU popup = GetSubMenu(GetMenu(hwnd), index);
    SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, FALSE));
}

BoxAnswerer::BoxAnswerer(std::string caption, int button)
    : driver_(std::make_unique<DialogDriver>(std::move(caption), 0, [this, button](HWND box) {
          // Only the latest box's text is kept. Non-empty static texts are joined with line
          // breaks.
          seen_.clear();
          for (const std::string& t : staticTexts(box)) {
              if (t.empty()) continue;
              if (!seen_.empty()) seen_ += '\n';
              seen_ += t;
          }
          // Posted rather than sent, so this callback can return before the box handles the button
          // and closes.
          PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
          return false;  // never done: every box with this caption gets the answer
      })) {}

// Defined here, where DialogDriver is a complete type, as unique_ptr needs in order to delete it.
BoxAnswerer::~BoxAnswerer() = default;

const std::string& BoxAnswerer::seenText() const { return seen_; }

namespace {
int CALLBACK collectText(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM out) {
    auto* texts = reinterpret_cast<std::vector<DrawnText>*>(out);
    // Called once per record, so the alignment must outlive a call. The header record comes first
    // and resets it for each metafile.
    static UINT align = 0;
    if (r->iType == EMR_HEADER) align = TA_LEFT | TA_TOP;
    if (r->iType == EMR_SETTEXTALIGN) align = reinterpret_cast<const EMRSETTEXTALIGN*>(r)->iMode;
    if (r->iType == EMR_EXTTEXTOUTA || r->iType == EMR_EXTTEXTOUTW) {
        // The ANSI and wide records share this layout; only the characters at offString differ in
        // width.
        const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
        const auto* bytes = reinterpret_cast<const char*>(r) + t->emrtext.offString;
        std::string s;
        for (DWORD i = 0; i < t->emrtext.nChars; ++i)
            s += r->iType == EMR_EXTTEXTOUTW ? static_cast<char>(reinterpret_cast<const WCHAR*>(bytes)[i])
                                             : bytes[i];
        texts->push_back({s, {t->emrtext.ptlReference.x, t->emrtext.ptlReference.y}, align});
    }
    // Zero would stop the enumeration.
    return 1;
}
}  // namespace

std::vector<DrawnText> paintedTexts(HWND footer) {
    HDC ref = GetDC(footer);
    // Without a file name the metafile stays in memory. The reference DC is needed only while
    // creating it.
    HDC dc = CreateEnhMetaFileA(ref, nullptr, nullptr, nullptr);
    ReleaseDC(footer, ref);
    SendMessageA(footer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<DrawnText> texts;
    EnumEnhMetaFile(nullptr, emf, collectText, &texts, nullptr);
    DeleteEnhMetaFile(emf);
    return texts;
}

}  // namespace harness
