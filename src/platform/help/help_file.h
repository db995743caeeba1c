// The help file beside the program: the module's file name with its extension
// replaced by ".HLP", opened at numeric help contexts.
#pragma once
#include <string>
#include <string_view>

// The help file for a module path: its last four characters (".EXE") become ".HLP";
// a name too short to have an extension just gets ".HLP" added.
std::string HELPFILENAME(std::string_view modulePath);
