// The rules of the create window that need no window: which key does what in which
// field, where the fields and labels go, where a split window lies, and what a
// record given to a new window puts into its To field.
#pragma once
#include <array>
#include <string>

#include "resources/control_ids.h"
#include "store/mail_message.h"

// The four fields, CREATE_TO to CREATE_BODY in their cycle order (control_ids.h).
inline constexpr int CREATE_FIELDS = CREATE_BODY + 1;

// Characters the fields take as the user types.
inline constexpr int CREATE_FROM_LIMIT = 41;
inline constexpr int CREATE_SUBJECT_LIMIT = 68;
inline constexpr int CREATE_BODY_LIMIT = 0x3000;
// Characters kept of an attachment path and of a document name (their fields were
// 100 and 20 bytes with the NUL).
inline constexpr std::size_t CREATE_ATTACH_PATH_CHARS = 99;
inline constexpr std::size_t CREATE_DOCUMENT_NAME_CHARS = 19;

// The field after (or before) field in the cycle To, From, Subject, body, To.
int CREATENEXTFIELD(int field, bool back);

// The keys the fields treat specially; the window maps its key codes onto these.
enum class FieldKey { Tab, Enter, Down, Up, Escape, Insert, F1, F2, F5, F6, F7, F8, F9, F10, Other };

struct FieldKeyAction {
    enum Kind {
        PassOn,        // the field's own editing
        Swallow,       // nothing happens
        FocusNext,     // the next field of the cycle
        FocusPrevious, // the previous one
        Command,       // the window's command `command`
        Close,         // the close protocol
        Help,          // help from the main window, then the field's own handling too
    } kind = PassOn;
    int command = 0;
    // A focus move that leaves the cycle (forward from the body, back from To): a
    // view window that opened this window may take the focus instead.
    bool leavesCycle = false;
};

// What a key pressed in a field does. caretOnFirstLine matters for Up in the body.
FieldKeyAction CREATEFIELDKEY(int field, FieldKey key, bool shift, bool ctrl, bool alt,
                              bool caretOnFirstLine);

struct CreateRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where everything of the window goes, from the font's character width and line
// height and the client size. Labels are right-aligned at labelX; the attachment
// line is right-aligned at attachX on line bandTop, which ends at bandBottom.
struct CreateLayout {
    std::array<CreateRect, CREATE_FIELDS> fields;
    int labelX = 0;
    std::array<int, CREATE_FIELDS> labelY{};
    int attachX = 0;
    int bandTop = 0, bandBottom = 0;
};
CreateLayout CREATEWINDOWLAYOUT(int charWidth, int lineHeight, int clientWidth, int clientHeight);

// Split screen: the window the create window answers goes to the top half, the
// create window takes the rest.
struct CreateSplit {
    CreateRect origin, window;
};
CreateSplit CREATESPLITPLACEMENT(int screenWidth, int screenHeight);

// The To text a record gives a new window: its user, and " @ " with its host unless
// the user text already names a server; empty when the record names nobody.
std::string CREATETOTEXT(const MAILMESSAGE& record);

// The attached file a record carries into a new window: the copy in the user's
// mailbox that its attachment_name names, or empty when it names none or a name a
// message's file may not have (MESSAGEFILENAMEOK).
std::string CREATEATTACHPATH(const MAILMESSAGE& record);
