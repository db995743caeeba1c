/*
 * Runs the window in which a message is written, from creation to sending, saving or closing.
 * CREATEMAILMESSAGE passes its parameters through CreateWindowA to onCreate, which builds the
 * COMPOSESTATE and subclasses the four edit fields; createProc and editProc then find that state
 * through the window handle. Typed To text reaches the recipient list through normaliseTo, when To
 * loses the focus or just before a command needs the list. Sending, filing, printing, exporting
 * and drafts first turn the fields into a record with MESSAGESCREENTOBUFFER. onDestroy frees the
 * state and gives the focus back to the originating or main window.
 */
#include "compose/create_window_win.h"

#include "shell/gdi_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "addressing/address_window_win.h"
#include "addressing/nickname_dialogs_win.h"
#include "addressing/recipient_list.h"
#include "compose/carbon_copy_win.h"
#include "compose/drafts.h"
#include "compose/file_message_win.h"
#include "compose/send_message.h"
#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/file_dialogs_win.h"
#include "reading/file_names.h"
#include "reading/print_export_win.h"
#include "resources/commands.h"
#include "shell/main_list_win.h"
#include "shell/menu_win.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"
#include "shell/window_list_win.h"
#include "shell/window_state_win.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

// Set by fieldNotice when a field runs out of room. IMPORTCREATEMESSAGE clears it before pasting
// and reads it afterwards, because WM_PASTE itself returns no result.
int EDITERRORFLAG = 0;

namespace {
constexpr const char* kClass = CREATE_WINDOW_CLASS;
constexpr unsigned kTitle = 49;            // "Velantrix! Create Message"
constexpr unsigned kTitleMinimised = 97;   // "Create Message"
constexpr unsigned kAttachedFile = 98;     // "Attached File:  %s"
// Indexed by field number, so the order must match CREATE_TO to CREATE_BODY.
constexpr unsigned kLabels[CREATE_FIELDS] = {55, 56, 57, 58};  // "To:" "From:" "Subject:" "Message:"
constexpr unsigned kDiscard = 6;           // "Message will be discarded.\rContinue?"
constexpr unsigned kSentTo = 11;           // "Message Sent to %d User(s)."
constexpr unsigned kOutOfSpace = 30;       // "Edit Control Out of Space!"
constexpr unsigned kFileImported = 31;     // "File Imported:  %s"
constexpr unsigned kImportPartial = 32;    // "File too large:  %s\rImport partial file?"
// The most of a file an import takes: what the body can still hold.
constexpr std::int64_t kImportLimit = 6143;
constexpr char kDosEndOfFile = 26;
constexpr unsigned kFieldRequired = 34;    // "This field is required!"
constexpr unsigned kToRequired = 134;      // "A 'To:' Message Recipient is Required!"
constexpr unsigned kDraftSaved = 33;       // "Message Draft Saved"
constexpr unsigned kDraftNotSaved = 200;   // "The draft could not be saved in NEW-Mail.\rThe message stays open."
constexpr unsigned kAttachPathTooLong = 190;  // "Path of the file to attach too long:  %.40s...\rIt may have at most 99 characters."

std::string windowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    // One extra byte holds the terminating NUL that GetWindowTextA writes. The string is then cut
    // to the count actually copied, which may be smaller than the length announced.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(got, 0)));
    return s;
}

bool isViewWindow(HWND hwnd) {
    char name[32] = {};
    // IsWindow comes first because the stored origin handle may belong to a window that has since
    // been closed.
    return hwnd && IsWindow(hwnd) && GetClassNameA(hwnd, name, sizeof name) &&
           lstrcmpiA(name, "ZRWinView") == 0;
}

int box(HWND owner, const char* text, unsigned style, std::uint32_t help) {
    return MESSAGEERRORBOX(owner, text, PROGRAM_NAME_HEADER, style, help);
}

// Only the strip between the Subject field and the body is invalidated, which is where the
// attachment line is drawn. Call it after each change of attachPath.
void repaintBand(const COMPOSESTATE& s) {
    const CreateLayout l = CREATEWINDOWLAYOUT(s.charWidth, s.lineHeight, s.clientWidth, s.clientHeight);
    RECT band{0, l.bandTop, s.clientWidth, l.bandBottom};
    InvalidateRect(s.self, &band, TRUE);
}

// The labels and the attachment line, in the system font on the gray background.
void paintLabels(const COMPOSESTATE& s, HDC dc) {
    const CreateLayout l = CREATEWINDOWLAYOUT(s.charWidth, s.lineHeight, s.clientWidth, s.clientHeight);
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const COLORREF oldBk = SetBkColor(dc, GRAYCOLOR);
    // With right alignment the x passed to TextOutA is the right edge of the text, so labels of
    // different widths end on the same column. The previous font, colour and alignment are put
    // back below, as the device context belongs to the caller.
    const UINT oldAlign = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < CREATE_FIELDS; ++i) {
        const char* label = STRING(kLabels[i]);
        TextOutA(dc, l.labelX, l.labelY[static_cast<std::size_t>(i)], label, lstrlenA(label));
    }
    if (!s.attachPath.empty()) {
        char line[300];
        // A line longer than 299 characters is cut.
        std::snprintf(line, sizeof line, STRING(kAttachedFile), s.attachPath.c_str());
        TextOutA(dc, l.attachX, l.bandTop, line, lstrlenA(line));
    }
    SetTextAlign(dc, oldAlign);
    SetBkColor(dc, oldBk);
    SelectObject(dc, oldFont);
}

