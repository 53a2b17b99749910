#pragma once
// The macro library of a device folder: the index file ("macro.config") listing the macros in
// order, and one event file per macro (its key + ".mac"). Key assignments refer to a macro by
// its position in the index, so the order is part of the data.
//
// A macro key names a file in the folder. A key that could lead outside it (a path
// separator, "..", a drive colon, a NUL) is refused: such a macro has no events, and nothing
// is read, written or deleted for it.
//
// No UI here: the operations return a status; MacroStatusMessage gives its message key.

#include <json/json.h>

#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

inline constexpr int kMaxMacros = 50;
inline constexpr int kMaxMacroEvents = 250;  // the editor's limit; saving writes any number
inline constexpr int kMacroFileVersion = 64;
// A saved macro with more events than this is still written, and the user is told.
inline constexpr int kMacroEventsWarnAbove = 249;

// Key assignment types that play a macro; value1 is the macro's index in the library.
inline constexpr uint8_t kAssignMacro = 0x70;
inline constexpr uint8_t kAssignMacroRepeat = 0x71;

// Event kinds ("Type").
enum MacroEventType : int {
    kMacroMouseButton = 1,
    kMacroMoveHorizontal = 4,
    kMacroMoveVertical = 5,
    kMacroModifier = 9,
    kMacroKey = 10,
};

struct MacroEvent {
    int type = 0;
    bool down = true;  // "Action": "down"; any other text reads as a release ("up")
    int button = 0;    // button bit, key usage, modifier bit or distance
    int delay = 0;     // milliseconds after this event ("Delay", stored as decimal text)

    bool operator==(const MacroEvent&) const = default;
};

struct MacroEntry {
    std::string name;  // "MacroName"
    std::string key;   // "Guid": the event file's base name
};

enum class MacroStatus {
    Ok,
    TooMany,       // 50 macros already ("message_text_32")
    Blank,         // an empty or white-space name: nothing happens, no message
    HasAmpersand,  // "message_text_5_3"
    NameTaken,     // another or the same macro has that name, ignoring case ("message_text_5")
    NoSuchMacro,   // index out of range
    UnsafeKey,     // the macro's key could name a file outside the folder
    IoError,       // a file could not be read or written
    Cancelled,     // the user said no: nothing changed
    SavedLong,     // written, but longer than the device plays well ("message_text_17")
};

// The message key shown for a status ("" when none is shown).
const char* MacroStatusMessage(MacroStatus status);

// The 4-byte device form: delay low, delay high, type (bit 7 set for a release), button.
std::array<uint8_t, 4> MacroEventDeviceBytes(const MacroEvent& event);
// The same from a stored event element; "Delay" may be decimal text (macro files) or a
// number (recoil files).
std::array<uint8_t, 4> MacroEventDeviceBytes(const Json::Value& element);

MacroEvent MacroEventFromJson(const Json::Value& element);
Json::Value MacroEventToJson(const MacroEvent& event);
// The "Events" of a macro or recoil document (none when missing or not a list).
std::vector<MacroEvent> MacroEventsFromDocument(const Json::Value& document);
// The entries of an index document.
std::vector<MacroEntry> MacroEntriesFromDocument(const Json::Value& document);

// True when the key names a file inside the folder.
bool IsSafeMacroKey(const std::string& key);

// True when the key plays a macro (types 0x70 and 0x71).
inline bool IsMacroAssignment(const KeyAssignment& a) {
    return a.type == kAssignMacro || a.type == kAssignMacroRepeat;
}
// True when a key of the list plays macro `index`.
bool KeysUseMacro(const std::vector<KeyListEntry>& keys, int index);
// What deleting macro `index` does to a key list: keys that played it get their default
// assignment back, keys that played a later macro move down by one. True when anything changed.
bool RemapKeysForDeletedMacro(std::vector<KeyListEntry>& keys, int index);

class CMacroLibrary {
public:
    // `folder`: the device's data folder; `indexName`: "macro.config" (keyboard, mouse) or
    // "vanto_macro.config" (mouse pad, headset).
    explicit CMacroLibrary(std::string folder, std::string indexName = "macro.config");

    const std::string& Folder() const { return folder_; }
    std::string IndexPath() const;
    // The event file of the macro at `index`; empty when there is none or its key is unsafe.
    std::string EventFilePath(int index) const;

    std::vector<MacroEntry> List() const;
    int Count() const { return static_cast<int>(List().size()); }

    // Appends "macro_" + n (smallest n ≥ 1 not taken, ignoring case) with a new key and writes
    // the index. No event file is written until the first save.
    MacroStatus Add(std::string* name = nullptr, int* index = nullptr);
    MacroStatus Rename(int index, const std::string& newName);
    // Deletes the event file (a failure is ignored) and the index entry; later macros move up.
    MacroStatus Delete(int index);
    // The events of the macro; none when its file is missing, unreadable or its key unsafe.
    std::vector<MacroEvent> Load(int index) const;
    // Rewrites the macro's event file with "MacroName", "Guid", "Events" (left out when there
    // are none) and "Version" 64. More than 249 events are written too, and SavedLong returned.
    MacroStatus Save(int index, const std::string& name, const std::vector<MacroEvent>& events);
    // Adds a macro and copies the chosen file's bytes unchanged into its event file. Nothing is
    // added when the file cannot be read.
    MacroStatus Import(const std::string& path, std::string* name = nullptr, int* index = nullptr);
    // Copies the macro's event file unchanged to `path`.
    MacroStatus Export(int index, const std::string& path) const;

private:
    Json::Value ReadIndex() const;
    bool WriteIndex(const Json::Value& document);
    std::string NewKey(const std::vector<MacroEntry>& entries) const;

    std::string folder_;
    std::string indexName_;
};

}  // namespace quorix
