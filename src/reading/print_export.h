// The printout of a message, as printed to the printer port and exported to text
// files, and the port itself: opened and written like a file, with a form feed at
// the end unless a network capture of the port adds its own.
#pragma once
#include <string>
#include <string_view>

#include "store/mail_message.h"

// The longest printer port name ("VLLPT") and the port when none is set.
inline constexpr std::size_t PRINTER_PORT_CHARS = 99;
inline constexpr const char* DEFAULT_PRINTER_PORT = "LPT1";

// The lines of a message as written: the header framed by dashes, the To, From and
// Subject lines and the text's lines, each ended by CR LF. date and time are the
// record's, as the program shows them. ownCopy: the owner's own copy or a message
// of a create window, whose addressee is in user and host and whose sender is the
// current user.
std::string PRINTOUTTEXT(const MAILMESSAGE& record, const MESSAGETEXT& text, std::string_view date,
                         std::string_view time, bool ownCopy);
// 76 dashes and CR LF.
std::string LINEOFDASHES();
// "Message Printout requested by USER (Full Name)" and an empty line.
std::string PRINTBANNER();

// 1 when the output to port must end with a form feed: every port but a captured
// LPT1-LPT3 (or PRN) whose capture does not suppress the network's own form feed.
int NEEDTOADDFORMFEED(std::string_view port);

// Prints banner and printout to port as one job: "Message Printed to %s" when
// showResult, "Error Printing Message to %s" on failure. 1 when printed.
int PRINTTOPORT(std::string_view port, std::string_view printout, bool showResult);
// Copies a file unchanged to port, asking first when it fails the text test. 1 when
// printed; 0 on failure (reported) or when the user declined.
int PRINTFILETOPORT(std::string_view path, std::string_view port, bool showResult);

// Appends printout to an export file the file-name dialog accepted, then says so.
// A file that cannot be opened by now ends it without a word. 1 when written.
int EXPORTTOFILE(std::string_view path, std::string_view printout);
