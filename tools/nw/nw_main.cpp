// nw: the network's own tool.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: nw COMMAND [ARGS]");
        return 0;
    }
    std::fputs("nw: no command given (try --help)\n", stderr);
    return 2;
}
