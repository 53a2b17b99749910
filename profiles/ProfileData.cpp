/*
 * Loads a device's document out of a profile file's "Device" array, or out of a fallback file when
 * that element is missing, and gives typed access to its lighting and key-list members. LoadInto
 * fills either the current or the scratch document. Getters read through Member, convert values
 * into records and refresh the cached copies. Setters write into the document, so changes stay in
 * memory until SaveDocument or SaveScratchDocument puts the document back into its file.
 * GetLightEffectFrames depends on the light configuration loaded by LoadLightConfig and on the
 * mode cached by the last GetLightInfo or SetLightInfo.
 */
#include "profiles/ProfileData.h"

#include "profiles/JsonFile.h"

namespace quorix {

namespace {

// Keeps the low 8 bits of the stored integer, so 257 becomes 1.
uint8_t Byte(const Json::Value& object, const char* key) {
    return static_cast<uint8_t>(JsonInt(JsonMember(object, key)) & 0xFF);
}

// Normalises any stored flag to 0 or 1.
uint8_t FlagByte(const Json::Value& object, const char* key) {
    return JsonFlag(JsonMember(object, key)) ? 1 : 0;
}

std::vector<KeyListEntry> ReadKeyList(const Json::Value& document) {
    const Json::Value& list = JsonMember(document, "KeyList");
    std::vector<KeyListEntry> entries;
    entries.reserve(JsonSize(list));
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& element = list[i];
        // The key code is the element's position in the array, so element 5 unpacks both of its
        // assignments as key 5.
        const uint16_t key = static_cast<uint16_t>(i);
        entries.push_back({KeyAssignment::FromPacked(key, JsonInt(JsonMember(element, "Assignment"))),
                           KeyAssignment::FromPacked(key, JsonInt(JsonMember(element, "DefaultAssignment")))});
    }
    return entries;
}

// Only "Assignment" is written; "DefaultAssignment" stays as stored.
void WriteKeyList(Json::Value& document, const std::vector<KeyListEntry>& entries) {
    Json::Value& list = JsonObjectSlot(document, "KeyList");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A null slot ends the loop and leaves later entries unwritten. Stored elements past
        // entries.size() are left as they were.
        Json::Value* element = JsonArraySlot(list, static_cast<int64_t>(i));
        if (!element) {
            break;
        }
        JsonObjectSlot(*element, "Assignment") = Json::UInt(entries[i].current.Packed());
    }
}

}  // namespace

// ---- paths ----------------------------------------------------------------------------------

void CBasicProfiledata::SetProfilePath(const std::string& path) {
    if (!path.empty()) {
        profilePath_ = path;
    }
}

void CBasicProfiledata::SetFallbackPath(const std::string& path) {
    if (!path.empty()) {
        fallbackPath_ = path;
    }
}

void CBasicProfiledata::SetLightConfigPath(const std::string& path) {
    if (!path.empty()) {
        lightConfigPath_ = path;
    }
}

void CBasicProfiledata::SetDocumentIndex(int index) {
    // An out-of-range index is ignored, and the previous index stays.
    if (index >= 0 && index <= kMaxJsonArrayIndex) {
        documentIndex_ = index;
    }
}

// ---- documents --------------------------------------------------------------------------------

Json::Value CBasicProfiledata::LoadInto(Json::Value& slot, const std::string& path) {
    Json::Value root;
    JsonFileState state = ReadJsonFileState(path, root);
    // Parsed JSON whose root isn't an object is handled like a damaged file, so it is set aside
    // rather than written over.
    if (state == JsonFileState::Parsed && !root.isObject()) {
        state = JsonFileState::Damaged;
    }
    Json::Value document;
    if (state == JsonFileState::Parsed) {
        document = JsonElement(JsonMember(root, "Device"), documentIndex_);
    }
    // Reached for a missing file, for a damaged one, or for one whose Device element at
    // documentIndex_ isn't an object.
    if (!document.isObject()) {
        // Seed the device's document from the model's default profile.
        Json::Value seed = JsonElement(JsonMember(ReadJsonValue(fallbackPath_), "Device"), documentIndex_);
        // A fallback without a usable element seeds a null document.
        if (!seed.isObject()) {
            seed = Json::Value();
        }
        bool canWrite = true;
        // The damaged file is set aside first. If that fails, canWrite stays false so the damaged
        // file is not written over, and the document is still seeded in memory.
        if (state == JsonFileState::Damaged) {
            canWrite = SetAsideDamagedFile(path);
            root = Json::Value(Json::objectValue);
        }
        // For a parsed file the seed is written into the existing root, so its other members and
        // its other Device elements survive.
        if (Json::Value* element = JsonArraySlot(JsonObjectSlot(root, "Device"), documentIndex_)) {
            *element = seed;
            if (canWrite) {
                WriteJsonFile(path, root);
            }
        }
        document = seed;
    }
    // Both paths store the result in the chosen slot, current or scratch, and return the same
    // value.
    slot = document;
    return document;
}

