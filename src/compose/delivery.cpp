#include "compose/delivery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "addressing/recipient_form.h"
#include "compose/mail_log_copy.h"
#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/mailbox_path.h"
#include "netware/names.h"
#include "netware/netware_call.h"
#include "platform/help/help_contexts.h"
#include "resources/string_table.h"
#include "shell/program_globals.h"
#include "shell/ui_services.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
constexpr unsigned kInboxName = 63;        // "NEW-Mail"
constexpr unsigned kCopiesSummary = 78;    // "Copies of this message were sent to %u users."
constexpr unsigned kToLabel = 129;         // "TO: "
constexpr unsigned kCcLabel = 130;         // "CC: "
constexpr unsigned kBccNotice = 131;       // "MESSAGE RECEIVED AS A BLIND CARBON COPY (BCC)."
constexpr unsigned kCannotAttach = 152;    // user, server
constexpr unsigned kAliasLoop = 154;       // user, server
constexpr unsigned kMailboxError = 156;    // user, server
constexpr unsigned kNoSuchUser = 157;      // user, server

constexpr std::size_t kAliasUserRoom = 48;
constexpr std::size_t kAliasServerRoom = PROPERTY_SEGMENT - kAliasUserRoom;
constexpr int kLastLine = static_cast<int>(TEXT_LINES) - 1;

void reportRecipient(unsigned message, std::string_view user, std::string_view server, unsigned icon,
                     std::uint32_t helpContext) {
    char text[300];
    const std::string u(user), s(server);
    std::snprintf(text, sizeof text, STRING(message), u.c_str(), s.c_str());
    UI().beep();
    MESSAGEERRORBOX(nullptr, text, PROGRAM_NAME_HEADER, icon, helpContext);
}

// The addresses of one kind, each but the last followed by ", ".
std::vector<std::string> listAddresses(const RECIPIENTLIST& recipients, std::uint8_t kind) {
    std::vector<std::string> out;
    for (const RECIPIENTENTRY& e : recipients)
        if (e.kind == kind) out.emplace_back(RECIPIENTTEXT(e));
    for (std::size_t i = 0; i + 1 < out.size(); ++i) out[i] += ", ";
    return out;
}

void writeList(MESSAGETEXT& text, int line, bool insert, const std::vector<std::string>& addresses) {
    CopyListWriter writer(text, line, insert);
    for (const std::string& a : addresses)
        if (!writer.put(a)) return;
}

// ---- time stamps ---------------------------------------------------------------

TIMESTAMP lastStamp{};

bool later(const TIMESTAMP& a, const TIMESTAMP& b) {
    return std::lexicographical_compare(b.begin(), b.begin() + STAMP_ZERO, a.begin(), a.begin() + STAMP_ZERO);
}

// One hundredth of a second on, within the same day; false at its very end.
bool nextHundredth(TIMESTAMP& s) {
    static constexpr std::uint8_t limit[] = {100, 60, 60, 24};
    static constexpr std::size_t field[] = {STAMP_HUNDREDTHS, STAMP_SECOND, STAMP_MINUTE, STAMP_HOUR};
    for (std::size_t i = 0; i < 4; ++i) {
        if (++s[field[i]] < limit[i]) return true;
        s[field[i]] = 0;
    }
    return false;
}

// ---- one recipient ---------------------------------------------------------------

// Makes a recipient's server the preferred connection for one recipient at a time.
// A server the workstation is logged in to is attached once per send: the check pass
// and every later recipient there only switch the preferred connection (after making
// sure the slot still holds that server), and every switch is undone by the next
// attach or end(). A server reached as GUEST is attached and let go for each recipient.
class SendConnections {
public:
    // The mail server is known from the start: the program is logged in there on
    // PREFERREDCONNECTION.
    SendConnections() {
        if (!currentServer().empty()) remember(std::string(currentServer()), PREFERREDCONNECTION);
    }
    SendConnections(const SendConnections&) = delete;
    SendConnections& operator=(const SendConnections&) = delete;
    ~SendConnections() { end(); }

