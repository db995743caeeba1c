// The carbon-copy dialog of a create window, driven as a user would: keys go through
// the dialog's own loop, so the dialog manager and the Insert filter see them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addressing/recipient_list.h"
#include "common/list_file.h"
#include "common/logged_in_network.h"
#include "common/recipient_entries.h"
#include "common/scripted_ui.h"
#include "compose/carbon_copy_win.h"
#include "compose/create_window_win.h"
#include "dialog_driver.h"
#include "harness.h"
#include "platform/help/help_contexts.h"
#include "resources/commands.h"
#include "resources/control_ids.h"
#include "shell/ui_services.h"
#include "shell/window_globals_win.h"

namespace {
constexpr char kCaption[] = "Carbon Copy Recipients:";

struct Mods {
    bool shift = false, ctrl = false;
};

void holdModifiers(Mods m) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = m.shift ? 0x80 : 0;
    keys[VK_CONTROL] = m.ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
}

// A key pressed on the control that has the focus, posted so that the dialog's own
// loop takes it; the modifiers stay held until the next step lets them go.
void key(UINT vk, Mods m = {}) {
    holdModifiers(m);
    PostMessageA(GetFocus(), WM_KEYDOWN, vk, 1);
    PostMessageA(GetFocus(), WM_KEYUP, vk, 1 | (3L << 30));
}

// Characters typed into a field, as the keyboard would give them.
void type(HWND field, const std::string& text) {
    for (char c : text) SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
}

// Typed after what the field holds.
void append(HWND field, const std::string& text) {
    const LRESULT end = GetWindowTextLengthA(field);
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(end), end);
    type(field, text);
}

void clear(HWND field) {
    SendMessageA(field, EM_SETSEL, 0, -1);
    SendMessageA(field, WM_CHAR, VK_BACK, 1);
}

int focusedId(HWND dialog) {
    HWND f = GetFocus();
    return f && GetParent(f) == dialog ? GetDlgCtrlID(f) : 0;
}

// Plays steps on the dialog, one a tick: a tick comes only once the dialog's loop
// has taken everything the step before posted. A dialog still up after the last
// step did not close as it should: it is ended, and the test fails.
class Script {
public:
    using Step = std::function<void(HWND dialog)>;
    explicit Script(std::vector<Step> steps)
        : steps_(std::move(steps)), driver_(kCaption, CARBONCOPY_TO, [this](HWND dialog) {
              if (next_ < steps_.size()) {
                  steps_[next_++](dialog);
                  return false;
              }
              holdModifiers({});
              ADD_FAILURE() << "the dialog stayed open after the last step";
              EndDialog(dialog, 0);
              return true;
          }) {}
    ~Script() { holdModifiers({}); }
    bool finished() const { return next_ == steps_.size(); }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    harness::DialogDriver driver_;
};

// Records the commands a create window is given, and lets the window have them.
class CommandRecorder {
public:
    explicit CommandRecorder(HWND w) : w_(w) {
        self() = this;
        old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~CommandRecorder() {
        if (IsWindow(w_)) SetWindowLongPtrA(w_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
        self() = nullptr;
    }
    std::vector<WPARAM> commands;

private:
    static CommandRecorder*& self() {
        static CommandRecorder* recorder = nullptr;
        return recorder;
    }
    static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        CommandRecorder* r = self();
        if (msg == WM_COMMAND && lp == 0) r->commands.push_back(LOWORD(wp));
        return CallWindowProcA(r->old_, w, msg, wp, lp);
    }
    HWND w_;
    WNDPROC old_ = nullptr;
};

class CarbonCopyTest : public LoggedInNetwork {
protected:
    ScriptedUi ui;
    std::vector<HWND> windows;

    void TearDown() override {
        for (HWND w : windows)
            if (IsWindow(w)) DestroyWindow(w);
        harness::pump();
        LoggedInNetwork::TearDown();
    }

    HWND open(const Entries& entries) {
        HWND w = CREATEMAILMESSAGE(nullptr, nullptr, nullptr, listOf(entries), {}, false);
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        harness::pump();
        return w;
    }
    static const RECIPIENTLIST& recipients(HWND w) { return GETCOMPOSESTATE(w)->recipients; }
    static std::string toField(HWND w) { return harness::windowText(GETCOMPOSESTATE(w)->fields[CREATE_TO]); }

