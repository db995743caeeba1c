// Filing: a message put into one of the user's own folders, from the create window
// that composed it or from the folder it lies in (a view window's message, the
// tagged messages of the main window).
#pragma once
#include <memory>
#include <string_view>

#include "store/mail_message.h"

// Appends a composed message, as MESSAGESCREENTOBUFFER built it, to the user's
// folder: read, asking for no receipt, the user's own copy; an attached file is not
// filed, only its document name stays in the record. 1 when filed, else 0 (also
// for a name that is no user folder's).
int FILECOMPOSEDMESSAGE(std::string_view folder, MAILMESSAGE& record, const MESSAGETEXT& text);

enum class FILINGRESULT {
    NotFiled,  // nothing was appended: the message is where it was
    Moved,     // filed and removed from where it was
    Doubled,   // filed, but still where it was too (that folder could not be had,
               // or its record there changed meanwhile)
};

// What moving one message takes: the record as it is filed, the record as it was
// read, and the text.
struct FILINGBUFFERS {
    MAILMESSAGE record;
    MAILMESSAGE asRead;
    MESSAGETEXT text;
};
// The buffers, or none after the memory report.
std::unique_ptr<FILINGBUFFERS> NEWFILINGBUFFERS();

// Moves the message at display index p of folder (count messages, as the caller saw
// them) into the user's own folder target: appended there read and asking for no
// receipt, with its text, its subject exactly as stored and a copy of its attached
// file (a renamed copy's long name kept as its document name); then removed from
// folder, but only while the record there is still the one filed. shown, when
// given, is the message as the caller showed it (GETMAILMESSAGE's form): the record
// there must be it, or nothing is filed. A message whose text or attached file
// cannot be read is not filed: filing it would lose them. Never lost, at worst
// doubled.
FILINGRESULT MOVEMAILMESSAGE(std::string_view folder, long p, long count, std::string_view target,
                             FILINGBUFFERS& buffers, const MAILMESSAGE* shown = nullptr);
