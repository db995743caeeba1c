// A program for a test's own file association: appends the file it was asked to
// open and its current directory, one line each, to the file VL_OPEN_RECORD names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* record = std::getenv("VL_OPEN_RECORD");
    if (!record) return 2;
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof directory, directory);
    std::FILE* f = std::fopen(record, "a");
    if (!f) return 1;
    std::fprintf(f, "%s\n%s\n", argc > 1 ? argv[1] : "", directory);
    std::fclose(f);
    return 0;
}
