/*
 * Finds, for each key index, the device position whose key-table entry equals that index's factory
 * code, then reads each found position's LED index from the attribute bytes that follow the table
 * in the same image. DiscoverLayout does the matching and reports whether the table looks
 * untouched; ResolveLayout skips matching when remembered positions are given and only rebuilds
 * the LED map. Both build LEDs through LedMapFor, which filters each one through UsableLed.
 */
#include "devices/keyboard/KeyboardLayout.h"

#include "profiles/DefaultTables.h"

#include <algorithm>

namespace quorix {

namespace {
constexpr unsigned kMaxPositions = kKeyTableBytes / 3;  // 170
}

uint8_t UsableLed(uint8_t led, unsigned keyCount) {
    // E.g. LED 90 with a key count of 87 becomes kNoKey.
    return led < keyCount && led < kKeyIndexCount ? led : kNoKey;
}

KeyMap LedMapFor(const KeyMap& positions, const uint8_t* image, unsigned keyCount) {
    KeyMap leds;
    leds.fill(kNoKey);
    for (int j = 0; j < kKeyIndexCount; ++j) {
        const uint8_t k = positions[size_t(j)];
        // Skipped indexes keep kNoKey; the bounds also keep the attribute read inside the image.
        if (k == kNoKey || k >= keyCount || k >= kMaxPositions) continue;
        leds[size_t(j)] = UsableLed(image[kKeyTableBytes + k], keyCount);
    }
    return leds;
}

KeyboardLayout DiscoverLayout(const uint8_t* image, unsigned keyCount) {
    KeyboardLayout layout;
    const unsigned count = std::min(keyCount, kMaxPositions);
    const auto& codes = KeyboardDefaultCodes();
    // Positions matched by any code except {0x20, 0, 0}; only these count toward factoryTable.
    std::array<bool, kMaxPositions> claimed{};
    for (int j = 0; j < kKeyIndexCount; ++j) {
        const KeyCode& code = codes[size_t(j)];
        // The first matching position wins; a second key index with the same code takes that same
        // position.
        for (unsigned k = 0; k < count; ++k) {
            const uint8_t* p = image + 3 * k;
            if (p[0] == code.type && p[1] == code.value1 && p[2] == code.value2) {
                layout.positions[size_t(j)] = uint8_t(k);
                if (!(code == KeyCode{0x20, 0, 0})) claimed[k] = true;
                break;
            }
        }
    }
    layout.leds = LedMapFor(layout.positions, image, count);
    // E.g. with a count of 3, positions 0 and 1 claimed but 2 not gives false; a key count of 0
    // also gives false.
    layout.factoryTable = count > 0 && std::all_of(claimed.begin(), claimed.begin() + count, [](bool c) { return c; });
    return layout;
}

KeyboardLayout ResolveLayout(const uint8_t* image, unsigned keyCount, const std::optional<KeyMap>& remembered) {
    // A kept layout leaves factoryTable at its default false.
    if (!remembered) return DiscoverLayout(image, keyCount);
    KeyboardLayout kept;
    kept.positions = *remembered;
    kept.leds = LedMapFor(kept.positions, image, std::min(keyCount, kMaxPositions));
    return kept;
}

}  // namespace quorix
