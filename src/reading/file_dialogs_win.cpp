/*
 * Runs one dialog template for four tasks: receiving, importing, exporting and attaching a file.
 * The runners pass a FileDialog to fileDialogProc through the window's user data, and the Use in
 * it selects the caption, the help, the list contents and the check made on OK. A typed or picked
 * name goes through acceptName, which refuses it, closes the dialog with it, or tries it as a
 * directory and refills the list. Directory changes act on the program's own current drive and
 * directory, which Cancel does not put back.
 */
#include "reading/file_dialogs_win.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/file_names.h"
#include "resources/control_ids.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "shell/ui_services_win.h"
#include "shell/window_globals_win.h"

namespace {
constexpr unsigned kBuildingList = 19;     // "Building Directory List."
constexpr unsigned kCannotCreate = 20;     // "Cannot Create File:  %s"
constexpr unsigned kCannotAccess = 21;     // "Cannot Access File:  %s"
constexpr unsigned kExportCaption = 26;    // "Export/Save Message to ASCII File:"
constexpr unsigned kImportCaption = 27;    // "Import ASCII File:"
constexpr unsigned kReceiveCaption = 28;   // "Receive Attached File:"
constexpr unsigned kBinaryImport = 29;     // "Cannot import a binary file:\r %s"
constexpr unsigned kAttachCaption = 92;    // "Attach a File:"
constexpr unsigned kNameTooLong = 180;     // "File name too long:  %.40s...\r..."
constexpr unsigned kDeviceName = 181;      // "Not a file name:  %s\rThat name is a device."

enum class Use { Receive, Import, Export, Attach };

// What differs between the uses apart from the check; listsFiles is false where the list serves
// only to move between directories and drives.
struct UseInfo {
    unsigned caption;
    std::uint32_t help;
    bool listsFiles;
};

UseInfo infoOf(Use use) {
    switch (use) {
    case Use::Receive: return {kReceiveCaption, HELP_RECEIVE_FILE, false};
    case Use::Import: return {kImportCaption, HELP_IMPORT_FILE, true};
    case Use::Export: return {kExportCaption, HELP_EXPORT_FILE, false};
    case Use::Attach: return {kAttachCaption, HELP_ATTACH_FILE, true};
    }
    return {};
}

// Lives on the stack of runFileDialog, which stays valid because the dialog is modal. Result is
// the caller's buffer and is written on acceptance, or by runFileDialog after a cancel.
struct FileDialog {
    Use use;
    char* result;  // FILE_NAME_ROOM bytes
};

// What a check on OK found.
enum class Check { Accepted, Stay, MaybeDirectory };

// The string must hold exactly one conversion, for a string argument. Text beyond 399 characters
// is cut off.
void errorBox(HWND dialog, unsigned string, const std::string& name, std::uint32_t help) {
    char text[400];
    std::snprintf(text, sizeof text, STRING(string), name.c_str());
    MESSAGEERRORBOX(dialog, text, PROGRAM_NAME_HEADER, VL_MB_OK | VL_MB_ICONERROR, help);
}

std::string fieldText(HWND dialog) {
    HWND field = GetDlgItem(dialog, FILEDLG_NAME);
    const int n = GetWindowTextLengthA(field);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    // The window reports how many characters it really copied; resizing to that number drops the
    // NUL and any unused room.
    s.resize(static_cast<std::size_t>(std::max(0, GetWindowTextA(field, s.data(), n + 1))));
    return s;
}

// Gives an empty string when nothing is selected, which DIRENTRYKIND turns into an empty target.
std::string selectedEntry(HWND dialog) {
    HWND list = GetDlgItem(dialog, FILEDLG_LIST);
    const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return {};
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, sel, 0);
    if (n == LB_ERR) return {};
    // LB_GETTEXT also writes a NUL, which LB_GETTEXTLEN does not count, so one more byte is needed
    // until the resize below.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void listDirectory(HWND dialog, const FileDialog& d) {
    GenericProgressBox box(HINST, dialog, STRING(kBuildingList));
    HWND list = GetDlgItem(dialog, FILEDLG_LIST);
    // Drawing is off while the list is filled, so it does not repaint for each entry; the
    // InvalidateRect below then shows the result at once.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const DirEntry& e : LISTCURRENTDIRECTORY("*.*", infoOf(d.use).listsFiles))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    SetDlgItemTextA(dialog, FILEDLG_DIRECTORY, CURRENTDIRECTORYTEXT().c_str());
    // Selecting by message sends no LBN_SELCHANGE, so a suggested name already in the name field
    // survives the filling of the list.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
}

// Overwrite or Append was chosen: the file is created anew, or left for appending.
Check recreate(HWND dialog, const std::string& name) {
    // Reached for Replace and Overwrite only. The file is emptied here, while the dialog is still
    // open, and not later by the caller.
    DosFile created = DOSCREATE(name);
    if (!created) {
        errorBox(dialog, kCannotCreate, name, HELP_CANNOT_CREATE_FILE);
        return Check::Stay;
    }
    return Check::Accepted;
}

