// The attached file of the message a view window shows: where it lies, the name it
// takes before a program views it, receiving a copy of it and deleting it. The
// windows that start programs and show the file are attachment_window_win.
//
// Names in a record come from any workstation: a stored name is only ever used as
// a file of the current user's mailbox directory (MAILBOXFILEPATH), and a file
// whose name MESSAGEFILENAMEOK refuses counts as missing.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "reading/view_position.h"
#include "shell/ui.h"
#include "store/mail_message.h"

// The attached file's DOS path; empty when the record has none or names no file
// of the mailbox.
std::string ATTACHMENTFILEPATH(const MAILMESSAGE& record);
// True when the record's attached file is there.
bool ATTACHMENTEXISTS(const MAILMESSAGE& record);
// Beeps and says "Message File Attachment is Missing!", owned by the view window.
void showAttachmentMissing(UiWindow owner);

// What the program for a document is found by: up to three characters after its
// first period; empty when it has none.
std::string DOCUMENTEXTENSION(std::string_view document);
// The name tried after `name` when a file of that name exists: its base (before
// the first period) gets a "0" while shorter than 8 characters, else counts up in
// decimal over characters 7 down to 1; then "." and extension. Empty when the
// counting has come all the way round (characters 1 to 7 all nines).
std::string NEXTVIEWNAME(std::string_view name, std::string_view extension);
// The name the attached file is viewed under: the document name when that is the
// stored name already (case aside); else the first of the document name and the
// names after it that MESSAGEFILENAMEOK allows and `taken` says no file has.
// Empty when the document name itself is no name for a mailbox file, or no name
// is free.
std::string CHOOSEVIEWNAME(std::string_view document, std::string_view stored,
                           const std::function<bool(std::string_view)>& taken);

// Gives the attached file of the shown record its view name and writes that name
// into the record and into its place in the folder; the folder is held meanwhile,
// and a record that cannot be written back gets its file's old name back. 1 when
// the file now lies under a name with the document's extension (renamed, or it
// had one), 0 when it keeps its stored name.
int RENAMEATTACHMENTFORVIEW(const VIEWPOSITION& at, MAILMESSAGE& shown);

// Copies the attached file byte for byte to target (created, or emptied), and says
// how it went. 1 when copied.
int COPYATTACHMENTTO(const MAILMESSAGE& record, std::string_view target);
// The same without a word: writes the attached file into out (open for writing)
// through buffer. 1 when all of it was written, 0 when a read or write fell short,
// -1 when the attached file cannot be opened.
int WRITEATTACHMENTINTO(const MAILMESSAGE& record, DosFile& out, std::span<char> buffer);

// Asks, deletes the attached file and clears the record's attachment, here and in
// its folder. An attached file that is already gone is deleted all the same. 1 when
// the record lost its attachment, 0 when the user cancelled or it could not be done.
int DELETEATTACHMENT(UiWindow owner, const VIEWPOSITION& at, MAILMESSAGE& shown);
