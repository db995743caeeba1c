// Searching all of the user's folders for messages by sender or words: the matches
// are copied into the search folder "$SEARCH$", each with a note naming the folder
// it came from.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_file.h"
#include "store/mail_message.h"

// Messages copied into the search folder by the running search.
extern long SEARCHFOUNDCOUNT;

// The two criteria as the dialog takes them. The words are the word criterion split
// at blanks; a word criterion of blanks only is given but has no words, and matches
// nothing.
struct SearchCriteria {
    std::string sender;
    std::vector<std::string> words;
    bool wordsGiven = false;
};
SearchCriteria SEARCHCRITERIA(std::string_view sender, std::string_view words);

// Does a record as stored (OEM subject, fields perhaps unterminated) match? Its
// text is its inline lines, or text when it is in overflow form; an overflow
// record given no text matches only on what the subject alone decides.
bool SEARCHMATCHES(const SearchCriteria& criteria, const MAILMESSAGE& stored, const MESSAGETEXT* text);

// Called between blocks of records with SEARCHFOUNDCOUNT; false stops the search.
using SearchProgress = std::function<bool(long found)>;
// Records a search reads from a folder file at a time.
inline constexpr long SEARCH_BLOCK_RECORDS = 256;

// Searches one folder (the search folder itself never) and appends copies of its
// matches to the folder file at searchPath, counting them in SEARCHFOUNDCOUNT. The
// folder file is read once, front to back, in blocks, as far as its whole records
// go. false when progress stopped it.
bool SEARCHFOLDER(std::string_view folder, const SearchCriteria& criteria, std::string_view searchPath,
                  const SearchProgress& progress = {});

// The same for the folder file at path, which folder names.
bool SEARCHFOLDERFILE(std::string_view folder, const std::string& path, const SearchCriteria& criteria,
                      std::string_view searchPath, const SearchProgress& progress = {});

// The matches in the folder file at path, read as SEARCHFOLDERFILE reads it, each
// handed to match with its record as stored (OEM subject), its display index, the
// count taken at the start, and the open folder file (to read its text through);
// nothing is written. false when progress stopped it.
using SearchMatch = std::function<void(const MAILMESSAGE& stored, long displayIndex, long count, DosFile& file)>;
bool FINDFOLDERMATCHES(const std::string& path, const SearchCriteria& criteria, const SearchMatch& match,
                       const SearchProgress& progress = {});

// The folders a search visits, in order: the mail log, every user folder the
// mailbox directory lists, the inbox.
std::vector<std::string> SEARCHFOLDERORDER();

// Deletes any search folder, makes its file anew empty and searches every folder
// of SEARCHFOLDERORDER, telling folderShown each folder's name before it is read.
// 1 when the search folder holds a message; 0 when nothing was found (the search
// folder is deleted again); -1 when its file could not be made; -2 when progress
// stopped it (the search folder is deleted).
using SearchFolderShown = std::function<void(const std::string& folder)>;
int SEARCHALLFOLDERS(const SearchCriteria& criteria, const SearchFolderShown& folderShown,
                     const SearchProgress& progress);