    // False when the server cannot be attached; an empty name names no server.
    bool attach(const std::string& server) {
        end();
        if (server.empty()) return false;
        const auto known = std::find_if(loggedIn_.begin(), loggedIn_.end(),
                                        [&](const Slot& s) { return NAMESEQUAL(s.server, server); });
        if (known != loggedIn_.end()) {
            if (stillThere(*known)) {
                switched_.emplace();
                SETPREFERREDCONNECTION(known->id);
                return true;
            }
            loggedIn_.erase(known);
        }
        attachment_.emplace(server);
        if (!*attachment_) {
            attachment_.reset();
            return false;
        }
        if (attachment_->result() == ATTACH_LOGGED_IN) remember(server, GETPREFERREDCONNECTION());
        return true;
    }
    void end() {
        switched_.reset();
        attachment_.reset();
    }

private:
    struct Slot {
        std::string server;
        std::uint8_t id = 0;
        std::array<std::uint8_t, NW_ADDRESS_SIZE> address{};
    };
    static const std::uint8_t* entryOf(std::uint8_t id) {
        const std::uint8_t* table = GETCONNECTIONIDTABLE();
        if (!table || id < 1 || id > NW_CONNECTION_SLOTS) return nullptr;
        return table + (id - 1) * NW_CONNECTION_ENTRY;
    }
    // Another program of the workstation may have let the slot go or given it to
    // another server meanwhile.
    static bool stillThere(const Slot& s) {
        const std::uint8_t* entry = entryOf(s.id);
        return entry && entry[0] == NW_SLOT_IN_USE && std::equal(s.address.begin(), s.address.end(), entry + 2);
    }
    void remember(const std::string& server, std::uint8_t id) {
        const std::uint8_t* entry = entryOf(id);
        if (!entry || entry[0] != NW_SLOT_IN_USE) return;
        Slot s{server, id, {}};
        std::copy_n(entry + 2, s.address.size(), s.address.begin());
        loggedIn_.push_back(std::move(s));
    }

    std::vector<Slot> loggedIn_;
    std::optional<FileServerAttachment> attachment_;
    std::optional<SavedPreferredConnection> switched_;
};

// The check pass: the recipient's server can be attached and knows the user.
bool recipientReachable(SendConnections& connections, const std::string& user, const std::string& host) {
    if (!connections.attach(host)) {
        reportRecipient(kCannotAttach, user, host, VL_MB_ICONERROR, HELP_CANNOT_ATTACH);
        return false;
    }
    const bool known = VALIDUSER(user) != 0;
    connections.end();
    if (!known) reportRecipient(kNoSuchUser, user, host, VL_MB_ICONEXCLAMATION, HELP_NO_SUCH_USER);
    return known;
}

int deliverOne(SendConnections& connections, std::string_view user, std::string_view host, std::uint8_t kind,
               MAILMESSAGE& record, const MESSAGETEXT& text, std::string_view attachPath, DELIVEREDMAILBOX* reached);

// Counts into count as it goes, so that a failure part way keeps what was delivered.
void deliver(RECIPIENTLIST& recipients, MAILMESSAGE& record, MESSAGETEXT& text, std::string_view attachPath,
             const DeliveryListener& listener, int& count) {
    SendConnections connections;
    for (auto it = recipients.begin(); it != recipients.end();) {
        std::string user, host;
        PARSEMSGRECIPIENT(RECIPIENTTEXT(*it), user, host);
        if (recipientReachable(connections, user, host)) ++it;
        else it = recipients.erase(it);
    }
    if (recipients.size() > 1) ADDCOPYLIST(recipients, text);

    // Named on the first delivered registered copy, then kept for the others.
    std::optional<std::string> mailLog;
    for (const RECIPIENTENTRY& entry : recipients) {
        std::string user, host;
        PARSEMSGRECIPIENT(RECIPIENTTEXT(entry), user, host);
        BUILDDELIVERYSTAMP(record.stamp);
        DELIVEREDMAILBOX reached;
        if (!deliverOne(connections, user, host, entry.kind, record, text, attachPath, &reached)) continue;
        ++count;
        // A log copy that cannot be written costs the recipient nothing, but the
        // sender is told: no receipt will show for this copy.
        if (record.registered == REGISTERED_YES) {
            if (!mailLog) mailLog = MAILLOGPATH();
            if (!APPENDMAILLOGCOPY(*mailLog, record, RECIPIENTTEXT(entry), text, attachPath))
                showCannotAccessFile(*mailLog);
        }
        if (listener) listener(entry, reached);
    }
}
}  // namespace

void BUILDDELIVERYSTAMP(TIMESTAMP& stamp) {
    BUILDTIMESTAMP(stamp);
    if (later(stamp, lastStamp)) {
        lastStamp = stamp;
        return;
    }
    TIMESTAMP next = lastStamp;
    if (nextHundredth(next)) {
        stamp = next;
    } else {
        // The last stamp was the day's final hundredth: wait for the clock to pass it
        // (a clock set back by more than a second is taken as it is).
        for (int i = 0; i < 100 && !later(stamp, lastStamp); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            BUILDTIMESTAMP(stamp);
        }
    }
    lastStamp = stamp;
}