void layoutFields(const COMPOSESTATE& s) {
    const CreateLayout l = CREATEWINDOWLAYOUT(s.charWidth, s.lineHeight, s.clientWidth, s.clientHeight);
    for (int i = 0; i < CREATE_FIELDS; ++i) {
        const CreateRect& r = l.fields[static_cast<std::size_t>(i)];
        // A small or minimised window makes the computed sizes negative: a client width of 0 gives
        // -12 * charWidth for To. They are raised to 0 before the move.
        if (s.fields[static_cast<std::size_t>(i)])
            MoveWindow(s.fields[static_cast<std::size_t>(i)], r.x, r.y, std::max(r.width, 0),
                       std::max(r.height, 0), TRUE);
    }
}

HWND field(const COMPOSESTATE& s, int id) { return s.fields[static_cast<std::size_t>(id)]; }

// The To text becomes the list's To entries, with nicknames, lists and groups
// expanded, and is shown again in the form they are stored in.
void normaliseTo(COMPOSESTATE& s) {
    HWND to = field(s, CREATE_TO);
    // The modify flag marks To text that has not reached the list. It is cleared before the
    // conversion, so a focus loss during the work below does not start a second one.
    SendMessageA(to, EM_SETMODIFY, FALSE, 0);
    void* wait = BEGINWAIT();
    std::string text = windowText(to);
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    // Only the To kind is passed, as CC and BCC entries in the same list are edited through the
    // carbon-copy dialog.
    ADDRESSSTRINGTOARRAY(text, s.recipients, RECIPIENT_TO);
    CREATESHOWRECIPIENTS(s.self);
    ENDWAIT(wait);
}

// The next or previous field gets the focus; a move out of the cycle goes to the
// view window this one answers, which hands the focus back later.
void moveFocus(COMPOSESTATE& s, int from, bool back, bool leavesCycle) {
    const int to = CREATENEXTFIELD(from, back);
    if (leavesCycle && isViewWindow(s.origin)) {
        // The view window receives the field that would have been next, so it can return the focus
        // there and the cycle continues. Without a live view window the focus simply wraps around.
        SendMessageA(s.origin, WM_COMMAND, VIEW_CMD_HANDBACK, reinterpret_cast<LPARAM>(field(s, to)));
        return;
    }
    SetFocus(field(s, to));
}

FieldKey fieldKey(WPARAM vk) {
    switch (vk) {
    case VK_TAB: return FieldKey::Tab;
    case VK_RETURN: return FieldKey::Enter;
    case VK_DOWN: return FieldKey::Down;
    case VK_UP: return FieldKey::Up;
    case VK_ESCAPE: return FieldKey::Escape;
    case VK_INSERT: return FieldKey::Insert;
    case VK_F1: return FieldKey::F1;
    case VK_F2: return FieldKey::F2;
    case VK_F5: return FieldKey::F5;
    case VK_F6: return FieldKey::F6;
    case VK_F7: return FieldKey::F7;
    case VK_F8: return FieldKey::F8;
    case VK_F9: return FieldKey::F9;
    case VK_F10: return FieldKey::F10;
    default: return FieldKey::Other;
    }
}

// The high bit of GetKeyState tells that the key is held; the low bit is its toggle state and is
// ignored.
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The key handling of a field; true when the key must not reach the field itself.
bool fieldKeyDown(COMPOSESTATE& s, HWND hwnd, int id, WPARAM vk, LPARAM lParam) {
    const FieldKey key = fieldKey(vk);
    // Leaving early spares ordinary typing the keyboard queries and the line lookup below.
    if (key == FieldKey::Other) return false;
    // Alt is part of the key's own message; Shift and Ctrl are asked of the keyboard.
    const bool alt = (lParam & (1L << 29)) != 0 || down(VK_MENU);
    // EM_LINEFROMCHAR with -1 asks for the line of the caret, or of the start of a selection. In
    // the other fields the value stays false, and CREATEFIELDKEY reads it for the body alone.
    const bool firstLine = id == CREATE_BODY && SendMessageA(hwnd, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0) == 0;
    const FieldKeyAction a = CREATEFIELDKEY(id, key, down(VK_SHIFT), down(VK_CONTROL), alt, firstLine);
    switch (a.kind) {
    case FieldKeyAction::PassOn:
        return false;
    case FieldKeyAction::Swallow:
        return true;
    case FieldKeyAction::FocusNext:
    case FieldKeyAction::FocusPrevious:
        moveFocus(s, id, a.kind == FieldKeyAction::FocusPrevious, a.leavesCycle);
        return true;
    case FieldKeyAction::Command:
        // The zero lParam makes createProc treat this as a command and not as a notification from
        // a field.
        SendMessageA(s.self, WM_COMMAND, static_cast<WPARAM>(a.command), 0);
        return true;
    case FieldKeyAction::Close:
        // Posted, not sent: closing destroys this field and frees the state, which must not happen
        // while the field's own procedure is still using both.
        PostMessageA(s.self, WM_CLOSE, 0, 0);
        return true;
    case FieldKeyAction::Help:
        // The field handle goes along as lParam. Returning false afterwards lets the field process
        // the key as well.
        if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_HELP, reinterpret_cast<LPARAM>(hwnd));
        return false;
    }
    return false;
}

void clearMessage(COMPOSESTATE& s) {
    UI().beep();
    // Any answer but OK leaves text, attachment and recipients untouched.
    if (box(s.self, STRING(kDiscard), VL_MB_OKCANCEL | VL_MB_ICONQUESTION, HELP_CLEAR_MESSAGE) != VL_IDOK) return;
    SetWindowTextA(field(s, CREATE_TO), "");
    SetWindowTextA(field(s, CREATE_SUBJECT), "");
    SetWindowTextA(field(s, CREATE_BODY), "");
    s.attachPath.clear();
    repaintBand(s);
    // The list must be emptied together with the To field; otherwise the recipients would remain
    // in the state although the field shows none.
    s.recipients.clear();
}

