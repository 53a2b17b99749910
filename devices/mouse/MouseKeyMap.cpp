/*
 * Finds, for each logical mouse key, the key-table position whose triple matches its factory code.
 * A remembered map takes precedence over a fresh match.
 */
#include "devices/mouse/MouseKeyMap.h"

#include "profiles/DefaultTables.h"

#include <algorithm>

namespace quorix {

MouseKeyMatch MatchMouseKeys(const uint8_t* table, unsigned keyCount) {
    MouseKeyMatch out;
    out.positions.fill(kMouseNoPosition);
    // The key count is capped at the number of triples the table can hold.
    const unsigned count = std::min<unsigned>(keyCount, kKeyTableBytes / 3);
    const auto& buttons = MouseButtonTable();
    int found = 0;
    for (size_t j = 0; j < buttons.size(); ++j) {
        const KeyCode& c = buttons[j];
        for (unsigned k = 0; k < count; ++k) {
            const uint8_t* p = table + 3 * k;
            // The first matching position wins; later duplicates of a triple are ignored.
            if (p[0] == c.type && p[1] == c.value1 && p[2] == c.value2) {
                out.positions[j] = uint8_t(k);
                ++found;
                break;
            }
        }
    }
    // The triples are distinct, so each found one sits at a position of its own.
    out.factoryTable = found == int(buttons.size());
    return out;
}

KeyMap ResolveMouseKeyMap(const uint8_t* table, unsigned keyCount, const std::optional<KeyMap>& remembered,
                          bool* remember) {
    // `remember` stays false whenever a remembered map is used.
    if (remember) *remember = false;
    if (remembered) {
        KeyMap kept = *remembered;
        for (uint8_t& k : kept)
            if (k == kNoKey) k = kMouseNoPosition;
        // Only the logical keys have positions.
        std::fill(kept.begin() + ptrdiff_t(MouseButtonTable().size()), kept.end(), kMouseNoPosition);
        return kept;
    }
    const MouseKeyMatch match = MatchMouseKeys(table, keyCount);
    if (remember) *remember = match.factoryTable;
    return match.positions;
}

}  // namespace quorix