// Receive and export: the target is created, or, when it exists, the user says
// what becomes of it.
Check checkTarget(HWND dialog, const FileDialog& d, const std::string& name) {
    // Opening for writing tells whether the file is there and can be written. It is closed again
    // before the question, so it is not held while the user decides.
    DosFile existing = DOSOPEN(name, DosAccess::Write, DosShare::DenyWrite);
    if (existing) {
        existing.close();
        if (d.use == Use::Receive) {
            const int answer = DOGENERICDLG(HINST, dialog, "REPLACE_FILE", name.c_str(), HELP_REPLACE_FILE);
            return answer == IDOK ? recreate(dialog, name) : Check::Stay;
        }
        const int answer = DOGENERICDLG(HINST, dialog, "FILE_EXISTS", name.c_str(), HELP_FILE_EXISTS);
        if (answer == IDOK) return Check::Accepted;  // Append: the exporter appends
        if (answer == FILE_EXISTS_OVERWRITE) return recreate(dialog, name);
        return Check::Stay;
    }
    // Only a new file is created here, so a file that exists but could not be opened above is not
    // emptied without a question. A failure may also mean that the name is a directory, which
    // acceptName tries next.
    DosFile created = DOSCREATENEW(name);
    if (created) return Check::Accepted;
    return Check::MaybeDirectory;
}

Check checkImport(HWND dialog, const std::string& name) {
    DosFile file = DOSOPEN(name, DosAccess::Read, DosShare::DenyNone);
    if (!file) return Check::MaybeDirectory;
    file.close();
    // Despite its name, the function returns 1 for text and 0 for a binary file.
    if (CHECKBINARYFILE(name)) return Check::Accepted;
    errorBox(dialog, kBinaryImport, name, HELP_BINARY_IMPORT);
    return Check::Stay;
}

// Changes the caller's name. It is cut at the first blank or tab, so "A.TXT note" becomes "A.TXT";
// if nothing is left, the empty name is accepted and means no attachment.
Check checkAttach(std::string& name) {
    name = name.substr(0, name.find_first_of(" \t"));
    if (name.empty()) return Check::Accepted;
    DosFile file = DOSOPEN(name, DosAccess::Read, DosShare::DenyNone);
    if (!file) return Check::MaybeDirectory;
    file.close();
    // Qualified against the current directory, a mapped drive's own form included.
    if (name.size() < 2 || name[1] != ':') {
        std::string dir = CURRENTDIRECTORYTEXT();
        if (name[0] == '\\' || name[0] == '/') {
            name = dir.substr(0, 2) + name;
        } else {
            if (!dir.empty() && dir.back() != '\\') dir += '\\';
            name = dir + name;
        }
    }
    return Check::Accepted;
}

// OK with a name the user gave (typed, or a file picked in the list).
void acceptName(HWND dialog, FileDialog& d, std::string name) {
    // This comes before every open or create, so a device name never reaches them. A refused name
    // that is not too long must be a device, as those are the only two grounds.
    if (FILENAMEREFUSED(name)) {
        const bool tooLong = name.size() >= FILE_NAME_ROOM;
        errorBox(dialog, tooLong ? kNameTooLong : kDeviceName, name, HELP_FILE_NAME_REFUSED);
        return;
    }
    Check check = Check::MaybeDirectory;
    unsigned error = kCannotCreate;
    std::uint32_t help = HELP_CANNOT_CREATE_FILE;
    switch (d.use) {
    case Use::Receive:
    case Use::Export: check = checkTarget(dialog, d, name); break;
    case Use::Import:
        check = checkImport(dialog, name);
        error = kCannotAccess;
        help = HELP_CANNOT_ACCESS_FILE;
        break;
    case Use::Attach:
        check = checkAttach(name);
        error = kCannotAccess;
        help = HELP_CANNOT_ACCESS_FILE;
        // Qualifying can lengthen a name that passed the first test: 145 characters placed in
        // F:\MAIL make 7 + 1 + 145 = 153, too many for the 150-byte buffer.
        if (name.size() >= FILE_NAME_ROOM) {
            errorBox(dialog, kNameTooLong, name, HELP_FILE_NAME_REFUSED);
            return;
        }
        break;
    }
    if (check == Check::Stay) return;
    if (check == Check::MaybeDirectory) {
        // A name that could not be opened or created may be a drive or directory. If it can be
        // made current, the dialog stays open there with an empty name field; otherwise the error
        // chosen above is shown.
        if (SETDRIVEANDDIR(name)) {
            listDirectory(dialog, d);
            SetDlgItemTextA(dialog, FILEDLG_NAME, "");
        } else {
            errorBox(dialog, error, name, help);
        }
        return;
    }
    lstrcpynA(d.result, name.c_str(), FILE_NAME_ROOM);
    // The value 1 is what runFileDialog takes as acceptance; any other result counts as a cancel.
    EndDialog(dialog, 1);
}

