/*
 * Registers the window classes, creates the main window with its footer, and pumps and dispatches
 * its messages. The classes must be registered before CREATEMAINWINDOW, and RUNMESSAGELOOP then
 * runs until WM_DESTROY posts the quit message. The window procedure mostly hands input, painting
 * and scrolling to the main list's functions; a menu command goes to tag mode first when that is
 * on, then to its own handler. HWNDMAIN holds the window from WM_CREATE to WM_DESTROY.
 */
#include "shell/app_win.h"
#include "netware/netware_call.h"
#include "shell/program_globals.h"

#include <string>

#include "addressing/address_window_win.h"
#include "compose/create_window_win.h"
#include "platform/help/help_contexts.h"
#include "platform/help/help_file.h"
#include "platform/help/help_viewer.h"
#include "reading/attachment_window_win.h"
#include "reading/view_window_win.h"
#include "resources/commands.h"
#include "shell/about_box_win.h"
#include "shell/broadcast_notice_win.h"
#include "shell/footer_win.h"
#include "shell/main_commands_win.h"
#include "shell/main_list_win.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/tag_mode_win.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"

namespace {
// A Win16 window word held a handle; here each word becomes a pointer-sized slot.
constexpr int extraSlots(int win16Bytes) {
    // Two old bytes make one slot: extraSlots(2) is 8 bytes in a 64-bit build and extraSlots(8) is
    // four slots, 32 bytes.
    return (win16Bytes / 2) * static_cast<int>(sizeof(LONG_PTR));
}

std::string helpFile() {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(HINST, module, sizeof module);
    return HELPFILENAME(module);
}

// What differs from class to class; a null icon or menu means the class has none.
struct ClassInfo {
    const char* name;
    WNDPROC proc;
    int extraBytes;
    const char* icon;
    bool grayBackground;
    const char* menu;
};
}  // namespace

