// The numbered string table, readable by portable code. The texts live once, in
// strings.def, which the resource script compiles into the program as well.
#pragma once
#include <string_view>

// Text of string number n, or an empty view when the table has no such number.
std::string_view STRINGTABLETEXT(unsigned n);
