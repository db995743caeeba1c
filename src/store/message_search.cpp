#include "store/message_search.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "resources/string_table.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

long SEARCHFOUNDCOUNT = 0;

namespace {
constexpr unsigned kOriginalFolder = 45;  // "Original Folder:  %s"

// Letter case is folded the way SEARCHSUBSTRING compares: ASCII letters only.
inline char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<char>(static_cast<unsigned char>(u - 'A') < 26u ? u + ('a' - 'A') : u);
}
// A plain loop the compiler turns into vector code: a whole block costs little
// next to reading it.
void foldBytes(const char* in, char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<unsigned char>(in[i]);
        out[i] = static_cast<char>(u + (static_cast<unsigned char>(u - 'A') < 26u ? 32 : 0));
    }
}
std::string folded(std::string_view text) {
    std::string out(text.size(), '\0');
    foldBytes(text.data(), out.data(), text.size());
    return out;
}

// Is word within one of `cells` fixed cells of cellSize bytes, each holding at most
// `chars` characters before its NUL? All folded. One find runs over every cell at
// once; a hit that crosses a cell's end or lies past its NUL is no hit.
bool inCells(const char* cellsStart, std::size_t cells, std::size_t cellSize, std::size_t chars,
             std::string_view word) {
    const std::string_view hay(cellsStart, cells * cellSize);
    for (std::size_t at = hay.find(word); at != std::string_view::npos; at = hay.find(word, at + 1)) {
        const std::size_t col = at % cellSize;
        if (col + word.size() > chars) continue;
        if (std::memchr(cellsStart + (at - col), '\0', col)) continue;
        return true;
    }
    return false;
}

// The criteria folded once for a whole search.
struct FoldedCriteria {
    std::string sender;  // empty: no sender criterion
    bool senderBlank = false;
    std::vector<std::string> words;
    bool wordsGiven = false;
    explicit FoldedCriteria(const SearchCriteria& c) : wordsGiven(c.wordsGiven) {
        sender = folded(c.sender);
        senderBlank = !sender.empty() && sender.find_first_not_of(' ') == std::string::npos;
        for (const std::string& w : c.words) words.push_back(folded(w));
    }
};

enum class Verdict { No, Yes, NeedsText };

constexpr std::size_t kFrom = offsetof(MAILMESSAGE, from_name);
constexpr std::size_t kSubject = offsetof(MAILMESSAGE, subject);
constexpr std::size_t kUser = offsetof(MAILMESSAGE, user);
constexpr std::size_t kFromSize = sizeof(MAILMESSAGE::from_name);
constexpr std::size_t kSubjectSize = sizeof(MAILMESSAGE::subject);
constexpr std::size_t kUserSize = sizeof(MAILMESSAGE::user) + sizeof(MAILMESSAGE::host);

// The test on one record: raw as stored, fold the same bytes folded, text the folded
// grid of an overflow record when it was read.
Verdict judge(const FoldedCriteria& c, const char* raw, const char* fold, const char* text) {
    if (raw[offsetof(MAILMESSAGE, status)] == STATUS_DRAFT) return Verdict::No;
    if (!c.sender.empty()) {
        if (c.senderBlank) return Verdict::No;
        if (!inCells(fold + kFrom, 1, kFromSize, kFromSize - 1, c.sender) &&
            !inCells(fold + kUser, 1, kUserSize, kUserSize - 1, c.sender))
            return Verdict::No;
    }
    if (!c.wordsGiven) return Verdict::Yes;
    if (c.words.empty()) return Verdict::No;
    const bool overflow =
        static_cast<std::uint8_t>(raw[OVERFLOW_MARK_OFFSET]) == OVERFLOW_MARK;
    for (const std::string& word : c.words) {
        if (inCells(fold + kSubject, 1, kSubjectSize, kSubjectSize - 1, word)) continue;
        if (!overflow) {
            if (inCells(fold + INLINE_TEXT_OFFSET, INLINE_LINES, TEXT_LINE_CELL, TEXT_LINE_CHARS, word)) continue;
            return Verdict::No;
        }
        if (!text) return Verdict::NeedsText;
        if (!inCells(text, TEXT_LINES, TEXT_LINE_CELL, TEXT_LINE_CHARS, word)) return Verdict::No;
    }
    return Verdict::Yes;
}