// The attach dialog into the attachment path; the name the file had on the
// sender's side is the new file's from now on.
void chooseAttachment(COMPOSESTATE& s) {
    char path[FILE_NAME_ROOM] = {};
    // The present path is offered as the starting value. lstrcpynA stops at the buffer size and
    // always terminates.
    lstrcpynA(path, s.attachPath.c_str(), sizeof path);
    if (!DOATTACHFILEDLG(HINST, path)) return;
    // A path of 99 characters is accepted and one of 100 is refused. The old attachment stays in
    // place on refusal, since the state is changed only further down.
    if (std::strlen(path) > CREATE_ATTACH_PATH_CHARS) {
        char text[200];
        std::snprintf(text, sizeof text, STRING(kAttachPathTooLong), path);
        box(s.self, text, VL_MB_ICONERROR, HELP_ATTACH_PATH_TOO_LONG);
        return;
    }
    // Choosing the same file again keeps the document name that came with the record; another file
    // drops it.
    if (s.attachPath != path) s.documentName.clear();
    s.attachPath = path;
    repaintBand(s);
}

void toggleFont(COMPOSESTATE& s) {
    HWND body = field(s, CREATE_BODY);
    DWORD start = 0, end = 0;
    SendMessageA(body, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // WM_GETFONT returns 0 while the body uses the system font, so zero and non-zero serve as the
    // two positions of the switch. sendMessage reads the same sign to tell SENDMAILMESSAGE which
    // font was in use.
    const bool oem = SendMessageA(body, WM_GETFONT, 0, 0) != 0;
    SendMessageA(body, WM_SETFONT, oem ? 0 : reinterpret_cast<WPARAM>(GetStockObject(OEM_FIXED_FONT)), TRUE);
    // The selection saved above is set again after the font change.
    SendMessageA(body, EM_SETSEL, start, end);
}

void sendMessage(COMPOSESTATE& s, bool registered) {
    // Text typed into To and sent at once has not reached the list yet: it would be
    // sent to nobody and lost from the field.
    if (SendMessageA(field(s, CREATE_TO), EM_GETMODIFY, 0, 0)) normaliseTo(s);
    // Checked after normalising, so To text that yields no recipient is caught here as well as a
    // field left blank.
    if (GetWindowTextLengthA(field(s, CREATE_TO)) == 0) {
        box(s.self, STRING(kToRequired), VL_MB_ICONERROR, HELP_TO_REQUIRED);
        SetFocus(field(s, CREATE_TO));
        return;
    }
    if (GetWindowTextLengthA(field(s, CREATE_SUBJECT)) == 0) {
        box(s.self, STRING(kFieldRequired), VL_MB_ICONERROR, HELP_FIELD_REQUIRED);
        SetFocus(field(s, CREATE_SUBJECT));
        return;
    }
    s.registered = registered;
    void* wait = BEGINWAIT();
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    int count = 0;
    // When no record can be built, count stays 0: nothing is sent, and the window keeps its
    // changed state.
    if (MESSAGESCREENTOBUFFER(s.self, record, text)) {
        const bool oemFont = SendMessageA(field(s, CREATE_BODY), WM_GETFONT, 0, 0) != 0;
        std::string toText;
        count = SENDMAILMESSAGE(*record, *text, s.recipients, windowText(field(s, CREATE_FROM)), registered,
                                oemFont, s.attachPath, &toText);
        // The field takes the text handed back by the send whether or not anyone was reached.
        SetWindowTextA(field(s, CREATE_TO), toText.c_str());
    }
    ENDWAIT(wait);
    // After a send to at least one user the message no longer counts as unsaved, so closing
    // neither asks nor writes a draft. The window itself stays open.
    if (count > 0) {
        s.changed = false;
        s.resumedDraft = false;
        char sent[160];
        std::snprintf(sent, sizeof sent, STRING(kSentTo), count);
        box(s.self, sent, VL_MB_ICONINFORMATION, HELP_MESSAGE_SENT);
    }
}

// A nickname picked from the personal address book is added to To, which is then
// normalised once, as when the user leaves it: the nickname becomes its address.
void pickNickname(COMPOSESTATE& s) {
    char nickname[NICKNAME_ROOM] = "";
    // A cancelled dialog and an empty choice both leave To as it was.
    if (!DONICKNAMELISTDLG(HINST, s.self, nickname, sizeof nickname) || !nickname[0]) return;
    HWND to = field(s, CREATE_TO);
    std::string text = windowText(to);
    // The nickname is appended: with "ANNA" in the field and BOB picked, the text becomes "ANNA,
    // BOB".
    if (!text.empty()) text += ", ";
    text += nickname;
    SetWindowTextA(to, text.c_str());
    // Setting the text clears the modify flag, so it is raised by hand; without it the focus
    // change below would not normalise To.
    SendMessageA(to, EM_SETMODIFY, TRUE, 0);
    SetFocus(to);
    // Moving to From and back makes To lose the focus once. Its WM_KILLFOCUS handling in editProc
    // then runs normaliseTo, and the user ends up in To again.
    SetFocus(field(s, CREATE_FROM));
    SetFocus(to);
}

// The message goes to the drafts and the window closes; the main window shows the
// inbox from the top, where the draft now is. A draft that could not be saved keeps
// the window open, and a later close asks as for any changed message.
void saveDraft(COMPOSESTATE& s) {
    // Text typed into To and saved at once has not reached the list yet.
    if (SendMessageA(field(s, CREATE_TO), EM_GETMODIFY, 0, 0)) normaliseTo(s);
    // SAVEDRAFTMESSAGE stores the recipient list, not the To text, which is why typed text had to
    // be normalised first.
    const bool saved = SAVEDRAFTMESSAGE(s.self) == 1;
    // Cleared on failure too. closeWindow would otherwise try to save again at each close instead
    // of reaching its question.
    s.resumedDraft = false;
    if (!saved) return;
    s.changed = false;
    // With both flags down, closeWindow goes straight to DestroyWindow. Posting lets the command
    // that led here finish before the state is freed.
    PostMessageA(s.self, WM_CLOSE, 0, 0);
    if (HWNDMAIN) {
        PostMessageA(HWNDMAIN, WM_TIMER, MAIN_TIMER_TICK, 0);
        PostMessageA(HWNDMAIN, WM_VSCROLL, MAINLISTTHUMBREQUEST(0), 0);
    }
}

// A copy of the message goes into one of the user's folders; the window stays open.
void fileMessage(COMPOSESTATE& s) {
    // Both objects belong to this function and are released when it returns, so filing works on a
    // snapshot of the fields. Printing and exporting below do the same.
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    if (MESSAGESCREENTOBUFFER(s.self, record, text)) FILEMAILMESSAGE(s.self, *record, *text);
}

void printMessage(COMPOSESTATE& s) {
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    if (MESSAGESCREENTOBUFFER(s.self, record, text)) PRINTMAILMESSAGE(*record, *text, true);
}

void exportMessage(COMPOSESTATE& s) {
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    if (MESSAGESCREENTOBUFFER(s.self, record, text)) EXPORTMAILMESSAGE(*record, *text);
}

// Text on the clipboard, for the body to paste; false when the clipboard refused.
bool putOnClipboard(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    // CF_TEXT data must end in a NUL, hence the extra byte, and the clipboard requires movable
    // global memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool put = false;
    if (memory) {
        if (void* p = GlobalLock(memory)) {
            std::memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            put = SetClipboardData(CF_TEXT, memory) != nullptr;
        }
        // Once SetClipboardData succeeds the system owns the block and it must not be freed here.
        // When the lock or the hand-over fails it is still ours.
        if (!put) GlobalFree(memory);
    }
    CloseClipboard();
    return put;
}

void emptyClipboard(HWND owner) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    CloseClipboard();
}

