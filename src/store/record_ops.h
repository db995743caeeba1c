// Reading and writing message records in folder files. A folder is named by the DOS
// path of its folder file; records are addressed by display index p (0 = newest) and
// the message count n the caller saw: record n - 1 - p of the file.
//
// Sharing: reads deny nothing; an append and an in-place update deny writes, and
// both retry a busy file within one bound (FOLDER_UPDATE_ATTEMPTS).
// No operation shows a message: they return what happened and the callers tell
// the user. Every handle opened is closed before returning.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "store/mail_message.h"

// Record number in the folder file of display index p in a folder of count records;
// -1 when p is outside the folder.
constexpr long DISPLAYTORECORD(long displayIndex, long count) {
    if (displayIndex < 0 || displayIndex >= count) return -1;
    return count - 1 - displayIndex;
}

// Reads record p of n, and its text when text is given (from the overflow text file
// in the current user's mailbox directory when the record is in overflow form; a
// name MESSAGEFILENAMEOK refuses reads as a missing file).
// subject comes back in the ANSI set. A display index outside the folder, or a record
// cut short at the end of the file, gives an all-zero record (and text).
// -1 when the text was wanted and its overflow text file cannot be opened, else 0.
int GETMAILMESSAGE(std::string_view folderPath, MAILMESSAGE& record, MESSAGETEXT* text,
                   long displayIndex, long count, DosFile* open = nullptr);
// The record without its text (what a list shows): one read, inline_text left zero.
void GETMAILMESSAGEBRIEF(std::string_view folderPath, MAILMESSAGE& record, long displayIndex,
                         long count, DosFile* open = nullptr);
// The records of display indexes first .. first + rows.size() - 1 of n, each as
// GETMAILMESSAGEBRIEF gives it, from one read of the file's contiguous range (a
// page of the list, or a block of a listing). Indexes outside the folder, and
// records cut short at the end of the file, come back all zero.
void GETMAILMESSAGEPAGE(std::string_view folderPath, std::span<MAILMESSAGE> rows, long first, long count,
                        DosFile* open = nullptr);
// Appends the record with its text (overflow text file beyond 11 lines) and, when
// attachPath is not empty, a copy of that file. Changes inline_text, attachment_name
// and the overflow fields of record. 1 on success, 0 on failure (also when the
// folder stayed busy through the retry).
int APPENDMAILMESSAGE(std::string_view folderPath, MAILMESSAGE& record, const MESSAGETEXT& text,
                      std::string_view attachPath = {});
// Whole records in the folder file; 0 when it cannot be opened.
long GETMAILMESSAGECOUNT(std::string_view folderPath);
// One more than the index of the last non-empty line; 0 for an empty grid.
int COUNTMESSAGELINES(const MESSAGETEXT& text);
// Size of the first normal file matching path; 0 when there is none.
std::uint32_t GETFILESIZE(std::string_view path);
// A newly created empty file, open for writing; closed when the name exists.
DosFile CREATENEWFILE(std::string_view path);
// The file exists afterwards: opened when it is there, else created empty
// (exclusively, so a file another workstation creates at the same moment keeps
// what it got). False when it could be neither.
bool MAKEFILEEXIST(std::string_view path);
// True when the current user's "NEW-Mail" holds a record with status 'N'.
bool NEWMAILCHECK();
// Reads up to buffer.size() bytes of a folder file at offset: the bytes read, or -1.
using FolderBlockReader = std::function<std::int64_t(std::int64_t offset, std::span<std::uint8_t> buffer)>;
// Records NEWMAILCHECK reads at a time.
inline constexpr long NEWMAILCHECK_BLOCK = 64;
// The scan behind NEWMAILCHECK, over the whole records of a folder file of `size`
// bytes: true at the first record with status 'N'. New mail is appended at the end,
// so it reads from the newest record back, NEWMAILCHECK_BLOCK records a read, and a
// large inbox of old mail costs a few large reads instead of one per message.
bool FOLDERHOLDSUNREAD(std::int64_t size, const FolderBlockReader& read);
void BUILDTIMESTAMP(TIMESTAMP& stamp);
// Record bytes 0-4 = now; nothing else changes.
void SETMAILMESSAGECURRENTTIME(MAILMESSAGE& record);
// The sender name a list shows for the record.
void GETMAILMESSAGEFULLNAME(const MAILMESSAGE& record, std::string& out);
// The attachment name a list shows for the record.
void LSTRCPY_ORIG_DOCNAME(std::string& out, const MAILMESSAGE& record);

