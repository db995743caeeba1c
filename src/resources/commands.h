// Command numbers of the program's windows: the items of their menus, the main
// window's accelerators, the keys the window procedures turn into commands, and the
// commands and timer ticks the windows send one another. The resource scripts and
// the code take them from here alone.
//
// The resource compiler reads this file too: nothing but #define lines and comments.
//
// Each window numbers its own commands, so one number means different things in
// different windows (90 is the next window in the view window and help in the
// address window). A window's Window pop-up and Help pop-up pass their commands on
// to the main window's: they post MAIN_CMD_HELP, MAIN_CMD_HELPINDEX and
// MAIN_CMD_ABOUT.
#pragma once

// ---- main window ("ZRWin"; menus "ZRWinMain" and "ZRWinTag") ---------------------
#define MAIN_CMD_CHANGEFOLDER 11    // "&Change Folder\tF9"
#define MAIN_CMD_EXIT 12            // "E&xit"
#define MAIN_CMD_PURGEMAILLOG 13    // "P&urge Registered Mail Log"
#define MAIN_CMD_FILE 14            // "&File Message in Folder\tShift+F9"
#define MAIN_CMD_REPLY 15           // "&Reply", "&Resend" in the mail log
#define MAIN_CMD_FORWARD 16         // "F&orward"
#define MAIN_CMD_PRINT 17           // "&Print"
#define MAIN_CMD_CREATE 20          // "&Create" (F2, Insert)
#define MAIN_CMD_READ 30            // "&Read" (Enter, double click)
#define MAIN_CMD_DELETE 40          // "&Delete\tDel"
#define MAIN_CMD_SEARCH 50          // "&Search" (Alt+F9)
#define MAIN_CMD_INBOX 60           // Esc: back to the inbox
#define MAIN_CMD_MAILLOG 70         // "Mail &Log" (F8); "&New Mail" away from the inbox
#define MAIN_CMD_ADDRESSBOOK 80     // "Personal &Address Book\tF7"
#define MAIN_CMD_F4 81              // F4 gives it; the main window does nothing with it
#define MAIN_CMD_CHANGESERVER 84    // "&Change File Server"
#define MAIN_CMD_NEXTWINDOW 90      // "&Next\tF6"
#define MAIN_CMD_PREVIOUSWINDOW 91  // "&Previous\tShift+F6"
#define MAIN_CMD_WINDOWLIST 92      // "&List\tCtrl+F6"
// Help at HELPCAT for whatever is in front. Every window's help item and F1, in
// boxes and dialogs too, post it here with the window as the parameter.
#define MAIN_CMD_HELP 100           // "&Help for Main Menu"
#define MAIN_CMD_HELPINDEX 101      // "Help &Index"
#define MAIN_CMD_ABOUT 102          // "&About Velantrix! ..."
#define MAIN_CMD_REFRESH 200        // recount the folder and repaint the list
#define MAIN_CMD_TAG 500            // "&Tag" / "End &Tag Mode" / "E&xit Tag Mode" (Esc)
#define MAIN_CMD_TAGONE 501         // tag or untag the selected message (Enter, Space)
#define MAIN_CMD_TAGALL 502         // "Tag &All"
// Broadcast messages shown in the notice window, or only taken; in the Utilities
// pop-up, checked while on. Tag mode has no Utilities pop-up and ignores it.
#define MAIN_CMD_BROADCASTS 600     // "&Broadcast Notices"

// Timer ids of the main window. Other windows send it a tick of id
// MAIN_TIMER_TICK when its folder may have changed: the timer routine runs at once.
#define MAIN_TIMER_TICK 0
#define MAIN_TIMER_FOLDER 1         // every ten seconds: has the folder file changed?
#define MAIN_TIMER_FOCUS 2          // once after a start with new mail: take the focus

// ---- footer ("ZRWinFoot") ---------------------------------------------------------
#define FOOTER_CMD_REPORT 10        // the selection and the count (FOOTERREPORTPARAM)