// Grays the commands that would do nothing in the field last used. The state is computed each time
// the menu opens, since selection, undo and clipboard can change in between.
void editMenuState(const COMPOSESTATE& s, HMENU popup) {
    HWND f = field(s, s.currentField);
    DWORD start = 0, end = 0;
    SendMessageA(f, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    auto enable = [popup](UINT id, bool on) {
        EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(CREATE_CMD_UNDO, SendMessageA(f, EM_CANUNDO, 0, 0) != 0);
    enable(CREATE_CMD_PASTE, IsClipboardFormatAvailable(CF_TEXT) != 0);
    // Equal start and end mean a bare caret with nothing to cut or copy.
    enable(CREATE_CMD_CUT, start != end);
    enable(CREATE_CMD_COPY, start != end);
}

// Carries out menu commands, field keys and the window's own requests alike. Editing commands go
// to the field that last had the focus, because currentField keeps its value while a menu is open.
void command(COMPOSESTATE& s, int id) {
    HWND current = field(s, s.currentField);
    switch (id) {
    case CREATE_CMD_UNDO: SendMessageA(current, WM_UNDO, 0, 0); break;
    case CREATE_CMD_CUT: SendMessageA(current, WM_CUT, 0, 0); break;
    case CREATE_CMD_COPY: SendMessageA(current, WM_COPY, 0, 0); break;
    case CREATE_CMD_PASTE: SendMessageA(current, WM_PASTE, 0, 0); break;
    case CREATE_CMD_CLEAR: clearMessage(s); break;
    case CREATE_CMD_SELECTALL: SendMessageA(current, EM_SETSEL, 0, -1); break;
    case CREATE_CMD_FONT: toggleFont(s); break;
    case CREATE_CMD_ATTACH: chooseAttachment(s); break;
    case CREATE_CMD_ADDRESSLISTS:
        // Taking the focus from the fields first makes typed To text part of the list.
        SetFocus(s.self);
        CREATEADDRESSWINDOW(s.self);
        break;
    // Posted so that closing starts after this command has returned.
    case CREATE_CMD_EXIT: PostMessageA(s.self, WM_CLOSE, 0, 0); break;
    case CREATE_CMD_SEND: sendMessage(s, false); break;
    case CREATE_CMD_SENDREGISTERED: sendMessage(s, true); break;
    case CREATE_CMD_FILE: fileMessage(s); break;
    case CREATE_CMD_PRINT: printMessage(s); break;
    case CREATE_CMD_EXPORT: exportMessage(s); break;
    case CREATE_CMD_IMPORT: IMPORTCREATEMESSAGE(s.self); break;
    case CREATE_CMD_SAVEDRAFT: saveDraft(s); break;
    case CREATE_CMD_ADDRESSBOOK: pickNickname(s); break;
    case CREATE_CMD_CARBONCOPY:
        // A To text still being typed must reach the list before the dialog reads it.
        if (SendMessageA(field(s, CREATE_TO), EM_GETMODIFY, 0, 0)) normaliseTo(s);
        DOCARBONCOPYDLG(HINST, s.self);
        break;
    case CREATE_CMD_KEYSHELP:
        HELPCAT = HELP_CREATE_EDITING_KEYS;
        [[fallthrough]];
    case CREATE_CMD_HELP:
        // The main window runs help for all windows; without one the command does nothing.
        if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_HELP, reinterpret_cast<LPARAM>(s.self));
        break;
    case CREATE_CMD_HELPINDEX:
        if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_HELPINDEX, reinterpret_cast<LPARAM>(s.self));
        break;
    case CREATE_CMD_ABOUT:
        if (HWNDMAIN) PostMessageA(HWNDMAIN, WM_COMMAND, MAIN_CMD_ABOUT, 0);
        break;
    case CREATE_CMD_NEXTWINDOW: NEXTWINDOW(s.self); break;
    case CREATE_CMD_PREVIOUSWINDOW: PREVIOUSWINDOW(s.self); break;
    case CREATE_CMD_WINDOWLIST: DOWINDOWLISTDLG(HINST, s.self); break;
    default:
        break;
    }
}

