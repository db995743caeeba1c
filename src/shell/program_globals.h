// Globals the start-up sets and every window reads.
#pragma once
#include <cstdint>

extern char PROGRAM_NAME_HEADER[80];  // string 46: caption of the main window and of boxes
extern char DATE_STRING[16];          // string 51 "Date:"
extern char TIME_STRING[16];          // string 52 "Time:"
extern std::uint8_t DEFAULTCONNECTION;
extern char DEFAULT_ADDR_BOOK[50];
extern char CURRENT_FOLDER[50];

// Loads the texts above, and the folder names NEW_MAIL and MAIL_LOG, from the
// string table.
void LOADPROGRAMSTRINGS();
