/*
 * Builds the bytes a keyed device receives. BuildKeyTable overlays the key list on the table image
 * read from the device and lists the macros it uses. BuildLibraryMacroArea turns that list into a
 * macro area from the library files. MacroAreaSize is shared by the area builder and the overflow
 * check, so both agree on the length. The layout pair stores and reloads key positions as a small
 * JSON document.
 */
#include "devices/DeviceKeyTable.h"

#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"

#include <algorithm>
#include <optional>

namespace quorix {

KeyTableWrite BuildKeyTable(const uint8_t* image, unsigned keyCount, const KeyMap& positions,
                            const std::vector<KeyListEntry>& keyList, int macroCount) {
    KeyTableWrite out;
    // At most 512 / 3 = 170 positions: a key count of 200 gives a 510-byte table, and image must
    // hold 3 × count bytes.
    const unsigned count = std::min<unsigned>(keyCount, kKeyTableBytes / 3);
    out.table.assign(image, image + 3 * count);
    const size_t keys = std::min<size_t>(keyList.size(), kKeyIndexCount);
    for (size_t j = 0; j < keys; ++j) {
        const uint8_t k = positions[j];
        if (k == kNoKey || k >= count) continue;
        KeyAssignment a = keyList[j].current;
        // Macros are renumbered by first use: keys naming library macros 7, 3, 7 give usedMacros
        // {7, 3} and table values 0, 1, 0.
        if (IsMacroKeyType(a.type)) {
            if (a.value1 < macroCount) {
                auto it = std::find(out.usedMacros.begin(), out.usedMacros.end(), int(a.value1));
                if (it == out.usedMacros.end()) it = out.usedMacros.insert(out.usedMacros.end(), int(a.value1));
                a.value1 = uint8_t(it - out.usedMacros.begin());
            } else {
                // A macro number at or above macroCount has no library entry, so the key's default
                // assignment is written instead.
                a = keyList[j].defaults;
            }
        }
        out.table[3 * k] = a.type;
        out.table[3 * k + 1] = a.value1;
        out.table[3 * k + 2] = a.value2;
    }
    return out;
}

size_t MacroAreaSize(const std::vector<MacroDeviceEvents>& macros) {
    size_t size = kMacroAreaHeader;
    // Six bytes per macro (its 2-byte offset entry plus a 4-byte block header) and 4 per event:
    // macros of 3 and 1 events give 16 + 12 + 16 = 44.
    for (const MacroDeviceEvents& m : macros) size += 6 + 4 * m.size();
    return size;
}

std::vector<uint8_t> BuildMacroArea(const std::vector<MacroDeviceEvents>& macros) {
    const size_t size = MacroAreaSize(macros);
    std::vector<uint8_t> area(size, 0);
    // Low byte first, so the magic 0x55AA lands as AA 55.
    auto put16 = [&](size_t at, size_t value) {
        area[at] = uint8_t(value & 0xFF);
        area[at + 1] = uint8_t((value >> 8) & 0xFF);
    };
    put16(0, kMacroAreaMagic);
    put16(2, size);
    put16(4, macros.size());
    // Blocks start after the offset table. With two macros of 3 and 1 events, the first block is
    // at 20 (events 24 to 35) and the second at 36 (event at 40), ending at size 44.
    size_t at = kMacroAreaHeader + 2 * macros.size();
    for (size_t i = 0; i < macros.size(); ++i) {
        put16(kMacroAreaHeader + 2 * i, at);
        put16(at, macros[i].size());
        at += 4;
        for (const auto& e : macros[i]) {
            std::copy(e.begin(), e.end(), area.begin() + ptrdiff_t(at));
            at += 4;
        }
    }
    return area;
}

int MacroOverflowUnits(size_t size, size_t capacity) {
    // Integer division plus one: size 44 against capacity 40 gives 4 / 4 + 1 = 2.
    return size > capacity ? int((size - capacity) / 4 + 1) : 0;
}

int BuildLibraryMacroArea(const std::string& dataFolder, const char* indexFile, const std::vector<int>& macros,
                          size_t capacity, std::vector<uint8_t>& area) {
    const CMacroLibrary library(dataFolder, indexFile);
    Json::Value index;
    if (ReadJsonFileState(library.IndexPath(), index) != JsonFileState::Parsed) return kMacroResultListUnreadable;
    const std::vector<MacroEntry> entries = MacroEntriesFromDocument(index);
    const int count = int(entries.size());
    std::vector<MacroDeviceEvents> events;
    for (int m : macros) {
        if (m < 0 || m >= count) return kMacroResultListUnreadable;
        MacroDeviceEvents e;
        // The index read once above names every file (a full library is 50 macros).
        const std::string& key = entries[size_t(m)].key;
        const std::string file = library.Folder().empty() ? key + ".mac" : library.Folder() + "/" + key + ".mac";
        // A key that fails the check still yields an empty block, so block numbers keep matching
        // the order of `macros`.
        if (IsSafeMacroKey(key))
            for (const MacroEvent& ev : MacroEventsFromDocument(ReadJsonValue(file))) e.push_back(MacroEventDeviceBytes(ev));
        events.push_back(std::move(e));
    }
    const size_t size = MacroAreaSize(events);
    // area is left untouched on any non-zero result.
    if (int over = MacroOverflowUnits(size, capacity); over > 0) return over;
    area = BuildMacroArea(events);
    return 0;
}

std::optional<KeyMap> ReadRememberedLayout(const std::string& path, unsigned keyCount) {
    const Json::Value doc = ReadJsonValue(path);
    if (JsonInt(JsonMember(doc, "KeyCount"), -1) != int64_t(keyCount)) return std::nullopt;
    const Json::Value& list = JsonMember(doc, "Positions");
    if (JsonSize(list) != kKeyIndexCount) return std::nullopt;
    KeyMap positions;
    for (int j = 0; j < kKeyIndexCount; ++j) {
        const int64_t k = JsonInt(JsonElement(list, j), kNoKey);
        // A position outside the table counts as no key.
        positions[size_t(j)] = k >= 0 && k < int64_t(std::min<unsigned>(keyCount, kKeyTableBytes / 3)) ? uint8_t(k) : kNoKey;
    }
    return positions;
}

bool WriteRememberedLayout(const std::string& path, unsigned keyCount, const KeyMap& positions) {
    Json::Value doc(Json::objectValue);
    doc["KeyCount"] = keyCount;
    Json::Value& list = doc["Positions"] = Json::Value(Json::arrayValue);
    // All 170 entries are written, 255 included, so the exact-size check on reading accepts the
    // file.
    for (uint8_t k : positions) list.append(k);
    return WriteJsonFile(path, doc);
}

}  // namespace quorix
