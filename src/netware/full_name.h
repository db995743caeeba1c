// Full names of users, read on any server. Kept apart from the bindery's reads: a
// lookup on another server attaches to it, and attaching uses those reads.
#pragma once
#include <span>
#include <string_view>

// The user's "IDENTIFICATION", cut to 50 characters (room 51), read on the given
// server (empty: the preferred one). 1 when the user exists there, else 0. The
// preferred connection is as before when it returns, and a connection made for the
// lookup is logged out and detached.
int GETFULLNAME(std::string_view user, std::string_view server, std::span<char> fullName);