Json::Value CBasicProfiledata::LoadDocument(const std::string& path) {
    return LoadInto(document_, path);
}

Json::Value CBasicProfiledata::LoadScratchDocument(const std::string& path) {
    return LoadInto(scratch_, path);
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::string& path) {
    lightConfig_ = ReadJsonValue(path);
    return lightConfig_;
}

const Json::Value& CBasicProfiledata::Member(const char* key) const {
    return JsonMember(document_, key);
}

// Returns the writable slot for key in document_, obtained through JsonObjectSlot. Assigning into
// it changes only memory until a save.
Json::Value& CBasicProfiledata::MemberForWrite(const char* key) {
    return JsonObjectSlot(document_, key);
}

// ---- lighting ---------------------------------------------------------------------------------

LightSetting CBasicProfiledata::GetLightInfo() {
    const Json::Value& info = Member("LightInfo");
    LightSetting s;
    s.mode = Byte(info, "SelectItem");
    s.brightness = Byte(info, "Light");
    s.speed = Byte(info, "Speed");
    s.direction = Byte(info, "Fx");
    s.multiColor = FlagByte(info, "MultiColor");
    s.red = Byte(info, "Red");
    s.green = Byte(info, "Green");
    s.blue = Byte(info, "Blue");
    s.zzccMode = Byte(info, "ZZCCLedMode");
    s.customGroup = Byte(info, "CustomGroup");
    s.oldMode = Byte(info, "OldLedmode");
    // The mode cached here picks the effect that GetLightEffectFrames loads.
    lightInfo_ = s;
    return s;
}

void CBasicProfiledata::SetLightInfo(const LightSetting& s) {
    // Builds a fresh object and replaces the whole LightInfo member, so any keys other than these
    // eleven are dropped. The keys match GetLightInfo's, so a setting read back comes out the
    // same.
    Json::Value info(Json::objectValue);
    info["SelectItem"] = s.mode;
    info["Light"] = s.brightness;
    info["Speed"] = s.speed;
    info["Fx"] = s.direction;
    info["MultiColor"] = s.multiColor;
    info["Red"] = s.red;
    info["Green"] = s.green;
    info["Blue"] = s.blue;
    info["ZZCCLedMode"] = s.zzccMode;
    info["CustomGroup"] = s.customGroup;
    info["OldLedmode"] = s.oldMode;
    MemberForWrite("LightInfo") = std::move(info);
    lightInfo_ = s;
}

AudioLightSetting CBasicProfiledata::GetAudioLightInfo() {
    const Json::Value& info = Member("AudioLightInfo");
    AudioLightSetting s;
    // Without an AudioLightInfo object the defaults are returned and cached. colorType is set to 1
    // only when the object exists, and the stored ColorTypeFlags is never read back.
    if (info.isObject()) {
        s.audioMode = Byte(info, "AudioMode");
        s.bkRed = Byte(info, "BkColorR");
        s.bkGreen = Byte(info, "BkColorG");
        s.bkBlue = Byte(info, "BkColorB");
        s.fgRed = Byte(info, "FgColorR");
        s.fgGreen = Byte(info, "FgColorG");
        s.fgBlue = Byte(info, "FgColorB");
        s.sevenColor = FlagByte(info, "7ColorFlags");
        s.colorType = 1;
    }
    audioLightInfo_ = s;
    return s;
}

void CBasicProfiledata::SetAudioLightInfo(const AudioLightSetting& s) {
    // Replaces the whole member, as SetLightInfo does, and also writes ColorTypeFlags from
    // colorType.
    Json::Value info(Json::objectValue);
    info["AudioMode"] = s.audioMode;
    info["BkColorR"] = s.bkRed;
    info["BkColorG"] = s.bkGreen;
    info["BkColorB"] = s.bkBlue;
    info["FgColorR"] = s.fgRed;
    info["FgColorG"] = s.fgGreen;
    info["FgColorB"] = s.fgBlue;
    info["7ColorFlags"] = s.sevenColor;
    info["ColorTypeFlags"] = s.colorType;
    MemberForWrite("AudioLightInfo") = std::move(info);
    audioLightInfo_ = s;
}

