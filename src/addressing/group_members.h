// The members of a public mailing list: a bindery group of the current mail server.
#pragma once
#include <functional>
#include <string_view>

// Hands member the name of each member mail reaches, in the order of the group's
// "GROUP_MEMBERS" (segment by segment until a read fails, a zero ID ending a
// segment). IDs that no longer name an object are passed over, and so are members
// hidden by a full name that begins with a period. False from member stops.
void FORGROUPMEMBERS(std::string_view group, const std::function<bool(std::string_view member)>& member);
