// The host converter on Windows: the code-page conversion of the system, with fixed
// code pages rather than the locale's, and no best-fit substitutes.
#include <windows.h>

#include "store/codepage.h"

int CODEPAGECONVERTBYTE(unsigned fromCodePage, unsigned toCodePage, unsigned char byte) {
    const char in = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(fromCodePage, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) return -1;
    char out[4] = {};
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(toCodePage, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr,
                            &usedDefault) != 1 ||
        usedDefault)
        return -1;
    return static_cast<unsigned char>(out[0]);
}