    void writeList(const std::string& name, const std::vector<ListMember>& members) {
        writeListFile(net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice) + "/" + name + ".LST", members);
    }
};
}  // namespace

TEST_F(CarbonCopyTest, OpensOnEachKindInItsFieldUnderItsHelpTopic) {
    HWND w = open({{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 0}});
    SetActiveWindow(w);
    harness::pump();
    const auto menu = harness::menuEntries(GetMenu(w));
    bool offered = false;
    for (const harness::MenuEntry& popup : menu)
        for (const harness::MenuEntry& item : popup.items)
            if (item.id == CREATE_CMD_CARBONCOPY) offered = !item.grayed;
    EXPECT_TRUE(offered);

    std::vector<std::string> texts;
    DWORD start = 1, end = 1;
    auto selection = [](HWND d, int id) {
        DWORD from = 1, to = 1;
        SendDlgItemMessageA(d, id, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return std::pair{from, to};
    };
    Script script({[&](HWND d) {
        for (int id : {CARBONCOPY_TO, CARBONCOPY_CC, CARBONCOPY_BCC}) texts.push_back(harness::itemText(d, id));
        EXPECT_EQ(focusedId(d), CARBONCOPY_TO);
        SendDlgItemMessageA(d, CARBONCOPY_TO, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                            reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(HELPCAT, HELP_CARBON_COPY);
        EXPECT_EQ(CARBONCOPYDLGACTIVE, 1);
        EXPECT_NE(LPFNOLDFILTERFUNCINS, nullptr);
        EXPECT_EQ(harness::staticTexts(d), (std::vector<std::string>{"&TO:", "&CC:", "&BCC:"}));
        EXPECT_EQ(harness::itemText(d, CARBONCOPY_OK), "&OK");
        EXPECT_EQ(harness::itemText(d, CARBONCOPY_LISTS), "&Lists");
        EXPECT_EQ(harness::itemText(d, IDCANCEL), "Cancel");
        SendDlgItemMessageA(d, CARBONCOPY_TO, EM_SETSEL, 3, 7);
        key(VK_TAB);
    }, [&](HWND d) {
        EXPECT_EQ(focusedId(d), CARBONCOPY_CC);
        EXPECT_EQ(selection(d, CARBONCOPY_CC), std::pair(DWORD{0}, DWORD{0})) << "Tab selects nothing either";
        SetFocus(GetDlgItem(d, CARBONCOPY_TO));
        EXPECT_EQ(selection(d, CARBONCOPY_TO), std::pair(DWORD{0}, DWORD{0})) << "a selection left behind goes";
        harness::press(d, IDCANCEL);
    }});
    SendMessageA(w, WM_COMMAND, CREATE_CMD_CARBONCOPY, 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(texts, (std::vector<std::string>{"BOB, DAVE @ SALES", "CAROL", ""}));
    EXPECT_EQ(start, 0u) << "the caret at the start";
    EXPECT_EQ(end, 0u) << "nothing selected";
    // The filter is out and the topic is the window's again.
    EXPECT_EQ(LPFNOLDFILTERFUNCINS, nullptr);
    EXPECT_EQ(CARBONCOPYDLGACTIVE, 0);
    EXPECT_EQ(HELPCAT, HELP_CREATE_WINDOW);
}

// Recipients typed into the window's To field and not yet left are what the dialog
// shows, and OK keeps them.
TEST_F(CarbonCopyTest, ToTextStillBeingTypedInTheWindowIsTheDialogsTo) {
    HWND w = open({{"CAROL", 1}});
    HWND to = GETCOMPOSESTATE(w)->fields[CREATE_TO];
    SetFocus(to);
    type(to, "bob, dave @ sales");
    std::string shown;
    Script script({[&](HWND d) {
        shown = harness::itemText(d, CARBONCOPY_TO);
        harness::press(d, CARBONCOPY_OK);
    }});
    SendMessageA(w, WM_COMMAND, CREATE_CMD_CARBONCOPY, 0);
    EXPECT_EQ(shown, "BOB, DAVE @ SALES");
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"DAVE @ SALES", 0}, {"CAROL", 1}}));
    EXPECT_EQ(toField(w), "BOB, DAVE @ SALES");
}

