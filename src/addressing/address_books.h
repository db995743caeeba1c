// The address books of the address window: what each book lists (the users of a
// file server, the personal address book, the mailing lists), the lines it shows in
// either order, what choosing a line adds to the recipients, and which book a
// recipient belongs back into.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addressing/recipient_entry.h"

// The books that are no file server, as the string table names them: "PUBLIC" (the
// users of the current mail server), "PERSONAL" (the nicknames) and "LISTS" (the
// personal and public mailing lists). Any other book name is a file server's.
std::string_view PUBLICBOOK();
std::string_view PERSONALBOOK();
std::string_view LISTSBOOK();

// The server whose users a book lists: the current mail server for "PUBLIC", the
// book name for another server's book; empty for "PERSONAL" and "LISTS".
std::string ADDRESSBOOKSERVER(std::string_view book);

// One line of a book before it is put in order: what choosing it adds (a user name,
// a nickname, "##" and a personal list, "#" and a group) and the full name or
// description shown beside it.
struct AVAILENTRY {
    std::string name;
    std::string detail;
};

// Cuts the first column of a line in full-name order to what the list can show
// (the window measures it); none leaves it whole.
using ColumnFit = std::function<void(std::string&)>;

// The line in user-name order (byFullName 0): name, tab, detail; in full-name order:
// the detail cut by fit, tab, name.
std::string AVAILABLELINE(const AVAILENTRY& entry, int byFullName, const ColumnFit& fit = {});
// What a line adds: in full-name order the text after the tab; in user-name order
// the line cut at its first blank, "@", tab or period.
std::string AVAILABLELINENAME(std::string_view line, int byFullName);

// The users of the book's server that are not hidden (a full name beginning with a
// period) and not among the recipients already. The server is attached for the
// scan and left again, the preferred connection as before. 1; -1 when the server
// cannot be attached: "Cannot Attach to File Server %s!" has been shown and there
// are no lines.
int BUILDAVAILLISTTABFILE(std::string_view book, const RECIPIENTLIST& recipients,
                          std::vector<AVAILENTRY>& lines);
// The nicknames of the personal address book whose addresses are not among the
// recipients; a missing book has none.
void BUILDAVAILLISTPERSONALBOOK(const RECIPIENTLIST& recipients, std::vector<AVAILENTRY>& lines);
// Every personal mailing list ("##NAME", its description).
void BUILDAVAILLISTPERSONALLISTS(std::vector<AVAILENTRY>& lines);
// Every group of the preferred server that is not hidden ("#NAME", its full name).
void BUILDAVAILLISTPUBLICLISTS(std::vector<AVAILENTRY>& lines);

// Every line of a book, in the order given, from the sources the book stands for.
// 1; -1 when the book's server cannot be attached (reported; no lines).
int AVAILABLELINES(std::string_view book, const RECIPIENTLIST& recipients, int byFullName,
                   const ColumnFit& fit, std::vector<std::string>& lines);

// Whether the recipient address belongs in the book on display, with the name and
// full name (or nickname and description) of its line: a nickname whose address it
// is, or a user of the book's server that is not hidden. 1 or 0; always 0 for
// "LISTS".
int FINDUSER(std::string& name, std::string& fullName, std::string_view address, std::string_view book);

// What choosing a line of the available list added.
struct ADDEDRECIPIENTS {
    std::vector<std::size_t> entries;  // places in the recipient list of the new entries
    bool members = false;              // they are the members of a list or group
    std::string expandedList;          // "##NAME" when a personal list was chosen
};
// Adds the recipients a line of the book stands for: a personal list's members (with
// the kind stored for each when kind is 255, else kind), a group's members that are
// not hidden, or the user or nickname itself (kind 255 is To for these). A list that
// cannot be read adds nothing; a member that cannot be appended (memory) is left out.
void ADDAVAILABLELINE(std::string_view line, std::string_view book, int byFullName, unsigned kind,
                      RECIPIENTLIST& recipients, ADDEDRECIPIENTS& added);

// The lines of the address book dialog: the three books, each with a tab and its
// title, then every file server the preferred server knows but the current one.
std::vector<std::string> ADDRESSBOOKCHOICES();