// From the list, a directory or drive is entered and only a file is accepted as a name. Otherwise
// the text of the name field decides, even when an entry is selected.
void onOk(HWND dialog, FileDialog& d, bool fromList) {
    if (!fromList) {
        acceptName(dialog, d, fieldText(dialog));
        return;
    }
    std::string target;
    const DirEntryKind kind = DIRENTRYKIND(selectedEntry(dialog), target);
    if (target.empty()) return;
    if (kind == DirEntryKind::File) {
        if (infoOf(d.use).listsFiles) acceptName(dialog, d, target);
        return;
    }
    if (SETDRIVEANDDIR(target)) listDirectory(dialog, d);
}

void onSelectionChange(HWND dialog) {
    std::string target;
    const DirEntryKind kind = DIRENTRYKIND(selectedEntry(dialog), target);
    // Selecting a directory or drive empties the field, so no earlier file name stays beside it.
    SetDlgItemTextA(dialog, FILEDLG_NAME, kind == DirEntryKind::File ? target.c_str() : "");
}

INT_PTR fileDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    SETPREFERREDCONNECTION(PREFERREDCONNECTION);
    // Null until WM_INITDIALOG has stored the pointer; messages that arrive earlier must not use
    // it.
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FileDialog*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, STRING(infoOf(d->use).caption));
        // Receive suggests a name and Attach shows the present attachment; the other two start
        // with an empty buffer.
        if (d->use == Use::Receive || d->use == Use::Attach) SetDlgItemTextA(dialog, FILEDLG_NAME, d->result);
        listDirectory(dialog, *d);
        return TRUE;
    }
    case WM_ACTIVATE:
        // Sets the help context again on each activation, as it is a shared global that other
        // windows can change.
        if (d && LOWORD(wParam) != WA_INACTIVE) HELPCAT = infoOf(d->use).help;
        return FALSE;
    case WM_COMMAND:
        if (!d) return FALSE;
        switch (LOWORD(wParam)) {
        case FILEDLG_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) onSelectionChange(dialog);
            else if (HIWORD(wParam) == LBN_DBLCLK) onOk(dialog, *d, true);
            return TRUE;
        // Enter pressed in the list leaves the focus there and acts on the selected entry. A click
        // on the button moves the focus to it, so the name field is used.
        case IDOK: onOk(dialog, *d, GetFocus() == GetDlgItem(dialog, FILEDLG_LIST)); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

int runFileDialog(HINSTANCE instance, Use use, DLGPROC proc, char* buffer) {
    // Kept so that a cancelled Attach gives back the path it started with; the other uses return
    // an empty buffer instead.
    std::string kept(buffer ? buffer : "");
    FileDialog d{use, buffer};
    const std::uint32_t saved = HELPCAT;
    HELPCAT = infoOf(use).help;
    const INT_PTR result = DialogBoxParamA(instance, "EXPORT_FILE", nullptr, proc, reinterpret_cast<LPARAM>(&d));
    HELPCAT = saved;
    // DialogBoxParamA returns -1 when the dialog cannot be created, which is handled here like a
    // cancel.
    if (result == 1) return 1;
    if (use == Use::Attach) lstrcpynA(buffer, kept.c_str(), FILE_NAME_ROOM);
    else buffer[0] = '\0';
    return 0;
}
}  // namespace

int DORECEIVEFILEDLG(HINSTANCE instance, char* name) { return runFileDialog(instance, Use::Receive, RECEIVEFILEDLGPROC, name); }
int DOIMPORTASCIIDLG(HINSTANCE instance, char* name) {
    // The buffer is read as a string at the start of runFileDialog, so it must be terminated
    // before the call.
    name[0] = '\0';
    return runFileDialog(instance, Use::Import, IMPORTASCIIDLGPROC, name);
}
int DOEXPORTASCIIDLG(HINSTANCE instance, char* name) {
    name[0] = '\0';
    return runFileDialog(instance, Use::Export, EXPORTASCIIDLGPROC, name);
}
int DOATTACHFILEDLG(HINSTANCE instance, char* path) { return runFileDialog(instance, Use::Attach, ATTACHFILEDLGPROC, path); }

// The four procedures behave alike: the use is taken from the FileDialog, not from the procedure
// that was called.
INT_PTR CALLBACK RECEIVEFILEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    return fileDialogProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK IMPORTASCIIDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    return fileDialogProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK EXPORTASCIIDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    return fileDialogProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK ATTACHFILEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    return fileDialogProc(dialog, msg, wParam, lParam);
}
