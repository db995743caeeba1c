/*
 * Turns the text of a help file into a HelpFile and looks topics up in it. LOADHELPFILE reads the
 * bytes and hands them to PARSEHELPTEXT, which runs a Parser over them line by line. The Parser
 * collects one topic at a time, its text in a TopicText, and stores it when the next ".topic" line
 * or the end of the input arrives. The caller's HelpFile is filled only after the whole input has
 * passed, so a fault leaves it empty. FINDHELPTOPIC and HELPINDEX return pointers into that
 * HelpFile, which must outlive them with its topics unchanged.
 */
#include "platform/help/help_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

std::string HELPFILENAME(std::string_view modulePath) {
    std::string name(modulePath);
    // Only a period exactly four characters from the end counts: "MAIL.EXE" gives "MAIL.HLP",
    // while "MAIL" and "MAIL.SO" just grow to "MAIL.HLP" and "MAIL.SO.HLP".
    if (name.size() >= 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    return name + ".HLP";
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same characters, as trimLeft does; nothing is copied, so the input must
// outlive the result.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

bool hasControlCharacter(std::string_view s) {
    for (char ch : s) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
        // character; the cast lets bytes from 0x80 up through.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

// The text of one topic as it grows line by line.
class TopicText {
public:
    // Only notes the break. Empty lines before the first text are dropped, several in a row count
    // as one, and those at the end of a topic never reach the text.
    void emptyLine() {
        if (!text_.empty()) breakPending_ = true;
        joinable_ = false;
    }
    // "Press F1" followed by "for help." becomes "Press F1 for help."; with an empty line between
    // them they are separated by two newlines instead.
    void plainLine(std::string_view line) {
        if (joinable_ && !breakPending_) {
            text_ += ' ';
        } else {
            startLine();
        }
        text_ += line;
        joinable_ = true;
    }
    void indentedLine(std::string_view line) {
        startLine();
        text_ += line;
        // Keeps a plain line after a table row from being joined to it.
        joinable_ = false;
    }
    std::string& text() { return text_; }

private:
    void startLine() {
        if (!text_.empty()) text_ += breakPending_ ? "\n\n" : "\n";
        breakPending_ = false;
    }
    std::string text_;
    bool joinable_ = false;      // a plain line would continue the last line
    bool breakPending_ = false;  // an empty line came since the last text
};

class Parser {
public:
    // Good for one run only: the line count and the contexts seen are not reset, and the result is
    // moved out at the end.
    int run(std::string_view input, HelpFile& file, std::string& error) {
        if (input.empty()) return fail(error, "The help file is empty.");
        std::size_t pos = 0;
        while (pos < input.size()) {
            const std::size_t end = input.find('\n', pos);
            std::string_view line = input.substr(pos, end == std::string_view::npos ? input.npos : end - pos);
            // A last line without a newline is still taken, and a newline at the very end adds no
            // empty line.
            pos = end == std::string_view::npos ? input.size() : end + 1;
            ++lineNo_;
            // Must come before takeLine, which would refuse the CR as a control character.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!takeLine(line)) return fail(error, message_);
        }
        // No ".topic" line follows the last topic, so it is stored here.
        if (!finishTopic()) return fail(error, message_);
        if (result_.title.empty()) return fail(error, "The help file has no title line.");
        if (result_.topics.empty()) return fail(error, "The help file has no topics.");
        file = std::move(result_);
        return 1;
    }

private:
    int fail(std::string& error, std::string text) {
        error = std::move(text);
        return 0;
    }
    // Returns false so that a caller can record the message and fail in one statement; run passes
    // the message on.
    bool faultAt(std::size_t line, std::string_view what) {
        message_ = "Line " + std::to_string(line) + ": ";
        message_ += what;
        return false;
    }
    bool fault(std::string_view what) { return faultAt(lineNo_, what); }

    bool takeLine(std::string_view raw) {
        if (hasControlCharacter(raw)) return fault("the line holds a control character.");
        // A line of blanks alone becomes empty here and so ends a paragraph.
        const std::string_view line = trimRight(raw);
        if (lineNo_ == 1) return titleLine(line);
        // Tested before the single period, or doubled ones would be taken for commands. Dropping
        // one character turns "..profile" into ".profile".
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.') return textLine(line.substr(1));
        if (!line.empty() && line[0] == '.') return directive(line);
        return textLine(line);
    }

    bool titleLine(std::string_view line) {
        constexpr std::string_view kHelp = ".help";
        // The character after the word is checked too, so ".helper" is not taken for ".help".
        if (line.substr(0, kHelp.size()) != kHelp ||
            (line.size() > kHelp.size() && !isBlank(line[kHelp.size()])))
            return fault("a help file begins with a \".help\" line.");
        const std::string_view title = trimLeft(line.substr(kHelp.size()));
        if (title.empty()) return fault("\".help\" needs the help file's title.");
        if (title.size() > HELP_MAX_TITLE) return fault("the title is too long.");
        result_.title = title;
        return true;
    }

    bool directive(std::string_view line) {
        // Leaves the topic's text state alone, so text lines on both sides of a comment still join
        // into one paragraph.
        if (line.substr(0, 2) == ".;") return true;
        const std::size_t wordEnd = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view word = line.substr(0, wordEnd);
        const std::string_view rest = trimLeft(line.substr(wordEnd));
        if (word == ".topic") return topicLine(rest);
        if (word == ".help") return fault("\".help\" may only be the first line.");
        return fault("unknown command \"" + std::string(word) +
                     "\" (a text line that begins with a period is written with two).");
    }

    bool topicLine(std::string_view rest) {
        // Closes the previous topic first, so its lack of text is reported before any fault in
        // this line.
        if (!finishTopic()) return false;
        std::size_t digits = 0;
        std::uint64_t value = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(rest[digits] - '0');
            // Stopping at the eleventh digit keeps value far below the 64-bit limit. Leading zeros
            // count: "0000000010" is context 10, but one more zero is refused.
            if (++digits > 10) break;
        }
        if (digits == 0 || digits > 10 || value > 0xFFFFFFFFu)
            return fault("\".topic\" needs a context number from 0 to 4294967295.");
        if (digits < rest.size() && !isBlank(rest[digits]))
            return fault("the context number must be followed by a blank and the title.");
        const std::string_view title = trimLeft(rest.substr(digits));
        if (title.empty()) return fault("\".topic\" needs a title after the context number.");
        if (title.size() > HELP_MAX_TITLE) return fault("the topic title is too long.");
        const auto context = static_cast<std::uint32_t>(value);
        // emplace leaves an existing entry as it is, so on a duplicate it->second is the line of
        // the first topic.
        const auto [it, added] = seen_.emplace(context, lineNo_);
        if (!added)
            return fault("context " + std::to_string(context) + " already has a topic (line " +
                         std::to_string(it->second) + ").");
        current_.emplace();
        current_->context = context;
        current_->title = title;
        topicLine_ = lineNo_;
        return true;
    }

    bool textLine(std::string_view line) {
        if (!current_) {
            if (line.empty()) return true;
            return fault("text before the first \".topic\" line.");
        }
        if (line.empty()) {
            text_.emptyLine();
        } else if (isBlank(line[0])) {
            text_.indentedLine(line);
        } else {
            text_.plainLine(line);
        }
        // Checked after each line, so the text cannot grow far past the limit; exactly
        // HELP_MAX_TOPIC_TEXT characters still pass.
        if (text_.text().size() > HELP_MAX_TOPIC_TEXT) return fault("the topic's text is too long.");
        return true;
    }

    bool finishTopic() {
        // True with no topic open, which lets the first ".topic" line through.
        if (!current_) return true;
        if (text_.text().empty())
            return faultAt(topicLine_, "topic " + std::to_string(current_->context) + " has no text.");
        current_->text = std::move(text_.text());
        result_.topics.push_back(std::move(*current_));
        current_.reset();
        // Clears the flags as well as the text: a joinable_ left set would put a blank before the
        // next topic's first line.
        text_ = TopicText{};
        return true;
    }

    HelpFile result_;
    std::optional<HelpTopic> current_;
    TopicText text_;
    std::map<std::uint32_t, std::size_t> seen_;  // context -> line of its topic
    std::size_t lineNo_ = 0;
    std::size_t topicLine_ = 0;
    std::string message_;
};

struct FileCloser {
    // unique_ptr does not call this for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Folds A to Z only, whatever the locale; other bytes keep their value.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool titleBefore(const HelpTopic* a, const HelpTopic* b) {
    const auto& x = a->title;
    const auto& y = b->title;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto cx = static_cast<unsigned char>(lower(x[i]));
        const auto cy = static_cast<unsigned char>(lower(y[i]));
        if (cx != cy) return cx < cy;
    }
    // Titles equal so far: the shorter goes first, "Copy" before "copying". The context then
    // decides between equal titles, so the order does not depend on how std::sort treats ties.
    if (x.size() != y.size()) return x.size() < y.size();
    return a->context < b->context;
}

}  // namespace

