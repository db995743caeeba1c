/*
 * Decides, without touching any window, what a key does in a create window field, where fields and
 * labels lie, and what a record contributes to a new message. The window code gathers key state
 * and sizes, calls these functions and carries out the result. They keep no state, so the same
 * arguments give the same decision or geometry.
 */
#include "compose/create_message.h"

#include "resources/commands.h"
#include "store/record_ops.h"

int CREATENEXTFIELD(int field, bool back) {
    // Adding CREATE_FIELDS - 1 steps back without going negative: from To, (0 + 4 - 1) % 4 gives
    // 3, the body.
    return back ? (field + CREATE_FIELDS - 1) % CREATE_FIELDS : (field + 1) % CREATE_FIELDS;
}

FieldKeyAction CREATEFIELDKEY(int field, FieldKey key, bool shift, bool ctrl, bool alt,
                              bool caretOnFirstLine) {
    using A = FieldKeyAction;
    const bool body = field == CREATE_BODY;
    auto command = [](int n) { return A{A::Command, n, false}; };
    auto move = [field](bool back) {
        // Only the two wrap-around moves leave the cycle: back from To and forward from the body.
        const bool leaves = back ? field == CREATE_TO : field == CREATE_BODY;
        return A{back ? A::FocusPrevious : A::FocusNext, 0, leaves};
    };
    switch (key) {
    case FieldKey::Tab:
        return move(shift);
    case FieldKey::Enter:
    case FieldKey::Down:
        // The body needs both keys for its own line editing; elsewhere they move, and Shift
        // reverses them.
        return body ? A{} : move(shift);
    case FieldKey::Up:
        // Up goes back without leaving for a view window: it is not a Tab move.
        if (body && !caretOnFirstLine) return A{};
        return A{A::FocusPrevious, 0, false};
    case FieldKey::Escape:
        return A{A::Close, 0, false};
    case FieldKey::Insert:
        return field == CREATE_TO && !ctrl && !shift ? command(CREATE_CMD_ADDRESSLISTS) : A{};
    case FieldKey::F1:
        return A{A::Help, CREATE_CMD_HELP, false};
    case FieldKey::F2:
        return command(CREATE_CMD_ADDRESSLISTS);
    case FieldKey::F5:
        return command(CREATE_CMD_ATTACH);
    case FieldKey::F6:
        return command(ctrl ? CREATE_CMD_WINDOWLIST : shift ? CREATE_CMD_PREVIOUSWINDOW : CREATE_CMD_NEXTWINDOW);
    case FieldKey::F7:
        return command(CREATE_CMD_ADDRESSBOOK);
    case FieldKey::F8:
        return command(CREATE_CMD_CLEAR);
    case FieldKey::F9:
        return shift ? command(CREATE_CMD_FILE) : A{A::Swallow, 0, false};
    case FieldKey::F10:
        if (shift) return command(CREATE_CMD_SEND);
        if (alt) return command(CREATE_CMD_SENDREGISTERED);
        if (ctrl) return command(CREATE_CMD_SAVEDRAFT);
        return A{};  // the menu bar's key
    case FieldKey::Other:
        break;
    }
    return A{};
}

// With w = 8 and h = 16, To spans y 12 to 36, From 40 to 64 and Subject 68 to 92. The band takes
// 96 to 112 and the body starts at 112, ending 8 pixels above the client bottom.
CreateLayout CREATEWINDOWLAYOUT(int w, int h, int width, int height) {
    CreateLayout l;
    const int fieldWidth = width - 12 * w;
    l.fields[CREATE_TO] = {11 * w, 3 * h / 4, fieldWidth, 3 * h / 2};
    l.fields[CREATE_FROM] = {11 * w, 10 * h / 4, fieldWidth, 3 * h / 2};
    l.fields[CREATE_SUBJECT] = {11 * w, 17 * h / 4, fieldWidth, 3 * h / 2};
    l.fields[CREATE_BODY] = {w, 7 * h, width - 2 * w, height - 15 * h / 2};
    l.labelX = 10 * w;
    l.labelY = {h, 11 * h / 4, 9 * h / 2, 6 * h};
    l.attachX = width - w;
    l.bandTop = 6 * h;
    l.bandBottom = 7 * h;
    return l;
}

CreateSplit CREATESPLITPLACEMENT(int screenWidth, int screenHeight) {
    const int half = screenHeight / 2;
    // The lower half takes the odd pixel: a height of 1081 splits into 540 and 541.
    return {{0, 0, screenWidth, half}, {0, half, screenWidth, screenHeight - half}};
}

std::string CREATETOTEXT(const MAILMESSAGE& record) {
    if (RECORDUSERTEXT(record).empty()) return {};
    return RECORDADDRESS(record);
}

std::string CREATEATTACHPATH(const MAILMESSAGE& record) {
    if (RECORDATTACHMENTNAME(record).empty()) return {};
    return MAILBOXFILEPATH(RECORDATTACHMENTNAME(record));
}
