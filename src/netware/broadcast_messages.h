// Broadcast messages for this workstation. A file server queues them on each of
// the workstation's connections (the new-mail notice delivery sends, whatever a
// user sends with SEND) until a program takes them with Get Broadcast Message.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Get Broadcast Message (E1h / 01h) on the preferred connection: code 0 and an empty
// text when none is waiting. sender is the number of the connection that sent it,
// 0 when the server itself did or the shell does not say.
std::uint8_t getBroadcastMessage(std::string& text, std::uint8_t& sender);

// The new-mail notice of delivery (NOTIFYUSER), whoever sent it.
bool isNewMailNotice(std::string_view text);

struct BroadcastMessage {
    std::uint8_t connectionId = 0;  // the workstation's connection it came on (1..8)
    std::string server;             // that connection's file server
    std::string text;
    std::string sender;  // login name of the sending connection; empty when unknown
    bool newMail = false;
};

// How much one call may take: messages, and the time after which it starts no
// further request (each request's own wait is bounded by the shell).
struct BroadcastPollLimits {
    std::size_t messages = 8;
    std::chrono::milliseconds budget{250};
};
using BroadcastClock = std::chrono::steady_clock::time_point (*)();

// Takes the messages waiting on every connection of the shell's connection table,
// one from each connection in turn, oldest first, within the limits. The preferred
// connection is as it was afterwards.
std::vector<BroadcastMessage> takeBroadcastMessages(const BroadcastPollLimits& limits = {},
                                                    BroadcastClock now = std::chrono::steady_clock::now);
