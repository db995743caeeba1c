// Every write path of the mail store walked through every fault it can meet: each
// write, truncate, create, rename and delete of one run is failed in turn with a
// short write, a full disk and an I/O error. After each run every mailbox holds
// only whole records, each the same as before the operation or the same as after
// it, no record names a file that is missing or that another record names too, no
// file is left that nothing names, and the caller was told of the failure.
//
// Paths still to come get their walk here when they are built: folder create,
// rename and delete, draft saves, the address book and mailing list writers.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/fault_plan.h"
#include "common/mailbox_state.h"
#include "common/reading_network.h"
#include "common/scripted_ui.h"
#include "compose/delivery.h"
#include "compose/receipts.h"
#include "reading/message_status.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"

namespace {
constexpr TIMESTAMP kStamp = {26, 12, 9, 14, 30, 5, 42, 0};
constexpr std::array<std::uint8_t, 7> kReadAt = {26, 12, 10, 8, 15, 59, 0xFF};

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

// What one walk judges its runs by: the mailboxes it looks at, as they were before
// the operation and as the run without a fault left them.
struct Judge {
    std::vector<std::string> dirs;
    // Records are stamped from the clock as they are written.
    bool withoutStamps = false;
    // A fault the operation gets past by design (a receipt takes the next name),
    // ending as after without telling anyone.
    std::function<bool(const FaultPlan&)> recovers = [](const FaultPlan&) { return false; };
    // A fault that leaves a file nothing names any more, which the user is told of.
    std::function<bool(const FaultPlan&)> mayLeaveFiles = [](const FaultPlan&) { return false; };
    std::vector<MailboxState> before, after;

    std::vector<MailboxState> read() const {
        std::vector<MailboxState> out;
        for (const std::string& d : dirs) out.push_back(READMAILBOXSTATE(d, withoutStamps));
        return out;
    }
    void fresh() { before = read(); }

    // told: the caller got a failure result or the user a message. Returns whether
    // every mailbox is as after the operation.
    bool operator()(bool told, const FaultPlan& plan) {
        const std::vector<MailboxState> now = read();
        bool allAfter = true;
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            EXPECT_TRUE(now[i].faults.empty()) << dirs[i] << join(now[i].faults) << "\n" << now[i].summary;
            if (plan.fired() && mayLeaveFiles(plan)) continue;
            EXPECT_TRUE(now[i].orphans.empty()) << dirs[i] << " keeps files nothing names:" << join(now[i].orphans);
        }
        if (!plan.fired()) {
            EXPECT_FALSE(told) << "the operation failed without a fault";
            after = now;
            return true;
        }
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            const bool asBefore = now[i].sameMessagesAs(before[i]);
            const bool asAfter = now[i].sameMessagesAs(after[i]);
            allAfter = allAfter && asAfter;
            EXPECT_TRUE(asBefore || asAfter) << dirs[i] << " is neither as before nor as after:\n"
                                             << now[i].summary << "before:\n"
                                             << before[i].summary << "after:\n"
                                             << after[i].summary;
        }
        if (!told) {
            EXPECT_TRUE(allAfter && recovers(plan)) << "the operation failed and said nothing";
        }
        return allAfter;
    }
};

class StoreFaults : public ReadingNetwork {
protected:
    // A fresh Ui for the next run; the one it replaces goes first, so that each
    // puts back the Ui that was there before it.
    static void newUi(std::unique_ptr<ScriptedUi>& ui) {
        ui.reset();
        ui = std::make_unique<ScriptedUi>();
    }
    void SetUp() override {
        ReadingNetwork::SetUp();
        if (HasFatalFailure()) return;
        attachment = root.path + "/report.bin";
        // Three transfer blocks, the last one short.
        std::string bytes(12000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
        writeFile(attachment, bytes);
    }

    std::string bobBox() { return mailboxOf("CORP", bob); }
    std::string carolBox() { return mailboxOf("CORP", carol); }

    static void clear(const std::string& dir) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    }
    static MESSAGETEXT lines(int n, const char* tag) {
        MESSAGETEXT t{};
        for (int i = 0; i < n; ++i) std::snprintf(t[i].data(), t[i].size(), "%s line %d", tag, i);
        return t;
    }
    // Appends r to ALICE's folder; with files, a 14-line text (an overflow text
    // file) and an attachment copy.
    void put(const char* folderName, MAILMESSAGE r, bool files) {
        const MESSAGETEXT text = lines(files ? 14 : 3, FIELDTEXT(r.subject).data());
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(folderName), r, text, files ? attachment : std::string()), 1);
    }
    // Folder "WORK": M0 (oldest) .. M<n-1>, unread, every other one with files.
    void fill(const char* folderName, int n) {
        for (int i = 0; i < n; ++i) put(folderName, mail("Bob Baker", ("M" + std::to_string(i)).c_str()), i % 2 == 0);
    }

    std::string attachment;
};
}  // namespace