void ADDCOPYLIST(const RECIPIENTLIST& recipients, MESSAGETEXT& text) {
    const std::size_t n = recipients.size();
    const int lines = COUNTMESSAGELINES(text);
    if (n > MAX_COPYLIST_RECIPIENTS || lines > MAX_COPYLIST_TEXT_LINES) {
        if (lines >= static_cast<int>(TEXT_LINES)) return;
        char summary[200];
        std::snprintf(summary, sizeof summary, STRING(kCopiesSummary), static_cast<unsigned>(n));
        setLine(text[static_cast<std::size_t>(std::min(lines + 1, kLastLine))], summary);
        return;
    }
    const std::vector<std::string> to = listAddresses(recipients, RECIPIENT_TO);
    const std::vector<std::string> cc = listAddresses(recipients, RECIPIENT_CC);
    if (!to.empty()) {
        INSERTBLANKLINE(text, 0);
        INSERTBLANKLINE(text, 0);
        setLine(text[0], STRING(kToLabel));
        writeList(text, 0, true, to);
    }
    if (!cc.empty()) {
        const int line = COUNTMESSAGELINES(text) + 1;
        if (line > kLastLine) return;
        setLine(text[static_cast<std::size_t>(line)], STRING(kCcLabel));
        writeList(text, line, false, cc);
    }
}

namespace {
int deliverOne(SendConnections& connections, std::string_view user, std::string_view host, std::uint8_t kind,
               MAILMESSAGE& record, const MESSAGETEXT& text, std::string_view attachPath, DELIVEREDMAILBOX* reached) {
    std::string finalUser(user), finalServer(host);
    if (!connections.attach(finalServer)) {
        reportRecipient(kCannotAttach, finalUser, finalServer, VL_MB_ICONERROR, HELP_CANNOT_ATTACH);
        return 0;
    }
    for (int followed = 0;; ++followed) {
        std::array<std::uint8_t, PROPERTY_SEGMENT> alias{};
        if (READPROPERTYVALUE(finalUser, OT_USER, "ALIAS", 1, alias) != 0) break;
        connections.end();
        if (followed == MAX_ALIAS_REDIRECTIONS) {
            reportRecipient(kAliasLoop, user, host, VL_MB_ICONERROR, HELP_ALIAS_LOOP);
            return 0;
        }
        const char* value = reinterpret_cast<const char*>(alias.data());
        finalUser.assign(FIELDTEXT(value, kAliasUserRoom));
        finalServer.assign(FIELDTEXT(value + kAliasUserRoom, kAliasServerRoom));
        if (!connections.attach(finalServer)) {
            reportRecipient(kCannotAttach, finalUser, finalServer, VL_MB_ICONERROR, HELP_CANNOT_ATTACH);
            return 0;
        }
    }

    // The notice goes into this copy only: a grid of its own keeps the lines that
    // the two inserted lines push off the end, so later recipients get the text whole.
    std::unique_ptr<MESSAGETEXT> bccText;
    if (kind == RECIPIENT_BCC) {
        bccText = std::make_unique<MESSAGETEXT>(text);
        INSERTBLANKLINE(*bccText, 0);
        INSERTBLANKLINE(*bccText, 0);
        setLine((*bccText)[0], STRING(kBccNotice));
    }

    std::array<char, MAILBOXPATH_ROOM> path{};
    const bool appended = BUILDFILENAME(path, finalUser, STRINGTABLETEXT(kInboxName)) &&
                          APPENDMAILMESSAGE(path.data(), record, bccText ? *bccText : text, attachPath);
    if (appended) {
        if (NAMESEQUAL(finalUser, currentUser()) && NAMESEQUAL(finalServer, currentServer()))
            UI().timerTick();  // the user's own list shows it at once; no broadcast to oneself
        else
            NOTIFYUSER(finalUser);
    }
    connections.end();
    if (!appended) {
        reportRecipient(kMailboxError, finalUser, finalServer, VL_MB_ICONERROR, HELP_MAILBOX_ERROR);
        return 0;
    }
    if (reached) *reached = {finalUser, finalServer};
    return 1;
}
}  // namespace

int POSTMAILMESSAGECLASSIC(std::string_view user, std::string_view host, std::uint8_t kind, MAILMESSAGE& record,
                           const MESSAGETEXT& text, std::string_view attachPath, DELIVEREDMAILBOX* reached) {
    try {
        SendConnections connections;
        return deliverOne(connections, user, host, kind, record, text, attachPath, reached);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
        return 0;
    }
}

int POSTMAILMESSAGE(RECIPIENTLIST& recipients, MAILMESSAGE& record, MESSAGETEXT& text, std::string_view attachPath,
                    const DeliveryListener& listener) {
    int count = 0;
    try {
        deliver(recipients, record, text, attachPath, listener, count);
    } catch (const std::bad_alloc&) {
        MEMORYALLOCERROR();
    }
    return count;
}
