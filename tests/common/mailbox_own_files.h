// The files a mailbox directory keeps for itself, and names a record may carry that
// reach them. Records come from any workstation, so each of these names must be
// treated as a message file that is not there.
#pragma once

// The mailbox's own files as they lie in the directory: folder files, a folder's
// description, a receipt, the settings file, the address book, a mailing list.
inline constexpr const char* MAILBOX_OWN_FILES[] = {
    "MAIL.DAT", "MAIL.LOG", "WORK.FLD", "$SEARCH$.FLD", "WORK.DES",
    "AAAAAAAA.RED", "VELANTRW.INI", "ZRNICK.DAT", "FRIENDS.LST",
};

struct OwnFileName {
    const char* stored;   // as a record carries it
    const char* reaches;  // the mailbox file it opens
};
// Each own file by its name, and by the names the file system takes for it: names
// compare without case, and Windows drops a trailing dot or blank.
inline constexpr OwnFileName NAMES_OF_OWN_FILES[] = {
    {"MAIL.DAT", "MAIL.DAT"},         {"MAIL.LOG", "MAIL.LOG"},
    {"WORK.FLD", "WORK.FLD"},         {"$SEARCH$.FLD", "$SEARCH$.FLD"},
    {"WORK.DES", "WORK.DES"},         {"AAAAAAAA.RED", "AAAAAAAA.RED"},
    {"VELANTRW.INI", "VELANTRW.INI"}, {"ZRNICK.DAT", "ZRNICK.DAT"},
    {"FRIENDS.LST", "FRIENDS.LST"},   {"mail.dat", "MAIL.DAT"},
    {"Velantrw.Ini", "VELANTRW.INI"}, {"friends.lst", "FRIENDS.LST"},
    {"MAIL.DAT.", "MAIL.DAT"},        {"ZRNICK.DAT ", "ZRNICK.DAT"},
};

// Names the store gives a message's files: generated overflow and attachment names,
// and the document names an attachment copy is renamed to when it is viewed.
inline constexpr const char* MESSAGE_FILE_NAMES[] = {
    "K7Q2ZX9A", "A", "REPORT.DOC", "REPORT0.DOC", "LONGNAM0.TXT", "MAIL", "ZRNICK", "BUDGET.XLS",
};
