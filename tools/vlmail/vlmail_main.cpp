// vlmail: the mail tool for administrators and scripts.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: vlmail COMMAND [ARGS]");
        return 0;
    }
    std::fputs("vlmail: no command given (try --help)\n", stderr);
    return 2;
}