// Fields expanded in the dialog change nothing in the window until OK or Lists,
// whichever way the dialog is left without them.
TEST_F(CarbonCopyTest, CancelAndCloseLeaveTheWindowAsItWasEvenAfterExpanding) {
    writeList("TEAM", {{"CAROL", 1, "CORP"}, {"BOB", 0, "CORP"}});
    struct Case {
        const char* how;
        std::function<void(HWND)> leave;
    };
    const Case cases[] = {
        {"Cancel", [](HWND d) { harness::press(d, IDCANCEL); }},
        {"close request", [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }},
        {"Esc", [](HWND) { key(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        HWND w = open({{"DAVE @ SALES", 0}, {"CAROL", 2}});
        const Entries before = entriesOf(recipients(w));
        std::string shownTo, shownCc;
        Script script({
            [](HWND d) {
                HWND to = GetDlgItem(d, CARBONCOPY_TO);
                SendMessageA(to, EM_SETSEL, 0, -1);
                type(to, "#staff");
                key(VK_TAB);
            },
            [](HWND d) {
                type(GetDlgItem(d, CARBONCOPY_CC), "##team");
                key(VK_TAB);
            },
            [&](HWND d) {
                shownTo = harness::itemText(d, CARBONCOPY_TO);
                shownCc = harness::itemText(d, CARBONCOPY_CC);
                // Typed again, and still in the field when the dialog goes.
                SendDlgItemMessageA(d, CARBONCOPY_BCC, EM_SETSEL, 0, -1);
                type(GetDlgItem(d, CARBONCOPY_BCC), "##team");
                c.leave(d);
            },
        });
        EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(shownTo, "ALICE, BOB") << "the group's members";
        EXPECT_EQ(shownCc, "CAROL") << "the list's CC members";
        EXPECT_EQ(entriesOf(recipients(w)), before);
        EXPECT_EQ(toField(w), "DAVE @ SALES");
        for (const RecordedBox& b : ui.boxes) ADD_FAILURE() << b.text;
        ui.boxes.clear();
    }
}

TEST_F(CarbonCopyTest, ClearedCcFieldAndOkRemoveEveryCcEntryAndKeepTheOthers) {
    HWND w = open({{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 1}, {"ALICE", 2}});
    CommandRecorder recorder(w);
    Script script({[](HWND d) {
        clear(GetDlgItem(d, CARBONCOPY_CC));
        harness::press(d, CARBONCOPY_OK);
    }});
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_OK);
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"ALICE", 2}}));
    EXPECT_EQ(toField(w), "BOB");
    EXPECT_TRUE(recorder.commands.empty()) << "OK opens nothing";
}

// Enter goes from field to field and on to OK, where it is OK; what was typed on the
// way is taken in upper case, the To field showing it.
TEST_F(CarbonCopyTest, EnterLeadsThroughTheFieldsToOk) {
    HWND w = open({{"BOB", 0}});
    std::vector<int> focus;
    Script script({
        [&](HWND d) {
            focus.push_back(focusedId(d));
            append(GetDlgItem(d, CARBONCOPY_TO), ", dave @ sales");
            key(VK_RETURN);
        },
        [&](HWND d) {
            focus.push_back(focusedId(d));
            type(GetDlgItem(d, CARBONCOPY_CC), "carol");
            key(VK_RETURN);
        },
        [&](HWND d) {
            focus.push_back(focusedId(d));
            type(GetDlgItem(d, CARBONCOPY_BCC), "alice");
            key(VK_RETURN);
        },
        [&](HWND d) {
            focus.push_back(focusedId(d));
            EXPECT_EQ(harness::itemText(d, CARBONCOPY_BCC), "ALICE") << "expanded on the way";
            key(VK_RETURN);
        },
    });
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_OK);
    EXPECT_EQ(focus, (std::vector<int>{CARBONCOPY_TO, CARBONCOPY_CC, CARBONCOPY_BCC, CARBONCOPY_OK}));
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"DAVE @ SALES", 0}, {"CAROL", 1}, {"ALICE", 2}}));
    EXPECT_EQ(toField(w), "BOB, DAVE @ SALES");
}

