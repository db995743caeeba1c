// What the workstation's own utilities (LOGIN, ATTACH, LOGOUT, SEND, MAP) do, built
// on the register interface of the loaded shell exactly as a program would use it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nwc {

constexpr int kSlots = 8;

// The connection ID (1..8) already attached to the server, or 0.
int findConnection(std::string_view server);
// Attaches to a server found by name: the slot is filled and renumbered as a
// program does it, then Attach To File Server. The connection ID, or 0 with a
// reason in error.
int attach(std::string_view server, bool& fresh, std::string& error);
// Completion code of Login To File Server on that connection.
uint8_t login(int id, std::string_view user, std::string_view password);

// Get Bindery Object ID on the connection's server: the completion code and the ID.
uint8_t objectId(int id, uint16_t type, std::string_view name, uint32_t& out);
// Connection numbers on which the user is logged in on the connection's server.
uint8_t objectConnections(int id, std::string_view user, std::vector<int>& out);
uint8_t broadcast(int id, const std::vector<int>& targets, std::string_view text, std::vector<uint8_t>& results);
uint8_t mapDrive(int id, char letter, std::string_view path);
uint8_t unmapDrive(char letter);
// Handle and flags of a drive (Get Directory Handle).
void driveHandle(int drive, uint8_t& handle, uint8_t& flags);

}  // namespace nwc
