#pragma once
// The hex line of the command trace: the first 32 bytes as two-digit lower-case hex, in
// eight groups of four bytes separated by a space ("04010001 00000000 ...").

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorix {

std::string HexTraceLine(const uint8_t* bytes, size_t length);

}  // namespace quorix