// Appends the copy of a match: the record as stored (subject in the OEM set), its
// whole text with the origin note, its own copy of the attachment.
void appendCopy(std::string_view folder, std::string_view searchPath, std::string_view folderPath,
                const MAILMESSAGE& stored, long displayIndex, long count, DosFile& file) {
    MAILMESSAGE copy;
    MESSAGETEXT text;
    GETMAILMESSAGE(folderPath, copy, &text, displayIndex, count, &file);
    std::memcpy(copy.subject.data(), stored.subject.data(), copy.subject.size());
    copy.subject.back() = '\0';

    std::string attachment;
    if (!RECORDATTACHMENTNAME(copy).empty()) {
        attachment = MAILBOXFILEPATH(RECORDATTACHMENTNAME(copy));
        // A name no message may own is no attachment: the copy must not name it.
        if (attachment.empty()) copy.attachment_name[0] = '\0';
    }
    if (isMailLog(folder)) copy.own_mark = MARK_SET;

    const std::size_t line = std::min<std::size_t>(static_cast<std::size_t>(COUNTMESSAGELINES(text)), TEXT_LINES - 2);
    text[line][0] = '\0';
    TEXTLINE& note = text[line + 1];
    note.fill('\0');
    std::string format(STRINGTABLETEXT(kOriginalFolder));
    std::snprintf(note.data(), TEXT_LINE_CHARS + 1, format.c_str(), std::string(folder).c_str());

    APPENDMAILMESSAGE(searchPath, copy, text, attachment);
}
}  // namespace

