// Drafts: an unfinished message kept in the inbox as a record with status 'F'. Its
// recipients and attached file's path travel as header lines at the top of its
// text grid, which the reader takes off again before the text reaches an editor.
// Any workstation may append such a record to an inbox, so the reader trusts
// nothing of it: it keeps what is valid and never reads past the grid.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "addressing/recipient_entry.h"
#include "store/mail_message.h"

// "TO:" and two FFh bytes: the first recipient line.
inline constexpr char DRAFT_MSG_TO_HEADER[] = "TO:\xFF\xFF";
inline constexpr std::size_t DRAFT_TO_HEADER_SIZE = 5;
// "DOCUMENT:" and two FFh bytes: the attachment line.
inline constexpr char DRAFT_MSG_DOCUMENT_HEADER[] = "DOCUMENT:\xFF\xFF";
inline constexpr std::size_t DRAFT_DOCUMENT_HEADER_SIZE = 11;
// Five FFh bytes end each block.
inline constexpr char DRAFT_BLOCK_END[] = "\xFF\xFF\xFF\xFF\xFF";

// The recipient as a header line holds it: user, "/", server, with "(CC)" or
// "(BCC)" after the address text for those kinds (so at the end of the server, or of
// the user when the address names none).
std::string DRAFTRECIPIENTFORM(const RECIPIENTENTRY& entry);

// What writing the header kept of the message.
struct DraftHeaderWritten {
    int recipientsSaved = 0;     // entries written, from the first on
    bool attachmentSaved = false;
};

// Puts the header lines above the body of text: the recipients in order as long as
// they and the block end fit under the 300 lines together with the body (a body of
// 299 lines leaves room for none), then the attachment path when there is one. A
// recipient or a path longer than its line goes on in continuation lines. Room for
// the attachment lines is kept before recipients are written; a path that does not
// fit beside the body, or is longer than a create window holds, is not written. No
// body line is ever pushed off the grid.
DraftHeaderWritten DRAFTWRITEHEADER(MESSAGETEXT& text, const RECIPIENTLIST& recipients,
                                    std::string_view attachPath);

// Takes the header lines off text (the body moves up to line 0) and gives the
// recipients in canonical form with their kinds, and the attachment path (empty
// when none). Entries that cannot name a user (no user, a user or server name longer
// than a bindery name, bytes no name holds, a text longer than an entry) are dropped
// with their lines; a recipient block without its end takes the rest of the grid.
// A path longer than a create window holds is dropped.
void DRAFTREADHEADER(MESSAGETEXT& text, RECIPIENTLIST& recipients, std::string& attachPath);

// Whether the path a draft names may be attached again.
enum class DraftAttachment {
    None,     // the draft names no file
    Usable,   // a plain file that is there: the user is told before it goes along
    Missing,  // well formed, but no such file any more
    Refused,  // no path a user could have picked (wildcards, device names, climbing
              // components, control bytes, too long)
};
DraftAttachment DRAFTATTACHMENTCHECK(std::string_view path);
