/*
 * Keeps a user's mail folders as files in the mailbox directory: a folder file of message records
 * and, beside it, a ".DES" file with the description. Names typed by the user pass through
 * CUTFOLDERNAME and are then checked with USERFOLDERNAMEOK before listing, saving or reading a
 * description touches a file. Paths come from mailFolderPath, which works for CURRENT_USER. A
 * remembered stamp and size, shared by folderChanged and rememberFolder, tell whether a folder
 * file has changed since the last look.
 */
#include "store/mail_folders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "netware/bindery.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "resources/string_table.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_utils.h"

char NEW_MAIL[16] = "";
char MAIL_LOG[16] = "";
std::uint32_t NEWMAILUPDATESTAMP = 0;

namespace {
constexpr unsigned kInboxName = 63;    // "NEW-Mail"
constexpr unsigned kMailLogName = 64;  // "Mail-Log"
constexpr std::size_t kExtensionChars = 4;  // ".FLD", ".DES"

// The folder's size at the moment of NEWMAILUPDATESTAMP: DOS times step by two
// seconds, so a second append within the same two seconds shows only in the size.
std::uint32_t rememberedSize = 0;

bool fileExists(std::string_view path) {
    DosSearch search;
    DosFindData found;
    return !path.empty() && search.first(path, DOS_ATTR_NORMAL, found) == 0;
}

// The folder file's path with its extension replaced by ".DES".
std::string descriptionPath(const std::string& folderPath) {
    // "WORK.FLD" loses its last four characters and becomes "WORK.DES"; a path too short to hold
    // an extension gives an empty one.
    if (folderPath.size() < kExtensionChars) return {};
    return folderPath.substr(0, folderPath.size() - kExtensionChars) + ".DES";
}

// A description as it is shown and stored: up to the first control character,
// at most 30 characters.
std::string descriptionText(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && n < FOLDER_DESCRIPTION_CHARS && static_cast<unsigned char>(text[n]) >= 0x20) ++n;
    return std::string(text.substr(0, n));
}

bool writeDescription(const std::string& folderPath, std::string_view description) {
    // The file always has the full fixed size, with zeros after the text. FOLDER_DESCRIPTION_CHARS
    // must not exceed FOLDER_DESCRIPTION_SIZE, or the copy below would run past the array.
    std::array<char, FOLDER_DESCRIPTION_SIZE> bytes{};
    const std::string text = descriptionText(description);
    std::memcpy(bytes.data(), text.data(), text.size());
    DosFile f = DOSCREATE(descriptionPath(folderPath));
    if (!f || f.write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) return false;
    // An error that shows only on closing also counts as a failed write.
    return f.close();
}
}  // namespace

bool isInbox(std::string_view folder) { return NAMESEQUAL(folder, STRINGTABLETEXT(kInboxName)); }
bool isMailLog(std::string_view folder) { return NAMESEQUAL(folder, STRINGTABLETEXT(kMailLogName)); }
bool isProtectedFolder(std::string_view folder) { return isInbox(folder) || isMailLog(folder); }
bool isSearchFolder(std::string_view folder) { return NAMESEQUAL(folder, SEARCH_FOLDER); }

// A draft counts in whichever folder it lies, an unread message only in the inbox.
bool isDraftOrNew(const MAILMESSAGE& record, std::string_view folder) {
    return record.status == STATUS_DRAFT || isUnreadInboxMessage(record, folder);
}
bool isUnreadInboxMessage(const MAILMESSAGE& record, std::string_view folder) {
    return isInbox(folder) && record.status == STATUS_UNREAD;
}

// An empty folder name gives the mailbox directory itself, to which LISTMAILFOLDERS appends its
// search pattern directly. The result is empty when no path can be built.
std::string mailFolderPath(std::string_view folder) {
    std::array<char, MAILBOXPATH_ROOM> path{};
    if (!BUILDFILENAME(path, CURRENT_USER, folder)) return {};
    return path.data();
}

FolderChangeStamp folderChangeStamp(std::string_view folderPath) {
    if (folderPath.empty()) return {};
    DosSearch search;
    DosFindData found;
    if (search.first(folderPath, DOS_ATTR_NORMAL, found) != 0) return {};
    // Time fills the upper half and date the lower: time 0x6000 and date 0x5A21 give 0x60005A21.
    // Such stamps can be tested for equality but do not sort by age.
    return {(std::uint32_t{found.time} << 16) | found.date, found.size};
}

// Asking also remembers, so a second call on an untouched file returns false. There is room for
// one folder only: asking about another replaces what was remembered.
bool folderChanged(std::string_view folderPath) {
    const FolderChangeStamp now = folderChangeStamp(folderPath);
    if (now.stamp == NEWMAILUPDATESTAMP && now.size == rememberedSize) return false;
    NEWMAILUPDATESTAMP = now.stamp;
    rememberedSize = now.size;
    return true;
}

void rememberFolder(std::string_view folderPath) { folderChanged(folderPath); }

void useCurrentUserMailbox() {
    // Hands over a function rather than a path, so CURRENT_USER is looked at whenever the
    // directory is asked for.
    SETMAILBOXDIRECTORYSOURCE([] { return mailFolderPath(""); });
}

