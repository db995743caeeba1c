/*
 * Carries out the view, receive, print and delete commands for a message's attached file, and runs
 * the window that shows the file as text. Viewing tries the associated program first; if that
 * doesn't take the file, a window is created whose WM_CREATE reads the text into a subclassed edit
 * control. That window keeps the view's handle, the control and the control's own procedure in its
 * extra slots, which both window procedures and the command handler read. Keys pressed in the
 * control are mostly posted to the window as commands, and those that act on the attachment are
 * sent on to the view window.
 */
#include "reading/attachment_window_win.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "netware/mailbox_path.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/attachments.h"
#include "reading/file_dialogs_win.h"
#include "reading/file_names.h"
#include "reading/print_export_win.h"
#include "reading/view_state_win.h"
#include "resources/commands.h"
#include "shell/menu_win.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"
#include "store/mailbox.h"
#include "store/record_ops.h"

namespace {
constexpr char kClass[] = "ZRWinAttach";
constexpr unsigned kNotText = 38;      // "WARNING:  Attached file is not a text file.\rDisplay Anyway?"
constexpr unsigned kTooLarge = 40;     // "File is too large!\rFirst 30KB of file will be displayed."
constexpr unsigned kTitle = 41;        // "%s (%lu bytes)"
constexpr unsigned kNoDrive = 119;     // "Error Allocating NetWare Drive Handle!"

// The extra window slots, in order: the text control's own procedure, the view
// window, the text control.
constexpr int kSlotControl = 0;
// Byte offsets into the window's extra memory: 0, 8 and 16 in a 64-bit build. The window class has
// to reserve room for all three values.
constexpr int kSlotView = static_cast<int>(sizeof(LONG_PTR));
constexpr int kSlotEdit = 2 * static_cast<int>(sizeof(LONG_PTR));

HWND slotWindow(HWND hwnd, int slot) { return reinterpret_cast<HWND>(GetWindowLongPtrA(hwnd, slot)); }
WNDPROC controlProc(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, kSlotControl)); }

void postToMain(WPARAM command, LPARAM param) {
    if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, command, param);
}

// The view window's attachment row: the label shows the name the file has now.
void repaintAttachmentRow(HWND view, const VIEWSTATE& v) {
    // The row is one line height tall and ends at 6.5 of them: with lh 16 it runs from 88 to 104.
    RECT row{0, 13 * v.lh / 2 - v.lh, v.width, 13 * v.lh / 2};
    InvalidateRect(view, &row, TRUE);
}

std::string hostForm(const std::string& dosPath) {
    std::string host;
    if (!DOSHOSTPATH(dosPath, host)) return {};
    std::replace(host.begin(), host.end(), '/', '\\');
    return host;
}

// A copy of the attached file under its name in a directory of its own in the
// user's temporary directory; empty when it cannot be made. For a file on a server
// reached over the network, which has no host path another program could open.
std::string localCopy(const MAILMESSAGE& record) {
    // Only a name the mailbox's files may have is taken for the copy.
    const std::string source = ATTACHMENTFILEPATH(record);
    if (source.empty()) return {};
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // When the buffer is too small, GetTempPathA returns the size it needs, so a result not below
    // the buffer's size is a failure too. A good result ends in a backslash, and the name is
    // appended directly.
    if (n == 0 || n >= sizeof temp) return {};
    std::string directory;
    for (unsigned i = 0; i < 100 && directory.empty(); ++i) {
        char name[32];
        // CreateDirectoryA fails for a name that exists, so success means the directory is new and
        // belongs to this copy. The step of 7919 gives each of the up to 100 tries another name.
        // The name carries its closing backslash, as in "VL00001000\".
        std::snprintf(name, sizeof name, "VL%08lX\\", static_cast<unsigned long>(GetTickCount() + i * 7919u));
        if (CreateDirectoryA((std::string(temp, n) + name).c_str(), nullptr)) directory = std::string(temp, n) + name;
    }
    if (directory.empty()) return {};
    const std::string path = directory + std::string(RECORDATTACHMENTNAME(record));
    DosFile out = DOSCREATENEW(path);
    char buffer[4096];
    const bool whole = out && WRITEATTACHMENTINTO(record, out, buffer) == 1;
    // close() stands first so that it runs after a failed copy as well, and an error on closing
    // counts as a failed copy. The file must be deleted before its directory, since
    // RemoveDirectoryA takes only an empty one.
    if (!out.close() || !whole) {
        DOSDELETE(path);
        RemoveDirectoryA(directory.c_str());
        return {};
    }
    return path;
}