std::vector<LightSetting> CBasicProfiledata::GetLightList() {
    const Json::Value& list = Member("LightList");
    std::vector<LightSetting> settings;
    settings.reserve(JsonSize(list));
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& element = list[i];
        LightSetting s;
        // A non-object element still yields a default setting with present unset, so positions in
        // the result match positions in the stored list.
        if (element.isObject()) {
            s.mode = Byte(element, "LEDREGMode");
            s.brightness = Byte(element, "LEDBrightness");
            s.speed = Byte(element, "LEDSpeed");
            s.direction = FlagByte(element, "LEDDirection");
            s.multiColor = FlagByte(element, "LEDMultiColor");
            s.red = Byte(element, "red");
            s.green = Byte(element, "green");
            s.blue = Byte(element, "blue");
            s.present = 1;
        }
        settings.push_back(s);
    }
    lightList_ = settings;
    return settings;
}

std::vector<LightEffectFrame> CBasicProfiledata::GetLightEffectFrames() {
    // Cleared first, so a call without a loaded light configuration returns an empty list rather
    // than the previous frames.
    effectFrames_.clear();
    if (lightConfig_.isNull()) {
        return effectFrames_;
    }
    // With lightConfigIndex_ at -1 and documentIndex_ at 0, the first LightInfo list is read, and
    // its element at the cached mode supplies the Guid.
    const int listIndex = lightConfigIndex_ >= 0 ? lightConfigIndex_ : documentIndex_;
    const Json::Value& modes = JsonElement(JsonMember(lightConfig_, "LightInfo"), listIndex);
    std::string path = JsonString(JsonMember(JsonElement(modes, lightInfo_.mode), "Guid")) + ".light";
    for (char& c : path) {
        if (c == '\\') {
            c = '/';  // effect files written on Windows
        }
    }
    // path is never empty here because it ends in ".light". With folder "fx" and Guid "a\b", the
    // result is "fx/a/b.light"; an absolute path is kept as it is.
    if (!lightEffectFolder_.empty() && path.front() != '/') {
        path = lightEffectFolder_ + (lightEffectFolder_.back() == '/' ? "" : "/") + path;
    }
    const Json::Value effect = ReadJsonValue(path);
    const Json::Value& list = JsonMember(effect, "LEDEffectList");
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& e = list[i];
        LightEffectFrame f;
        f.mode = Byte(e, "LEDREGMode");
        f.direction = Byte(e, "LEDDirection");
        f.brightness = Byte(e, "LEDBrightness");
        f.speed = Byte(e, "LEDSpeed");
        f.multiColor = Byte(e, "LEDMultiColor");
        f.red = Byte(e, "red");
        f.green = Byte(e, "green");
        f.blue = Byte(e, "blue");
        // Time and Cyle are kept as 32-bit integers rather than masked to a byte.
        f.time = static_cast<int32_t>(JsonInt(JsonMember(e, "Time")));
        f.cycle = static_cast<int32_t>(JsonInt(JsonMember(e, "Cyle")));
        effectFrames_.push_back(f);
    }
    return effectFrames_;
}

// ---- key lists --------------------------------------------------------------------------------

std::vector<KeyListEntry> CBasicProfiledata::GetKeyList() {
    keyList_ = ReadKeyList(document_);
    return keyList_;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyListEntry>& entries) {
    WriteKeyList(document_, entries);
    keyList_ = entries;
}

std::vector<KeyListEntry> CBasicProfiledata::GetScratchKeyList() {
    scratchKeyList_ = ReadKeyList(scratch_);
    return scratchKeyList_;
}

void CBasicProfiledata::SetScratchKeyList(const std::vector<KeyListEntry>& entries) {
    WriteKeyList(scratch_, entries);
    scratchKeyList_ = entries;
}

// ---- saving -----------------------------------------------------------------------------------

bool CBasicProfiledata::SaveDocument() {
    return WriteDeviceDocument(document_, profilePath_);
}

bool CBasicProfiledata::WriteDeviceDocument(const Json::Value& document, const std::string& path) {
    bool ok = true;
    // ReadJsonForRewrite returns the existing root, so only Device[documentIndex_] changes. When
    // it reports the file unreadable, nothing is written.
    Json::Value root = ReadJsonForRewrite(path, &ok);
    if (!ok) {
        return false;
    }
    Json::Value* element = JsonArraySlot(JsonObjectSlot(root, "Device"), documentIndex_);
    if (!element) {
        return false;
    }
    *element = document;
    return WriteJsonFile(path, root);
}

bool CBasicProfiledata::SaveScratchDocument(const std::string& path) {
    return WriteDeviceDocument(scratch_, path);
}

bool CBasicProfiledata::WriteDocument(const Json::Value& value, const std::string& path) {
    return WriteJsonFile(path, value);
}

}  // namespace quorix
