// Conversions between the fixed text grid and editor text. A grid line that ends
// with a space was ended by the word wrap and goes on in the next line; any other
// line, and an empty one, ends a paragraph line.
#pragma once
#include <span>
#include <string>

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