// A field's notification: Subject and body changes count, running out of space
// is reported.
void fieldNotice(COMPOSESTATE& s, int id, int code) {
    // Changes in To and From do not set the changed flag, so on their own they do not make closing
    // ask.
    if (id != CREATE_SUBJECT && id != CREATE_BODY) return;
    switch (code) {
    case EN_CHANGE:
        // Texts set while the window is being built are not the user's edits.
        if (!s.creating) s.changed = true;
        break;
    case EN_MAXTEXT:
        // The body's limit is all the room it has; the Subject's is only its length.
        if (id != CREATE_BODY) break;
        [[fallthrough]];
    case EN_ERRSPACE:
        // Raised before the message box, and within the paste that caused it, so an import sees it
        // as soon as its WM_PASTE returns.
        EDITERRORFLAG = 1;
        box(s.self, STRING(kOutOfSpace), VL_MB_ICONERROR, HELP_OUT_OF_SPACE);
        break;
    default:
        break;
    }
}

// Closing: a resumed draft goes back to the drafts, a changed message asks.
void closeWindow(COMPOSESTATE& s) {
    // Tested before the changed flag: a resumed draft is saved back even when nothing was edited.
    if (s.resumedDraft) {
        command(s, CREATE_CMD_SAVEDRAFT);
        return;
    }
    if (s.changed) {
        UI().beep();
        const int answer = DOMESSAGESAVEDLG(s.self, true);
        if (answer == CREATE_CMD_SAVEDRAFT) {
            command(s, CREATE_CMD_SAVEDRAFT);
            return;
        }
        // Here OK means discarding the message. Any other answer, a failed dialog included, keeps
        // the window open.
        if (answer != IDOK) return;
    }
    DestroyWindow(s.self);
}

HWND makeField(HWND parent, int id, DWORD style) {
    // Created with no size; layoutFields places the fields once WM_SIZE brings the client size.
    // The field number doubles as control id, which lets editProc identify its field.
    return CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), HINST, nullptr);
}

void fillFromParams(COMPOSESTATE& s, CREATEPARAMS& p) {
    s.origin = p.origin;
    s.originRect = p.originRect;
    // The list is moved out of the parameters. It comes before the record is examined, because
    // recipients given explicitly take precedence over the record's own address.
    s.recipients = std::move(p.recipients);
    s.attachPath = p.attachPath.substr(0, CREATE_ATTACH_PATH_CHARS);
    if (const MAILMESSAGE* r = p.record) {
        // Makes closing save the message back to the drafts instead of asking.
        s.resumedDraft = r->status == STATUS_DRAFT;
        LSTRCPY_ORIG_DOCNAME(s.documentName, *r);
        if (s.documentName.size() > CREATE_DOCUMENT_NAME_CHARS) s.documentName.resize(CREATE_DOCUMENT_NAME_CHARS);
        // Reached only without given recipients, for instance when the caller passes just a record
        // to answer.
        if (s.recipients.empty()) {
            const std::string to = CREATETOTEXT(*r);
            if (!to.empty()) {
                SetWindowTextA(field(s, CREATE_TO), to.c_str());
                // As if the user had typed it and moved on to the body.
                normaliseTo(s);
                s.currentField = CREATE_BODY;
            }
        }
        SetWindowTextA(field(s, CREATE_SUBJECT), std::string(FIELDTEXT(r->subject)).c_str());
    }
    if (p.text) {
        std::string body;
        MESSAGEBUFFERTOTEXT(*p.text, body);
        OEMTOANSI(body);
        SetWindowTextA(field(s, CREATE_BODY), body.c_str());
        // Set directly, because the creating flag keeps fieldNotice from counting this text.
        // Closing a window opened with a body therefore asks even before the user types.
        s.changed = true;
        // Posted to run after creation, when the fields have their real size and the caret can be
        // scrolled into view. editProc handles it.
        PostMessageA(field(s, CREATE_BODY), WM_COMMAND, CREATE_CARET_TO_END, 0);
    }
    // Also true after normaliseTo above has filled the list from the record. Someone is already
    // addressed, so the first focus goes to the body.
    if (!s.recipients.empty()) {
        CREATESHOWRECIPIENTS(s.self);
        s.currentField = CREATE_BODY;
    }
}

LRESULT onCreate(HWND hwnd, CREATEPARAMS& params) {
    COMPOSESTATE* created = NEWWINDOWSTATE<COMPOSESTATE>(hwnd);
    if (!created) return 0;
    COMPOSESTATE& s = *created;
    s.self = hwnd;
    // Stays set until fillFromParams is done, so that filling Subject and body does not count as a
    // change.
    s.creating = true;
    void* wait = BEGINWAIT();

    const SystemFontMetrics m = SYSTEMFONTMETRICS(hwnd);
    // The font measures must be known before WM_SIZE and WM_PAINT arrive, as the whole layout is
    // computed from them.
    s.charWidth = m.cw;
    s.lineHeight = m.lh;

    for (int id = CREATE_TO; id <= CREATE_SUBJECT; ++id)
        s.fields[static_cast<std::size_t>(id)] = makeField(hwnd, id, ES_AUTOHSCROLL);
    s.fields[CREATE_BODY] = makeField(hwnd, CREATE_BODY, WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL);
    // Each field's previous procedure is kept, because editProc passes on to it whatever it does
    // not handle itself.
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        s.fieldProcs[i] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(s.fields[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EDITWNDPROC)));

    // The limits set below bind typing and pasting; text set by the program is not cut by them.
    SetWindowTextA(field(s, CREATE_FROM), CURRENT_FULLNAME);
    SendMessageA(field(s, CREATE_FROM), EM_LIMITTEXT, CREATE_FROM_LIMIT, 0);
    SendMessageA(field(s, CREATE_SUBJECT), EM_LIMITTEXT, CREATE_SUBJECT_LIMIT, 0);
    SendMessageA(field(s, CREATE_BODY), EM_LIMITTEXT, CREATE_BODY_LIMIT, 0);

    fillFromParams(s, params);
    s.creating = false;
    ENDWAIT(wait);
    return 0;
}

