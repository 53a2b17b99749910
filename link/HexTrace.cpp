/*
 * Formats at most the first 32 bytes as lower-case hex pairs, with a space before every fourth
 * byte. A null pointer gives an empty string. Example: bytes 01 02 03 04 05 give "01020304 05".
 */
#include "link/HexTrace.h"

namespace quorix {

std::string HexTraceLine(const uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t n = bytes ? (length < 32 ? length : 32) : 0;
    std::string line;
    line.reserve(n * 2 + n / 4);
    for (size_t i = 0; i < n; ++i) {
        if (i && i % 4 == 0) line.push_back(' ');
        line.push_back(kDigits[bytes[i] >> 4]);
        line.push_back(kDigits[bytes[i] & 15]);
    }
    return line;
}

}  // namespace quorix
