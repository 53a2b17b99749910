#pragma once
// Which key-table position holds each of the mouse's eleven logical keys (MouseButtonTable
// order). The mouse numbers its buttons by position and keeps, per position, the triple the
// button sends; a remap rewrites those triples, so matching the current table after a remap
// loses or swaps buttons. The positions found on a table as the factory wrote it (every one
// of the eleven triples present) are remembered per model in "mouse_layout.config" in the
// model's data folder and used from then on.

#include "devices/DeviceKeyTable.h"

#include <optional>

namespace quorix {

// A logical key without a position.
inline constexpr uint8_t kMouseNoPosition = 170;
inline constexpr const char* kMouseLayoutFileName = "mouse_layout.config";

struct MouseKeyMatch {
    KeyMap positions;           // logical key -> position; kMouseNoPosition none
    bool factoryTable = false;  // all eleven triples found
};

// Each logical key takes the first position below the key count that holds its triple.
MouseKeyMatch MatchMouseKeys(const uint8_t* table, unsigned keyCount);

// The map to use: the remembered positions when there are any for this key count, else the
// match. `remember` is set when the match should be remembered (a factory table, nothing
// remembered yet).
KeyMap ResolveMouseKeyMap(const uint8_t* table, unsigned keyCount, const std::optional<KeyMap>& remembered,
                          bool* remember = nullptr);

}  // namespace quorix
