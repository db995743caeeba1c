#include "store/text_grid.h"

#include <cstring>

#include "store/record_ops.h"
#include "store/text_utils.h"

void MESSAGEBUFFERTOTEXT(const MESSAGETEXT& text, std::string& out) {
    out.clear();
    const int count = COUNTMESSAGELINES(text);
    for (int i = 0; i < count; ++i) {
        const std::string_view line = lineText(text[static_cast<std::size_t>(i)]);
        out.append(line);
        if (line.empty() && !out.empty() && out.back() != '\n') out.append("\r\n");
        if (line.empty() || line.back() != ' ') out.append("\r\n");
    }
    if (!out.empty() && out.back() == ' ') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out.append("\r\n");
    }
}

void MESSAGELINESTOBUFFER(std::span<const std::string> lines, MESSAGETEXT& text) {
    std::size_t i = 0;  // grid line
    std::size_t c = 0;  // column
    auto endLine = [&] {
        text[i][c] = '\0';
        ++i;
        c = 0;
    };
    for (const std::string& visual : lines) {
        if (i >= TEXT_LINES) break;
        // A visual line holds no NUL of its own; anything after one is not text.
        std::string v(visual.c_str());
        if (v.empty()) {
            endLine();
            continue;
        }
        if (v.back() != ' ') v.append("\r\n");  // ended at a hard line break
        std::size_t p = 0;
        while (p < v.size() && i < TEXT_LINES) {
            const std::size_t n = WORDLENGTH(v.c_str() + p);
            if (c + n + 1 <= TEXT_LINE_CHARS) {
                std::memcpy(&text[i][c], v.data() + p, n);
                c += n;
                p += n;
            } else if (c > 0) {
                // The word does not fit: end this line as wrapped and try it again.
                if (text[i][c - 1] != ' ') text[i][c++] = ' ';
                endLine();
                continue;
            } else {
                // A word alone longer than the line: its first 76 characters fill it,
                // and the rest is taken as a word of its own on the next line.
                std::memcpy(&text[i][0], v.data() + p, TEXT_LINE_CHARS);
                c = TEXT_LINE_CHARS;
                p += TEXT_LINE_CHARS;
            }
            while (p < v.size() && c < TEXT_LINE_CHARS && v[p] == ' ') text[i][c++] = v[p++];
            // A bare LF counts as the line break it stands for.
            if (c == TEXT_LINE_CHARS || (p < v.size() && (v[p] == '\r' || v[p] == '\n'))) {
                endLine();
                while (p < v.size() && (v[p] == ' ' || v[p] == '\r' || v[p] == '\n')) ++p;
            } else if (p >= v.size() && c < TEXT_LINE_CHARS && i < TEXT_LINES) {
                // A wrapped visual line goes on in the same grid line.
                if (c > 0 && text[i][c - 1] != ' ') text[i][c++] = ' ';
            }
        }
    }
}

void INSERTBLANKLINE(MESSAGETEXT& text, int line) {
    if (line < 0 || line >= static_cast<int>(TEXT_LINES)) return;
    for (std::size_t k = TEXT_LINES - 1; k > static_cast<std::size_t>(line); --k) text[k] = text[k - 1];
    text[static_cast<std::size_t>(line)].fill('\0');
}

std::string_view lineText(const TEXTLINE& line) { return FIELDTEXT(line.data(), TEXT_LINE_CHARS); }

void setLine(TEXTLINE& line, std::string_view text) { setFieldText(line, text); }

bool CopyListWriter::put(std::string_view item) {
    while (!item.empty()) {
        TEXTLINE& line = text_[static_cast<std::size_t>(line_)];
        const std::size_t used = lineText(line).size();
        if (used + item.size() <= TEXT_LINE_CHARS) {
            std::memcpy(line.data() + used, item.data(), item.size());
            line[used + item.size()] = '\0';
            return true;
        }
        if (item.size() > TEXT_LINE_CHARS) {
            if (used > 0 && !newLine()) return false;
            setLine(text_[static_cast<std::size_t>(line_)], item.substr(0, TEXT_LINE_CHARS));
            if (!newLine()) return false;
            item.remove_prefix(TEXT_LINE_CHARS);
        } else if (!newLine()) {
            return false;
        }
    }
    return true;
}

bool CopyListWriter::newLine() {
    if (line_ >= static_cast<int>(TEXT_LINES) - 1) return false;
    ++line_;
    if (insert_) INSERTBLANKLINE(text_, line_);
    else text_[static_cast<std::size_t>(line_)].fill('\0');
    return true;
}
