#pragma once
// The keyboard's key layout: which device position and which LED each key index (0-169) has.
//
// The device numbers its keys by position and keeps, per position, the code the key sends
// (the key table, 3 bytes each) and its LED index (the key attributes). The layout is found
// by matching the key table against the factory code of every key index. Remapping rewrites
// that table (a swap of two keys even keeps every code present), so the positions found on a
// table as the factory wrote it are remembered per model (a small file in the model's data
// folder) and from then on used instead of matching.

#include "devices/DeviceKeyTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorix {

// Key table (kKeyTableBytes, 3 per position) followed by the key attributes (512, 1 per position).
inline constexpr size_t kKeyImageBytes = 1024;

struct KeyboardLayout {
    KeyMap positions;
    KeyMap leds;
    // Every position up to the key count holds the factory code of a distinct key index that
    // has a key (not "none"): the table looks as the factory wrote it.
    bool factoryTable = false;

    KeyboardLayout() {
        positions.fill(kNoKey);
        leds.fill(kNoKey);
    }
    bool operator==(const KeyboardLayout&) const = default;
};

// An LED index the program may use for this key count (below the key count and below 170).
uint8_t UsableLed(uint8_t led, unsigned keyCount);

// Matches the key table of `image` (kKeyImageBytes) against the factory codes: each key index
// takes the first position holding its code. The LED map comes from the key attributes.
KeyboardLayout DiscoverLayout(const uint8_t* image, unsigned keyCount);

// The LED map for given positions, from the key attributes of `image`.
KeyMap LedMapFor(const KeyMap& positions, const uint8_t* image, unsigned keyCount);

// The layout to use: the remembered positions when there are any for this key count (LEDs
// from the key attributes), else what discovery finds.
KeyboardLayout ResolveLayout(const uint8_t* image, unsigned keyCount, const std::optional<KeyMap>& remembered);

// The remembered positions of a model: "keyboard_layout.config" in its data folder (read and
// written by ReadRememberedLayout / WriteRememberedLayout, devices/DeviceKeyTable.h).
inline constexpr const char* kLayoutFileName = "keyboard_layout.config";

}  // namespace quorix
