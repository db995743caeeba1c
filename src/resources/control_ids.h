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

// ---- the file-name dialog ("EXPORT_FILE")
#define FILEDLG_NAME 101             // "&Filename:"
#define FILEDLG_LIST 102             // files, "[SUBDIR]" and "[-x-]" drives, sorted
#define FILEDLG_DIRECTORY 200        // the current drive and directory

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

// ---- the address window: its two lists and five buttons --------------------------
#define ADDRESS_SELECTED_LIST 97     // "Selected Recipients" (left)
#define ADDRESS_AVAILABLE_LIST 98    // the address book on display (right)
#define ADDRESS_OK_BUTTON 99         // "&OK"
#define ADDRESS_TO_BUTTON 100        // "&To"
#define ADDRESS_CC_BUTTON 101        // "&CC"
#define ADDRESS_BCC_BUTTON 102       // "&BCC"
#define ADDRESS_DELETE_BUTTON 103    // "&Delete"

// ---- the address book dialog ("ADDRBOOKLIST") --------------------------------------
#define ADDRBOOKLIST_LIST 201        // "BOOK<tab>title" lines and server names, sorted

// ---- the personal address book ("NICKNAMELIST") and its entry dialog ("CREATE_NICKNAME")
#define NICKNAMELIST_LIST 200        // "nickname<tab>description", sorted
#define NICKNAMELIST_SELECT 201      // "&Select" (select mode only)
#define NICKNAMELIST_MODIFY 202      // "&Modify"
#define NICKNAMELIST_ADD 203         // "&Add" (Insert in the list)
#define NICKNAMELIST_DELETE 204      // "&Delete" (Del in the list)
#define CREATENICK_NAME 201          // "&Name:", up to 8 characters
#define CREATENICK_DESCRIPTION 202   // "&Description:", up to 39
#define CREATENICK_ADDRESS 203       // "&Address:", up to 250
#define CREATENICK_OK 204            // "&OK"

// ---- the save-list dialog ("SAVE_LIST") ---------------------------------------------
#define SAVELIST_NAME 201            // "&Name:", up to 8 characters
#define SAVELIST_DESCRIPTION 202     // "&Description:", up to 40
#define SAVELIST_PUBLIC 203          // "Save &Public?": in the template, always removed
#define SAVELIST_OK 204              // "&OK"

// ---- the carbon-copy dialog ("CARBON_COPY") -----------------------------------------
#define CARBONCOPY_TO 200            // "&TO:"
#define CARBONCOPY_CC 201            // "&CC:"
#define CARBONCOPY_BCC 202           // "&BCC:"
#define CARBONCOPY_OK 203            // "&OK"
#define CARBONCOPY_LISTS 204         // "&Lists": OK, then the address window

// ---- the message search dialog ("MESSAGE_SEARCH") ------------------------------------
#define MSGSEARCH_FROM 201           // "&From:", the sender criterion, up to 100 characters
#define MSGSEARCH_TEXT 202           // "&Text:", the word criterion, up to 100 characters
#define MSGSEARCH_OK 203             // "&OK": starts the search

// ---- the window list ("WINDOWLIST") and the connection list ("CONNECTIONLIST") ----
#define WINDOWLIST_LIST 200          // one caption a line; the window is the item's data
#define CONNECTIONLIST_LIST 200      // "user @ server<tab>full name<tab>connection ID"

// ---- the broadcast notice window ("ZRWinNotice") --------------------------------------
#define NOTICE_LIST 200              // one entry a message: "time<tab>sender<tab>text"
