/*
 * Keeps a folder's macros as an index document, whose MacroInfo list gives each macro's name and
 * key in order, plus one event file per key. Also converts events between stored JSON, MacroEvent
 * and the device's 4-byte form. The library holds only the folder and index name, so every call
 * reads the index from disk again. The changing calls read it with ReadJsonForRewrite, edit it and
 * write it whole with WriteJsonFile. Key assignments store positions in MacroInfo, which
 * KeysUseMacro and RemapKeysForDeletedMacro work with.
 */
#include "profiles/MacroLibrary.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "profiles/JsonFile.h"

namespace quorix {

namespace {

// Leading decimal integer of a text, as the C library's atoi reads it (0 when none).
int64_t LeadingInteger(const std::string& text) {
    // Only spaces and tabs are skipped before the sign.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop counting once the value reaches INT_MAX but are still consumed, so the int64
        // cannot overflow. "99999999999" gives 2147483647, and with a minus -2147483647.
        if (value < INT_MAX) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    return negative ? -value : value;
}

std::string MacroName(int n) {
    return "macro_" + std::to_string(n);
}

}  // namespace

// SavedLong is a success that still has a message; Ok, Blank, NoSuchMacro, UnsafeKey, IoError and
// Cancelled all give "".
const char* MacroStatusMessage(MacroStatus status) {
    switch (status) {
        case MacroStatus::SavedLong:
            return "message_text_17";
        case MacroStatus::TooMany:
            return "message_text_32";
        case MacroStatus::HasAmpersand:
            return "message_text_5_3";
        case MacroStatus::NameTaken:
            return "message_text_5";
        default:
            return "";
    }
}

// ---- events -------------------------------------------------------------------------------

MacroEvent MacroEventFromJson(const Json::Value& element) {
    MacroEvent event;
    event.type = static_cast<int>(JsonInt(JsonMember(element, "Type")));
    // Only the exact text "down" is a press; a missing or different Action is a release.
    event.down = JsonString(JsonMember(element, "Action")) == "down";
    event.button = static_cast<int>(JsonInt(JsonMember(element, "Button")));
    const Json::Value& delay = JsonMember(element, "Delay");
    // Macro files store Delay as text and recoil files as a number. Text such as " 40ms" reads as
    // 40 through LeadingInteger, and anything else goes through JsonInt.
    event.delay = static_cast<int>(delay.isString() ? LeadingInteger(delay.asString()) : JsonInt(delay));
    return event;
}

Json::Value MacroEventToJson(const MacroEvent& event) {
    Json::Value element(Json::objectValue);
    element["Type"] = event.type;
    element["Action"] = event.down ? "down" : "up";
    element["Button"] = event.button;
    // Written as decimal text, which MacroEventFromJson reads back through LeadingInteger.
    element["Delay"] = std::to_string(event.delay);
    return element;
}

std::array<uint8_t, 4> MacroEventDeviceBytes(const MacroEvent& event) {
    // Clamped, never wrapped: an imported or hand-edited file must not play 44 for 300.
    const auto delay = static_cast<uint16_t>(std::clamp(event.delay, 0, 0xFFFF));
    // Example: a release of type 10 with button 300 and delay 70000 gives FF FF 8A FF. The delay
    // clamps to 65535, the type keeps its low 7 bits and gains bit 7, and the button clamps to
    // 255.
    return {static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8),
            static_cast<uint8_t>((event.type & 0x7F) | (event.down ? 0 : 0x80)),
            static_cast<uint8_t>(std::clamp(event.button, 0, 0xFF))};
}

std::array<uint8_t, 4> MacroEventDeviceBytes(const Json::Value& element) {
    return MacroEventDeviceBytes(MacroEventFromJson(element));
}

std::vector<MacroEvent> MacroEventsFromDocument(const Json::Value& document) {
    const Json::Value& list = JsonMember(document, "Events");
    std::vector<MacroEvent> events;
    events.reserve(JsonSize(list));
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        events.push_back(MacroEventFromJson(list[i]));
    }
    return events;
}

std::vector<MacroEntry> MacroEntriesFromDocument(const Json::Value& document) {
    const Json::Value& list = JsonMember(document, "MacroInfo");
    std::vector<MacroEntry> entries;
    entries.reserve(JsonSize(list));
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        // An element that is not an object gives an entry with an empty name and key.
        entries.push_back({JsonString(JsonMember(list[i], "MacroName")), JsonString(JsonMember(list[i], "Guid"))});
    }
    return entries;
}

bool KeysUseMacro(const std::vector<KeyListEntry>& keys, int index) {
    for (const KeyListEntry& k : keys) {
        if (IsMacroAssignment(k.current) && k.current.value1 == index) {
            return true;
        }
    }
    return false;
}