// Starts the program the extension is associated with on the attached file, in
// the mailbox directory. The mapped drive is the emulation's own, which another
// program cannot use, so the program gets the directory's real path, or for a
// mailbox on a server reached over the network a local copy of the file.
bool startProgram(const MAILMESSAGE& record) {
    std::string file = hostForm(ATTACHMENTFILEPATH(record));
    std::string directory = hostForm(CURRENTMAILBOXDIRECTORY());
    if (file.empty() || directory.empty()) {
        file = localCopy(record);
        // Keeps everything up to and including the last backslash. For an empty file name, npos +
        // 1 wraps to 0, so the directory is empty too and the test below returns false.
        directory = file.substr(0, file.find_last_of('\\') + 1);
    }
    if (file.empty() || directory.empty()) return false;
    SHELLEXECUTEINFOA run{};
    run.cbSize = sizeof run;
    // The shell shows no error box of its own; a failed start is only reported as false, and the
    // caller then goes on to the text window.
    run.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    run.lpVerb = "open";
    run.lpFile = file.c_str();
    run.lpDirectory = directory.c_str();
    run.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&run) && reinterpret_cast<INT_PTR>(run.hInstApp) > 32;
}

// Hands the file to its program; false when it is to be shown here instead.
bool viewInProgram(HWND view, VIEWSTATE& v) {
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, *v.record);
    const std::string extension = DOCUMENTEXTENSION(document);
    // Decided before the drive is mapped and the file renamed, so a document without an associated
    // program keeps its stored name.
    if (extension.empty() || ASSOCIATEDCOMMAND(extension).empty()) return false;
    if (MAPMAILDRIVE() == 0) {
        UI().beep();
        MESSAGEERRORBOX(view, STRING(kNoDrive), PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_DRIVE_HANDLE_ERROR);
        return false;
    }
    const VIEWPOSITION at{v.folder, v.displayIndex, v.count};
    const std::string before(RECORDATTACHMENTNAME(*v.record));
    const int named = RENAMEATTACHMENTFORVIEW(at, *v.record);
    // Compared whatever the rename returned, so the label follows any change of the name in the
    // record, even if the program is then not started.
    if (RECORDATTACHMENTNAME(*v.record) != before) repaintAttachmentRow(view, v);
    return named && startProgram(*v.record);
}

// Posted, not sent, so the message being handled finishes first. During WM_CREATE this lets
// CreateWindowA return before the window goes away.
void closeLater(HWND hwnd) { PostMessageA(hwnd, WM_CLOSE, 0, 0); }

