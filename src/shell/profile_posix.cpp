#include <string>
#include <string_view>

// A workstation without the Windows profile: every key reads empty, so the
// environment and the defaults decide, and nothing can be written.
std::string SYSTEMPROFILEREAD(std::string_view, std::string_view) { return {}; }
bool SYSTEMPROFILEWRITE(std::string_view, std::string_view, std::string_view) { return false; }
