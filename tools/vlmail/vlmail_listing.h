// A message as the listings of vlmail show it: the columns of the main window's
// list as text, and one JSON object per message for other programs.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "store/mail_message.h"

namespace vlmail {

// The status column of the list: "NEW", "Draft" or nothing in a folder; "Unread",
// "Read" with the date and time of reading, "Delivered" ... in the Mail-Log.
std::string statusText(const MAILMESSAGE& r, bool mailLog);
// The party column: the addressee's user name in the Mail-Log, else the sender's
// name as the list shows it.
std::string partyColumn(const MAILMESSAGE& r, bool mailLog);
// The record's date and time as the list shows them (the "intl" formats).
std::string listDate(const MAILMESSAGE& r);
std::string listTime(const MAILMESSAGE& r);
// A text for one line of output: control characters become '?'.
std::string oneLineText(std::string_view text);

// The JSON object of message index of folder (a record as GETMAILMESSAGE gives it,
// subject in the ANSI set), appended to out. mailboxDirectory: the current user's,
// for the attachment copy's size. Every text goes out in UTF-8, escaped.
void appendMessageJson(std::string& out, const MAILMESSAGE& r, std::string_view folder, long index,
                       const std::string& mailboxDirectory);

// One JSON array on standard output, written as its elements come: "[", one element
// a line, "]". Memory stays the same however long the folder.
class JsonArray {
public:
    JsonArray() { std::fputs("[", stdout); }
    ~JsonArray() {
        flush();
        std::fputs(first_ ? "]\n" : "\n]\n", stdout);
    }
    JsonArray(const JsonArray&) = delete;
    JsonArray& operator=(const JsonArray&) = delete;

    // The buffer to append the next element's text to.
    std::string& next() {
        buffer_ += first_ ? "\n" : ",\n";
        first_ = false;
        return buffer_;
    }
    void flushIfFull() {
        if (buffer_.size() >= kFlushAt) flush();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }
    std::string buffer_;
    bool first_ = true;
};

}  // namespace vlmail
