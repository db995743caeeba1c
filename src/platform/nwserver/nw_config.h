// Where each file server of a network answers over TCP: <root>/nwserver.conf, one
// line "NAME ADDRESS PORT" per server ("CORP 127.0.0.1 7301"), '#' to the end of a
// line a comment. A network without the file uses no TCP at all.
#pragma once
#include <string>
#include <vector>

namespace nwserve {

struct ServerAddress {
    std::string server;   // upper case
    std::string address;  // IPv4, dotted
    int port = 0;         // 0: any free port (the server says which)
};

std::string configPath(const std::string& root);
// The lines of a configuration text; false and the first bad line's reason.
bool parseConfig(const std::string& text, std::vector<ServerAddress>& out, std::string& error);
// Reads the network's file; true with nothing when there is none.
bool readConfig(const std::string& root, std::vector<ServerAddress>& out, std::string& error);
std::string formatConfig(const std::vector<ServerAddress>& servers);
// 127.0.0.0/8: the only addresses a server listens on unless told otherwise, since
// the login carries its password in the clear.
bool isLoopback(const std::string& address);

}  // namespace nwserve
