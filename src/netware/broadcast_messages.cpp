#include "netware/broadcast_messages.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "netware/bindery.h"
#include "netware/netware_call.h"
#include "resources/string_table.h"

using namespace nwpacket;

namespace {
constexpr unsigned kNewMailNotice = 79;  // "Velantrix! E-Mail for you from "

// Reply room of Get Broadcast Message: the length byte, a message of up to 150
// characters and the sender's connection number after it.
constexpr std::size_t kMessageRoom = 1 + 150 + 1;
}  // namespace

std::uint8_t getBroadcastMessage(std::string& text, std::uint8_t& sender) {
    text.clear();
    sender = 0;
    std::array<std::uint8_t, 2 + 1> rq{};
    // Cleared: a shell that names no sender leaves the byte after the text at 0.
    std::array<std::uint8_t, 2 + kMessageRoom> rp{};
    putWord(rq, 0, 1);
    rq[2] = 0x01;
    putWord(rp, 0, kMessageRoom);
    const std::uint8_t code = NETWARECALL(NW_MESSAGE_SERVICES, rq, rp);
    if (code != 0) return code;
    // A length past the room is the shell's mistake: read no further than the room.
    const std::size_t length = std::min<std::size_t>(rp[2], kMessageRoom - 2);
    const char* at = reinterpret_cast<const char*>(&rp[3]);
    text.assign(at, std::find(at, at + length, '\0'));
    if (!text.empty()) sender = rp[3 + length];
    return 0;
}

bool isNewMailNotice(std::string_view text) {
    const std::string_view prefix = STRINGTABLETEXT(kNewMailNotice);
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

std::vector<BroadcastMessage> takeBroadcastMessages(const BroadcastPollLimits& limits, BroadcastClock now) {
    std::vector<BroadcastMessage> out;
    const auto start = now();
    auto timeLeft = [&] { return now() - start < limits.budget; };
    const std::uint8_t* table = GETCONNECTIONIDTABLE();
    if (!table) return out;
    const std::uint8_t* names = GETFILESERVERNAMETABLE();
    std::vector<std::uint8_t> waiting;
    for (int slot = 0; slot < NW_CONNECTION_SLOTS; ++slot)
        if (table[slot * NW_CONNECTION_ENTRY] == NW_SLOT_IN_USE) waiting.push_back(static_cast<std::uint8_t>(slot + 1));

    SavedPreferredConnection saved;
    // Senders already looked up in this call: (connection ID, sender's number).
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::string> senders;
    // One message from each connection in turn, so that one busy sender does not
    // keep the others' messages waiting; a connection leaves the round once it
    // has nothing more (or fails).
    while (!waiting.empty() && out.size() < limits.messages) {
        for (auto it = waiting.begin(); it != waiting.end() && out.size() < limits.messages;) {
            if (!timeLeft()) return out;
            SETPREFERREDCONNECTION(*it);
            BroadcastMessage m;
            std::uint8_t from = 0;
            if (getBroadcastMessage(m.text, from) != 0 || m.text.empty()) {
                it = waiting.erase(it);
                continue;
            }
            m.connectionId = *it;
            m.newMail = isNewMailNotice(m.text);
            if (names) {
                std::array<char, NW_NAME_ROOM> server{};
                copyField(server, std::span(names + (*it - 1) * NW_SERVER_NAME_ENTRY, NW_SERVER_NAME_ENTRY));
                m.server = server.data();
            }
            if (from != 0) {
                const auto key = std::make_pair(*it, from);
                auto known = senders.find(key);
                if (known == senders.end() && timeLeft()) {
                    std::array<char, NW_NAME_ROOM> name{};
                    getConnectionLoginName(from, name);
                    known = senders.emplace(key, name.data()).first;
                }
                if (known != senders.end()) m.sender = known->second;
            }
            out.push_back(std::move(m));
            ++it;
        }
    }
    return out;
}
