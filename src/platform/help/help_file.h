// The help file beside the program: the module's file name with its extension
// replaced by ".HLP", opened at numeric help contexts.
//
// The file is plain text, read line by line (LF or CR LF):
//
//   .help Velantrix! Help          first line: the help file's title
//   .; a comment                   ignored wherever it stands
//   .topic 10 Main Window          starts the topic of context 10, titled "Main Window"
//   Text of the topic ...
//
// Text lines of a topic form paragraphs: a line continues the one before it (joined
// with one blank), an empty line ends the paragraph. A line that begins with a blank
// or a tab stands on a line of its own, indentation kept (key tables, lists). A text
// line that must begin with a period is written with two (".." gives "."). Every
// other line beginning with a period is an error, as are text before the first
// topic, a topic without text, a second topic for one context, control characters
// other than tab, and a file without topics.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The help file for a module path: its last four characters (".EXE") become ".HLP";
// a name too short to have an extension just gets ".HLP" added.
std::string HELPFILENAME(std::string_view modulePath);

struct HelpTopic {
    std::uint32_t context = 0;
    std::string title;
    std::string text;  // paragraphs and lines joined with '\n'
};

struct HelpFile {
    std::string title;
    std::vector<HelpTopic> topics;  // in the order of the file
};

// Limits that keep a damaged or foreign file from being taken for help.
inline constexpr std::size_t HELP_MAX_FILE = 1 << 20;
inline constexpr std::size_t HELP_MAX_TITLE = 100;
inline constexpr std::size_t HELP_MAX_TOPIC_TEXT = 30000;

// Reads help text. 1 on success (file filled); 0 when the text is malformed, with
// error naming the line and the fault; file is then left empty.
int PARSEHELPTEXT(std::string_view text, HelpFile& file, std::string& error);

// Reads and parses the help file at path: 1 on success, 0 when it is malformed
// (error says why), -1 when it cannot be opened or read.
int LOADHELPFILE(const std::string& path, HelpFile& file, std::string& error);

// The topic of a context, or null when the file has none.
const HelpTopic* FINDHELPTOPIC(const HelpFile& file, std::uint32_t context);

// The topics in index order: by title ignoring letter case, then by context
// (empty when memory is short).
std::vector<const HelpTopic*> HELPINDEX(const HelpFile& file);
