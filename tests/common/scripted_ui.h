// A Ui for tests: records every box with the help context in force while it was up,
// and answers from a script (the box's default button when the script runs out).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "shell/ui.h"
#include "shell/ui_services.h"

struct RecordedBox {
    UiWindow owner;
    std::string text;
    std::string caption;
    unsigned style;
    std::uint32_t helpContext;
};

class ScriptedUi final : public Ui {
public:
    ScriptedUi() { previous_ = SETUI(this); }
    ~ScriptedUi() override { SETUI(previous_); }
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    void answer(int button) { answers_.push_back(button); }

    int messageBox(UiWindow owner, std::string_view text, std::string_view caption,
                   unsigned style) override {
        boxes.push_back({owner, std::string(text), std::string(caption), style, HELPCAT});
        if (answers_.empty()) return DEFAULTBUTTON(style);
        const int b = answers_.front();
        answers_.pop_front();
        return b;
    }
    void beep() override { ++beeps; }
    void* beginWait() override { ++waitDepth; return &waitDepth; }
    void endWait(void*) override { --waitDepth; }
    void timerTick() override { ++timerTicks; }

    std::vector<RecordedBox> boxes;
    int beeps = 0;
    int waitDepth = 0;
    int timerTicks = 0;

private:
    std::deque<int> answers_;
    Ui* previous_;
};
