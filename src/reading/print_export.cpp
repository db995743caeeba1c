#include "reading/print_export.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "platform/dos/dos_file.h"
#include "platform/help/help_contexts.h"
#include "reading/file_names.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/field_text.h"
#include "store/record_ops.h"

namespace {
constexpr unsigned kExported = 22;      // "Message Exported to File:\r %s"
constexpr unsigned kPrinted = 23;       // "Message Printed to %s"
constexpr unsigned kPrintError = 24;    // "Error Printing Message to %s"
constexpr unsigned kBanner = 25;        // "Message Printout requested by %s (%s)\r\n\r\n"
constexpr unsigned kToLabel = 55;       // "To:"
constexpr unsigned kFromLabel = 56;     // "From:"
constexpr unsigned kSubjectLabel = 57;  // "Subject:"
constexpr unsigned kMessageLabel = 58;  // "Message:"
constexpr unsigned kBinaryPrint = 159;  // "Attached File is Binary.\rDo you still wish to print the file?"
constexpr unsigned kCannotAccess = 21;  // "Cannot Access File:  %s"

constexpr char kFormFeed = '\x0C';
constexpr std::size_t kCopyBuffer = 4096;
// Get Specific Capture Flags: the reply's print flags and "captured" bytes.
constexpr std::size_t kCaptureReply = 63;
constexpr std::size_t kPrintFlags = 1;
constexpr std::size_t kLptCaptured = 42;
constexpr std::uint8_t kSuppressFormFeed = 0x08;

// "%10s  %s" and CR LF: the label right-aligned in ten columns.
std::string labelled(std::string_view label, std::string_view value) {
    char head[16];
    std::snprintf(head, sizeof head, "%10.*s  ", static_cast<int>(label.size()), label.data());
    return head + std::string(value) + "\r\n";
}

std::string nameAndAddress(std::string_view name, std::string_view address) {
    return std::string(name) + " (" + std::string(address) + ")";
}

std::string currentUserAddress() {
    return std::string(currentUser()) + " @ " + std::string(currentServer());
}

std::string fullName() { return std::string(FIELDTEXT(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME)); }

std::string text(unsigned n, std::string_view arg) {
    char out[400];
    std::snprintf(out, sizeof out, STRING(n), std::string(arg).c_str());
    return out;
}

void report(unsigned n, std::string_view arg, unsigned icon, std::uint32_t help) {
    MESSAGEERRORBOX(nullptr, text(n, arg), PROGRAM_NAME_HEADER, VL_MB_OK | icon, help);
}

int printError(std::string_view port) {
    report(kPrintError, port, VL_MB_ICONERROR, HELP_PRINT_ERROR);
    return 0;
}

// The port for one job, at its end: the printer port (a captured one's job), or a
// file name, created when it is not there and otherwise kept.
DosFile openPort(std::string_view port) {
    DosFile file = DOSOPENPRINTER(port);
    if (file) file.seek(0, DosSeek::End);
    return file;
}

bool putText(DosFile& file, std::string_view bytes) {
    return bytes.empty() || file.write(bytes.data(), bytes.size()) > 0;
}

// A job the port's close could not hand on (a spooled job not made ready, or one a
// write failed in, which the close takes back) was not printed, whatever went into it.
bool endJob(DosFile& port, std::string_view name) {
    if (NEEDTOADDFORMFEED(name)) port.write(&kFormFeed, 1);
    return port.close();
}
}  // namespace

std::string LINEOFDASHES() { return std::string(TEXT_LINE_CHARS, '-') + "\r\n"; }

std::string PRINTBANNER() {
    char out[300];
    std::snprintf(out, sizeof out, STRING(kBanner), std::string(currentUser()).c_str(), fullName().c_str());
    return out;
}

