// vlmail: the mail tool for administrators and scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vlmail_session.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: vlmail COMMAND [ARGS]");
        return 0;
    }
    int rc = 0;
    if (argc > 1 && VLMAILMAILBOXCOMMAND(argv[1], std::vector<std::string>(argv + 2, argv + argc), rc)) return rc;
    std::fputs("vlmail: no command given (try --help)\n", stderr);
    return 2;
}