// Creation: the file read once, its first 30 KB at most, into a read-only control.
void create(HWND hwnd, const ATTACHPARAMS& p) {
    void* wait = BEGINWAIT();
    SetWindowLongPtrA(hwnd, kSlotView, reinterpret_cast<LONG_PTR>(p.view));
    const std::string stored(p.stored, strnlen(p.stored, sizeof p.stored));
    const std::string path = MAILBOXFILEPATH(stored);
    DosFile file = path.empty() ? DosFile() : DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    // The length is the position of the file's end. It stays -1 when the file can't be opened, so
    // that case and a failed seek share the exit below.
    const std::int64_t length = file ? file.seek(0, DosSeek::End) : -1;
    file.close();
    if (length < 0) {
        closeLater(hwnd);
        ENDWAIT(wait);
        return;
    }
    // Clamped to what the title's %lu can show: a 5 GB file appears as 4294967295 bytes. The title
    // is made before size is cut to the display limit, so a 50000-byte file is titled with 50000
    // though 30720 bytes are read.
    unsigned long size = static_cast<unsigned long>(std::min<std::int64_t>(length, 0xFFFFFFFF));
    char title[64];
    std::snprintf(title, sizeof title, STRING(kTitle), std::string(p.document, strnlen(p.document, sizeof p.document)).c_str(),
                  size);
    SetWindowTextA(hwnd, title);
    if (size > ATTACH_SHOW_LIMIT) {
        if (MESSAGEERRORBOX(hwnd, STRING(kTooLarge), PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONQUESTION,
                            HELP_FILE_TOO_LARGE) != VL_IDOK) {
            closeLater(hwnd);
            ENDWAIT(wait);
            return;
        }
        size = ATTACH_SHOW_LIMIT;
    }
    std::unique_ptr<char[]> text;
    try {
        // make_unique zeroes the array, so the extra byte, and whatever a short read leaves
        // unfilled, ends the text.
        text = std::make_unique<char[]>(size + 1);
    } catch (const std::bad_alloc&) {
        ENDWAIT(wait);
        MEMORYALLOCERROR();
        closeLater(hwnd);
        return;
    }
    // The file was closed while the question was up, so it may be gone or shorter by now. A failed
    // open closes the window, and the read loop stops at the first read that returns nothing.
    file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!file) {
        closeLater(hwnd);
        ENDWAIT(wait);
        return;
    }
    std::int64_t got = 0;
    while (got < static_cast<std::int64_t>(size)) {
        const std::int64_t n = file.read(text.get() + got, size - static_cast<std::size_t>(got));
        if (n <= 0) break;
        got += n;
    }
    file.close();
    // A zero byte would end the text where the control takes it.
    std::replace(text.get(), text.get() + got, '\0', ' ');

    HWND edit = CreateWindowA("edit", "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                                  ES_AUTOVSCROLL | ES_READONLY,
                              0, 0, 0, 0, hwnd, nullptr, HINST, nullptr);
    SendMessageA(edit, EM_SETLIMITTEXT, ATTACH_SHOW_LIMIT + 1, 0);
    SetWindowTextA(edit, text.get());
    text.reset();
    // The control is created without a size; the WM_SIZE that follows WM_CREATE finds it through
    // this slot and fits it to the window.
    SetWindowLongPtrA(hwnd, kSlotEdit, reinterpret_cast<LONG_PTR>(edit));
    // The inner call installs the subclass and returns the control's own procedure, which the
    // outer call stores. While the slot is still empty, ATTACHEDITWNDPROC falls back to
    // DefWindowProcA.
    SetWindowLongPtrA(hwnd, kSlotControl,
                      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ATTACHEDITWNDPROC)));
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(OEM_FIXED_FONT)), FALSE);
    ENDWAIT(wait);
}

void destroy(HWND hwnd) {
    HWND edit = slotWindow(hwnd, kSlotEdit);
    if (!edit) return;
    // The control gets its own procedure back before the slots are cleared. Otherwise its last
    // messages would go to DefWindowProcA and the edit control couldn't release what it holds.
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc(hwnd)));
    SetWindowLongPtrA(hwnd, kSlotEdit, 0);
    SetWindowLongPtrA(hwnd, kSlotControl, 0);
    DestroyWindow(edit);
}

// The view window that opened this one, while it is still there.
HWND viewOf(HWND hwnd) {
    HWND view = slotWindow(hwnd, kSlotView);
    // The slot isn't cleared when the view closes, so the handle is tested at each use; a window
    // without a view state counts as gone.
    return VIEWSTATEOF(view) ? view : nullptr;
}

void command(HWND hwnd, int id) {
    HWND edit = slotWindow(hwnd, kSlotEdit);
    switch (id) {
    case ATTACH_CMD_EXIT: closeLater(hwnd); break;
    case ATTACH_CMD_NEXTWINDOW: NEXTWINDOW(hwnd); break;
    case ATTACH_CMD_PREVIOUSWINDOW: PREVIOUSWINDOW(hwnd); break;
    case ATTACH_CMD_WINDOWLIST: DOWINDOWLISTDLG(HINST, hwnd); break;
    case ATTACH_CMD_RECEIVE:
        if (HWND view = viewOf(hwnd)) SendMessageA(view, WM_COMMAND, VIEW_CMD_RECEIVEATTACH, 0);
        break;
    case ATTACH_CMD_PRINT:
        if (HWND view = viewOf(hwnd)) SendMessageA(view, WM_COMMAND, VIEW_CMD_PRINTATTACH, 0);
        break;
    case ATTACH_CMD_DELETE:
        if (HWND view = viewOf(hwnd)) {
            SendMessageA(view, WM_COMMAND, VIEW_CMD_DELETEATTACH, 0);
            // SendMessageA returns only after the view has handled the delete, so its state is
            // fetched afresh here. If the file is still attached and present, for instance because
            // the delete didn't go through, this window stays open.
            const VIEWSTATE* v = VIEWSTATEOF(view);
            if (!v || !v->record || RECORDATTACHMENTNAME(*v->record).empty() || !ATTACHMENTEXISTS(*v->record))
                closeLater(hwnd);
        }
        break;
    case ATTACH_CMD_COPY:
        if (edit) SendMessageA(edit, WM_COPY, 0, 0);
        break;
    case ATTACH_CMD_SELECTALL:
        // 32767 lies beyond the 30720 bytes that are loaded at most, so the selection reaches the
        // end of the text.
        if (edit) SendMessageA(edit, EM_SETSEL, 0, 32767);
        break;
    case ATTACH_CMD_KEYSHELP:
        HELPCAT = HELP_READING_KEYS;
        postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd));
        break;
    case ATTACH_CMD_HELP: postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
    case ATTACH_CMD_HELPINDEX: postToMain(MAIN_CMD_HELPINDEX, reinterpret_cast<LPARAM>(hwnd)); break;
    case ATTACH_CMD_ABOUT: postToMain(MAIN_CMD_ABOUT, 0); break;
    default: break;
    }
}
}  // namespace

