// The help contexts the program opens its help file at: one name per context
// number. Windows set HELPCAT to these when they become active, message boxes and
// generic dialogs pass them along.
//
// Every context listed here must have a topic in the help file, and every topic of
// the help file must be listed here; the help-file tests hold the two together.
// Add a context by adding a line to the list and a topic to the help source.
#pragma once
#include <cstdint>

// X(name, context number)
#define VL_HELP_CONTEXTS(X)                                                      \
    /* windows and dialogs, set while they are active */                         \
    X(HELP_MAIN_WINDOW, 10)                                                      \
    X(HELP_FOLDER_LIST, 20)                                                      \
    X(HELP_MESSAGE_SEARCH, 80)                                                   \
    X(HELP_NICKNAME_LIST, 90)                                                    \
    X(HELP_CONNECTION_LIST, 94)                                                  \
    X(HELP_CREATE_WINDOW, 100)                                                   \
    X(HELP_ATTACH_FILE, 110)                                                     \
    X(HELP_EXPORT_FILE, 113)                                                     \
    X(HELP_IMPORT_FILE, 114)                                                     \
    X(HELP_CREATE_EDITING_KEYS, 120)                                             \
    X(HELP_ADDRESS_WINDOW, 200)                                                  \
    X(HELP_ADDRESS_BOOK_LIST, 210)                                               \
    X(HELP_VIEW_WINDOW, 300)                                                     \
    X(HELP_READING_KEYS, 320)                                                    \
    X(HELP_ATTACHMENT_WINDOW, 400)                                               \
    X(HELP_CREATE_FOLDER, 410)                                                   \
    X(HELP_CREATE_NICKNAME, 420)                                                 \
    X(HELP_RECEIVE_FILE, 430)                                                    \
    X(HELP_MAILING_LIST, 440)                                                    \
    X(HELP_WINDOW_LIST, 900)                                                     \
    X(HELP_CARBON_COPY, 1055)                                                    \
    X(HELP_TAG_MODE, 1059)                                                       \
    X(HELP_ABOUT_BOX, 1073)                                                      \
    X(HELP_BROADCAST_NOTICES, 1090)                                              \
    /* message boxes and generic dialogs */                                      \
    X(HELP_MEMORY_ERROR, 1001)                                                   \
    X(HELP_TIMER_ERROR, 1005)                                                    \
    X(HELP_CANNOT_DELETE_UNREAD, 1006)                                           \
    X(HELP_FOLDER_CREATE_ERROR, 1012)                                            \
    X(HELP_FOLDER_NOT_MODIFIED, 1013)                                            \
    X(HELP_FOLDER_NOT_DELETED, 1014)                                             \
    X(HELP_DELETE_FOLDER, 1015)                                                  \
    X(HELP_FIELD_REQUIRED, 1016)                                                 \
    X(HELP_ADDRESS_BOOK_ERROR, 1017)                                             \
    X(HELP_DELETE_NICKNAME, 1018)                                                \
    X(HELP_NICKNAME_GONE, 1080)                                                  \
    X(HELP_DELETE_MAILING_LIST, 1010)                                            \
    X(HELP_PURGE_MAIL_LOG, 1011)                                                 \
    X(HELP_INCLUDE_MESSAGE, 1022)                                                \
    X(HELP_CANNOT_ACCESS_FILE, 1027)                                             \
    X(HELP_CONFIRM_DELETE, 1030)                                                 \
    X(HELP_MESSAGE_FILED, 1031)                                                  \
    X(HELP_MESSAGES_PRINTED, 1035)                                               \
    X(HELP_OUT_OF_SPACE, 1038)                                                   \
    X(HELP_CLEAR_MESSAGE, 1039)                                                  \
    X(HELP_MESSAGE_SENT, 1040)                                                   \
    X(HELP_NO_MAILING_LIST, 1041)                                                \
    X(HELP_REPLACE_MAILING_LIST, 1046)                                           \
    X(HELP_MAILING_LIST_ERROR, 1047)                                             \
    X(HELP_REPLACE_FILE, 1049)                                                   \
    X(HELP_MESSAGE_SAVE, 1050)                                                   \
    X(HELP_FILE_EXISTS, 1051)                                                    \
    X(HELP_MAILING_LIST_CREATED, 1053)                                           \
    X(HELP_NO_SUCH_USER, 1054)                                                   \
    X(HELP_CLEAR_RECIPIENTS, 1056)                                               \
    X(HELP_TO_REQUIRED, 1057)                                                    \
    X(HELP_DRAFT_OR_NEW, 1058)                                                   \
    X(HELP_DRAFT_SAVED, 1037)                                                    \
    X(HELP_DRAFT_NOT_SAVED, 1085)                                                \
    X(HELP_DRAFT_ATTACH_AGAIN, 1086)                                             \
    X(HELP_DRAFT_ATTACHMENT_GONE, 1087)                                          \
    X(HELP_DRAFT_ATTACHMENT_REFUSED, 1088)                                       \
    X(HELP_TAG_ERROR, 1060)                                                      \
    X(HELP_DELETE_TAGGED, 1061)                                                  \
    X(HELP_TAGGED_FILED, 1062)                                                   \
    X(HELP_CANNOT_ATTACH, 1064)                                                  \
    X(HELP_ALIAS_LOOP, 1066)                                                     \
    X(HELP_MAILBOX_ERROR, 1068)                                                  \
    X(HELP_CANNOT_ATTACH_SERVER, 1063)                                           \
    X(HELP_RECEIPT_NOT_POSTED, 1067)                                             \
    X(HELP_MAIL_SERVER_INVALID, 1069)                                            \
    X(HELP_NOT_LOGGED_IN, 1074)                                                  \
    /* the message search */                                                     \
    X(HELP_NO_SEARCH_CRITERIA, 1007)                                             \
    X(HELP_SEARCH_FOLDER_ERROR, 1008)                                            \
    X(HELP_NOTHING_FOUND, 1009)                                                  \
    /* the file-name dialogs, printing and exporting */                          \
    X(HELP_CANNOT_CREATE_FILE, 1023)                                             \
    X(HELP_BINARY_IMPORT, 1028)                                                  \
    X(HELP_MESSAGE_EXPORTED, 1032)                                               \
    X(HELP_IMPORT_PARTIAL, 1033)                                                 \
    X(HELP_FILE_IMPORTED, 1034)                                                  \
    X(HELP_PRINT_ERROR, 1036)                                                    \
    X(HELP_BINARY_PRINT, 1070)                                                   \
    X(HELP_FILE_NAME_REFUSED, 1075)                                              \
    /* the attached file */                                                      \
    X(HELP_DRIVE_HANDLE_ERROR, 1020)                                             \
    X(HELP_NOT_A_TEXT_FILE, 1021)                                                \
    X(HELP_ATTACHMENT_COPIED, 1024)                                              \
    X(HELP_DELETE_ATTACHMENT, 1025)                                              \
    X(HELP_ATTACHMENT_NOT_DELETED, 1026)                                         \
    X(HELP_FILE_TOO_LARGE, 1029)                                                 \
    X(HELP_ATTACHMENT_MISSING, 1019)                                             \
    X(HELP_ATTACH_PATH_TOO_LONG, 1081)