// In-place updates (marking read, deleting, receipts, purging) open the folder for
// reading and writing, denying writes, and appends open it for writing, denying
// writes; both retry while another holder has it: FOLDER_UPDATE_ATTEMPTS tries
// FOLDER_UPDATE_RETRY_MS apart, about three seconds in all, so a file held for good
// never hangs the client.
inline constexpr int FOLDER_UPDATE_ATTEMPTS = 30;
inline constexpr int FOLDER_UPDATE_RETRY_MS = 100;
// 1 and the open file; -1 at once when the folder file does not exist (deleted
// through another window, say), cannot be reached or has no name; 0 when it stayed
// busy.
int OPENFOLDERFORUPDATE(std::string_view folderPath, DosFile& file);
// What a retry does between two tries of a busy folder: by default it sleeps
// FOLDER_UPDATE_RETRY_MS. Tests install their own to count the tries without
// waiting; an empty function puts the sleep back. Returns the one it replaces.
using FolderRetryPause = std::function<void()>;
FolderRetryPause SETFOLDERRETRYPAUSE(FolderRetryPause pause);

// Byte offset of record number `record` in a folder file.
constexpr std::int64_t RECORDOFFSET(std::int64_t record) {
    return record * static_cast<std::int64_t>(MAILMESSAGE_SIZE);
}
// Whole records in the first size bytes of a folder file; a piece shorter than a
// record after them (a write that failed part way) is no record.
constexpr std::int64_t wholeRecords(std::int64_t size) {
    return size / static_cast<std::int64_t>(MAILMESSAGE_SIZE);
}
// Record number `record` of an open folder file exactly as stored, no character set
// conversion: true when all 1096 bytes were there.
bool READSTOREDRECORD(DosFile& file, long record, MAILMESSAGE& out);
// Writes the 1096 bytes of record at record number `record` in one write.
bool WRITESTOREDRECORD(DosFile& file, long record, const MAILMESSAGE& in);

// The DOS path of a message's own file that a record names, for whatever opens,
// copies or removes it: the current user's mailbox directory and the stored name,
// or empty when MESSAGEFILENAMEOK refuses the name.
std::string MAILBOXFILEPATH(std::string_view storedName);
// The same within a mailbox directory the caller already has (ending in a
// backslash), so a loop over records asks the bindery for it once.
std::string MAILBOXFILEPATH(std::string_view mailboxDirectory, std::string_view storedName);
// Writes in over record number `record`, which holds old; when the write fails,
// writes old back, so that a write cut short leaves no record torn. True when in
// was written.
bool REWRITESTOREDRECORD(DosFile& file, long record, const MAILMESSAGE& in, const MAILMESSAGE& old);
// Deletes the overflow text files and attachment copies the records that left the
// open folder file name in mailboxDirectory, those that no whole record still in
// it names (case ignored): a record doubled by a move that was cut short shares
// its files with its twin, and they go with the last record that names them. One
// pass over the folder, however many records left. Names MESSAGEFILENAMEOK
// refuses are left alone, as are files already gone. False when a file could not
// be deleted, failedPath (when given) receiving the DOS path of the first, or when
// the folder could not be read through and they all stay.
bool DELETERECORDFILES(DosFile& folder, std::string_view mailboxDirectory, std::span<const MAILMESSAGE> gone,
                       std::string* failedPath = nullptr);
