// Sets or removes an environment variable of the test process on either platform.
#pragma once
#include <cstdlib>

inline void setTestEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1); else unsetenv(name);
#endif
}