// Insert anywhere in the dialog is Lists: the fields are taken, then the window is
// asked for its address lists. With Ctrl or Shift it stays the field's copy and
// paste.
TEST_F(CarbonCopyTest, InsertIsTheListsButtonButCtrlAndShiftInsertCopyAndPaste) {
    for (int where : {CARBONCOPY_TO, CARBONCOPY_CC, CARBONCOPY_BCC, CARBONCOPY_OK, IDCANCEL}) {
        SCOPED_TRACE(where);
        HWND w = open({{"BOB", 0}});
        CommandRecorder recorder(w);
        Script script({[where](HWND d) {
            type(GetDlgItem(d, CARBONCOPY_CC), "carol");
            SetFocus(GetDlgItem(d, where));
            key(VK_INSERT);
        }});
        EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_LISTS);
        EXPECT_EQ(recorder.commands, (std::vector<WPARAM>{CREATE_CMD_ADDRESSLISTS}));
        EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"CAROL", 1}}));
    }

    HWND w = open({{"BOB", 0}});
    CommandRecorder recorder(w);
    std::string pasted;
    Script script({
        [](HWND d) {
            OpenClipboard(d);
            EmptyClipboard();
            CloseClipboard();
            SendDlgItemMessageA(d, CARBONCOPY_TO, EM_SETSEL, 0, -1);
            key(VK_INSERT, {.ctrl = true});
        },
        [](HWND d) {
            SetFocus(GetDlgItem(d, CARBONCOPY_BCC));
            key(VK_INSERT, {.shift = true});
        },
        [&](HWND d) {
            pasted = harness::itemText(d, CARBONCOPY_BCC);
            harness::press(d, IDCANCEL);
        },
    });
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), IDCANCEL);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(pasted, "BOB") << "copied from To, pasted into BCC";
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}}));
}

// A personal list named in a field gives that field the members of its kind alone,
// and only those reach the window.
TEST_F(CarbonCopyTest, PersonalListInCcExpandsToItsCcMembersOnly) {
    writeList("TEAM", {{"BOB", 0, "CORP"}, {"CAROL", 1, "CORP"}, {"DAVE", 1, "SALES"}, {"ALICE", 2, "CORP"}});
    HWND w = open({{"BOB", 0}});
    std::string shown;
    Script script({
        [](HWND d) {
            SetFocus(GetDlgItem(d, CARBONCOPY_CC));
            type(GetDlgItem(d, CARBONCOPY_CC), "##team");
            key(VK_TAB);
        },
        [&](HWND d) {
            shown = harness::itemText(d, CARBONCOPY_CC);
            harness::press(d, CARBONCOPY_OK);
        },
    });
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_OK);
    EXPECT_EQ(shown, "CAROL, DAVE @ SALES");
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 1}}));
    EXPECT_EQ(toField(w), "BOB");
}

// However the dialog is left with OK, a list still in a field gives the window only
// that field's kind of members, as leaving the field would have shown.
TEST_F(CarbonCopyTest, ListStillBeingTypedAtOkGivesItsFieldsKindOnly) {
    writeList("TEAM", {{"BOB", 0, "CORP"}, {"CAROL", 1, "CORP"}});
    HWND w = open({});
    Script script({[](HWND d) {
        SetFocus(GetDlgItem(d, CARBONCOPY_CC));
        type(GetDlgItem(d, CARBONCOPY_CC), "##team");
        SendMessageA(d, WM_COMMAND, CARBONCOPY_OK, 0);  // the focus still in CC
    }});
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_OK);
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"CAROL", 1}})) << "no To entry the To field would not show";
    EXPECT_EQ(toField(w), "");
}

// Each create window may have its dialog open: the filter goes in with the first
// and out with the last, and Insert acts in whichever is active.
TEST_F(CarbonCopyTest, TwoOpenDialogsShareOneFilter) {
    HWND first = open({{"BOB", 0}});
    HWND second = open({{"CAROL", 0}});
    CommandRecorder recorder(second);
    HHOOK filter = nullptr;
    auto dialogOf = [](HWND owner) {
        HWND found = nullptr;
        for (HWND d = FindWindowExA(nullptr, nullptr, "#32770", kCaption); d;
             d = FindWindowExA(nullptr, d, "#32770", kCaption))
            if (GetWindow(d, GW_OWNER) == owner) found = d;
        return found;
    };
    int inner = 0;
    Script script({
        [&](HWND) {
            filter = LPFNOLDFILTERFUNCINS;
            PostMessageA(second, WM_COMMAND, CREATE_CMD_CARBONCOPY, 0);
        },
        [&](HWND) {
            HWND d = dialogOf(second);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(GetActiveWindow(), d);
            EXPECT_EQ(LPFNOLDFILTERFUNCINS, filter) << "one filter for both";
            SetFocus(GetDlgItem(d, CARBONCOPY_TO));
            key(VK_INSERT);
        },
        [&](HWND) {
            inner = recorder.commands.size() == 2 ? 1 : 0;  // its Carbon Copy, then its Address Lists
            EXPECT_EQ(dialogOf(second), nullptr);
            EXPECT_NE(LPFNOLDFILTERFUNCINS, nullptr) << "still in for the first dialog";
            HWND d = dialogOf(first);
            SetActiveWindow(d);
            SetFocus(GetDlgItem(d, CARBONCOPY_CC));
            key(VK_INSERT);
        },
    });
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, first), CARBONCOPY_LISTS);
    EXPECT_NE(filter, nullptr);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(recorder.commands, (std::vector<WPARAM>{CREATE_CMD_CARBONCOPY, CREATE_CMD_ADDRESSLISTS}));
    EXPECT_EQ(LPFNOLDFILTERFUNCINS, nullptr);
}

