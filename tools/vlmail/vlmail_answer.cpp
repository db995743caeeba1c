// vlmail reply and vlmail forward: a message of the logged-in user answered the way
// the view window's Reply (in the Mail-Log: Resend) and Forward answer it, with the
// user's text below, and sent.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "compose/create_message.h"
#include "reading/reply_forward.h"
#include "shell/settings.h"
#include "shell/ui_services.h"
#include "store/codepage.h"
#include "store/mail_folders.h"
#include "store/record_ops.h"
#include "store/text_grid.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
// Turns a reply, resend or forward into an ordinary send. The shared function answer checks the
// options, reads the user's text, loads the viewed message and builds a new record from it, then
// converts that record back into SendOptions and body lines for sendComposed. What can be refused
// from the arguments or the text file alone is settled before the message is read. Bad arguments
// return kUsage, and a message that cannot be answered returns kFailed.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr unsigned kDraftOrNew = 135;  // "Selected function is not supported for 'DRAFT' or 'NEW' messages!"

constexpr const char* kReplyUsage =
    "usage: vlmail reply [FOLDER] INDEX [--quote] [--cc ...] [--bcc ...] [--text-file F] [--registered]\n"
    "  Answers the message at display INDEX (0 = newest) of FOLDER (NEW-Mail by default)\n"
    "  as Reply does: to its sender, the subject with \"RE: \"; with --quote the message\n"
    "  follows under its forwarded header and the notes line. In the Mail-Log the logged\n"
    "  message is sent again as it was (Resend). Your text (from F or standard input)\n"
    "  goes below. Drafts and unread messages of NEW-Mail are refused, as in the list.";
constexpr const char* kForwardUsage =
    "usage: vlmail forward [FOLDER] INDEX --to \"A, B @ SERVER\" [--cc ...] [--bcc ...]\n"
    "                      [--text-file F] [--registered]\n"
    "  Passes the message at display INDEX (0 = newest) of FOLDER (NEW-Mail by default)\n"
    "  on as Forward does: under its forwarded header, with the notes line, the subject\n"
    "  with \"FWD: \" and its attached file. Your text (from F or standard input) goes\n"
    "  below. Drafts and unread messages of NEW-Mail are refused, as in the list.";

// Handed to buildQuotedAnswer as its date formatter; both texts come from the same five-byte date.
DateTimeTexts shownDate(const std::array<std::uint8_t, 5>& date) { return {RECORDDATETEXT(date), RECORDTIMETEXT(date)}; }

// The grid as the create window's body shows it, one line of the editor's text each.
std::vector<std::string> gridLines(const MESSAGETEXT& grid) {
    std::string text;
    MESSAGEBUFFERTOTEXT(grid, text);
    OEMTOANSI(text);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Empty lines are kept, but a final line end adds none: "A\r\n\r\nB" gives "A", "" and "B",
    // while "A\r\n" gives only "A". When no line end is left, at moves past the size and the loop
    // stops.
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

int answer(const std::vector<std::string>& args, AnswerKind kind) {
    const char* usage = kind == AnswerKind::Forward ? kForwardUsage : kReplyUsage;
    if (wantsHelp(args)) {
        std::puts(usage);
        return kOk;
    }
    SendOptions o;
    std::vector<std::string> positional;
    // Each later check runs only while ok holds, so only the first problem is reported before the
    // usage.
    bool ok = parseSendOptions(args, o, &positional);
    if (ok && (positional.empty() || positional.size() > 2)) {
        complain("give the message as [FOLDER] INDEX");
        ok = false;
    }
    if (ok && (o.haveSubject || !o.attach.empty())) {
        complain("the subject and the attached file are the message's own");
        ok = false;
    }
    // A copy or blind copy recipient alone is enough for a forward.
    if (ok && kind == AnswerKind::Forward && (o.quote || (o.to.empty() && o.cc.empty() && o.bcc.empty()))) {
        complain(o.quote ? "a forward always carries the message" : "no recipients given");
        ok = false;
    }
    if (ok && kind == AnswerKind::Reply && !o.to.empty()) {
        complain("a reply goes to the message's sender");
        ok = false;
    }
    long index = 0;
    // The test of ok must come first: it guarantees one or two positional arguments, and back() on
    // an empty vector is undefined.
    if (!ok || !parseIndex(positional.back(), index)) {
        std::fprintf(stderr, "%s\n", usage);
        return kUsage;
    }
    std::vector<std::string> typed;
    if (!readBody(o.textFile, typed)) return refuse("cannot read " + o.textFile);

    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string folder;
    MAILMESSAGE viewed;
    MESSAGETEXT viewedText;
    bool textMissing = false;  // answered with what the view window would show
    if (!readMessage(positional, index, session, folder, viewed, viewedText, textMissing)) return kFailed;
    if (isDraftOrNew(viewed, folder)) {
        complain(STRING(kDraftOrNew));
        return kFailed;
    }

    MAILMESSAGE copy{};
    MESSAGETEXT text{};
    // Both stay true for a resend and a quoted answer. A plain reply clears them, as it takes
    // neither the old text nor the old file.
    bool carriesText = true;
    bool carriesAttachment = true;
    // Tested before the quote option, so a reply from the Mail-Log is a resend even with --quote.
    // A forward from the Mail-Log goes to the last branch.
    if (kind == AnswerKind::Reply && isMailLog(folder)) {
        copy = viewed;  // Resend
        text = viewedText;
    } else if (kind == AnswerKind::Reply && !o.quote) {
        buildUnquotedReply(viewed, copy);
        carriesText = carriesAttachment = false;
    } else {
        buildQuotedAnswer(viewed, viewedText, isMailLog(folder), kind, shownDate, copy, text);
    }
    std::vector<std::string> body = carriesText ? gridLines(text) : std::vector<std::string>{};
    // The message's lines come first and the typed ones below; without typed text nothing is
    // added.
    body.insert(body.end(), typed.begin(), typed.end());
    // A reply's recipients come from the built record, and the earlier check made sure that no
    // --to is overwritten. A forward keeps the --to it was given, and --cc and --bcc stand in both
    // cases.
    if (kind == AnswerKind::Reply) o.to = CREATETOTEXT(copy);
    o.subject = FIELDTEXT(copy.subject);
    std::string documentName;
    if (carriesAttachment) {
        o.attach = CREATEATTACHPATH(copy);
        // Without an attached file the path is empty, and the document name then stays empty too.
        if (!o.attach.empty()) LSTRCPY_ORIG_DOCNAME(documentName, copy);
    }
    return sendComposed(o, body, documentName);
}
}  // namespace

int replyCommand(const std::vector<std::string>& args) { return answer(args, AnswerKind::Reply); }
int forwardCommand(const std::vector<std::string>& args) { return answer(args, AnswerKind::Forward); }

}  // namespace vlmail
