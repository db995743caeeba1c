// The host converter natively: iconv.
#include <iconv.h>

#include <string>

#include "store/codepage.h"

// Builds the code-page names iconv knows, such as "CP850" from 850, and answers -1 when iconv has
// no such pair.
int CODEPAGECONVERTBYTE(unsigned fromCodePage, unsigned toCodePage, unsigned char byte) {
    const std::string from = "CP" + std::to_string(fromCodePage);
    const std::string to = "CP" + std::to_string(toCodePage);
    iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t rc = ::iconv(cd, &ip, &inLeft, &op, &outLeft);
    ::iconv_close(cd);
    // One byte must give one byte: two output bytes leave outLeft at 6, and 8 - 6 = 2 is refused.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}
