/*
 * Serves profile reads and writes from the Windows profile; each view is copied first because the
 * API needs NUL-terminated names.
 */
#include <windows.h>

#include <string>
#include <string_view>

std::string SYSTEMPROFILEREAD(std::string_view section, std::string_view key) {
    // A value longer than 511 characters arrives cut.
    char buf[512];
    const DWORD n = GetProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "",
                                      buf, sizeof buf);
    return std::string(buf, n);
}

bool SYSTEMPROFILEWRITE(std::string_view section, std::string_view key, std::string_view value) {
    return WriteProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                               std::string(value).c_str()) != 0;
}