std::string ASSOCIATEDCOMMAND(const std::string& extension) {
    // Reads a key's default value. A value that doesn't fit the 520-byte buffer makes the call
    // fail and counts as none.
    auto value = [](const std::string& key) {
        char text[MAX_PATH * 2] = {};
        LONG size = sizeof text;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != ERROR_SUCCESS) return std::string();
        return std::string(text, strnlen(text, sizeof text));
    };
    const std::string dotted = "." + extension;
    // The extension comes without its dot. For "txt" the command directly under ".txt" wins;
    // otherwise the default value of ".txt", such as "txtfile", names the key whose open command
    // is read.
    std::string command = value(dotted + "\\shell\\open\\command");
    const std::string type = value(dotted);
    if (command.empty() && !type.empty()) command = value(type + "\\shell\\open\\command");
    return command;
}

HWND VIEWMAILMESSAGEATTACHMENT(HWND view) {
    VIEWSTATE* v = VIEWSTATEOF(view);
    if (!v || !v->record || RECORDATTACHMENTNAME(*v->record).empty()) return nullptr;
    if (!ATTACHMENTEXISTS(*v->record)) {
        showAttachmentMissing(view);
        return nullptr;
    }
    // False covers a missing association, a failed rename and a failed start alike, and each of
    // them goes on to the text window.
    if (viewInProgram(view, *v)) return nullptr;

    // A zero result is the case that asks whether to display a file that isn't text.
    if (!CHECKBINARYFILE(ATTACHMENTFILEPATH(*v->record))) {
        UI().beep();
        if (MESSAGEERRORBOX(view, STRING(kNotText), PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONQUESTION,
                            HELP_NOT_A_TEXT_FILE) != VL_IDOK)
            return nullptr;
    }
    ATTACHPARAMS p{};
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, *v->record);
    // The name is read from the record only now, because viewInProgram may have renamed the file
    // even though it returned false.
    lstrcpynA(p.stored, std::string(RECORDATTACHMENTNAME(*v->record)).c_str(), sizeof p.stored);
    lstrcpynA(p.document, document.c_str(), sizeof p.document);
    p.view = view;
    RECT r{};
    GetWindowRect(view, &r);
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(view, GWLP_HINSTANCE));
    // p may live on the stack because WM_CREATE is handled before CreateWindowA returns, and only
    // the view handle is kept after that. The window opens over the view's rectangle but has no
    // owner, so either of the two can be closed first.
    return CreateWindowA(kClass, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, &p);
}

void RECEIVEMAILMESSAGEATTACHMENT(HWND view) {
    VIEWSTATE* v = VIEWSTATEOF(view);
    if (!v || !v->record || RECORDATTACHMENTNAME(*v->record).empty()) return;
    // Asked first, so that no empty target is left for a file that is not there.
    if (!ATTACHMENTEXISTS(*v->record)) {
        showAttachmentMissing(view);
        return;
    }
    std::string document;
    LSTRCPY_ORIG_DOCNAME(document, *v->record);
    // A name from another workstation is only a suggestion, and never a path or a device.
    if (document.find_first_of("\\/:") != std::string::npos || FILENAMEREFUSED(document)) document.clear();
    // name goes into the dialog as the suggestion and comes back as the target. A document name
    // such as "A:\X.TXT" has been cleared above, so the dialog starts with an empty name.
    char name[FILE_NAME_ROOM] = {};
    lstrcpynA(name, document.c_str(), sizeof name);
    if (!DORECEIVEFILEDLG(HINST, name)) return;
    COPYATTACHMENTTO(*v->record, name);
}

