// vlmail send: delivers a message as the logged-in user of this workstation, the
// way the mail program's Send does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "addressing/recipient_form.h"
#include "addressing/recipient_list.h"
#include "compose/send_message.h"
#include "netware/bindery.h"
#include "netware/names.h"
#include "platform/dos/dos_file.h"
#include "shell/ui_services.h"
#include "vlmail_session.h"

namespace vlmail {

namespace {
constexpr unsigned kSentCount = 11;  // "Message Sent to %d User(s)."
// kNobody is returned for a session that cannot be opened as well as for a message without
// recipients; it has the same value as refuse() returns.
constexpr int kOk = 0, kNobody = 1, kUsage = 2;

constexpr const char* kUsageText =
    "usage: vlmail send --to \"A, B @ SERVER\" [--cc ...] [--bcc ...] --subject S\n"
    "                   [--text-file F] [--attach FILE] [--registered]\n"
    "  Sends as the user this workstation is logged in as (NWROOT, NWSTATION; VLSERVER\n"
    "  chooses the mail server). The text comes from F or standard input, in the Windows\n"
    "  ANSI character set; each of its lines is a line of the message. One line per\n"
    "  recipient tells what became of it. Exit 0 when anyone received the message.";
}  // namespace

// Fills the options and prints the reason itself when it returns false, leaving those read so far
// in place. A caller that passes a positional list also allows plain arguments and --quote; with
// null, as for send, both are unknown arguments.
bool parseSendOptions(const std::vector<std::string>& args, SendOptions& o, std::vector<std::string>* positional) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--to" ? &o.to
                           : a == "--cc" ? &o.cc
                           : a == "--bcc" ? &o.bcc
                           : a == "--subject" ? &o.subject
                           : a == "--text-file" ? &o.textFile
                           : a == "--attach" ? &o.attach
                           : nullptr;
        if (value) {
            // Only a missing argument is refused. The next one is taken as the value even if it
            // begins with "--".
            if (i + 1 >= args.size()) {
                complain(a + " needs a value");
                return false;
            }
            *value = args[++i];
            // Tells a subject given as "" from one not given at all, which the text alone cannot
            // show.
            if (a == "--subject") o.haveSubject = true;
        } else if (a == "--registered") {
            o.registered = true;
        } else if (a == "--quote" && positional) {
            o.quote = true;
        } else if (positional && a.rfind("--", 0) != 0) {
            // Only a leading "--" marks an option here, so an argument such as "-1" is passed on
            // as positional.
            positional->push_back(a);
        } else {
            complain("unknown argument '" + a + "'");
            return false;
        }
    }
    return true;
}

