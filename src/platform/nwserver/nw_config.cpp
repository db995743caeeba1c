/*
 * Turns the text that lists a network's file servers into checked entries and back again. Reading
 * strips comments, splits each line into fields and stops at the first bad line with a numbered
 * reason, to which readConfig adds the path. The address check is shared with the loopback test.
 * On failure the entries before the bad line stay in the output, so callers must go by the result.
 */
#include "platform/nwserver/nw_config.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/nwshell/nw_bindery.h"
#include "platform/nwshell/nw_network.h"

namespace nwserve {

namespace {
// Dotted IPv4 without leading zeros' ambiguity: four numbers 0..255.
bool validAddress(const std::string& s) {
    int parts = 0;
    std::size_t pos = 0;
    // The <= lets a trailing dot yield one more, empty part: "1.2.3." fails there instead of
    // passing as three parts.
    while (pos <= s.size()) {
        const std::size_t end = std::min(s.find('.', pos), s.size());
        const std::string part = s.substr(pos, end - pos);
        // The length and digit tests come first, so stoi neither throws nor overflows.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255 || (part.size() > 1 && part[0] == '0'))
            return false;
        ++parts;
        pos = end + 1;
    }
    return parts == 4;
}
}  // namespace

std::string configPath(const std::string& root) { return root + "/nwserver.conf"; }

bool parseConfig(const std::string& text, std::vector<ServerAddress>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        ServerAddress a;
        std::string port, extra;
        // Blank lines and lines with only a comment are skipped but still counted in number.
        if (!(fields >> a.server)) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(fields >> a.address >> port) || (fields >> extra)) {
            error = where + "not NAME ADDRESS PORT";
            return false;
        }
        // Done before the checks, so duplicates are compared in the form that is stored.
        a.server = nwbind::upperName(a.server);
        if (!nwnet::validServerName(a.server)) {
            error = where + "not a server name: " + a.server;
            return false;
        }
        if (!validAddress(a.address)) {
            error = where + "not an IPv4 address: " + a.address;
            return false;
        }
        // Five digits give at most 99999, which stoi can take; 0 is allowed.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) > 65535) {
            error = where + "not a port: " + port;
            return false;
        }
        a.port = std::stoi(port);
        for (const ServerAddress& b : out)
            if (b.server == a.server) {
                error = where + a.server + " named twice";
                return false;
            }
        out.push_back(a);
    }
    return true;
}

bool readConfig(const std::string& root, std::vector<ServerAddress>& out, std::string& error) {
    out.clear();
    std::ifstream f(configPath(root));
    if (!f) return true;
    std::stringstream text;
    text << f.rdbuf();
    if (!parseConfig(text.str(), out, error)) {
        error = configPath(root) + ": " + error;
        return false;
    }
    return true;
}

std::string formatConfig(const std::vector<ServerAddress>& servers) {
    std::string out;
    for (const ServerAddress& a : servers) out += a.server + " " + a.address + " " + std::to_string(a.port) + "\n";
    return out;
}

// The full check keeps out names that merely begin like a loopback address, such as "127.example".
bool isLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 && validAddress(address); }

}  // namespace nwserve
