/*
 * Supplies the file dialogs with their name checks, their text test and their directory list.
 * LISTCURRENTDIRECTORY writes entries in a bracket notation that DIRENTRYKIND reads back, so the
 * two must change together. The target it yields for a directory or drive fits SETDRIVEANDDIR,
 * which changes the program's current drive and directory, the state that the next listing is made
 * from.
 */
#include "reading/file_names.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {
constexpr std::size_t kTextTestBytes = 500;

// Bytes above 0x7F do not count as text, so one accented letter among the tested bytes makes a
// file binary.
bool textByte(unsigned char c) {
    return (c >= 0x20 && c <= 0x7F) || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
}

std::string upper(std::string_view text) {
    std::string s(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The last component of a path, after any drive, backslash or slash.
std::string_view baseName(std::string_view path) {
    const std::size_t cut = path.find_last_of(":\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool driveExists(int drive) {
    // Also a drive mapped to a server reached over the network, which has no host path.
    return DOSDIRECTORYCHECK(std::string(1, static_cast<char>('A' + drive)) + ":\\") == 0;
}
}  // namespace

int CHECKBINARYFILE(std::string_view path) {
    DosFile file = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
    if (!file) return 0;
    std::array<unsigned char, kTextTestBytes> buffer{};
    const std::int64_t n = file.read(buffer.data(), buffer.size());
    file.close();
    if (n <= 0) return 0;
    // The last byte read is not looked at: a file of one byte always passes.
    const auto last = buffer.begin() + (n - 1);
    return std::all_of(buffer.begin(), last, textByte) ? 1 : 0;
}

// C:\MAIL first selects drive 2 and then the directory \MAIL on it. C: alone changes only the
// drive, and an empty text changes nothing and still gives 1.
int SETDRIVEANDDIR(std::string_view text) {
    std::string copy = upper(text);
    const int remembered = DOSGETCURRENTDRIVE();
    if (copy.size() >= 2 && copy[1] == ':') {
        const int drive = copy[0] - 'A';
        if (drive < 0 || drive > 25) return 0;
        DOSSETCURRENTDRIVE(drive);
        // Reading the drive back shows whether the change took effect.
        if (DOSGETCURRENTDRIVE() != drive) return 0;
        copy.erase(0, 2);
    }
    if (copy.empty()) return 1;
    if (DOSSETCURRENTDIRECTORY(copy) == 0) return 1;
    // The directory failed after the drive may have changed, so the old drive is made current
    // again.
    DOSSETCURRENTDRIVE(remembered);
    return 0;
}

std::vector<DirEntry> LISTCURRENTDIRECTORY(std::string_view pattern, bool withFiles) {
    std::vector<DirEntry> entries;
    DosSearch search;
    DosFindData found;
    // The search takes every name, because the pattern is meant for files only and must not hide
    // subdirectories.
    for (int rc = search.first(std::string("*.*"), DOS_ATTR_DIRECTORY, found); rc == 0; rc = search.next(found)) {
        if (found.name == ".") continue;
        if (found.attributes & DOS_ATTR_DIRECTORY)
            entries.push_back({DirEntryKind::Directory, "[" + found.name + "]"});
        else if (withFiles && DOSMATCHPATTERN(pattern, found.name) && !DOSDEVICENAME(found.name))
            entries.push_back({DirEntryKind::File, found.name});
    }
    // The way up, which some file systems do not list themselves.
    const std::string here = CURRENTDIRECTORYTEXT();
    const bool root = here.empty() || here.back() == '\\' || here.back() == '/';
    if (!root && std::none_of(entries.begin(), entries.end(), [](const DirEntry& e) { return e.text == "[..]"; }))
        entries.push_back({DirEntryKind::Directory, "[..]"});
    for (int drive = 0; drive < 26; ++drive)
        if (driveExists(drive))
            entries.push_back({DirEntryKind::Drive, std::string("[-") + static_cast<char>('a' + drive) + "-]"});
    return entries;
}

DirEntryKind DIRENTRYKIND(std::string_view text, std::string& target) {
    target.clear();
    // The drive form is tested first, since [-c-] also fits the bracket form of a directory. It
    // yields C:, while [SUB] yields SUB.
    if (text.size() == 5 && text.substr(0, 2) == "[-" && text.substr(3) == "-]") {
        target = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[2])))) + ":";
        return DirEntryKind::Drive;
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        target = std::string(text.substr(1, text.size() - 2));
        return DirEntryKind::Directory;
    }
    target = std::string(text);
    return DirEntryKind::File;
}

std::string CURRENTDIRECTORYTEXT() {
    std::string path;
    if (DOSGETCURRENTDIRECTORY(path) != 0) return {};
    return upper(path);
}

bool FILENAMEREFUSED(std::string_view name) {
    // A name of 149 characters still fits with its NUL; 150 do not.
    if (name.size() >= FILE_NAME_ROOM) return true;
    const std::string_view base = baseName(name);
    // Only the last component is tested, so C:\LPT1 is refused too. A path ending in a backslash
    // has none and passes, so it can still name a directory.
    return !base.empty() && DOSDEVICENAME(base);
}