namespace {
// Adds what send demands beyond the form of the options: text in at least one of the three
// recipient fields, so a BCC alone will do, and a --subject, which may be empty.
bool parse(const std::vector<std::string>& args, SendOptions& o) {
    if (!parseSendOptions(args, o, nullptr)) return false;
    if (o.to.empty() && o.cc.empty() && o.bcc.empty()) {
        complain("no recipients given");
        return false;
    }
    if (!o.haveSubject) {
        complain("--subject is required");
        return false;
    }
    return true;
}

// Recipient fields are normalised in upper case, as the To field is.
std::string upper(std::string s) {
    // Changes the letters a to z only; bytes of accented letters stay as they are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

// An empty file name means standard input, read to its end. False is returned only if a named file
// cannot be opened; empty input succeeds with no lines.
bool readBody(const std::string& file, std::vector<std::string>& lines) {
    std::string all;
    if (file.empty()) {
        all.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        all.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t start = 0;
    // Traced with "a\nb\n", 4 characters: the first line ends at 1, the second at 3, then start is
    // 4 and the loop stops, so the final line feed adds no empty line. "a\n\nb" keeps its empty
    // middle line.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        // The trimming that follows removes the CR of a CR LF pair with any blanks and tabs before
        // it. A line of blanks alone stays in the message as an empty line.
        std::string line = all.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool expandRecipientFields(const SendOptions& o, RECIPIENTLIST& recipients) {
    // Each field is expanded on its own: building one kind replaces every entry of
    // that kind, which would drop the CC and BCC members of a list named in To.
    for (const auto& [field, kind] : {std::pair{&o.to, RECIPIENT_TO}, {&o.cc, RECIPIENT_CC}, {&o.bcc, RECIPIENT_BCC}}) {
        RECIPIENTLIST part;
        // An empty field is skipped. On failure the kinds expanded before are already in
        // recipients, so the caller must not use the list then.
        if (!field->empty() && !ADDRESSSTRINGTOARRAY(upper(*field), part, kind)) return false;
        recipients.insert(recipients.end(), part.begin(), part.end());
    }
    return true;
}

// Needs an open session, because the sender's name comes from CURRENT_FULLNAME. Checks the
// attachment, expands the recipients, builds the record and only then delivers, so a failure in
// the earlier steps reaches nobody.
int sendComposed(const SendOptions& o, const std::vector<std::string>& body, std::string_view documentName) {
    if (!o.attach.empty() && !DOSOPEN(o.attach, DosAccess::Read, DosShare::DenyNone)) {
        // Every recipient would be refused with a mailbox error for it.
        return refuse("cannot read the attachment " + o.attach);
    }

    RECIPIENTLIST recipients;
    if (!expandRecipientFields(o, recipients)) return refuse("the recipients could not be expanded (out of memory)");
    // Possible even though the options named someone: what counts is what the expansion left in
    // the list.
    if (recipients.empty()) {
        complain("no recipients left to send to");
        return kNobody;
    }

    std::string toText;
    // Only the To kind is asked for here; the delivery below works from the whole list with its CC
    // and BCC entries.
    ADDRESSARRAYTOSTRING(recipients, toText, RECIPIENT_TO);
    MAILMESSAGE record;
    MESSAGETEXT text;
    // The memory report has been shown; a half-built message is never sent.
    if (!BUILDCOMPOSEDMESSAGE({toText, o.subject, body, o.attach, documentName}, record, text))
        return refuse("the message could not be built (out of memory)");

    // Returns the number of users reached. The callback prints a line for each delivery it is told
    // of and flushes it, so that it keeps its place before anything written to standard error
    // later.
    const int count = SENDMAILMESSAGE(
        record, text, recipients, FIELDTEXT(CURRENT_FULLNAME, sizeof CURRENT_FULLNAME), o.registered, false,
        o.attach, nullptr, [](const RECIPIENTENTRY& entry, const DELIVEREDMAILBOX& mailbox) {
            std::string user, server;
            PARSEMSGRECIPIENT(RECIPIENTTEXT(entry), user, server);
            std::string line = "Delivered to " + user + " @ " + server;
            // The mailbox is added only if its user or server differs from the address in the
            // list, so a plain delivery stays short.
            if (!NAMESEQUAL(user, mailbox.user) || !NAMESEQUAL(server, mailbox.server))
                line += " (mailbox of " + mailbox.user + " @ " + mailbox.server + ")";
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    char summary[100];
    std::snprintf(summary, sizeof summary, STRING(kSentCount), count);
    std::printf("%s\n", summary);
    // One delivery is enough: with 1 of 3 recipients reached the exit code is still 0.
    if (count > 0) return kOk;
    // Puts the count out before the reason on standard error when both streams go to the same
    // place.
    std::fflush(stdout);
    return refuse("the message reached none of its recipients");
}

// Options and text are read before the session is opened, so bad usage or an unreadable text file
// ends the command without loading the shell.
int sendCommand(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::puts(kUsageText);
        return kOk;
    }
    SendOptions o;
    if (!parse(args, o)) {
        std::fprintf(stderr, "%s\n", kUsageText);
        return kUsage;
    }
    std::vector<std::string> body;
    if (!readBody(o.textFile, body)) return refuse("cannot read " + o.textFile);

    // Must stand before the session: it is then destroyed last and shows boxes raised while the
    // session opens, sends or closes.
    ConsoleBoxes boxes;
    WorkstationSession session;
    std::string error;
    if (!session.open(error)) {
        complain(error);
        return kNobody;
    }
    return sendComposed(o, body, {});
}

}  // namespace vlmail