// Turns one list entry into one typed constant: X(HELP_MAIN_WINDOW, 10) becomes "inline constexpr
// std::uint32_t HELP_MAIN_WINDOW = 10;". The semicolon belongs to the macro because the list puts
// nothing between its entries. A name listed twice stops the build as a redefinition, but a number
// listed twice compiles without a word and gives two names the same topic, so a new entry needs a
// number not yet in the list. The numbers have to agree with the ".topic" lines of the help
// source, since a topic is found by its number alone and the names never appear there.
#define VL_HELP_CONSTANT(name, value) inline constexpr std::uint32_t name = value;
// The list takes the macro to apply as its argument, so this one line declares the constants and
// the table below is built from the same entries; the two cannot drift apart. The helper macro is
// undefined right after use and does not reach the files that include this header. Comments inside
// the list must stay in the block form: the continued lines are spliced into one before comments
// are removed, so a double-slash comment would swallow every entry after it. Each line of the list
// but the last needs its backslash.
VL_HELP_CONTEXTS(VL_HELP_CONSTANT)
#undef VL_HELP_CONSTANT

struct HelpContextName {
    // The same number as the constant, in the type HelpTopic::context and FINDHELPTOPIC use, so it
    // can be passed on without conversion. The table follows the list and is not sorted by this
    // field: 1090 stands before 1001, and 1063 after 1068. Looking up a number therefore takes a
    // scan from the front; a binary search would miss entries.
    std::uint32_t context;
    // The constant's identifier as text, made by the # operator from the list entry: the first
    // element is {10, "HELP_MAIN_WINDOW"}. It is a string literal, so it lives as long as the
    // program and is never freed. Compare it by content, not by pointer. Renaming a constant in
    // the list changes this text with it.
    const char* name;
};

// Every context above with its name, in the order listed.
inline constexpr HelpContextName HELP_CONTEXTS[] = {
#define VL_HELP_ENTRY(name, value) {value, #name},
    VL_HELP_CONTEXTS(VL_HELP_ENTRY)
#undef VL_HELP_ENTRY
};