std::string CUTFOLDERNAME(std::string_view typed) {
    std::string name(typed);
    // Stripping comes before the length cut, so characters after a blank or period do not count
    // towards the limit.
    STRSTRIP(name);
    if (name.size() > FOLDER_NAME_CHARS) name.resize(FOLDER_NAME_CHARS);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool USERFOLDERNAMEOK(std::string_view name) {
    return PLAINMAILBOXNAME(name) && !isProtectedFolder(name) && !isSearchFolder(name);
}

std::string READFOLDERDESCRIPTION(std::string_view folder) {
    // The inbox, the mail log and the search folder fail this test and therefore have no
    // description.
    if (!USERFOLDERNAMEOK(folder)) return {};
    DosFile f = DOSOPEN(descriptionPath(mailFolderPath(folder)), DosAccess::Read, DosShare::DenyNone);
    if (!f) return {};
    std::array<char, FOLDER_DESCRIPTION_SIZE> bytes{};
    const std::int64_t n = f.read(bytes.data(), bytes.size());
    if (n <= 0) return {};
    return descriptionText(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
}

std::vector<MailFolder> LISTMAILFOLDERS() {
    std::vector<MailFolder> folders;
    const std::string mailbox = mailFolderPath("");
    if (mailbox.empty()) return folders;
    DosSearch search;
    DosFindData found;
    for (int rc = search.first(mailbox + "*" + FOLDER_EXTENSION, DOS_ATTR_NORMAL, found); rc == 0;
         rc = search.next(found)) {
        const std::string& file = found.name;
        // The ending is checked on the name actually found, and a file called just ".FLD" is
        // passed over because no folder name would remain.
        if (file.size() <= kExtensionChars ||
            !NAMESEQUAL(std::string_view(file).substr(file.size() - kExtensionChars), FOLDER_EXTENSION))
            continue;
        std::string name = file.substr(0, file.size() - kExtensionChars);
        if (!USERFOLDERNAMEOK(name)) continue;
        folders.push_back({name, READFOLDERDESCRIPTION(name)});
    }
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    // Compares capitalised copies, so "alpha" sorts before "BETA", while the names in the list
    // keep their own spelling.
    std::sort(folders.begin(), folders.end(),
              [&](const MailFolder& a, const MailFolder& b) { return upper(a.name) < upper(b.name); });
    return folders;
}

int SAVEMAILFOLDER(std::string_view oldName, std::string_view name, std::string_view description) {
    // Both names are checked before any file is touched; -1 means a refused name, 0 a file
    // operation that failed.
    if (!USERFOLDERNAMEOK(name) || (!oldName.empty() && !USERFOLDERNAMEOK(oldName))) return -1;
    const std::string path = mailFolderPath(name);
    if (path.empty()) return 0;
    if (!oldName.empty() && !NAMESEQUAL(oldName, name)) {
        const std::string oldPath = mailFolderPath(oldName);
        // A DOS rename never replaces a file: another folder keeps its messages.
        if (oldPath.empty() || DOSRENAME(oldPath, path) != 0) return 0;
        // The description is written anew under the new name below. The result is ignored, as
        // there may be no old description.
        DOSDELETE(descriptionPath(oldPath));
    }
    if (!MAKEFILEEXIST(path)) return 0;
    return writeDescription(path, description) ? 1 : 0;
}

// Returns 1 when the folder is deleted, 0 when the name is refused or has no file, and -1 on
// failure. The search folder can be deleted here although users cannot create it.
int DELETEMAILFOLDER(std::string_view name) {
    if (!USERFOLDERNAMEOK(name) && !isSearchFolder(name)) return 0;
    const std::string path = mailFolderPath(name);
    if (!fileExists(path)) return 0;
    {
        // The inner block closes the file before DOSDELETE is called on the same path.
        DosFile file;
        if (OPENFOLDERFORUPDATE(path, file) != 1) return -1;
        const std::int64_t size = file.seek(0, DosSeek::End);
        if (size < 0) return -1;
        std::vector<MAILMESSAGE> records;
        try {
            // Memory is taken and all records are read before anything is changed, so a failure up
            // to that point leaves the folder as it was.
            records.resize(static_cast<std::size_t>(wholeRecords(size)));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!READSTOREDRECORD(file, static_cast<long>(i), records[i])) return -1;
        // The records and their files go together: emptied first, the folder names
        // none of them, and a folder file that cannot be deleted afterwards is left
        // empty rather than holding records whose texts and files are gone.
        if (file.seek(0, DosSeek::Begin) != 0 || file.write(nullptr, 0) != 0) return -1;
        // The zero-length write at position 0 has truncated the file, as DOS defines it, so the
        // records in memory are now the only list of the files to delete.
        DELETERECORDFILES(file, FOLDERDIRECTORY(path), records);
    }
    if (DOSDELETE(path) != 0) return -1;
    // Comes last and its result is ignored: the folder itself is already gone, and it may have had
    // no description.
    DOSDELETE(descriptionPath(path));
    return 1;
}