// ---- view window ("ZRWinView"; menu "ZRWINVIEW") -------------------------------
#define VIEW_CMD_FILE 10            // "&File Message in Folder\tShift+F9"
#define VIEW_CMD_PRINT 11           // "&Print Message"
#define VIEW_CMD_EXPORT 12          // "&Export/Save to ASCII File"
#define VIEW_CMD_NICKNAME 13        // "Create &Nickname for Sender\tF7"
#define VIEW_CMD_EXIT 14            // "E&xit"
#define VIEW_CMD_DELETE 20          // "&Delete\tDel"
#define VIEW_CMD_REPLY 30           // "&Reply", "&Resend" in the mail log (F3)
#define VIEW_CMD_FORWARD 40         // "F&orward" (F4)
#define VIEW_CMD_NEXT 50            // "&Next" (+)
#define VIEW_CMD_PREVIOUS 60        // "&Previous" (-)
#define VIEW_CMD_COPY 70            // "&Copy\tCtrl+Ins"
#define VIEW_CMD_SELECTALL 71       // "&Select All"
#define VIEW_CMD_FONT 72            // "Toggle Message &Font"
#define VIEW_CMD_VIEWATTACH 80      // "&View\tF2" of the Attachment sub-menu
#define VIEW_CMD_RECEIVEATTACH 81   // "&Receive\tF5"
#define VIEW_CMD_DELETEATTACH 82    // "&Delete"
#define VIEW_CMD_PRINTATTACH 83     // "&Print"
#define VIEW_CMD_NEXTWINDOW 90      // "&Next\tF6"
#define VIEW_CMD_PREVIOUSWINDOW 91  // "&Previous\tShift+F6"
#define VIEW_CMD_WINDOWLIST 92      // "&List\tCtrl+F6"
#define VIEW_CMD_HELP 100           // "&Help for Read Message"
#define VIEW_CMD_KEYSHELP 101       // "Message &Editing Keys"
#define VIEW_CMD_HELPINDEX 102      // "Help &Index"
#define VIEW_CMD_ABOUT 103          // "&About Velantrix! ..."
// A create window opened from this one hands over the field that Tab leaves it
// for (the parameter); Tab in the view window gives that field the focus again.
#define VIEW_CMD_HANDBACK 200
#define VIEW_CMD_LOAD 201           // read the message at the view position and show it

// ---- create window ("ZRWinCreate"; menu "ZRWINCREATE") -------------------------
#define CREATE_CMD_UNDO 11            // "&Undo\tAlt+BkSp"
#define CREATE_CMD_CUT 12             // "Cu&t\tShift+Del"
#define CREATE_CMD_COPY 13            // "&Copy\tCtrl+Ins"
#define CREATE_CMD_PASTE 14           // "&Paste\tShift+Ins"
#define CREATE_CMD_CLEAR 15           // "C&lear Message\tF8"
#define CREATE_CMD_SELECTALL 16       // "&Select All"
#define CREATE_CMD_FONT 17            // "Toggle Message &Font"
#define CREATE_CMD_CARBONCOPY 20      // "&Carbon Copy"
#define CREATE_CMD_ADDRESSBOOK 21     // F7: a name from the personal address book
#define CREATE_CMD_ADDRESSLISTS 22    // "&Address Lists" (F2, Insert in To)
#define CREATE_CMD_FILE 30            // "&File Message in Folder\tShift+F9"
#define CREATE_CMD_PRINT 31           // "&Print Message"
#define CREATE_CMD_EXPORT 32          // "&Export/Save to ASCII File"
#define CREATE_CMD_IMPORT 33          // "&Import from ASCII File"
#define CREATE_CMD_EXIT 34            // "E&xit"
#define CREATE_CMD_SEND 40            // "&Send\tShift+F10"
#define CREATE_CMD_SENDREGISTERED 41  // "Send &Registered\tAlt+F10"
#define CREATE_CMD_SAVEDRAFT 42       // "Save &Draft" (Ctrl+F10); also a button of "MESSAGE_SAVE"
#define CREATE_CMD_ATTACH 50          // "&Attachment\tF5"
#define CREATE_CMD_NEXTWINDOW 90      // "&Next\tF6"
#define CREATE_CMD_PREVIOUSWINDOW 91  // "&Previous\tShift+F6"
#define CREATE_CMD_WINDOWLIST 92      // "&List\tCtrl+F6"
#define CREATE_CMD_HELP 100           // "&Help for Create Message" (F1)
#define CREATE_CMD_KEYSHELP 101       // "Message &Editing Keys"
#define CREATE_CMD_HELPINDEX 102      // "Help &Index"
#define CREATE_CMD_ABOUT 103          // "&About Velantrix! ..."
// Sent to the body field: the caret goes to the end of the text, as Ctrl+End would.
#define CREATE_CARET_TO_END 45233