// A list outlives the servers it names: picked in the dialog and sent, a member on a
// server the network no longer has is reported by the send and the others get it.
TEST_F(CarbonCopyTest, AListMemberOnAServerThatIsGoneIsReportedWhenSent) {
    writeList("TEAM", {{"CAROL", 1, "CORP"}, {"ANN", 1, "GONE"}, {"DAVE", 1, "SALES"}});
    HWND w = open({{"BOB", 0}});
    Script script({[](HWND d) {
        SetFocus(GetDlgItem(d, CARBONCOPY_CC));
        type(GetDlgItem(d, CARBONCOPY_CC), "##team");
        harness::press(d, CARBONCOPY_OK);
    }});
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), CARBONCOPY_OK);
    HWND subject = GETCOMPOSESTATE(w)->fields[CREATE_SUBJECT];
    type(subject, "Team news");
    SendMessageA(w, WM_COMMAND, CREATE_CMD_SEND, 0);
    std::vector<std::string> boxes;
    for (const RecordedBox& b : ui.boxes) boxes.push_back(b.text);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Mail Not Sent to User ANN\rCannot Attach to File Server GONE!",
                                               "Message Sent to 3 User(s)."}));
    EXPECT_EQ(entriesOf(recipients(w)), (Entries{{"BOB", 0}, {"CAROL", 1}, {"DAVE @ SALES", 1}}));
}

// The picture in docs/carbon-copy.png: a group typed in TO and a personal list in CC,
// each expanded on leaving its field. Held up until scripts/carbon_copy_shot.sh has
// taken it.
TEST_F(CarbonCopyTest, DISABLED_Picture) {
    const char* dir = std::getenv("VL_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "run by scripts/carbon_copy_shot.sh";
    std::string signals = dir;
    if (!signals.empty() && signals[0] == '/') signals = "Z:" + signals;  // the script's directory seen from Wine
    writeList("TEAM", {{"CAROL", 1, "CORP"}, {"DAVE", 1, "SALES"}, {"BOB", 0, "CORP"}});
    HWND w = open({{"BOB", 0}});
    MoveWindow(w, 0, 0, 768, 576, TRUE);
    SetWindowTextA(GETCOMPOSESTATE(w)->fields[CREATE_SUBJECT], "Design review on Friday");
    bool taken = false;
    int looks = 0;
    Script script({
        [](HWND d) {
            HWND to = GetDlgItem(d, CARBONCOPY_TO);
            SendMessageA(to, EM_SETSEL, 0, -1);
            type(to, "#staff, heidi @ sales");
            key(VK_TAB);
        },
        [](HWND d) {
            type(GetDlgItem(d, CARBONCOPY_CC), "##team");
            key(VK_TAB);
        },
        [&](HWND d) {
            SetFocus(GetDlgItem(d, CARBONCOPY_TO));
            std::FILE* f = std::fopen((signals + "/ready").c_str(), "w");
            if (f) std::fclose(f);
        },
        // The script's word, looked for every 20 ms for at most 1200 looks.
        [&](HWND d) {
            while (!(taken = std::filesystem::exists(signals + "/taken")) && ++looks < 1200) harness::pump(20);
            harness::press(d, IDCANCEL);
        },
    });
    EXPECT_EQ(DOCARBONCOPYDLG(HINST, w), IDCANCEL);
    EXPECT_TRUE(taken);
}
