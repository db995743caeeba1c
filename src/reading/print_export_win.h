// Printing and exporting the message of a window, and printing a file: the port is
// the "VLLPT" setting of the profile or the environment, else LPT1.
#pragma once
#include <windows.h>

#include <string>

#include "store/mail_message.h"

// The printer port the settings name.
std::string PRINTERPORTNAME();

// Prints a message (a view window's, or one a create window built) with the
// banner: 1 when printed. showResult: "Message Printed to %s" afterwards.
int PRINTMAILMESSAGE(const MAILMESSAGE& record, const MESSAGETEXT& text, bool showResult);
// Asks for a file with the export dialog and appends the message's printout to it.
void EXPORTMAILMESSAGE(const MAILMESSAGE& record, const MESSAGETEXT& text);
// Prints a file unchanged (an attached file): 1 when printed, 0 on failure or when
// the user declined a binary file.
int PRINTFILE(const char* path, bool showResult);