int PARSEHELPTEXT(std::string_view text, HelpFile& file, std::string& error) {
    // Emptied before parsing, so nothing of an earlier file remains on failure; text must not
    // point into file.
    file = HelpFile{};
    error.clear();
    try {
        return Parser{}.run(text, file, error);
    } catch (const std::bad_alloc&) {
        file = HelpFile{};
        error = "There is not enough memory to read the help file.";
        return 0;
    }
}

int LOADHELPFILE(const std::string& path, HelpFile& file, std::string& error) {
    file = HelpFile{};
    error.clear();
    try {
        // Binary mode hands the bytes over unchanged; in text mode Windows would end the input at
        // a Ctrl-Z.
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
        if (!f) {
            error = "The file cannot be opened.";
            return -1;
        }
        std::string text;
        char buffer[16384];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof(buffer), f.get());
            text.append(buffer, n);
            // Checked after each block, so an oversized file is given up at most one buffer past
            // the limit.
            if (text.size() > HELP_MAX_FILE) {
                error = "The file is too large to be a help file.";
                return 0;
            }
            // A short count means the end or a read error; ferror below tells which, before a
            // partly read file could be parsed.
            if (n < sizeof(buffer)) break;
        }
        if (std::ferror(f.get())) {
            error = "The file cannot be read.";
            return -1;
        }
        return PARSEHELPTEXT(text, file, error);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as 0, like a malformed file, not as -1.
        file = HelpFile{};
        error = "There is not enough memory to read the help file.";
        return 0;
    }
}

const HelpTopic* FINDHELPTOPIC(const HelpFile& file, std::uint32_t context) {
    for (const HelpTopic& t : file.topics)
        if (t.context == context) return &t;
    return nullptr;
}

std::vector<const HelpTopic*> HELPINDEX(const HelpFile& file) {
    try {
        std::vector<const HelpTopic*> index;
        index.reserve(file.topics.size());
        for (const HelpTopic& t : file.topics) index.push_back(&t);
        // Sorts pointers only; the topics stay in file order.
        std::sort(index.begin(), index.end(), titleBefore);
        return index;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