SearchCriteria SEARCHCRITERIA(std::string_view sender, std::string_view words) {
    SearchCriteria c;
    c.sender = sender;
    c.wordsGiven = !words.empty();
    std::string oem(words);  // texts and subjects are kept in the OEM set
    ANSITOOEM(oem);
    std::size_t at = 0;
    while ((at = oem.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(oem.find(' ', at), oem.size());
        c.words.push_back(oem.substr(at, end - at));
        at = end;
    }
    return c;
}

bool SEARCHMATCHES(const SearchCriteria& criteria, const MAILMESSAGE& stored, const MESSAGETEXT* text) {
    const FoldedCriteria c(criteria);
    std::array<char, MAILMESSAGE_SIZE> fold;
    const char* raw = reinterpret_cast<const char*>(stored.bytes());
    foldBytes(raw, fold.data(), fold.size());
    std::string foldedText;
    if (text) {
        foldedText.resize(TEXT_GRID_SIZE);
        foldBytes(text->data()->data(), foldedText.data(), TEXT_GRID_SIZE);
    }
    return judge(c, raw, fold.data(), text ? foldedText.data() : nullptr) == Verdict::Yes;
}

bool SEARCHFOLDER(std::string_view folder, const SearchCriteria& criteria, std::string_view searchPath,
                  const SearchProgress& progress) {
    if (isSearchFolder(folder)) return true;
    const std::string path = mailFolderPath(folder);
    if (path.empty()) return true;
    return SEARCHFOLDERFILE(folder, path, criteria, searchPath, progress);
}

bool SEARCHFOLDERFILE(std::string_view folder, const std::string& path, const SearchCriteria& criteria,
                      std::string_view searchPath, const SearchProgress& progress) {
    return FINDFOLDERMATCHES(
        path, criteria,
        [&](const MAILMESSAGE& stored, long displayIndex, long count, DosFile& file) {
            appendCopy(folder, searchPath, path, stored, displayIndex, count, file);
            ++SEARCHFOUNDCOUNT;
        },
        progress);
}

bool FINDFOLDERMATCHES(const std::string& path, const SearchCriteria& criteria, const SearchMatch& match,
                       const SearchProgress& progress) {
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!file) return true;
    const std::int64_t size = file.seek(0, DosSeek::End);
    if (size <= 0) return true;
    // The count is taken once: records appended later are not searched, and a
    // record another workstation is still writing is not read.
    const long count = static_cast<long>(wholeRecords(size));

    const FoldedCriteria c(criteria);
    constexpr std::size_t kBlock = SEARCH_BLOCK_RECORDS * MAILMESSAGE_SIZE;
    std::vector<char> raw(kBlock), fold(kBlock);
    std::string text(TEXT_GRID_SIZE, '\0');
    for (long first = 0; first < count;) {
        const long want = std::min<long>(SEARCH_BLOCK_RECORDS, count - first);
        const std::size_t bytes = static_cast<std::size_t>(want) * MAILMESSAGE_SIZE;
        if (file.seek(RECORDOFFSET(first), DosSeek::Begin) != RECORDOFFSET(first)) break;
        std::size_t got = 0;
        while (got < bytes) {
            const std::int64_t n = file.read(raw.data() + got, bytes - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        const long records = static_cast<long>(got / MAILMESSAGE_SIZE);
        foldBytes(raw.data(), fold.data(), static_cast<std::size_t>(records) * MAILMESSAGE_SIZE);
        for (long i = 0; i < records; ++i) {
            const char* r = raw.data() + static_cast<std::size_t>(i) * MAILMESSAGE_SIZE;
            const char* f = fold.data() + static_cast<std::size_t>(i) * MAILMESSAGE_SIZE;
            Verdict v = judge(c, r, f, nullptr);
            if (v == Verdict::NeedsText) {
                MAILMESSAGE unused;
                MESSAGETEXT grid;
                GETMAILMESSAGE(path, unused, &grid, count - 1 - (first + i), count, &file);
                foldBytes(grid.data()->data(), text.data(), TEXT_GRID_SIZE);
                v = judge(c, r, f, text.data());
            }
            if (v != Verdict::Yes) continue;
            MAILMESSAGE stored;
            std::memcpy(&stored, r, sizeof stored);
            match(stored, count - 1 - (first + i), count, file);
        }
        if (progress && !progress(SEARCHFOUNDCOUNT)) return false;
        if (records < want) break;  // the file was cut short meanwhile
        first += records;
    }
    return true;
}

std::vector<std::string> SEARCHFOLDERORDER() {
    std::vector<std::string> order{MAIL_LOG};
    const std::string mailbox = mailFolderPath("");
    if (!mailbox.empty()) {
        DosSearch search;
        DosFindData found;
        for (int rc = search.first(mailbox + "*.FLD", DOS_ATTR_NORMAL, found); rc == 0; rc = search.next(found))
            if (found.name.size() > 4) order.push_back(found.name.substr(0, found.name.size() - 4));
    }
    order.emplace_back(NEW_MAIL);
    return order;
}

int SEARCHALLFOLDERS(const SearchCriteria& criteria, const SearchFolderShown& folderShown,
                     const SearchProgress& progress) {
    // A search folder that stays (busy through the retry) would keep its records'
    // files once its file were emptied under them.
    if (DELETEMAILFOLDER(SEARCH_FOLDER) < 0) return -1;
    const std::string searchPath = mailFolderPath(SEARCH_FOLDER);
    if (searchPath.empty() || !DOSCREATE(searchPath)) return -1;
    SEARCHFOUNDCOUNT = 0;
    for (const std::string& folder : SEARCHFOLDERORDER()) {
        if (isSearchFolder(folder)) continue;
        if (folderShown) folderShown(folder);
        if (!SEARCHFOLDER(folder, criteria, searchPath, progress)) {
            DELETEMAILFOLDER(SEARCH_FOLDER);
            return -2;
        }
    }
    if (GETMAILMESSAGECOUNT(searchPath) > 0) return 1;
    DELETEMAILFOLDER(SEARCH_FOLDER);
    return 0;
}