TEST_F(StoreFaults, AnAppendWithItsOverflowTextAndAttachmentCopyIsWholeOrNotThere) {
    for (const bool folderExists : {true, false}) {
        Judge judge{{aliceBox()}};
        const int points = WALKFAULTS(
            folderExists ? "append" : "append creating the folder",
            [&] {
                clear(aliceBox());
                if (folderExists) fill("WORK", 2);
                judge.fresh();
            },
            [&] {
                MAILMESSAGE r = mail("Carol", "New");
                return APPENDMAILMESSAGE(mailFolderPath("WORK"), r, lines(20, "New"), attachment) != 1;
            },
            [&](int told, const FaultPlan& plan) { judge(told != 0, plan); });
        // The copy made and written in three blocks, the overflow text made and
        // written, the record; a new folder is created first.
        EXPECT_GE(points, folderExists ? 7 : 8);
    }
}

TEST_F(StoreFaults, ChangesInPlaceLeaveEachRecordAsItWasOrAsChanged) {
    struct Case {
        const char* name;
        std::function<int()> run;  // 0 when the operation reported a failure itself
    };
    const Case cases[] = {
        {"mark read", [] { UPDATEMESSAGEREAD("WORK", 2, 5); return 1; }},
        {"write back",
         [] {
             MAILMESSAGE r{};
             GETMAILMESSAGE(mailFolderPath("WORK"), r, nullptr, 1, 5);
             r.status = STATUS_READ;
             std::snprintf(r.from_name.data(), r.from_name.size(), "%s", "Rewritten");
             return UPDATEMESSAGE(r, "WORK", 1, 5);
         }},
        {"delete the newest", [] { return DELETEMAILMESSAGE("WORK", 0, 5, true); }},
        {"delete from the middle", [] { return DELETEMAILMESSAGE("WORK", 2, 5, true); }},
        {"delete the oldest", [] { return DELETEMAILMESSAGE("WORK", 4, 5, true); }},
    };
    for (const Case& c : cases) {
        Judge judge{{aliceBox()}};
        judge.mayLeaveFiles = [](const FaultPlan& plan) { return plan.firedOp() == DosFaultOp::Delete; };
        std::unique_ptr<ScriptedUi> ui;
        WALKFAULTS(
            c.name,
            [&] {
                clear(aliceBox());
                fill("WORK", 5);
                judge.fresh();
                newUi(ui);
            },
            [&] { return c.run() == 0 || !ui->boxes.empty(); },
            [&](int told, const FaultPlan& plan) {
                judge(told != 0, plan);
                for (const RecordedBox& b : ui->boxes)
                    EXPECT_EQ(b.text.rfind("Cannot Access File:  ", 0), 0u) << b.text;
            });
    }
}

TEST_F(StoreFaults, MarkingARegisteredCopyReadPostsItsReceiptOrSaysWhyNot) {
    Judge judge{{aliceBox(), bobBox()}};
    // A receipt whose name cannot be created tries the next name.
    judge.recovers = [](const FaultPlan& plan) { return plan.firedOp() == DosFaultOp::Create; };
    std::unique_ptr<ScriptedUi> ui;
    WALKFAULTS(
        "mark read with a receipt",
        [&] {
            clear(aliceBox());
            clear(bobBox());
            put(NEW_MAIL, registeredFrom("BOB", "CORP", "Contract", kStamp), true);
            judge.fresh();
            newUi(ui);
        },
        [&] {
            UPDATEMESSAGEREAD(NEW_MAIL, 0, 1);
            return !ui->boxes.empty();
        },
        [&](int told, const FaultPlan& plan) {
            judge(told != 0, plan);
            // A receipt is only ever posted for a copy that is marked read.
            const MailboxState reader = READMAILBOXSTATE(aliceBox());
            const MailboxState sender = READMAILBOXSTATE(bobBox());
            if (!sender.receipts.empty()) {
                EXPECT_TRUE(reader.sameMessagesAs(judge.after[0]));
            }
        });
}

