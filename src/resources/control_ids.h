// Ids of the controls in the program's dialogs and windows: those of the dialog
// templates and those the windows create themselves. The dialog script and the code
// take them from here alone; buttons that end a dialog with a window's command carry
// that command's number (commands.h), and OK and Cancel are the system's IDOK and
// IDCANCEL.
//
// The resource compiler reads this file too: nothing but #define lines and comments.
#pragma once

// A static text or icon the program never addresses.
#define CONTROL_UNNAMED (-1)

// ---- the generic dialogs ("REPLACE_FILE", "FILE_EXISTS") and progress box ("GENERIC")
#define GENERICDLG_TEXT 300          // the text DOGENERICDLG is given: the file's name
#define FILE_EXISTS_OVERWRITE 101    // "&Overwrite" of "FILE_EXISTS"; "&Append" is IDOK
#define GENERIC_LINE1 101            // the progress box's two lines of text
#define GENERIC_LINE2 102

// ---- the about box ("ABOUT_BOX") and the start-up box ("NEW_MAIL_CHECK") --------
// The template keeps an id in a word: -2 and -3 read back as 65534 and 65533.
#define ABOUT_TITLE_BAND (-2)        // the blue band behind product and version
#define ABOUT_PANEL (-3)             // the gray panel below it
#define ABOUT_PRODUCT 200            // "Velantrix! E-Mail"
#define ABOUT_VERSION 201            // VERSION_STRING
#define ABOUT_MAKERS_MOTTO 202       // the bottom line; the start-up box's progress text
#define ABOUT_MOTTO 203              // the motto over four lines, beside the notice
#define ABOUT_RULE 300               // the separating lines

// ---- the folder list ("FOLDERLIST") and its create/modify dialog ("CREATE_FOLDER")
#define FOLDERLIST_LIST 200          // "name<tab>description", sorted
#define FOLDERLIST_SELECT 201        // "&Select"
#define FOLDERLIST_CREATE 202        // "&Create" (Insert in the list)
#define FOLDERLIST_DELETE 203        // "&Delete" (Del in the list)
#define FOLDERLIST_MODIFY 204        // "&Modify"
#define CREATEFOLDER_NAME_LABEL 101  // "&Name:"
#define CREATEFOLDER_DESCRIPTION_LABEL 102  // "&Description:"
#define CREATEFOLDER_NAME 103        // up to 8 characters
#define CREATEFOLDER_DESCRIPTION 104 // up to 30 characters
#define CREATEFOLDER_OK 105          // "&OK"

// ---- view window ----------------------------------------------------------------
#define VIEW_BODY 0                  // the read-only text of the message

// ---- create window: its four fields, in their cycle order; also their places in
// the window's table of fields
#define CREATE_TO 0
#define CREATE_FROM 1
#define CREATE_SUBJECT 2
#define CREATE_BODY 3
