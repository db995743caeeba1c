// The fixed text grid: conversions to and from editor text, and the edits of its
// lines. A grid line that ends with a space was ended by the word wrap and goes on
// in the next line; any other line, and an empty one, ends a paragraph line.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "store/mail_message.h"

// The grid as editor text: lines separated by CR LF. At most 78 bytes per grid line.
void MESSAGEBUFFERTOTEXT(const MESSAGETEXT& text, std::string& out);
// Fills a zero-filled grid from an editor's visual lines (each without its line break;
// one that ends with a space was wrapped by the editor) with the 76-column word wrap.
// Text beyond 300 grid lines is dropped. A word of 76 characters or more is cut into
// pieces of 76, each filling a line of its own; the text after it goes on as usual.
void MESSAGELINESTOBUFFER(std::span<const std::string> lines, MESSAGETEXT& text);
// Inserts an empty line at index line (0-299): the lines below move down one, the
// last line is lost.
void INSERTBLANKLINE(MESSAGETEXT& text, int line);

// A grid line's text: up to its NUL, at most 76 characters even in a cell that
// lacks one.
std::string_view lineText(const TEXTLINE& line);
// Sets a grid line to text, cut to 76 characters; the rest of the cell is zero.
void setLine(TEXTLINE& line, std::string_view text);

// Writes a list of texts (addresses, say) into consecutive lines from a starting
// line: a text goes on in the current line when it fits there whole, else in the
// next line; a text longer than a line starts a line of its own and is cut after
// every 76 characters, its last piece going on like any text. With insert, each next
// line is a blank line inserted there, pushing what follows down (a list above a
// text); without, the next line is cleared and used (a list below it).
class CopyListWriter {
public:
    CopyListWriter(MESSAGETEXT& text, int line, bool insert) : text_(text), line_(line), insert_(insert) {}

    // False once the grid is full: the list stops there, with as much of the text
    // as fitted.
    bool put(std::string_view item);

private:
    bool newLine();

    MESSAGETEXT& text_;
    int line_;
    bool insert_;
};