void onDestroy(HWND hwnd) {
    // Takes ownership from the window's extra bytes, while the pointer stays readable there until
    // it is cleared below.
    std::unique_ptr<COMPOSESTATE> owned(GETCOMPOSESTATE(hwnd));
    if (!owned) return;
    COMPOSESTATE& s = *owned;
    // Keeps a To field that loses the focus during the teardown from expanding its text into the
    // list.
    s.destroying = true;
    // Its address window edits the list that goes with this state.
    if (s.addressWindow && IsWindow(s.addressWindow)) DestroyWindow(s.addressWindow);
    // The fields go while the state can still be found, so their last messages reach their own
    // procedures. Each handle is cleared only after its window is gone.
    for (HWND& f : s.fields) {
        if (f) DestroyWindow(f);
        f = nullptr;
    }
    s.recipients.clear();
    // Copied out because the state is freed before the origin window is moved and focused.
    const ORIGINRECT r = s.originRect;
    const HWND origin = s.origin;
    // Cleared before the state is freed: later messages to this window then find null and take the
    // stateless path instead of a dangling pointer.
    SetWindowLongPtrA(hwnd, 0, 0);
    owned.reset();
    const bool originThere = origin && IsWindow(origin);
    // A top of -1 means no split moved the origin. Otherwise it returns to its old rectangle, with
    // width and height derived from the edges.
    if (originThere && r.top != -1) MoveWindow(origin, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (originThere) SetFocus(origin);
    else if (HWNDMAIN) SetFocus(HWNDMAIN);
}

LRESULT createProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The parameters lie on CREATEMAILMESSAGE's stack. That is sufficient because
        // CreateWindowA delivers WM_CREATE before it returns.
        return onCreate(hwnd, *static_cast<CREATEPARAMS*>(cs->lpCreateParams));
    }
    COMPOSESTATE* s = GETCOMPOSESTATE(hwnd);
    // Windows sends some messages before WM_CREATE and others after WM_DESTROY, when there is no
    // state to work with.
    if (!s) return STATELESSWINDOW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        s->clientWidth = LOWORD(lParam);
        s->clientHeight = HIWORD(lParam);
        layoutFields(*s);
        // The text is compared first and set only when it differs, so ordinary resizing does not
        // rewrite the title.
        if (const char* title = STRING(wParam == SIZE_MINIMIZED ? kTitleMinimised : kTitle); windowText(hwnd) != title)
            SetWindowTextA(hwnd, title);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) HELPCAT = HELP_CREATE_WINDOW;
        break;
    case WM_SETFOCUS:
        // The frame passes the focus on to the field last used, so returning to the window resumes
        // editing there.
        if (HWND f = field(*s, s->currentField)) SetFocus(f);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paintLabels(*s, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The caller supplies its own device context, so the gray background has to be painted
        // here before the labels.
        RECT rc{0, 0, s->clientWidth, s->clientHeight};
        FillRect(dc, &rc, HBRUSHGRAY);
        paintLabels(*s, dc);
        return 0;
    }
    case WM_INITMENUPOPUP:
        // A non-zero high word marks the system menu. Position 1 of the menu bar is the popup
        // holding undo, cut, copy and paste.
        if (!HIWORD(lParam) && GetMenu(hwnd) &&
            reinterpret_cast<HMENU>(wParam) == GetSubMenu(GetMenu(hwnd), 1))
            editMenuState(*s, reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Menu and key commands come with a zero lParam, notifications with the control's handle.
        // Comparing that handle with the stored field keeps other senders that pass an lParam from
        // being taken for a field.
        if (lParam && id >= 0 && id < CREATE_FIELDS && reinterpret_cast<HWND>(lParam) == field(*s, id)) {
            fieldNotice(*s, id, HIWORD(wParam));
            return 0;
        }
        command(*s, id);
        return 0;
    }
    case WM_CLOSE:
        closeWindow(*s);
        return 0;
    case WM_DESTROY:
        onDestroy(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    COMPOSESTATE* s = GETCOMPOSESTATE(GetParent(hwnd));
    const int id = GetDlgCtrlID(hwnd);
    // Without a matching state entry there is no saved procedure to call, as when the parent's
    // state is already gone. The edit class's own procedure then handles the message.
    if (!s || id < 0 || id >= CREATE_FIELDS || field(*s, id) != hwnd)
        return CallWindowProcA(reinterpret_cast<WNDPROC>(GetClassLongPtrA(hwnd, GCLP_WNDPROC)), hwnd, msg, wParam,
                               lParam);
    const WNDPROC own = s->fieldProcs[static_cast<std::size_t>(id)];
    switch (msg) {
    case WM_SETFOCUS:
        // Remembered for the Edit commands and for giving the focus back in createProc.
        s->currentField = id;
        break;
    case WM_KILLFOCUS: {
        // The field completes its own focus handling first; only then may its text be replaced. An
        // unmodified To is skipped, so merely passing through does not expand it again.
        const LRESULT r = CallWindowProcA(own, hwnd, msg, wParam, lParam);
        if (id == CREATE_TO && !s->destroying && SendMessageA(hwnd, EM_GETMODIFY, 0, 0)) normaliseTo(*s);
        return r;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Alt+Backspace is the window's undo: the field's own would undo a second
        // time and so redo.
        if (msg == WM_SYSKEYDOWN && wParam == VK_BACK) {
            command(*s, CREATE_CMD_UNDO);
            return 0;
        }
        // F10 arrives as WM_SYSKEYDOWN even without Alt, so it is let through here. Other keys
        // pressed with Alt stay with the system.
        if ((msg == WM_KEYDOWN || wParam == VK_F10) && fieldKeyDown(*s, hwnd, id, wParam, lParam)) return 0;
        break;
    case WM_SYSCHAR:
        if (wParam == '\b') return 0;  // no menu has it
        break;
    case WM_CHAR:
        // The key press has already moved the focus; the character that follows must not end up as
        // a tab in the text.
        if (wParam == '\t') return 0;
        // Outside the body Enter has done its work as a key press. In the body it must get through
        // to start a new line.
        if ((wParam == '\r' || wParam == '\n') && id != CREATE_BODY) return 0;
        break;
    case WM_COMMAND:
        if (id == CREATE_BODY && LOWORD(wParam) == CREATE_CARET_TO_END) {
            const LRESULT end = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
            // Equal start and end place the caret behind the last character with nothing selected.
            SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(end), end);
            SendMessageA(hwnd, EM_SCROLLCARET, 0, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcA(own, hwnd, msg, wParam, lParam);
}

BOOL CALLBACK findCreateWindow(HWND hwnd, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char name[32] = {};
    // The process check leaves create windows of another running instance alone. Returning FALSE
    // stops the enumeration at the first match.
    if (process == GetCurrentProcessId() && GetClassNameA(hwnd, name, sizeof name) && lstrcmpiA(name, kClass) == 0) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND CREATEMAILMESSAGE(HWND origin, const MAILMESSAGE* record, const MESSAGETEXT* text,
                       RECIPIENTLIST recipients, std::string_view attachPath, bool split) {
    try {
        CREATEPARAMS p;
        p.record = record;
        p.text = text;
        p.recipients = std::move(recipients);
        p.origin = origin;
        // These defaults let Windows choose the position unless a split replaces them.
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
        if (!split) {
            // The record's attachment is taken over only without a split.
            if (record) p.attachPath = CREATEATTACHPATH(*record);
        } else {
            RECT r{};
            if (origin && GetWindowRect(origin, &r)) {
                // Saved before the origin is moved, so onDestroy can restore it. If there is no
                // origin or its rectangle cannot be read, originRect keeps its -1 and nothing is
                // moved back.
                p.originRect = {r.left, r.top, r.right, r.bottom};
                const CreateSplit place =
                    CREATESPLITPLACEMENT(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
                MoveWindow(origin, place.origin.x, place.origin.y, place.origin.width, place.origin.height, TRUE);
                x = place.window.x;
                y = place.window.y;
                width = place.window.width;
                height = place.window.height;
            }
        }
        // A path given by the caller overrides the one from the record.
        if (!attachPath.empty()) p.attachPath = std::string(attachPath);
        return CreateWindowA(kClass, STRING(kTitle), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, x, y,
                             width, height, nullptr, nullptr, HINST, &p);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return nullptr;
    }
}

LRESULT CALLBACK CREATEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return createProc(hwnd, msg, wParam, lParam); });
}

LRESULT CALLBACK EDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WINDOWPROCFRAME([&] { return editProc(hwnd, msg, wParam, lParam); });
}

int MESSAGESCREENTOBUFFER(HWND hwnd, std::unique_ptr<MAILMESSAGE>& record, std::unique_ptr<MESSAGETEXT>& text) {
    // Both results are emptied first and filled only at the very end, so a caller gets either a
    // complete pair with 1 or two null pointers with 0.
    record.reset();
    text.reset();
    COMPOSESTATE* s = GETCOMPOSESTATE(hwnd);
    if (!s) return 0;
    try {
        auto r = std::make_unique<MAILMESSAGE>();
        auto t = std::make_unique<MESSAGETEXT>();
        HWND body = field(*s, CREATE_BODY);
        std::vector<std::string> lines;
        // The edit control counts lines as displayed, so a long paragraph broken by word wrap
        // comes in as several lines.
        const LRESULT count = SendMessageA(body, EM_GETLINECOUNT, 0, 0);
        lines.reserve(static_cast<std::size_t>(std::max<LRESULT>(count, 0)));
        for (LRESULT i = 0; i < count; ++i) {
            // The whole visual line, however long: the wrap below decides what fits.
            const LRESULT start = SendMessageA(body, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
            // EM_LINELENGTH expects a character position, not a line number, which is why the
            // line's start is looked up first.
            const LRESULT length = SendMessageA(body, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
            // EM_GETLINE reads the buffer's capacity from its first WORD, so even an empty line
            // needs room for that. A line of 10 characters gets 13 bytes and announces 12; an
            // empty one gets 3 and announces 2.
            std::string line(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + sizeof(WORD) + 1, '\0');
            *reinterpret_cast<WORD*>(line.data()) = static_cast<WORD>(line.size() - 1);
            const LRESULT got =
                SendMessageA(body, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
            // EM_GETLINE adds no terminator, so the returned count decides where the line ends.
            line.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
            lines.push_back(std::move(line));
        }
        const std::string to = windowText(field(*s, CREATE_TO));
        const std::string subject = windowText(field(*s, CREATE_SUBJECT));
        // Recipients are not part of these fields; callers that need the list take it from the
        // state.
        const COMPOSEDFIELDS fields{to, subject, lines, s->attachPath, s->documentName};
        if (!BUILDCOMPOSEDMESSAGE(fields, *r, *t)) return 0;
        record = std::move(r);
        text = std::move(t);
        return 1;
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
}

void IMPORTCREATEMESSAGE(HWND hwnd) {
    COMPOSESTATE* s = GETCOMPOSESTATE(hwnd);
    if (!s) return;
    char name[FILE_NAME_ROOM] = "";
    if (!DOIMPORTASCIIDLG(HINST, name)) return;
    DosFile file = DOSOPEN(name, DosAccess::Read, DosShare::DenyNone);
    if (!file) return;
    std::int64_t length = file.seek(0, DosSeek::End);
    // Finding the length moved the file position to the end, so it must return to 0 before the
    // read.
    if (length < 0 || file.seek(0, DosSeek::Begin) != 0) return;
    char text[300];
    if (length > kImportLimit) {
        // A file of 7000 bytes is cut to its first 6143, and only if the user agrees.
        length = kImportLimit;
        std::snprintf(text, sizeof text, STRING(kImportPartial), name);
        if (box(hwnd, text, VL_MB_OKCANCEL | VL_MB_ICONINFORMATION, HELP_IMPORT_PARTIAL) != VL_IDOK) return;
    }
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const std::int64_t got = file.read(buffer.data(), static_cast<std::size_t>(length));
    file.close();
    // An empty file or a failed read ends here, before the clipboard is touched.
    if (got <= 0) return;
    // A Ctrl+Z closing the file is an end mark of DOS text files and would otherwise be pasted as
    // a character. Only the last byte read is examined.
    if (buffer[static_cast<std::size_t>(got) - 1] == kDosEndOfFile) buffer[static_cast<std::size_t>(got) - 1] = '\0';
    // Clipboard text ends at the first NUL, so the buffer is cut there as well.
    buffer.resize(std::strlen(buffer.c_str()));
    if (!putOnClipboard(hwnd, buffer)) return;
    EDITERRORFLAG = 0;
    // The paste goes in at the caret and replaces a selection. It is sent, so a lack of space has
    // been reported and flagged by the time it returns.
    SendMessageA(field(*s, CREATE_BODY), WM_PASTE, 0, 0);
    emptyClipboard(hwnd);
    // The out-of-space box has already informed the user, so the success message is left out.
    if (EDITERRORFLAG) return;
    std::snprintf(text, sizeof text, STRING(kFileImported), name);
    box(hwnd, text, VL_MB_ICONINFORMATION, HELP_FILE_IMPORTED);
}

int SAVEDRAFTMESSAGE(HWND createWindow) {
    const COMPOSESTATE* s = GETCOMPOSESTATE(createWindow);
    if (!s) return 0;
    std::unique_ptr<MAILMESSAGE> record;
    std::unique_ptr<MESSAGETEXT> text;
    if (!MESSAGESCREENTOBUFFER(createWindow, record, text)) return 0;
    record->own_mark = MARK_SET;
    record->status = STATUS_DRAFT;
    // The draft record names no mailbox copy; the path of the file to attach goes into the header
    // written below, together with the recipients.
    record->attachment_name.fill('\0');
    DRAFTWRITEHEADER(*text, s->recipients, s->attachPath);
    void* wait = BEGINWAIT();
    const int saved = APPENDMAILMESSAGE(mailFolderPath(NEW_MAIL), *record, *text);
    ENDWAIT(wait);
    // Exactly 1 counts as saved. saveDraft relies on this result to decide whether the window may
    // close.
    if (saved == 1) {
        box(createWindow, STRING(kDraftSaved), VL_MB_ICONINFORMATION, HELP_DRAFT_SAVED);
        return 1;
    }
    box(createWindow, STRING(kDraftNotSaved), VL_MB_ICONERROR, HELP_DRAFT_NOT_SAVED);
    return 0;
}

INT_PTR CALLBACK MESSAGESAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // lParam carries offerDraft from DOMESSAGESAVEDLG. It is used up here, and the shared
        // procedure gets 0 in its place.
        EnableWindow(GetDlgItem(dialog, CREATE_CMD_SAVEDRAFT), lParam != 0);
        return GENERICDLGPROC(dialog, msg, wParam, 0);
    }
    return GENERICDLGPROC(dialog, msg, wParam, lParam);
}

int DOMESSAGESAVEDLG(HWND owner, bool offerDraft) {
    const std::uint32_t saved = HELPCAT;
    // HELPCAT is shared by the whole program, so the caller's topic is put back once the dialog
    // has ended.
    HELPCAT = HELP_MESSAGE_SAVE;
    const INT_PTR answer = DialogBoxParamA(HINST, "MESSAGE_SAVE", owner, MESSAGESAVEDLGPROC, offerDraft ? 1 : 0);
    HELPCAT = saved;
    return static_cast<int>(answer);
}

// Each round searches afresh, because closing a window makes an earlier enumeration out of date.
// The result is 1 when no create window remains.
int CLOSECREATEWINDOWS() {
    for (;;) {
        HWND w = nullptr;
        EnumWindows(findCreateWindow, reinterpret_cast<LPARAM>(&w));
        if (!w) return 1;
        // A minimised window is restored so that the user can see which message the closing
        // question is about.
        if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
        SetFocus(w);
        SendMessageA(w, WM_CLOSE, 0, 0);
        // WM_CLOSE was sent, so its handling is over by now. A window that still exists ends the
        // loop with 0, which also prevents asking about it endlessly.
        if (IsWindow(w)) return 0;
    }
}
