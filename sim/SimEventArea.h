#pragma once
// Decoding and building the event-area images of the macro area (0x15) and the recoil area
// (0x17), so that tests read what a host wrote without parsing bytes by hand.
//
// Layout (16-bit values little-endian): AA 55, total size, block count n, 10 reserved bytes;
// n block offsets from the start of the image; then each block: event count m, 2 reserved
// bytes, m events of 4 bytes (delay low, delay high, type with the key-up flag in bit 7,
// key or button code). Total size = 16 + 6 n + 4 x all events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

struct SimAreaEvent {
    uint16_t delay = 0;
    uint8_t type = 0;   // without the key-up flag
    bool up = false;    // bit 7 of the type byte
    uint8_t code = 0;
    bool operator==(const SimAreaEvent&) const = default;
};

struct SimEventArea {
    bool valid = false;
    std::string error;        // why not valid
    uint16_t totalSize = 0;   // bytes 2-3
    std::vector<std::vector<SimAreaEvent>> blocks;
    size_t EventCount() const;
};

// Strict: the magic, a total size that matches the blocks exactly and fits the image, block
// offsets that follow one another without gaps or overlap. Bytes after the total size
// (the rest of the area) are not looked at.
SimEventArea DecodeEventArea(const std::vector<uint8_t>& image);

// The image of these blocks in the same layout (reserved bytes zero).
std::vector<uint8_t> EncodeEventArea(const std::vector<std::vector<SimAreaEvent>>& blocks);

// Size of the image of blocks with these event counts: 16 + 6 n + 4 x all events.
size_t EventAreaSize(const std::vector<size_t>& eventCounts);

}  // namespace quorix
