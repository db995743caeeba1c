// Changing a message in place in its folder file: marking it read, writing it back,
// removing it. A message is named by its view position: the folder name, its
// display index (0 = newest) and the message count the caller saw.
//
// Every write opens the folder denying other writers and holds it for one
// read-modify-write only. A folder that stays busy or has gone is reported to the
// user with "Cannot Access File:  %s" and the operation changes nothing.
#pragma once
#include <string_view>

#include "store/mail_message.h"

// Does showing the message mark it read? An unread message outside the mail log.
bool marksReadWhenShown(const MAILMESSAGE& record, std::string_view folder);

// Marks the record read ('Y') and, when it is registered, posts the read receipt to
// its sender. Called once a visible view window has shown a message that
// marksReadWhenShown. 1 when marked (and its receipt posted); 0 when it stays
// unread: the folder could not be had or written (reported to the user) or no
// longer reaches that far; -1 when it was marked but its receipt could not be
// posted (reported).
int UPDATEMESSAGEREAD(std::string_view folder, long displayIndex, long count);

// Removes the record: the later records move down one place, the file gets one
// record shorter, and the record's own overflow text file and attachment copy are
// deleted. withoutAsking = false asks the user first. 1 when removed, else 0 (the
// user cancelled, the record is gone or another record now holds its place, or the
// folder could not be opened).
int DELETEMAILMESSAGE(std::string_view folder, long displayIndex, long count, bool withoutAsking);

// The same message: every byte but the status, which another window may have
// changed by reading it meanwhile.
bool sameMessage(const MAILMESSAGE& a, const MAILMESSAGE& b);

// Removes, without asking, a message that was copied into another folder: only
// while the record at its place is still the one shown (every byte but the status
// as GETMAILMESSAGE reads it), so that a folder changed meanwhile loses no other
// message. 1 when removed, else 0.
int DELETEMOVEDMESSAGE(std::string_view folder, long displayIndex, long count, const MAILMESSAGE& shown);

// Writes record over its place in the folder file. The subject goes back exactly as
// it is stored there (OEM), whatever form the caller's copy has. 1 when written.
int UPDATEMESSAGE(const MAILMESSAGE& record, std::string_view folder, long displayIndex, long count);
