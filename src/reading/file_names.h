// What the file-name dialogs share with their callers: the text test, changing the
// current drive and directory from typed text, and the entries of the dialogs'
// directory list.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The dialogs' result buffers: a name or path of at most 149 characters and a NUL.
inline constexpr std::size_t FILE_NAME_ROOM = 150;

// 1 when the file may be treated as text: its first 500 bytes, all but the last one
// read, are printable or tab, line feed, form feed or carriage return. 0 otherwise,
// also for a file that cannot be opened or is empty.
int CHECKBINARYFILE(std::string_view path);

// Makes the drive ("A:") and/or directory the text names current. 1 when it did.
int SETDRIVEANDDIR(std::string_view text);

// One entry of the directory list: "[NAME]" for a subdirectory, "[-x-]" for a
// drive, the plain name for a file.
enum class DirEntryKind { File, Directory, Drive };
struct DirEntry {
    DirEntryKind kind;
    std::string text;
};

// The entries of the current drive and directory that match pattern (files only
// when withFiles), then the subdirectories and the drives.
std::vector<DirEntry> LISTCURRENTDIRECTORY(std::string_view pattern, bool withFiles);

// Reads an entry back as the list shows it. For a subdirectory or drive, target is
// what to make current ("SUB", "..", "C:").
DirEntryKind DIRENTRYKIND(std::string_view text, std::string& target);

// The current drive and directory as the dialogs show it ("C:\MAIL").
std::string CURRENTDIRECTORYTEXT();

// A name the user typed that may not be used: too long for the result buffers, or
// naming a device (a typed "LPT1" must never open the printer port).
bool FILENAMEREFUSED(std::string_view name);
