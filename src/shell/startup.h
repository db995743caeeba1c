// The portable steps of the program's start-up and exit: choosing the mail server,
// learning who the user is, and the per-user settings file.
#pragma once

// Saves the shell's preferred connection, then makes the server named by "VLSERVER"
// (else "ZRSERVER") the mail server when one is configured. False, after telling the
// user with message 158, when that server cannot be used; the shell's preferred
// connection is then as it was. With none configured, false after message 165 when
// the workstation is not logged in to its preferred server.
bool CHOOSEMAILSERVER();

// DEFAULTCONNECTION, PREFERREDCONNECTION and the identity globals from the shell's
// preferred connection; the store's mailbox becomes the user's.
void LOADIDENTITY();
// PREFERREDCONNECTION and the identity globals again, for a change of mail server.
void READIDENTITY();

// Reads "VELANTRW.INI" from the mailbox directory into INIPARMS (zeros for what the
// file does not have) and checks its rectangle against the screen.
void LOADSETTINGSFILE(int screenWidth, int screenHeight);
// Writes INIPARMS afresh; false, and nothing said, when it cannot be saved.
bool SAVESETTINGSFILE();

// Puts the shell's preferred connection back as the program found it.
void RESTOREPREFERREDCONNECTION();