std::string PRINTOUTTEXT(const MAILMESSAGE& record, const MESSAGETEXT& grid, std::string_view date,
                         std::string_view time, bool ownCopy) {
    const std::string self = nameAndAddress(fullName(), currentUserAddress());
    const std::string other = nameAndAddress(FIELDTEXT(record.from_name), RECORDADDRESS(record));
    std::string out = LINEOFDASHES();
    char line[120];
    std::snprintf(line, sizeof line, "%10s  %.*s    %s  %.*s\r\n", DATE_STRING, static_cast<int>(date.size()),
                  date.data(), TIME_STRING, static_cast<int>(time.size()), time.data());
    out += line;
    out += LINEOFDASHES();
    out += labelled(STRING(kToLabel), ownCopy ? other : self);
    out += labelled(STRING(kFromLabel), ownCopy ? self : other);
    out += labelled(STRING(kSubjectLabel), FIELDTEXT(record.subject));
    out += LINEOFDASHES();
    out += std::string(STRING(kMessageLabel)) + "\r\n\r\n";
    const int lines = COUNTMESSAGELINES(grid);
    for (int i = 0; i < lines; ++i) out += std::string(FIELDTEXT(grid[static_cast<std::size_t>(i)])) + "\r\n";
    return out;
}

int NEEDTOADDFORMFEED(std::string_view port) {
    int printer = 0;
    auto is = [&](std::string_view word, std::size_t n) {
        if (port.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(port[i])) != word[i]) return false;
        return true;
    };
    if (port.size() == 3 && is("PRN", 3)) printer = 1;
    else if (is("LPT", 3) && port.size() >= 4) printer = port[3] - '0';
    if (printer < 1 || printer > 3) return 1;
    std::array<std::uint8_t, kCaptureReply> flags{};
    NetWareRegisters regs;
    regs.ah = 0xB8;
    regs.al = 0x02;
    regs.dx = static_cast<std::uint16_t>((printer - 1) << 8);
    regs.cx = static_cast<std::uint16_t>(flags.size());
    regs.esBx = flags.data();
    regs.replySize = flags.size();
    NETWAREREQUEST(regs);
    if (regs.al == 0 && flags[kLptCaptured] != 0 && !(flags[kPrintFlags] & kSuppressFormFeed)) return 0;
    return 1;
}

int PRINTTOPORT(std::string_view port, std::string_view printout, bool showResult) {
    DosFile file = openPort(port);
    if (!file) return printError(port);
    if (!putText(file, PRINTBANNER())) {
        file.discard();  // a captured port's job taken back, never printed half
        return printError(port);
    }
    putText(file, printout);  // the layout's own write errors go unnoticed, as the banner's did not
    if (!endJob(file, port)) return printError(port);
    if (showResult) report(kPrinted, port, VL_MB_ICONINFORMATION, HELP_MESSAGES_PRINTED);
    return 1;
}

int PRINTFILETOPORT(std::string_view path, std::string_view port, bool showResult) {
    if (!CHECKBINARYFILE(path)) {
        UI().beep();
        if (MESSAGEERRORBOX(nullptr, STRING(kBinaryPrint), PROGRAM_NAME_HEADER, VL_MB_OKCANCEL | VL_MB_ICONERROR,
                            HELP_BINARY_PRINT) != VL_IDOK)
            return 0;
    }
    std::string buffer(kCopyBuffer, '\0');
    DosFile source = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!source) {
        UI().beep();
        report(kCannotAccess, path, VL_MB_ICONERROR, HELP_CANNOT_ACCESS_FILE);
        return 0;
    }
    DosFile file = openPort(port);
    if (!file) return printError(port);
    void* wait = BEGINWAIT();
    bool wrote = true;
    for (std::int64_t n; wrote && (n = source.read(buffer.data(), buffer.size())) > 0;)
        wrote = file.write(buffer.data(), static_cast<std::size_t>(n)) > 0;
    wrote = endJob(file, port) && wrote;
    ENDWAIT(wait);
    if (!wrote) return printError(port);
    if (showResult) report(kPrinted, port, VL_MB_ICONINFORMATION, HELP_MESSAGES_PRINTED);
    return 1;
}

int EXPORTTOFILE(std::string_view path, std::string_view printout) {
    DosFile file = DOSOPEN(path, DosAccess::Write, DosShare::DenyWrite);
    if (!file) return 0;
    file.seek(0, DosSeek::End);
    putText(file, printout);
    file.close();
    report(kExported, path, VL_MB_ICONINFORMATION, HELP_MESSAGE_EXPORTED);
    return 1;
}
