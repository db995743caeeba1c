/*
 * Defines the program-wide text buffers and, when start-up asks, copies string table texts into
 * the fixed-size ones.
 */
#include "shell/program_globals.h"

#include <algorithm>

#include "resources/string_table.h"
#include "store/mail_folders.h"

char PROGRAM_NAME_HEADER[80] = "";
char DATE_STRING[16] = "";
char TIME_STRING[16] = "";
std::uint8_t DEFAULTCONNECTION = 0;
char DEFAULT_ADDR_BOOK[50] = "";
char CURRENT_FOLDER[50] = "";

namespace {
template <std::size_t N>
void load(char (&out)[N], unsigned n) {
    const std::string_view text = STRINGTABLETEXT(n);
    // One byte stays free for the NUL: a 20-character text meant for DATE_STRING is cut to 15.
    const std::size_t len = std::min(text.size(), N - 1);
    text.copy(out, len);
    out[len] = '\0';
}
}  // namespace

void LOADPROGRAMSTRINGS() {
    load(PROGRAM_NAME_HEADER, 46);  // "Velantrix! Electronic Mail System"
    load(DATE_STRING, 51);          // "Date:"
    load(TIME_STRING, 52);          // "Time:"
    load(NEW_MAIL, 63);             // "NEW-Mail"
    load(MAIL_LOG, 64);             // "Mail-Log"
}