bool REGISTERWINDOWCLASSES(HINSTANCE instance) {
    // The brush must exist before the loop below stores it as the background of the gray classes.
    if (!HBRUSHGRAY) setDisplayColours();
    const ClassInfo classes[] = {
        {"ZRWin", MAINWNDPROC, 0, "ZRWin", false, "ZRWinMain"},
        {"ZRWinView", VIEWWNDPROC, extraSlots(2), "ZRWinView", true, "ZRWinView"},
        {"ZRWinCreate", CREATEWNDPROC, extraSlots(2), "ZRWinCreate", true, "ZRWinCreate"},
        {"ZRWinFoot", FOOTERWNDPROC, 0, nullptr, true, nullptr},
        {"ZRWinAddress", ADDRESSWNDPROC, extraSlots(2), nullptr, true, "ZRWinAddress"},
        {"ZRWinAttach", ATTACHMENTWNDPROC, extraSlots(8), "ZRWinAttach", false, "ZRWinAttach"},
    };
    for (const ClassInfo& c : classes) {
        WNDCLASSA wc{};
        // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK at all; the redraw styles repaint
        // the whole window when its size changes.
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = c.proc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = c.extraBytes;
        wc.hInstance = instance;
        wc.hIcon = c.icon ? LoadIconA(instance, c.icon) : nullptr;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = c.grayBackground ? HBRUSHGRAY
                                            : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = c.menu;
        wc.lpszClassName = c.name;
        // A class this process registered before stays valid: as for a later
        // instance, there is nothing to register again.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    return true;
}

LRESULT CALLBACK MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Another program may have moved the shell's preferred connection meanwhile.
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_CREATE:
        // Set first, since CreateWindowA has not returned yet and the set-up calls below may
        // already lead to code that looks for the main window.
        HWNDMAIN = hwnd;
        MAINMENUSETUP(hwnd);
        MAINLISTCREATE(hwnd);
        return 0;
    case WM_SIZE:
        MAINLISTSIZE(hwnd, wParam, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOVE:
        MAINLISTMOVE(hwnd);
        return 0;
    case WM_ACTIVATE:
        // Leaves by break, not return, so that DefWindowProcA still gives the activated window the
        // focus.
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = MAINLIST().tagMode ? HELP_TAG_MODE : HELP_MAIN_WINDOW;
        break;
    case WM_SETFOCUS:
        MAINLISTSETFOCUS(hwnd);
        return 0;
    case WM_KILLFOCUS:
        MAINLISTKILLFOCUS(hwnd);
        return 0;
    case WM_PAINT:
        // DefWindowProcA does not see this message, so MAINLISTPAINT has to validate the area
        // itself, or WM_PAINT would come again and again.
        MAINLISTPAINT(hwnd);
        return 0;
    case WM_PRINTCLIENT:
        MAINLISTPRINT(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_TIMER:
        MAINLISTTIMER(hwnd, wParam);
        return 0;
    case WM_VSCROLL:
        MAINLISTVSCROLL(hwnd, LOWORD(wParam), MAINLISTTHUMB(hwnd, SB_VERT, wParam));
        return 0;
    case WM_HSCROLL:
        MAINLISTHSCROLL(hwnd, LOWORD(wParam), MAINLISTTHUMB(hwnd, SB_HORZ, wParam));
        return 0;
    case WM_KEYDOWN:
        MAINLISTKEYDOWN(hwnd, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        // The row is signed: with the mouse captured above the client area, a high word of 65531
        // means -5.
        MAINLISTMOUSE(hwnd, static_cast<short>(HIWORD(lParam)), wParam, false);
        return 0;
    case WM_LBUTTONDBLCLK:
        MAINLISTMOUSE(hwnd, static_cast<short>(HIWORD(lParam)), wParam, true);
        return 0;
    case WM_WININICHANGE:
        SETINTERNATIONAL();
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the system menu, which is left to DefWindowProcA.
        if (!HIWORD(lParam)) MAINMENUPOPUP(hwnd, reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_COMMAND:
        // Tag mode gives most commands work of its own, or none.
        if (MAINLIST().tagMode && MAINTAGMODECOMMAND(hwnd, LOWORD(wParam))) return 0;
        // Only the low word is compared, because the high word is 1 for an accelerator and 0 for a
        // menu choice.
        switch (LOWORD(wParam)) {
        case MAIN_CMD_REFRESH:
            MAINLISTREFRESH(hwnd);
            return 0;
        case MAIN_CMD_CREATE:
            CREATEMAILMESSAGE(hwnd, nullptr, nullptr, {}, {}, false);
            return 0;
        case MAIN_CMD_EXIT:
            // Posting WM_CLOSE sends this command down the same path as the system menu's Close,
            // through MAINCLOSE.
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case MAIN_CMD_PURGEMAILLOG: MAINPURGEMAILLOG(hwnd); return 0;
        case MAIN_CMD_READ: MAINREAD(hwnd); return 0;
        case MAIN_CMD_DELETE: MAINDELETE(hwnd); return 0;
        case MAIN_CMD_REPLY: MAINREPLY(hwnd); return 0;
        case MAIN_CMD_FORWARD: MAINFORWARD(hwnd); return 0;
        case MAIN_CMD_FILE: MAINFILE(hwnd); return 0;
        case MAIN_CMD_PRINT: MAINPRINT(hwnd); return 0;
        case MAIN_CMD_CHANGEFOLDER: MAINCHANGEFOLDER(hwnd); return 0;
        case MAIN_CMD_ADDRESSBOOK: MAINADDRESSBOOK(hwnd); return 0;
        case MAIN_CMD_INBOX: MAINSHOWINBOX(hwnd); return 0;
        case MAIN_CMD_MAILLOG: MAINTOGGLEMAILLOG(hwnd); return 0;
        case MAIN_CMD_SEARCH: MAINSEARCH(hwnd); return 0;
        case MAIN_CMD_TAG: MAINENTERTAGMODE(hwnd); return 0;
        case MAIN_CMD_HELP:  // help on whatever is in front: F1 in boxes and dialogs lands here too
            // HELPCAT holds the context set by the window activated last. F1 in the broadcast
            // window, for instance, sets HELP_BROADCAST_NOTICES and then posts this command here.
            HELPVIEW(hwnd, helpFile().c_str(), HelpCommand::Context, HELPCAT);
            return 0;
        case MAIN_CMD_HELPINDEX:
            HELPVIEW(hwnd, helpFile().c_str(), HelpCommand::Index, 0);
            return 0;
        case MAIN_CMD_ABOUT:
            // Without an owner no window is disabled, so the main window still takes input while
            // the box is up, and a second box can open; the count of open boxes in the about box
            // code allows for that.
            DOABOUTBOXDLG2(HINST, nullptr);
            return 0;
        case MAIN_CMD_CHANGESERVER: MAINCHANGESERVER(hwnd); return 0;
        case MAIN_CMD_NEXTWINDOW: NEXTWINDOW(hwnd); return 0;
        case MAIN_CMD_PREVIOUSWINDOW: PREVIOUSWINDOW(hwnd); return 0;
        case MAIN_CMD_WINDOWLIST: DOWINDOWLISTDLG(HINST, hwnd); return 0;
        case MAIN_CMD_BROADCASTS: toggleBroadcastNotices(hwnd); return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // DefWindowProcA would destroy the window unasked, so the message stops here and MAINCLOSE
        // decides.
        MAINCLOSE(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        // FALSE tells Windows that the program objects to the end of the session.
        return MAINCLOSE(hwnd) ? TRUE : FALSE;
    case WM_DESTROY:
        // The window handle is still valid during WM_DESTROY, so saving the settings and the help
        // call that takes it come before HWNDMAIN is cleared. PostQuitMessage then ends the
        // message loop with code 0.
        MAINLIST().tagMode = false;
        MAINLIST().tags.release();
        SAVESETTINGSFILE();
        HELPVIEW(hwnd, helpFile().c_str(), HelpCommand::Quit, 0);
        if (HWNDMAIN == hwnd) HWNDMAIN = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CREATEMAINWINDOW(int x, int y, int width, int height) {
    // The null menu argument selects the class's menu, "ZRWinMain". Without WS_VISIBLE the window
    // starts hidden, and showing it is left to the caller.
    HWND main = CreateWindowA("ZRWin", PROGRAM_NAME_HEADER,
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width, height,
                              nullptr, nullptr, HINST, nullptr);
    if (!main) return nullptr;
    // The footer needs the finished main window as its parent, so it does not exist yet during
    // WM_CREATE and is placed by a call of its own.
    CREATEFOOTER(HINST, main);
    MAINLISTPLACEFOOTER(main);
    return main;
}

int RUNMESSAGELOOP(HWND mainWindow, HACCEL accelerators) {
    MSG msg;
    // Testing for more than 0 ends the loop on the quit message, 0, and also on an error, -1.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Keys meant for other windows are not turned into main window commands. A translated key
        // must not be dispatched as well, or it would act twice: as WM_COMMAND and as WM_KEYDOWN.
        if (msg.hwnd == mainWindow && accelerators &&
            TranslateAcceleratorA(mainWindow, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