void PRINTMAILMESSAGEATTACHMENT(HWND view) {
    VIEWSTATE* v = VIEWSTATEOF(view);
    if (!v || !v->record || RECORDATTACHMENTNAME(*v->record).empty()) return;
    if (!ATTACHMENTEXISTS(*v->record)) {
        showAttachmentMissing(view);
        return;
    }
    PRINTFILE(ATTACHMENTFILEPATH(*v->record).c_str(), true);
}

void DELETEMAILMESSAGEATTACHMENT(HWND view) {
    VIEWSTATE* v = VIEWSTATEOF(view);
    if (!v || !v->record || RECORDATTACHMENTNAME(*v->record).empty()) return;
    // Folder, index and count are taken together before the delete, and the row is repainted only
    // if the delete reports success.
    const VIEWPOSITION at{v->folder, v->displayIndex, v->count};
    if (DELETEATTACHMENT(view, at, *v->record)) repaintAttachmentRow(view, *v);
}

LRESULT CALLBACK ATTACHMENTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    switch (msg) {
    case WM_CREATE:
        // lpCreateParams is the address of the ATTACHPARAMS given to CreateWindowA. WM_CREATE
        // returns 0 even when loading fails; the window then closes through the WM_CLOSE posted by
        // create().
        create(hwnd, *static_cast<const ATTACHPARAMS*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams));
        return 0;
    case WM_SIZE:
        // The slot is empty when create() stopped early, so a window about to close has nothing to
        // resize or focus.
        if (HWND edit = slotWindow(hwnd, kSlotEdit)) {
            MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            SetFocus(edit);
        }
        return 0;
    case WM_SETFOCUS:
        if (HWND edit = slotWindow(hwnd, kSlotEdit)) SetFocus(edit);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_ATTACHMENT_WINDOW;
        break;
    case WM_CTLCOLORSTATIC:
        // A read-only edit control asks for a static one's colours; the text stays
        // on a white page.
        if (reinterpret_cast<HWND>(lParam) == slotWindow(hwnd, kSlotEdit)) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            // SetBkColor fills behind the characters and the returned brush paints the rest, so
            // both need the same colour. The brush belongs to the system and must not be deleted.
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_COMMAND:
        command(hwnd, LOWORD(wParam));
        return 0;
    case WM_DESTROY:
        // WM_DESTROY reaches the parent before its children are destroyed, so the control still
        // exists and can be unhooked here.
        destroy(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ATTACHEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    HWND window = GetParent(hwnd);
    WNDPROC control = controlProc(window);
    if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
    auto post = [window](int id) { PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0); };
    switch (msg) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_ESCAPE: closeLater(window); return 0;
        // F1 breaks where the other handled keys return, so the control's own procedure still sees
        // it.
        case VK_F1: postToMain(MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd)); break;
        case VK_F5: post(ATTACH_CMD_RECEIVE); return 0;
        case VK_F6:
            // A negative state means the key is down. Ctrl is tested first, so Ctrl+Shift+F6 opens
            // the window list.
            post(GetKeyState(VK_CONTROL) < 0 ? ATTACH_CMD_WINDOWLIST
                 : GetKeyState(VK_SHIFT) < 0 ? ATTACH_CMD_PREVIOUSWINDOW
                                             : ATTACH_CMD_NEXTWINDOW);
            return 0;
        case VK_DELETE: return 0;
        default: break;
        }
        break;
    // Drops control characters as well as typed text, so Ctrl+C doesn't reach the control this
    // way; ATTACH_CMD_COPY sends it WM_COPY, which passes through below.
    case WM_CHAR: return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_BACK) return 0;  // Alt+Backspace would undo
        break;
    // Editing can also arrive as messages, for example from the control's context menu, so these
    // are stopped apart from the keys.
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
        return 0;
    case WM_SETFOCUS:
        HELPCAT = HELP_ATTACHMENT_WINDOW;
        break;
    default:
        break;
    }
    return CallWindowProcA(control, hwnd, msg, wParam, lParam);
}
