// What the client's and the listener's socket backends share: an IPv4 address as the
// sockets take it, and on Windows, Winsock started once for the life of the process.
#pragma once
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace nwsock {

// A dotted IPv4 address and a port 0 to 65535; false when they are not.
inline bool ipv4(const std::string& address, int port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return port >= 0 && port <= 65535 && inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}
inline std::string notAnAddress(const std::string& address, int port) {
    return "not an IPv4 address and port: " + address + " " + std::to_string(port);
}

#ifdef _WIN32
inline bool winsockStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#endif

}  // namespace nwsock
