/*
 * Reads and writes the event-area images described in SimEventArea.h. DecodeEventArea checks the
 * header and the offset table, then walks the blocks in order, requiring each to start exactly
 * where the previous one ended. EncodeEventArea lays blocks out the same way, sizing the image
 * with EventAreaSize. Any failed check returns an invalid area that carries the reason and no
 * blocks.
 */
#include "sim/SimEventArea.h"

namespace quorix {

namespace {

// Little-endian read; the caller must make sure at + 1 lies inside v.
unsigned Get16(const std::vector<uint8_t>& v, size_t at) { return unsigned(v[at]) | unsigned(v[at + 1]) << 8; }

void Put16(std::vector<uint8_t>& v, size_t at, size_t value) {
    v[at] = uint8_t(value & 0xFF);
    v[at + 1] = uint8_t((value >> 8) & 0xFF);
}

// Clearing blocks means a failed decode never hands back the blocks parsed before the failure.
SimEventArea Fail(SimEventArea area, std::string why) {
    area.valid = false;
    area.blocks.clear();
    area.error = std::move(why);
    return area;
}

}  // namespace

size_t SimEventArea::EventCount() const {
    size_t n = 0;
    for (const auto& b : blocks) n += b.size();
    return n;
}

SimEventArea DecodeEventArea(const std::vector<uint8_t>& image) {
    SimEventArea area;
    if (image.size() < 16) return Fail(area, "image shorter than the 16-byte header");
    if (image[0] != 0xAA || image[1] != 0x55) return Fail(area, "no AA 55 at the start");
    area.totalSize = uint16_t(Get16(image, 2));
    const size_t count = Get16(image, 4);
    // Checking totalSize against the image first keeps every later read, which is bounded by
    // totalSize, inside the image.
    if (area.totalSize > image.size()) return Fail(area, "total size beyond the image");
    // Example: with 3 blocks the offset table ends at byte 22, so totalSize must be at least 22.
    if (16 + 2 * count > area.totalSize) return Fail(area, "offset table beyond the total size");
    size_t expected = 16 + 2 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t offset = Get16(image, 16 + 2 * i);
        // The first block must follow the offset table directly, and each later block must start
        // where the previous one ended.
        if (offset != expected)
            return Fail(area, "block " + std::to_string(i) + " at " + std::to_string(offset) + ", expected " +
                                  std::to_string(expected));
        if (offset + 4 > area.totalSize) return Fail(area, "block " + std::to_string(i) + " header beyond the total size");
        const size_t events = Get16(image, offset);
        // Example: a block at offset 22 with 2 events covers bytes 22 to 33: a 4-byte header plus
        // 8 bytes of events.
        if (offset + 4 + 4 * events > area.totalSize)
            return Fail(area, "block " + std::to_string(i) + " events beyond the total size");
        std::vector<SimAreaEvent> block;
        for (size_t e = 0; e < events; ++e) {
            const size_t at = offset + 4 + 4 * e;
            SimAreaEvent ev;
            ev.delay = uint16_t(Get16(image, at));
            ev.type = uint8_t(image[at + 2] & 0x7F);
            ev.up = (image[at + 2] & 0x80) != 0;
            ev.code = image[at + 3];
            block.push_back(ev);
        }
        area.blocks.push_back(std::move(block));
        expected = offset + 4 + 4 * events;
    }
    // Rejects trailing bytes inside totalSize that no block covers.
    if (expected != area.totalSize)
        return Fail(area, "total size " + std::to_string(area.totalSize) + ", blocks end at " + std::to_string(expected));
    area.valid = true;
    return area;
}

size_t EventAreaSize(const std::vector<size_t>& eventCounts) {
    size_t size = 16;
    // Each block adds a 2-byte offset entry, a 4-byte header and 4 bytes per event; counts {2, 1}
    // give 16 + 14 + 10 = 40.
    for (size_t m : eventCounts) size += 6 + 4 * m;
    return size;
}

std::vector<uint8_t> EncodeEventArea(const std::vector<std::vector<SimAreaEvent>>& blocks) {
    std::vector<size_t> counts;
    for (const auto& b : blocks) counts.push_back(b.size());
    std::vector<uint8_t> image(EventAreaSize(counts), 0);
    image[0] = 0xAA;
    image[1] = 0x55;
    Put16(image, 2, image.size());
    Put16(image, 4, blocks.size());
    size_t at = 16 + 2 * blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        Put16(image, 16 + 2 * i, at);
        Put16(image, at, blocks[i].size());
        at += 4;
        for (const SimAreaEvent& ev : blocks[i]) {
            Put16(image, at, ev.delay);
            // Bit 7 carries the key-up flag, so only the low 7 bits of the type are kept.
            image[at + 2] = uint8_t((ev.type & 0x7F) | (ev.up ? 0x80 : 0));
            image[at + 3] = ev.code;
            at += 4;
        }
    }
    return image;
}

}  // namespace quorix
