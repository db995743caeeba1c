/*
 * Runs tables of inputs through the compose fields' key handling and addressee text, with no
 * window or network set up. One table feeds a field, a key and modifier states to CREATEFIELDKEY
 * and compares the action that comes back; the other fills zeroed mail records and compares the
 * address CREATETOTEXT reads out of their user and host bytes. Rows do not depend on each other,
 * so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "compose/create_message.h"
#include "resources/commands.h"

TEST(CreateFieldKeys, EachKeyDoesWhatItsFieldSays) {
    using A = FieldKeyAction;
    // The rows fill this by position, so two swapped bools still compile and silently test another
    // key press. firstLine decides the plain Up key in the body: true moves the focus back, false
    // passes the key on to the text.
    struct Case {
        int field;
        FieldKey key;
        bool shift, ctrl, alt, firstLine;
        A::Kind kind;
        int command;
        // Kind alone does not settle this: Shift+Enter and plain Up in CREATE_TO both give
        // FocusPrevious, but only the first leaves the cycle.
        bool leaves;
    };
    const Case cases[] = {
        // Moves: only Tab-like moves past the ends of the cycle leave it.
        {CREATE_BODY, FieldKey::Tab, false, false, false, false, A::FocusNext, 0, true},
        {CREATE_SUBJECT, FieldKey::Tab, false, false, false, false, A::FocusNext, 0, false},
        {CREATE_TO, FieldKey::Tab, true, false, false, false, A::FocusPrevious, 0, true},
        {CREATE_TO, FieldKey::Enter, true, false, false, false, A::FocusPrevious, 0, true},
        {CREATE_FROM, FieldKey::Down, false, false, false, false, A::FocusNext, 0, false},
        {CREATE_BODY, FieldKey::Enter, false, false, false, true, A::PassOn, 0, false},
        {CREATE_BODY, FieldKey::Down, true, false, false, true, A::PassOn, 0, false},
        {CREATE_TO, FieldKey::Up, false, false, false, false, A::FocusPrevious, 0, false},
        {CREATE_BODY, FieldKey::Up, false, false, false, false, A::PassOn, 0, false},
        {CREATE_BODY, FieldKey::Up, false, false, false, true, A::FocusPrevious, 0, false},
        // Commands, with the order in which modifiers are asked.
        {CREATE_TO, FieldKey::Insert, false, false, false, false, A::Command, CREATE_CMD_ADDRESSLISTS, false},
        {CREATE_TO, FieldKey::Insert, true, false, false, false, A::PassOn, 0, false},  // paste
        {CREATE_TO, FieldKey::Insert, false, true, false, false, A::PassOn, 0, false},  // copy
        {CREATE_SUBJECT, FieldKey::Insert, false, false, false, false, A::PassOn, 0, false},
        {CREATE_FROM, FieldKey::F6, true, true, false, false, A::Command, CREATE_CMD_WINDOWLIST, false},
        {CREATE_FROM, FieldKey::F6, true, false, false, false, A::Command, CREATE_CMD_PREVIOUSWINDOW, false},
        {CREATE_FROM, FieldKey::F6, false, false, false, false, A::Command, CREATE_CMD_NEXTWINDOW, false},
        {CREATE_BODY, FieldKey::F9, false, false, false, false, A::Swallow, 0, false},
        {CREATE_BODY, FieldKey::F9, true, false, false, false, A::Command, CREATE_CMD_FILE, false},
        {CREATE_BODY, FieldKey::F10, true, true, true, false, A::Command, CREATE_CMD_SEND, false},
        {CREATE_BODY, FieldKey::F10, false, true, true, false, A::Command, CREATE_CMD_SENDREGISTERED, false},
        {CREATE_BODY, FieldKey::F10, false, true, false, false, A::Command, CREATE_CMD_SAVEDRAFT, false},
        {CREATE_BODY, FieldKey::F10, false, false, false, false, A::PassOn, 0, false},
        {CREATE_SUBJECT, FieldKey::F1, false, false, false, false, A::Help, CREATE_CMD_HELP, false},
        {CREATE_FROM, FieldKey::Escape, false, false, false, false, A::Close, 0, false},
        {CREATE_FROM, FieldKey::Other, false, false, false, false, A::PassOn, 0, false},
    };
    for (const Case& c : cases) {
        const A a = CREATEFIELDKEY(c.field, c.key, c.shift, c.ctrl, c.alt, c.firstLine);
        const auto at = testing::Message() << "field " << c.field << " key " << static_cast<int>(c.key)
                                           << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt;
        EXPECT_EQ(a.kind, c.kind) << at;
        // Compared for every row, so an action that carries no command must report 0.
        EXPECT_EQ(a.command, c.command) << at;
        EXPECT_EQ(a.leavesCycle, c.leaves) << at;
    }
    // The neighbour wraps at both ends of the cycle, even for the moves that CREATEFIELDKEY marks
    // as leaving it.
    EXPECT_EQ(CREATENEXTFIELD(CREATE_BODY, false), CREATE_TO);
    EXPECT_EQ(CREATENEXTFIELD(CREATE_TO, true), CREATE_BODY);
}

TEST(CreateToText, ARecordNamesItsAddressee) {
    struct Case {
        const char* user;
        const char* host;
        const char* to;
    };
    const Case cases[] = {
        {"BOB", "CORP", "BOB @ CORP"},
        {"BOB@CORP", "", "BOB@CORP"},      // the mail log's whole address
        {"@X", "CORP", "@X @ CORP"},       // an "@" in first place names no server
        {"", "CORP", ""},
    };
    for (const Case& c : cases) {
        // Zeroing first supplies the terminating NULs, since the copies below take only strlen
        // bytes.
        MAILMESSAGE r{};
        std::memcpy(r.user.data(), c.user, std::strlen(c.user));
        std::memcpy(r.host.data(), c.host, std::strlen(c.host));
        EXPECT_EQ(CREATETOTEXT(r), c.to) << c.user;
    }
    // A user text running on over the host bytes is one address.
    MAILMESSAGE r{};
    // 40 U's, LONGNAME and @SALES make 54 characters: the first 48 fill user without a NUL and the
    // last 6 land in host. Reading user alone would lose the server name.
    const std::string whole = std::string(48, 'U').replace(40, 8, "LONGNAME") + "@SALES";
    std::memcpy(r.user.data(), whole.data(), whole.size());
    EXPECT_EQ(CREATETOTEXT(r), whole);
}
