#pragma once
// Device path parsers. A path carries the keys "vid_", "pid_", "&mi_" and "&col"; each
// parser finds its key without regard to case and reads the hexadecimal number that starts
// right after it (as "%x" reads: leading blanks, a sign and "0x" are accepted). The result is
// truncated to 16 bits; a missing key or no digits give 0.
// Example: ".../hidraw3&vid_320f&pid_511b&mi_01&col04" → 0x320F, 0x511B, 1, 4.

#include <cstdint>
#include <string_view>

namespace quorix {

uint16_t ParsePathKey(std::string_view path, std::string_view key);
uint16_t ParseVendorId(std::string_view path);
uint16_t ParseProductId(std::string_view path);
uint16_t ParseInterfaceNumber(std::string_view path);
uint16_t ParseCollectionNumber(std::string_view path);

}  // namespace quorix