// ---- attachment window ("ZRWinAttach"; menu "ZRWINATTACH") ---------------------
#define ATTACH_CMD_RECEIVE 10         // "&Receive\tF5"
#define ATTACH_CMD_EXIT 11            // "E&xit"
#define ATTACH_CMD_DELETE 12          // "&Delete"
#define ATTACH_CMD_PRINT 13           // "&Print"
#define ATTACH_CMD_COPY 20            // "&Copy\tCtrl+Ins"
#define ATTACH_CMD_SELECTALL 21       // "&Select All"
#define ATTACH_CMD_NEXTWINDOW 90      // "&Next\tF6"
#define ATTACH_CMD_PREVIOUSWINDOW 91  // "&Previous\tShift+F6"
#define ATTACH_CMD_WINDOWLIST 92      // "&List\tCtrl+F6"
#define ATTACH_CMD_HELP 100           // "&Help for Attached Files"
#define ATTACH_CMD_KEYSHELP 101       // "&Editing Keys"
#define ATTACH_CMD_HELPINDEX 102      // "Help &Index"
#define ATTACH_CMD_ABOUT 103          // "&About Velantrix! ..."

// ---- address window ("ZRWinAddress"; menu "ZRWINADDRESS") ----------------------
#define ADDRESS_CMD_OK 10             // "&OK" button; also what a close with changes runs
#define ADDRESS_CMD_SAVELIST 11       // "&Save List Permanent"
#define ADDRESS_CMD_EXIT 12           // "E&xit"
#define ADDRESS_CMD_CLEAR 13          // "C&lear"
#define ADDRESS_CMD_OTHERBOOKS 20     // "&Other Address Books" (F2)
#define ADDRESS_CMD_PERSONALBOOK 25   // "&Personal Address Book" (F7)
#define ADDRESS_CMD_PUBLICBOOK 26     // "P&ublic Address Book"
#define ADDRESS_CMD_MAILINGLISTS 27   // "Mailing &Lists"
#define ADDRESS_CMD_EDITPERSONAL 30   // "Edit &Personal Address Book"
#define ADDRESS_CMD_SORTBYUSER 40     // "by &User Name"
#define ADDRESS_CMD_SORTBYNAME 41     // "by &Full Name"
#define ADDRESS_CMD_HELP 90           // "&Help for Address Lists"
#define ADDRESS_CMD_HELPINDEX 91      // "Help &Index"
#define ADDRESS_CMD_ABOUT 92          // "&About Velantrix! ..."
#define ADDRESS_CMD_TO 100            // "&To" button: the last-focused list, kind To
#define ADDRESS_CMD_CC 101            // "&CC" button: kind CC
#define ADDRESS_CMD_BCC 102           // "&BCC" button: kind BCC
#define ADDRESS_CMD_DELETE 103        // "&Delete" button: delete in the last-focused list
// Commands the address window sends its two lists (the kind in the parameter's
// low word, or ADDRESS_KIND_STORED for Enter and a double click).
#define ADDRESSLIST_CMD_ADD 201       // available list: add the line; selected: change its kind
#define ADDRESSLIST_CMD_DELETE 202    // available list: delete a personal list; selected: remove
#define ADDRESS_KIND_STORED 255