bool RemapKeysForDeletedMacro(std::vector<KeyListEntry>& keys, int index) {
    bool changed = false;
    for (KeyListEntry& k : keys) {
        if (!IsMacroAssignment(k.current)) {
            continue;
        }
        // Deleting index 2: a key playing macro 2 gets its default assignment back, one playing
        // macro 5 now plays 4, and one playing macro 1 is left alone. Only the key field of the
        // current assignment survives the restore.
        if (k.current.value1 == index) {
            const uint16_t position = k.current.key;
            k.current = k.defaults;
            k.current.key = position;
            changed = true;
        } else if (k.current.value1 > index) {
            --k.current.value1;
            changed = true;
        }
    }
    return changed;
}

bool IsSafeMacroKey(const std::string& key) {
    for (char c : key) {
        // An empty key passes and names the file ".mac"; any "..", even inside "a..b", fails.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return key.find("..") == std::string::npos;
}

// ---- library ------------------------------------------------------------------------------

CMacroLibrary::CMacroLibrary(std::string folder, std::string indexName)
    : folder_(std::move(folder)), indexName_(std::move(indexName)) {
    // "data//" becomes "data", but a lone "/" is kept.
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

std::string CMacroLibrary::IndexPath() const {
    return folder_.empty() ? indexName_ : folder_ + "/" + indexName_;
}

std::string CMacroLibrary::EventFilePath(int index) const {
    // Checks the position against the index file as it is on disk now, not against a document a
    // caller holds.
    const std::vector<MacroEntry> entries = List();
    if (index < 0 || index >= static_cast<int>(entries.size()) || !IsSafeMacroKey(entries[index].key)) {
        return {};
    }
    const std::string file = entries[index].key + ".mac";
    return folder_.empty() ? file : folder_ + "/" + file;
}

Json::Value CMacroLibrary::ReadIndex() const {
    return ReadJsonValue(IndexPath());
}

bool CMacroLibrary::WriteIndex(const Json::Value& document) {
    return WriteJsonFile(IndexPath(), document);
}

std::vector<MacroEntry> CMacroLibrary::List() const {
    return MacroEntriesFromDocument(ReadIndex());
}

std::string CMacroLibrary::NewKey(const std::vector<MacroEntry>& entries) const {
    // A key counts as taken when an entry has it or its .mac file already exists, so a leftover
    // event file is never reused.
    const auto taken = [&](const std::string& key) {
        for (const MacroEntry& e : entries) {
            if (e.key == key) {
                return true;
            }
        }
        const std::string file = (folder_.empty() ? "" : folder_ + "/") + key + ".mac";
        return ::access(file.c_str(), F_OK) == 0;
    };
    // Keys are timestamps to the millisecond; a second macro within the same one waits for
    // the next.
    std::string key;
    // Up to 20 timestamps are tried, 1 ms apart. If all are taken, _1, _2, … are appended to the
    // last one until one is free.
    for (int attempt = 0; attempt < 20; ++attempt) {
        key = MakeTimestampId();
        if (!taken(key)) {
            return key;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string base = key;
    for (int n = 1;; ++n) {
        key = base + "_" + std::to_string(n);
        if (!taken(key)) {
            return key;
        }
    }
}

MacroStatus CMacroLibrary::Add(std::string* name, int* index) {
    bool ok = true;
    // A damaged index has already been set aside and reads as null, so the list starts empty; ok
    // is false only when setting it aside failed.
    Json::Value document = ReadJsonForRewrite(IndexPath(), &ok);
    if (!ok) {
        return MacroStatus::IoError;
    }
    const std::vector<MacroEntry> entries = MacroEntriesFromDocument(document);
    if (entries.size() >= static_cast<std::size_t>(kMaxMacros)) {
        return MacroStatus::TooMany;
    }
    const auto nameTaken = [&](const std::string& candidate) {
        for (const MacroEntry& e : entries) {
            if (EqualsNoCase(e.name, candidate)) {
                return true;
            }
        }
        return false;
    };
    int n = 1;
    // With "macro_1" and "Macro_2" present, n ends at 3, since names compare without case.
    while (nameTaken(MacroName(n))) {
        ++n;
    }
    const std::string newName = MacroName(n);
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = newName;
    entry["Guid"] = NewKey(entries);
    // JsonObjectSlot turns a null document into an object, and a MacroInfo that is not a list is
    // replaced by an empty one.
    Json::Value& list = JsonObjectSlot(document, "MacroInfo");
    if (!list.isArray()) {
        list = Json::Value(Json::arrayValue);
    }
    list.append(entry);
    if (!WriteIndex(document)) {
        return MacroStatus::IoError;
    }
    // The outputs are set only after the index is on disk; index is then the new entry's position,
    // the last in MacroInfo.
    if (name) {
        *name = newName;
    }
    if (index) {
        *index = static_cast<int>(list.size()) - 1;
    }
    return MacroStatus::Ok;
}

MacroStatus CMacroLibrary::Rename(int index, const std::string& newName) {
    // Both name checks run before the file is read, so a blank name or one with '&' never touches
    // the disk.
    if (IsBlank(newName)) {
        return MacroStatus::Blank;
    }
    if (newName.find('&') != std::string::npos) {
        return MacroStatus::HasAmpersand;
    }
    bool ok = true;
    Json::Value document = ReadJsonForRewrite(IndexPath(), &ok);
    if (!ok) {
        return MacroStatus::IoError;
    }
    const std::vector<MacroEntry> entries = MacroEntriesFromDocument(document);
    // The name check comes before the range check, so an out-of-range index with a taken name
    // reports NameTaken.
    for (const MacroEntry& e : entries) {
        if (EqualsNoCase(e.name, newName)) {
            return MacroStatus::NameTaken;
        }
    }
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return MacroStatus::NoSuchMacro;
    }
    // index is within entries, which are non-empty only when MacroInfo is a list, so this reaches
    // an existing element.
    Json::Value& element = document["MacroInfo"][static_cast<Json::ArrayIndex>(index)];
    JsonObjectSlot(element, "MacroName") = newName;
    return WriteIndex(document) ? MacroStatus::Ok : MacroStatus::IoError;
}

MacroStatus CMacroLibrary::Delete(int index) {
    bool ok = true;
    Json::Value document = ReadJsonForRewrite(IndexPath(), &ok);
    if (!ok) {
        return MacroStatus::IoError;
    }
    const std::vector<MacroEntry> entries = MacroEntriesFromDocument(document);
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return MacroStatus::NoSuchMacro;
    }
    // The event file is removed before the index is written; if that write fails, the entry stays
    // and Load finds no events for it. Key assignments are not changed here;
    // RemapKeysForDeletedMacro computes their new values.
    const std::string file = EventFilePath(index);
    if (!file.empty()) {
        ::unlink(file.c_str());  // a failure is ignored
    }
    Json::Value removed;
    document["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    return WriteIndex(document) ? MacroStatus::Ok : MacroStatus::IoError;
}

std::vector<MacroEvent> CMacroLibrary::Load(int index) const {
    const std::string file = EventFilePath(index);
    if (file.empty()) {
        return {};
    }
    return MacroEventsFromDocument(ReadJsonValue(file));
}

MacroStatus CMacroLibrary::Save(int index, const std::string& name, const std::vector<MacroEvent>& events) {
    const std::vector<MacroEntry> entries = List();
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return MacroStatus::NoSuchMacro;
    }
    const std::string file = EventFilePath(index);
    if (file.empty()) {
        return MacroStatus::UnsafeKey;
    }
    // `name` goes only into the event file, while the index entry keeps its own name; Guid is
    // taken from the index entry.
    Json::Value document(Json::objectValue);
    document["MacroName"] = name;
    document["Guid"] = entries[index].key;
    if (!events.empty()) {
        Json::Value& list = document["Events"] = Json::Value(Json::arrayValue);
        for (const MacroEvent& event : events) {
            list.append(MacroEventToJson(event));
        }
    }
    document["Version"] = kMacroFileVersion;
    if (!WriteJsonFile(file, document)) {
        return MacroStatus::IoError;
    }
    // The count is checked only after writing: 250 or more events give SavedLong, fewer give Ok.
    return events.size() > static_cast<std::size_t>(kMacroEventsWarnAbove) ? MacroStatus::SavedLong : MacroStatus::Ok;
}

MacroStatus CMacroLibrary::Import(const std::string& path, std::string* name, int* index) {
    std::string bytes;
    // The source is read before Add, so an unreadable file adds nothing.
    if (ReadRegularFile(path, bytes) != FileReadStatus::Ok) {
        return MacroStatus::IoError;
    }
    int added = -1;
    MacroStatus status = Add(name, &added);
    if (status != MacroStatus::Ok) {
        return status;
    }
    if (index) {
        *index = added;
    }
    const std::string file = EventFilePath(added);
    if (file.empty()) {
        return MacroStatus::UnsafeKey;
    }
    // The bytes are not parsed: a file that is not JSON is stored as it is and later loads with no
    // events. When this write fails or the key is unsafe, the new entry stays in the index without
    // an event file.
    return WriteFileAtomically(file, bytes) ? MacroStatus::Ok : MacroStatus::IoError;
}

MacroStatus CMacroLibrary::Export(int index, const std::string& path) const {
    const std::vector<MacroEntry> entries = List();
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return MacroStatus::NoSuchMacro;
    }
    const std::string file = EventFilePath(index);
    if (file.empty()) {
        return MacroStatus::UnsafeKey;
    }
    return CopyFileAtomically(file, path) ? MacroStatus::Ok : MacroStatus::IoError;
}

}  // namespace quorix
