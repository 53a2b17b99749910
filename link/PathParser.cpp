/*
 * Reads the hexadecimal number that follows a path key. FindNoCase finds the key with ASCII case
 * folding, and ScanHex reproduces what a "%x" conversion stores into an unsigned int. ParsePathKey
 * then truncates the result to 16 bits.
 */
#include "link/PathParser.h"

namespace quorix {

namespace {

// Paths are ASCII; the locale's tolower per character was most of a discovery pass.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

size_t FindNoCase(std::string_view text, std::string_view key) {
    // An empty key, or one longer than the text, finds nothing.
    if (key.empty() || key.size() > text.size()) return std::string_view::npos;
    for (size_t i = 0; i + key.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < key.size() && LowerAscii(text[i + k]) == LowerAscii(key[k])) ++k;
        if (k == key.size()) return i;
    }
    return std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What "%x" stores into an unsigned int, or 0 when it matches nothing.
unsigned ScanHex(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    // A minus sign negates modulo 2^32. For example, "-1" gives 0xFFFFFFFF, which becomes 0xFFFF
    // after truncation.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // "0x" is skipped only when a hex digit follows it. So "0xg" reads as 0 from the lone zero.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
        HexDigit(s[i + 2]) >= 0)
        i += 2;
    unsigned long long value = 0;
    bool any = false;
    for (; i < s.size() && HexDigit(s[i]) >= 0; ++i) {
        any = true;
        value = value * 16 + unsigned(HexDigit(s[i]));
        // For example, "123456789" passes 32 bits, so it stays at 0xFFFFFFFF and ParsePathKey
        // returns 0xFFFF.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // saturates like strtoul
    }
    if (!any) return 0;
    unsigned result = unsigned(value);
    return negative ? 0u - result : result;
}

}  // namespace

uint16_t ParsePathKey(std::string_view path, std::string_view key) {
    const size_t at = FindNoCase(path, key);
    if (at == std::string_view::npos) return 0;
    // The key must be four characters long, because the digits are read from four characters past
    // the match.
    const size_t start = at + 4;  // every key is four characters long
    if (start > path.size()) return 0;
    return uint16_t(ScanHex(path.substr(start)));
}

uint16_t ParseVendorId(std::string_view path) { return ParsePathKey(path, "vid_"); }
uint16_t ParseProductId(std::string_view path) { return ParsePathKey(path, "pid_"); }
uint16_t ParseInterfaceNumber(std::string_view path) { return ParsePathKey(path, "&mi_"); }
uint16_t ParseCollectionNumber(std::string_view path) { return ParsePathKey(path, "&col"); }

}  // namespace quorix
