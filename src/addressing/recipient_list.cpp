#include "addressing/recipient_list.h"
#include "shell/program_globals.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "addressing/group_members.h"
#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "addressing/recipient_form.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "platform/help/help_contexts.h"
#include "resources/string_table.h"
#include "shell/ui_services.h"
#include "store/field_text.h"

namespace {
constexpr unsigned KEEP_KIND = 255;

constexpr unsigned kNoSuchList = 96;  // "Mailing List does not exist:  %s"
constexpr unsigned kCcMark = 123;     // "(CC)"
constexpr unsigned kBccMark = 124;    // "(BCC)"

void removeEntries(RECIPIENTLIST& list, auto&& drop) {
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

void reportMissingList(std::string_view userPart) {
    char text[200];
    const std::string name(userPart);
    std::snprintf(text, sizeof text, STRING(kNoSuchList), name.c_str());
    UI().beep();
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, VL_MB_ICONERROR, HELP_NO_MAILING_LIST);
}

// Appends the members of personal list NAME with their stored kinds. False when
// memory ran out.
bool expandPersonalList(RECIPIENTLIST& list, std::string_view userPart) {
    bool ok = true;
    const int opened = READMAILINGLIST(userPart.substr(2), [&](const MAILINGLISTMEMBER& m) {
        try {
            ok = ADDADDRESSTOARRAY(list, MAKERECIPIENTENTRY(MAILINGLISTMEMBERADDRESS(m),
                                                            MAILINGLISTMEMBERKIND(m)),
                                   KEEP_KIND) != 0;
        } catch (const std::bad_alloc&) {
            MEMORYALLOCERROR();
            ok = false;
        }
        return ok;
    });
    if (opened < 0) reportMissingList(userPart);
    return ok;
}

// Appends the members of a bindery group of the current mail server. False when
// memory ran out.
bool expandGroup(RECIPIENTLIST& list, std::string_view group, std::uint8_t kind) {
    bool ok = true;
    FORGROUPMEMBERS(group, [&](std::string_view member) {
        std::string address, user(member), server(currentServer());
        EXPANDMSGRECIPIENT(address, user, server);
        if (!address.empty()) ok = ADDADDRESSTOARRAY(list, MAKERECIPIENTENTRY(address, kind), KEEP_KIND) != 0;
        return ok;
    });
    return ok;
}

// Rewrites every entry in stored form and expands the lists and groups they name;
// members are appended and walked in turn, so nested lists expand too. A list or
// group expands at most once in one walk: named again (by itself, through another
// list, or typed twice) it adds nothing, which bounds lists that contain themselves.
bool expandEntries(RECIPIENTLIST& list) {
    std::vector<std::string> expanded;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string user, server, address;
        PARSEMSGRECIPIENT(RECIPIENTTEXT(list[i]), user, server);
        EXPANDMSGRECIPIENT(address, user, server);
        SETRECIPIENTTEXT(list[i], address);
        if (user.empty() || user[0] != '#') continue;

        SETRECIPIENTTEXT(list[i], "");
        const bool seen = std::any_of(expanded.begin(), expanded.end(),
                                      [&](const std::string& e) { return NAMESEQUAL(e, user); });
        if (seen) continue;
        expanded.push_back(user);
        const bool ok = user.size() > 1 && user[1] == '#'
                            ? expandPersonalList(list, user)
                            : expandGroup(list, std::string_view(user).substr(1), list[i].kind);
        if (!ok) return false;
    }
    return true;
}
}  // namespace

int ADDADDRESSTOARRAY(RECIPIENTLIST& list, const RECIPIENTENTRY& entry, unsigned kind) {
    try {
        list.push_back(entry);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
    RECIPIENTENTRY& copy = list.back();
    copy.text[RECIPIENT_TEXT_MAX] = '\0';
    if (kind != KEEP_KIND) copy.kind = static_cast<std::uint8_t>(kind);
    return 1;
}

int INADDRESSARRAY(std::string_view text, const RECIPIENTLIST& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (NAMESEQUAL(RECIPIENTTEXT(*it), text)) return 1;
    return 0;
}

void ADDRESSENTRYTOLIST(const RECIPIENTENTRY& entry, std::string& display) {
    display.clear();
    if (entry.kind == RECIPIENT_CC || entry.kind == RECIPIENT_BCC) {
        display = STRING(entry.kind == RECIPIENT_CC ? kCcMark : kBccMark);
        display += ' ';
    }
    display += RECIPIENTTEXT(entry);
}

void ADDRESSLISTTOENTRY(std::string_view display, RECIPIENTENTRY& entry) {
    entry = RECIPIENTENTRY{};
    const std::string_view word = display.substr(0, display.find_first_of(" @\t."));
    std::uint8_t kind = RECIPIENT_TO;
    std::string_view text = display;
    for (const std::uint8_t markKind : {RECIPIENT_CC, RECIPIENT_BCC}) {
        const std::string_view mark = STRINGTABLETEXT(markKind == RECIPIENT_CC ? kCcMark : kBccMark);
        if (word == mark) {
            kind = markKind;
            // The mark and the one character after it.
            text = display.substr(std::min(display.size(), mark.size() + 1));
        }
    }
    SETRECIPIENTTEXT(entry, text);
    entry.kind = kind;
}

std::vector<std::string_view> SPLITRECIPIENTFIELD(std::string_view text) {
    std::vector<std::string_view> expressions;
    if (text.empty()) return expressions;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth > 0) --depth;
        } else if (text[i] == ',' && depth == 0) {
            expressions.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    expressions.push_back(text.substr(start));
    return expressions;
}

int ADDRESSSTRINGTOARRAY(std::string_view text, RECIPIENTLIST& list, std::uint8_t kind) {
    int result = 1;
    const NicknameBookHold book;
    try {
        removeEntries(list, [kind](const RECIPIENTENTRY& e) { return e.kind == kind; });
        const std::vector<std::string_view> expressions = SPLITRECIPIENTFIELD(text);
        // Nothing typed: the entries of the other kinds stay exactly as they are.
        if (expressions.empty()) return 1;
        for (std::string_view expression : expressions) {
            // An entry holds 249 characters: a longer expression loses its leading
            // spaces, then whatever still does not fit.
            if (expression.size() > RECIPIENT_TEXT_MAX)
                expression.remove_prefix(std::min(expression.find_first_not_of(' '),
                                                  expression.size()));
            list.push_back(MAKERECIPIENTENTRY(expression, kind));
        }
        if (!expandEntries(list)) result = 0;
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        result = 0;
    }
    removeEntries(list, [](const RECIPIENTENTRY& e) { return RECIPIENTTEXT(e).empty(); });
    return result;
}

int ADDRESSARRAYTOSTRING(const RECIPIENTLIST& list, std::string& text, std::uint8_t kind) {
    text.clear();
    try {
        for (const RECIPIENTENTRY& entry : list) {
            if (entry.kind != kind) continue;
            if (!text.empty()) text += ", ";
            text += RECIPIENTTEXT(entry);
        }
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        text.clear();
        return 0;
    }
    return 1;
}