TEST_F(StoreFaults, ADeliveryReportedIsInTheInboxAndItsLogCopyInTheLog) {
    Judge judge{{aliceBox(), bobBox()}, true};
    std::unique_ptr<ScriptedUi> ui;
    int delivered = 0;
    const int points = WALKFAULTS(
        "registered delivery with its mail log copy",
        [&] {
            clear(aliceBox());
            clear(bobBox());
            judge.fresh();
            newUi(ui);
        },
        [&] {
            RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO)};
            MAILMESSAGE r = mail("Alice Archer", "Registered");
            r.own_mark = 0;
            r.registered = REGISTERED_YES;
            MESSAGETEXT text = lines(30, "Registered");
            delivered = POSTMAILMESSAGE(to, r, text, attachment);
            return !ui->boxes.empty();
        },
        [&](int told, const FaultPlan& plan) {
            judge(told != 0, plan);
            const MailboxState inbox = READMAILBOXSTATE(bobBox(), true);
            if (!judge.after.empty()) {
                EXPECT_EQ(delivered == 1, inbox.sameMessagesAs(judge.after[1]));
            }
        });
    // Inbox: copy, overflow text, record; the log the same again.
    EXPECT_GE(points, 10);

    // Several recipients: each copy stands on its own, and the count is the copies.
    Judge each{{bobBox(), carolBox()}, true};
    WALKFAULTS(
        "delivery to two recipients",
        [&] {
            clear(bobBox());
            clear(carolBox());
            each.fresh();
            newUi(ui);
        },
        [&] {
            RECIPIENTLIST to{MAKERECIPIENTENTRY("BOB", RECIPIENT_TO), MAKERECIPIENTENTRY("CAROL", RECIPIENT_CC)};
            MAILMESSAGE r = mail("Alice Archer", "Plain");
            MESSAGETEXT text = lines(12, "Plain");
            delivered = POSTMAILMESSAGE(to, r, text, attachment);
            return !ui->boxes.empty();
        },
        [&](int told, const FaultPlan& plan) {
            each(told != 0, plan);
            if (each.after.empty()) return;
            int present = 0;
            for (std::size_t i = 0; i < each.dirs.size(); ++i)
                present += READMAILBOXSTATE(each.dirs[i], true).sameMessagesAs(each.after[i]) ? 1 : 0;
            EXPECT_EQ(delivered, present);
            EXPECT_EQ(static_cast<int>(ui->boxes.size()), 2 - delivered);
        });
}

TEST_F(StoreFaults, ACollectedReceiptIsAppliedOnceOrWaitsForTheNextPass) {
    auto logWithReceipt = [&] {
        clear(aliceBox());
        put(MAIL_LOG, logRecord("BOB", "Other", {26, 12, 9, 14, 30, 5, 41, 0}), true);
        put(MAIL_LOG, logRecord("BOB", "Contract", kStamp), true);
        put(MAIL_LOG, logRecord("CAROL", "Third", {26, 12, 9, 14, 30, 5, 43, 0}), false);
        writeFile(aliceBox() + "AAAAAAAA.RED", receiptBytes(kStamp, kReadAt));
    };
    // The pass runs on the main window's timer and tells nobody: a receipt it could
    // not apply stays for the next pass.
    Judge judge{{aliceBox()}};
    WALKFAULTS(
        "receipt collection",
        [&] {
            logWithReceipt();
            judge.fresh();
        },
        [&] { return ANYTHINGNEW(); },
        [&](int, const FaultPlan& plan) {
            const MailboxState now = READMAILBOXSTATE(aliceBox());
            EXPECT_TRUE(now.faults.empty()) << join(now.faults);
            EXPECT_TRUE(now.orphans.empty()) << join(now.orphans);
            if (!plan.fired()) {
                judge.after = {now};
                return;
            }
            const bool applied = now.folders == judge.after[0].folders;
            EXPECT_TRUE(applied || now.sameMessagesAs(judge.before[0])) << now.summary;
            // The receipt goes only with the log record it turned read.
            if (now.receipts.empty()) {
                EXPECT_TRUE(applied);
            }
            ANYTHINGNEW();
            EXPECT_TRUE(READMAILBOXSTATE(aliceBox()).sameMessagesAs(judge.after[0])) << "the next pass finishes it";
        });
}

TEST_F(StoreFaults, APurgeDropsEveryReadEntryWithItsFilesOrNone) {
    Judge judge{{aliceBox()}};
    judge.mayLeaveFiles = [](const FaultPlan& plan) { return plan.firedOp() == DosFaultOp::Delete; };
    std::unique_ptr<ScriptedUi> ui;
    const int points = WALKFAULTS(
        "mail log purge",
        [&] {
            clear(aliceBox());
            const char statuses[] = {'N', 'Y', 'N', 'Y', 'N'};
            for (int i = 0; i < 5; ++i)
                put(MAIL_LOG, logRecord("BOB", ("L" + std::to_string(i)).c_str(), kStamp, statuses[i]), i != 2);
            judge.fresh();
            newUi(ui);
        },
        [&] {
            PURGEMAILLOG();  // the confirmation is answered OK
            return ui->boxes.size() > 1;
        },
        [&](int told, const FaultPlan& plan) {
            judge(told != 0, plan);
            EXPECT_EQ(ui->waitDepth, 0);
        });
    // Two records move, the cut, two records' files.
    EXPECT_GE(points, 7);
}

TEST_F(StoreFaults, TheSettingsFileIsTheOldOrTheNewTenBytes) {
    Judge judge{{aliceBox()}};
    WALKFAULTS(
        "settings file",
        [&] {
            clear(aliceBox());
            INIPARMS = {0, 10, 20, 630, 470, 0};
            ASSERT_TRUE(SAVESETTINGSFILE());
            INIPARMS = {0, 111, 222, 333, 444, 1};
            judge.fresh();
        },
        [&] { return SAVESETTINGSFILE() ? 0 : 1; },
        [&](int told, const FaultPlan& plan) { judge(told != 0, plan); });
}
