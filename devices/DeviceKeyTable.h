#pragma once
// What a keyed device (keyboard, mouse) writes for its keys: the key table (3 bytes per
// position) with macro numbers renumbered to the macros actually used, and the macro area
// those numbers index (the recoil area has the same layout).
//
// One walk (BuildKeyTable) decides both the key table and the list of used macros, so the
// macro numbers in the table always match the order of the macros in the area.

#include "profiles/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

inline constexpr int kKeyIndexCount = 170;
inline constexpr uint8_t kNoKey = 255;
// The key table: 512 bytes, 3 per position.
inline constexpr size_t kKeyTableBytes = 512;

using KeyMap = std::array<uint8_t, kKeyIndexCount>;  // key index -> position or LED index; 255 none

inline constexpr uint8_t kKeyTypeMacro = 0x70;
inline constexpr uint8_t kKeyTypeMacroRepeat = 0x71;
inline bool IsMacroKeyType(uint8_t type) { return type == kKeyTypeMacro || type == kKeyTypeMacroRepeat; }

// WriteMacros results besides 0 (written) and the overflow (> 0).
inline constexpr int kMacroResultNotWritten = -300;      // link closed or no reply
inline constexpr int kMacroResultListUnreadable = -301;  // "macro.config" or a listed macro missing
// A write refused because the device's own key table or settings record was never read on
// this connection: the host keeps bytes of both, and zeros would reach the device.
inline constexpr int kResultImageNotRead = -310;

struct KeyTableWrite {
    std::vector<uint8_t> table;    // key count x 3 bytes
    std::vector<int> usedMacros;   // library indexes in order of first use; table value1 = position here
};

// Walks the key indexes in increasing order that have a position and a key-list entry: a
// macro key with an index below macroCount gets the number of that macro in the used list,
// one with a higher index its default assignment; every such key's code goes to its position.
// A position not below the key count means no key. The rest of the table is `image` as read.
KeyTableWrite BuildKeyTable(const uint8_t* image, unsigned keyCount, const KeyMap& positions,
                            const std::vector<KeyListEntry>& keyList, int macroCount);

using MacroDeviceEvents = std::vector<std::array<uint8_t, 4>>;

inline constexpr size_t kMacroAreaHeader = 16;
inline constexpr uint16_t kMacroAreaMagic = 0x55AA;
// 16 + 6 n + 4 x (all events).
size_t MacroAreaSize(const std::vector<MacroDeviceEvents>& macros);
// Header (AA 55, size, count, 10 reserved zero bytes), the offsets of each block's header,
// then each block: event count (16-bit), 2 reserved zero bytes, 4 bytes per event.
std::vector<uint8_t> BuildMacroArea(const std::vector<MacroDeviceEvents>& macros);
// How many 4-byte units must go for `size` to fit into `capacity` (0 when it fits).
int MacroOverflowUnits(size_t size, size_t capacity);

// The macro area of library entries `macros` (in order) of the macro list `indexFile` in
// `dataFolder`: 0 built into `area`; > 0 the overflow against `capacity` (nothing built);
// kMacroResultListUnreadable when the list cannot be read or a listed macro is not in it.
int BuildLibraryMacroArea(const std::string& dataFolder, const char* indexFile, const std::vector<int>& macros,
                          size_t capacity, std::vector<uint8_t>& area);

// The positions of a model's keys remembered from a table as the factory wrote it (a small
// JSON file in the model's data folder: key count and 170 positions), so that a remap, even a
// swap that keeps every code present, never moves keys. Nothing for another key count; a
// position outside the table reads as kNoKey.
std::optional<KeyMap> ReadRememberedLayout(const std::string& path, unsigned keyCount);
bool WriteRememberedLayout(const std::string& path, unsigned keyCount, const KeyMap& positions);

}  // namespace quorix
