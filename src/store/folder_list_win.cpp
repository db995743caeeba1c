/*
 * Runs the folder list and the create/modify dialog as modal dialogs over the mail folder
 * functions of the store. Each DO function puts a state struct on its stack and passes it through
 * WM_INITDIALOG into DWLP_USER, where the dialog procedure finds it for later messages. Commands
 * go to small handlers that change the store first and the list box afterwards. List items hold
 * the name, a tab and the description, so a folder is identified by the part before the tab.
 * Boxes, beep, wait cursor and help topic go through one shared set of services that the program
 * can replace.
 */
#include "store/folder_list_win.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/control_ids.h"
#include "resources/string_table.h"
#include "store/dialog_fields_win.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"
#include "store/text_utils.h"

namespace {
constexpr unsigned kCaption = 46;           // "Velantrix! Electronic Mail System"
constexpr unsigned kDeleteCount = 16;       // "%d messages in Folder %s will be deleted."
constexpr unsigned kNotDeleted = 17;        // "The %s folder may not be deleted!"
constexpr unsigned kCreateError = 18;       // "Error Creating Folder:  %s!"
constexpr unsigned kCannotAccess = 21;      // "Cannot Access File:  %s"
constexpr unsigned kFieldRequired = 34;     // "This field is required!"
constexpr unsigned kInboxName = 63;         // "NEW-Mail"
constexpr unsigned kMailLogName = 64;       // "Mail-Log"
constexpr unsigned kInboxText = 101;        // "Mail Inbox"
constexpr unsigned kMailLogText = 102;      // "Registered Mail Log"
constexpr unsigned kNotModified = 107;      // "The %s folder may not be modified!"
constexpr int kDescriptionTab = 50;         // dialog units

// Stands in as the help topic variable until setFolderDialogServices lends another, so the
// helpTopic pointer is not null.
std::uint32_t ownHelpTopic = HELP_MAIN_WINDOW;

int systemBox(HWND owner, const char* text, unsigned style, std::uint32_t) {
    return MessageBoxA(owner, text, std::string(STRINGTABLETEXT(kCaption)).c_str(), style | MB_TASKMODAL);
}
void systemBeep() { MessageBeep(0); }
// SetCursor returns the cursor it replaces; that value travels through beginWait's caller to
// systemEndWait, which puts it back.
void* systemBeginWait() { return SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
void systemEndWait(void* previous) { SetCursor(static_cast<HCURSOR>(previous)); }

// Built with the system defaults on first use and then shared by both dialogs, so a change made
// through setFolderDialogServices counts from the next call on.
FolderDialogServices& services() {
    static FolderDialogServices s{systemBox, systemBeep, systemBeginWait, systemEndWait, &ownHelpTopic};
    return s;
}

int box(HWND owner, const std::string& text, unsigned style, std::uint32_t help) {
    return services().messageBox(owner, text.c_str(), style, help);
}

// A string of the table with one text or number filled in.
template <class Value>
std::string formatted(unsigned n, Value value) {
    const std::string format(STRINGTABLETEXT(n));
    // A longer result is cut to 299 characters and still ends in a NUL.
    char out[300];
    std::snprintf(out, sizeof out, format.c_str(), value);
    return out;
}
// Passes a char pointer on to the template, because a std::string cannot go through the variable
// arguments of snprintf.
std::string formatted(unsigned n, const std::string& value) { return formatted(n, value.c_str()); }

// An item's folder name: its text up to the first blank, '@', tab or period.
std::string itemName(HWND list, int index) {
    std::string name = listLineText(list, index);
    STRSTRIP(name);
    return name;
}

// The tab both lines up the description and ends the name for itemName. Returns the index at which
// the list box put the item, which in a sorting list need not be the last.
int addItem(HWND list, const std::string& name, const std::string& description) {
    const std::string text = description.empty() ? name : name + "\t" + description;
    return static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// The item of a folder, by its name alone: "WORK" is not the item of "WORK2".
int findItem(HWND list, std::string_view name) {
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (NAMESEQUAL(itemName(list, i), name)) return i;
    return LB_ERR;
}

// The folder's item, else the first that begins with the name, else the first.
int startItem(HWND list, std::string_view name) {
    const int exact = findItem(list, name);
    // An empty name ends here with item 0 unless an item matched it; in the loop below every text
    // would begin with it.
    if (exact != LB_ERR || name.empty()) return exact == LB_ERR ? 0 : exact;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const std::string text = listLineText(list, i);
        // The whole item text is compared, but only over the length of the name: "WOR" finds
        // "WORK" followed by its tab and description.
        if (text.size() >= name.size() && NAMESEQUAL(std::string_view(text).substr(0, name.size()), name)) return i;
    }
    return 0;
}

void select(HWND list, int index) { SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int selected(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }

void copyName(char* out, std::size_t room, const std::string& name) {
    if (room == 0) return;
    // lstrcpynA counts the NUL in its length, so at most room - 1 characters are copied and the
    // result is terminated.
    lstrcpynA(out, name.c_str(), static_cast<int>(room));
}

// Lives on the stack of DOFOLDERLISTDLG while the dialog runs. The name buffer belongs to the
// caller and is written only when a folder is chosen, which is why Cancel leaves it unchanged.
struct FolderListState {
    HINSTANCE instance;
    char* name;
    std::size_t room;
};

FolderListState* listState(HWND dialog) {
    return reinterpret_cast<FolderListState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

HWND folderList(HWND dialog) { return GetDlgItem(dialog, FOLDERLIST_LIST); }

// Without a selection it beeps and leaves the dialog open. The 1 given to EndDialog is the one
// result that DOFOLDERLISTDLG reports as a choice.
void chooseFolder(HWND dialog, FolderListState& s) {
    const int index = selected(folderList(dialog));
    if (index == LB_ERR) {
        services().beep();
        return;
    }
    copyName(s.name, s.room, itemName(folderList(dialog), index));
    EndDialog(dialog, 1);
}

void createFolder(HWND dialog, FolderListState& s) {
    // The empty name is what makes the second dialog create a folder instead of modifying one.
    char name[FOLDER_NAME_CHARS + 1] = "";
    if (!DOCREATEFOLDERDLG(s.instance, dialog, name, sizeof name)) return;
    HWND list = folderList(dialog);
    // Creating a folder that is there already only describes it anew.
    const int old = findItem(list, name);
    // A list box cannot change an item's text in place, so the old item goes and a new one is
    // added. The description is read back from the store, which may have shortened what was typed.
    if (old != LB_ERR) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(old), 0);
    select(list, addItem(list, name, READFOLDERDESCRIPTION(name)));
}

// Modify and Delete refuse the inbox and the mail log with their own texts.
bool refuseProtected(HWND dialog, const std::string& name, unsigned text, std::uint32_t help) {
    // Returns true when the folder is protected and the user has been told, so the caller must
    // stop there.
    if (!isProtectedFolder(name)) return false;
    services().beep();
    box(dialog, formatted(text, name), MB_ICONINFORMATION, help);
    return true;
}

void modifyFolder(HWND dialog, FolderListState& s) {
    HWND list = folderList(dialog);
    const int index = selected(list);
    if (index == LB_ERR) return;
    const std::string old = itemName(list, index);
    if (refuseProtected(dialog, old, kNotModified, HELP_FOLDER_NOT_MODIFIED)) return;
    char name[FOLDER_NAME_CHARS + 1] = "";
    // The filled-in name makes the dialog modify this folder; on success the buffer holds the new
    // name, on Cancel it still holds the old one.
    copyName(name, sizeof name, old);
    const std::string now = DOCREATEFOLDERDLG(s.instance, dialog, name, sizeof name) ? name : old;
    // The index is still right here because the list has not been touched since it was read. The
    // item is rebuilt after Cancel as well, then under its old name.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    select(list, addItem(list, now, READFOLDERDESCRIPTION(now)));
}

void deleteFolder(HWND dialog) {
    HWND list = folderList(dialog);
    const int index = selected(list);
    if (index == LB_ERR) return;
    const std::string name = itemName(list, index);
    if (refuseProtected(dialog, name, kNotDeleted, HELP_FOLDER_NOT_DELETED)) return;
    const std::string path = mailFolderPath(name);
    const long count = GETMAILMESSAGECOUNT(path);
    // Only a folder with messages asks first; with a count of zero or below the deletion goes
    // ahead without a question.
    if (count > 0) {
        char question[300];
        // The count is a long, and the cast makes it the int that %d in the format expects.
        std::snprintf(question, sizeof question, std::string(STRINGTABLETEXT(kDeleteCount)).c_str(),
                      static_cast<int>(count), name.c_str());
        if (box(dialog, question, MB_OKCANCEL | MB_ICONQUESTION, HELP_DELETE_FOLDER) != IDOK) return;
    }
    void* wait = services().beginWait();
    const int deleted = DELETEMAILFOLDER(name);
    services().endWait(wait);
    // DELETEMAILFOLDER gives -1 for a failure, and the item then stays in the list. A 0 means
    // there was no folder file to delete, so the stale item is removed just as after a 1.
    if (deleted < 0) {
        services().beep();
        box(dialog, formatted(kCannotAccess, path), MB_ICONERROR, HELP_CANNOT_ACCESS_FILE);
        return;
    }
    const int item = findItem(list, name);
    if (item != LB_ERR) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(item), 0);
    // Moves the selection to the first item, as the selected one is gone; in an emptied list this
    // selects nothing.
    select(list, 0);
}

void openFolderList(HWND dialog, FolderListState& s) {
    HWND list = folderList(dialog);
    // One tab stop sets all descriptions in a single column, whatever the length of the names
    // before them.
    int tab = kDescriptionTab;
    SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    if (s.name[0]) {
        // LISTMAILFOLDERS passes over both of these names, so neither can appear twice.
        addItem(list, std::string(STRINGTABLETEXT(kInboxName)), std::string(STRINGTABLETEXT(kInboxText)));
        addItem(list, std::string(STRINGTABLETEXT(kMailLogName)), std::string(STRINGTABLETEXT(kMailLogText)));
    }
    for (const MailFolder& f : LISTMAILFOLDERS()) addItem(list, f.name, f.description);
    select(list, startItem(list, s.name));
}

// ---- the create dialog -----------------------------------------------------

struct CreateFolderState {
    char* name;
    std::size_t room;
    // A copy made before the dialog runs, so writing the new name into the caller's buffer does
    // not disturb it.
    std::string oldName;  // empty when creating
};

CreateFolderState* createState(HWND dialog) {
    return reinterpret_cast<CreateFolderState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// OK: a name refused here creates nothing; a failure leaves the dialog open for
// another try.
void saveFolder(HWND dialog, CreateFolderState& s) {
    // The name is cut and put in capitals before it is tested: "work.old" becomes "WORK", while a
    // text that starts with a period becomes empty and is refused below.
    const std::string name = CUTFOLDERNAME(dialogFieldText(dialog, CREATEFOLDER_NAME));
    if (name.empty()) {
        box(dialog, std::string(STRINGTABLETEXT(kFieldRequired)), MB_ICONERROR, HELP_FIELD_REQUIRED);
        focusDialogControl(dialog, CREATEFOLDER_NAME);
        return;
    }
    // A refused name (-1) and a failed file operation (0) both end in this box. The dialog stays
    // open with the typed texts, and the focus returns to the name.
    if (SAVEMAILFOLDER(s.oldName, name, dialogFieldText(dialog, CREATEFOLDER_DESCRIPTION)) != 1) {
        box(dialog, formatted(kCreateError, name), MB_ICONEXCLAMATION, HELP_FOLDER_CREATE_ERROR);
        focusDialogControl(dialog, CREATEFOLDER_NAME);
        return;
    }
    copyName(s.name, s.room, name);
    EndDialog(dialog, 1);
}

void openCreateFolder(HWND dialog, const CreateFolderState& s) {
    // These limits apply to typing, not to SetDlgItemTextA, so saving cuts both texts again by
    // itself.
    SendDlgItemMessageA(dialog, CREATEFOLDER_NAME, EM_LIMITTEXT, FOLDER_NAME_CHARS, 0);
    SendDlgItemMessageA(dialog, CREATEFOLDER_DESCRIPTION, EM_LIMITTEXT, FOLDER_DESCRIPTION_CHARS, 0);
    if (!s.oldName.empty()) {
        SetDlgItemTextA(dialog, CREATEFOLDER_NAME, s.oldName.c_str());
        SetDlgItemTextA(dialog, CREATEFOLDER_DESCRIPTION, READFOLDERDESCRIPTION(s.oldName).c_str());
    }
    // Enter moves on, from Name to Description and from there to OK.
    enterMovesFocus(dialog, CREATEFOLDER_NAME, CREATEFOLDER_DESCRIPTION);
    enterMovesFocus(dialog, CREATEFOLDER_DESCRIPTION, CREATEFOLDER_OK);
}

}  // namespace

// A null member falls back to the system version. Since endWait receives what beginWait returned,
// the two should be lent together or not at all. The helpTopic variable must outlive the dialogs,
// as only its address is kept.
void setFolderDialogServices(const FolderDialogServices& s) {
    FolderDialogServices& own = services();
    own.messageBox = s.messageBox ? s.messageBox : systemBox;
    own.beep = s.beep ? s.beep : systemBeep;
    own.beginWait = s.beginWait ? s.beginWait : systemBeginWait;
    own.endWait = s.endWait ? s.endWait : systemEndWait;
    own.helpTopic = s.helpTopic ? s.helpTopic : &ownHelpTopic;
}

int DOFOLDERLISTDLG(HINSTANCE instance, HWND owner, char* name, std::size_t room) {
    if (!name || room == 0) return 0;
    FolderListState s{instance, name, room};
    const INT_PTR result = runDialogUnderTopic(instance, "FOLDERLIST", owner, FOLDERLISTDLGPROC, &s,
                                               *services().helpTopic, HELP_FOLDER_LIST);
    // Cancel ends the dialog with 0, and DialogBoxParamA gives -1 when the dialog cannot be
    // created; the caller sees 0 for both.
    return result == 1 ? 1 : 0;
}

INT_PTR CALLBACK FOLDERLISTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    // Null until WM_INITDIALOG has stored the pointer. Some messages arrive before that, so the
    // branches that need the state test it first.
    FolderListState* s = listState(dialog);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // The state comes from lParam because s was read before the pointer was stored and is
        // still null.
        openFolderList(dialog, *reinterpret_cast<FolderListState*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        // After a box or the create dialog closes, this window becomes active again and takes the
        // help topic back.
        if (LOWORD(wParam) != WA_INACTIVE) *services().helpTopic = HELP_FOLDER_LIST;
        return FALSE;
    case WM_CHARTOITEM:
        // A letter finds the next folder that begins with it, as in any list.
        return -1;
    case WM_VKEYTOITEM:
        // Insert and Delete are the list's Create and Delete; other keys move in it.
        if (!s) return -1;
        // For this message the return value goes straight to the list box: -2 says the key is
        // dealt with, -1 asks for the usual handling.
        if (LOWORD(wParam) == VK_INSERT) {
            createFolder(dialog, *s);
            return -2;
        }
        if (LOWORD(wParam) == VK_DELETE) {
            deleteFolder(dialog);
            return -2;
        }
        return -1;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case FOLDERLIST_LIST:
            // A double click selects the folder just as the Select button does; other
            // notifications of the list need no action.
            if (HIWORD(wParam) == LBN_DBLCLK) chooseFolder(dialog, *s);
            return TRUE;
        case IDOK:
        case FOLDERLIST_SELECT: chooseFolder(dialog, *s); return TRUE;
        // Esc arrives here too, as the dialog manager turns it into IDCANCEL.
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case FOLDERLIST_CREATE: createFolder(dialog, *s); return TRUE;
        case FOLDERLIST_MODIFY: modifyFolder(dialog, *s); return TRUE;
        case FOLDERLIST_DELETE: deleteFolder(dialog); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

int DOCREATEFOLDERDLG(HINSTANCE instance, HWND owner, char* name, std::size_t room) {
    if (!name || room == 0) return 0;
    // The third member copies the starting name into oldName; whether that is empty decides
    // between creating and modifying.
    CreateFolderState s{name, room, name};
    const INT_PTR result = runDialogUnderTopic(instance, "CREATE_FOLDER", owner, CREATEFOLDERDLGPROC, &s,
                                               *services().helpTopic, HELP_CREATE_FOLDER);
    return result == 1 ? 1 : 0;
}

INT_PTR CALLBACK CREATEFOLDERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    CreateFolderState* s = createState(dialog);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        openCreateFolder(dialog, *reinterpret_cast<CreateFolderState*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) *services().helpTopic = HELP_CREATE_FOLDER;
        return FALSE;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case CREATEFOLDER_NAME:
        case CREATEFOLDER_DESCRIPTION:
            // The caret goes to the start, nothing selected.
            if (HIWORD(wParam) == EN_SETFOCUS) SendMessageA(reinterpret_cast<HWND>(lParam), EM_SETSEL, 0, 0);
            return TRUE;
        case IDOK:
        case CREATEFOLDER_OK: saveFolder(dialog, *s); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}
