/*
 * Checks the string table, the small ring of buffers that hands out its texts as C strings, and
 * the message box wrapper above a scripted user interface. The script supplies the button and
 * records each box and beep, so the tests can look at style, caption and help context without a
 * window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/scripted_ui.h"
#include "platform/help/help_contexts.h"
#include "resources/string_table.h"
#include "shell/ui_services.h"

TEST(StringTable, KnownNumbersGiveTheirTextAndUnknownOnesNothing) {
    EXPECT_EQ(STRINGTABLETEXT(46), "Velantrix! Electronic Mail System");
    EXPECT_EQ(STRINGTABLETEXT(0), "");
    EXPECT_EQ(STRINGTABLETEXT(65535), "");
    EXPECT_STREQ(STRING(65535), "");
}

TEST(StringRing, ASixthCallReusesTheOldestBuffer) {
    const char* first = STRING(46);
    const std::string firstText = first;
    // These four and the first one take up all five buffers, so the next call has to come round to
    // the first again.
    const char* results[4];
    for (auto& r : results) r = STRING(65535);
    EXPECT_EQ(std::string(first), firstText) << "five results stay valid";
    for (const char* r : results) EXPECT_NE(r, first);
    const char* sixth = STRING(65535);
    // The same pointer now holds the empty text of number 65535, so a caller that needs a text for
    // longer must copy it.
    EXPECT_EQ(sixth, first);
    EXPECT_STREQ(first, "");
}

TEST(StringRing, TextsAreCutAt148Characters) {
    // The range takes in unused numbers too, whose text is empty.
    for (unsigned n = 1; n < 2000; ++n) {
        const std::string_view full = STRINGTABLETEXT(n);
        const char* got = STRING(n);
        ASSERT_EQ(std::strlen(got), full.size() > 148 ? 148u : full.size()) << n;
        ASSERT_EQ(full.substr(0, 148).compare(0, std::strlen(got), got), 0) << n;
    }
}

TEST(MessageErrorBox, HelpContextHoldsOnlyWhileTheBoxIsUp) {
    ScriptedUi ui;
    HELPCAT = HELP_MAIN_WINDOW;
    // The answer has to be queued before the call, which returns only once the box has its button.
    ui.answer(VL_IDCANCEL);
    const int button = MESSAGEERRORBOX(nullptr, "text", "caption", VL_MB_OKCANCEL, HELP_DELETE_TAGGED);
    EXPECT_EQ(button, VL_IDCANCEL);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_DELETE_TAGGED);
    // The caller passed no modality, so the wrapper must add this bit itself.
    EXPECT_EQ(ui.boxes[0].style & VL_MB_TASKMODAL, static_cast<unsigned>(VL_MB_TASKMODAL));
    EXPECT_EQ(HELPCAT, HELP_MAIN_WINDOW);
}

TEST(MessageErrorBox, MemoryErrorBeepsAndReportsWithContext1001) {
    ScriptedUi ui;
    MEMORYALLOCERROR();
    EXPECT_EQ(ui.beeps, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, STRINGTABLETEXT(75));
    EXPECT_EQ(ui.boxes[0].caption, "Velantrix! Electronic Mail System");
    EXPECT_EQ(ui.boxes[0].helpContext, HELP_MEMORY_ERROR);
    // The mask leaves only the icon bits of the style.
    EXPECT_EQ(ui.boxes[0].style & 0xF0u, static_cast<unsigned>(VL_MB_ICONERROR));
}

TEST(MessageErrorBox, UnattendedAnswersAreTheDefaultButton) {
    struct Case { unsigned style; int button; };
    // The first button is the default unless the style names the second; icon bits make no
    // difference.
    const Case cases[] = {
        {VL_MB_OK, VL_IDOK},
        {VL_MB_OKCANCEL | VL_MB_ICONQUESTION, VL_IDOK},
        {VL_MB_OKCANCEL | VL_MB_DEFBUTTON2, VL_IDCANCEL},
        {VL_MB_RETRYCANCEL | VL_MB_ICONEXCLAMATION, VL_IDRETRY},
        {VL_MB_YESNO | VL_MB_DEFBUTTON2, VL_IDNO},
        {VL_MB_YESNOCANCEL, VL_IDYES},
    };
    for (const Case& c : cases) EXPECT_EQ(DEFAULTBUTTON(c.style), c.button) << c.style;
}
