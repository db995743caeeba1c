/*
 * Lays out a message's record and text grid as one printout and sends it either to the configured
 * printer port or to the end of a file picked in a dialog. An existing file is printed through the
 * same port, which is looked up again for each job.
 */
#include "reading/print_export_win.h"

#include "reading/file_dialogs_win.h"
#include "reading/file_names.h"
#include "reading/print_export.h"
#include "shell/settings.h"
#include "shell/window_globals_win.h"

namespace {
// Every record of a create window, like the owner's own copy, names its addressee.
std::string printoutOf(const MAILMESSAGE& record, const MESSAGETEXT& text) {
    return PRINTOUTTEXT(record, text, RECORDDATETEXT(record.date), RECORDTIMETEXT(record.date),
                        record.own_mark == MARK_SET);
}
}  // namespace

std::string PRINTERPORTNAME() {
    char port[PRINTER_PORT_CHARS + 1] = {};
    GETPROFILEENVSTRING(PROFILE_SECTION, "VLLPT", DEFAULT_PRINTER_PORT, port, sizeof port);
    return port;
}

int PRINTMAILMESSAGE(const MAILMESSAGE& record, const MESSAGETEXT& text, bool showResult) {
    return PRINTTOPORT(PRINTERPORTNAME(), printoutOf(record, text), showResult);
}

void EXPORTMAILMESSAGE(const MAILMESSAGE& record, const MESSAGETEXT& text) {
    char name[FILE_NAME_ROOM] = "";
    // Nothing is laid out or written when the dialog returns false, as name then holds no accepted
    // file.
    if (!DOEXPORTASCIIDLG(HINST, name)) return;
    EXPORTTOFILE(name, printoutOf(record, text));
}

int PRINTFILE(const char* path, bool showResult) { return PRINTFILETOPORT(path, PRINTERPORTNAME(), showResult); }
