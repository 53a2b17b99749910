/*
 * Maps a profile document's keyboard settings onto plain structs. Each getter reads members
 * through Member and converts them with the lenient JsonFile.h accessors. Each setter writes
 * through MemberForWrite and JsonObjectSlot. Both keep the last value in systemStages_,
 * customColors_ or customGroupIndex_. Per-key colours live in CustomLightMode.LightColorInfo as
 * one list per group, each element an object with Red, Green, Blue and Alpha.
 */
#include <algorithm>

#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"

namespace quorix {

namespace {

// Upper bound of the per-key colour list (keys of the largest layout, with room to spare).
constexpr int kMaxCustomColors = 1024;

// A missing or non-numeric member reads as 0; other values keep only their low 16 bits, so 70000
// becomes 4464 and -1 becomes 65535.
uint16_t Word(const Json::Value& object, const char* key) {
    return static_cast<uint16_t>(JsonInt(JsonMember(object, key)) & 0xFFFF);
}

Json::Value ColorObject(const CustomLightColor& c) {
    Json::Value object(Json::objectValue);
    object["Red"] = c.red;
    object["Green"] = c.green;
    object["Blue"] = c.blue;
    object["Alpha"] = c.alpha;
    return object;
}

}  // namespace

// Every member is read through JsonMember and Word, so a missing or non-object SystemStages gives
// all-zero stages.
KeyboardSystemStages CKeyboardProfiledata::GetSystemStages() {
    const Json::Value& stages = Member("SystemStages");
    KeyboardSystemStages s;
    s.repeat = Word(stages, "Repeat");
    s.repeatDelay = Word(stages, "RepeatDelay");
    s.key6Flag = Word(stages, "Key6Flag");
    s.pollingRate = Word(stages, "PollingRate");
    s.wFlag = Word(stages, "WFlag");
    s.winFlag = Word(stages, "WinFlag");
    s.keyShake = Word(stages, "KeyShake");
    systemStages_ = s;
    return s;
}

// Members of SystemStages other than these seven are kept, and a SystemStages that is not an
// object is turned into one by JsonObjectSlot.
void CKeyboardProfiledata::SetSystemStages(const KeyboardSystemStages& s) {
    Json::Value& stages = MemberForWrite("SystemStages");
    JsonObjectSlot(stages, "Repeat") = Json::UInt(s.repeat);
    JsonObjectSlot(stages, "RepeatDelay") = Json::UInt(s.repeatDelay);
    JsonObjectSlot(stages, "Key6Flag") = Json::UInt(s.key6Flag);
    JsonObjectSlot(stages, "PollingRate") = Json::UInt(s.pollingRate);
    JsonObjectSlot(stages, "WFlag") = Json::UInt(s.wFlag);
    JsonObjectSlot(stages, "WinFlag") = Json::UInt(s.winFlag);
    JsonObjectSlot(stages, "KeyShake") = Json::UInt(s.keyShake);
    systemStages_ = s;
}

int CKeyboardProfiledata::GetFrameIntervalTime() {
    return static_cast<int>(JsonInt(Member("FrameIntervalTime")));
}

void CKeyboardProfiledata::SetFrameIntervalTime(int milliseconds) {
    MemberForWrite("FrameIntervalTime") = milliseconds;
}

void CKeyboardProfiledata::SetDefaultMainPage(int value) {
    MemberForWrite("Default_Main_page") = value;
}

// Reading also writes, through MemberForWrite: each of the first `count` elements of the group
// that is not an object is replaced by the default colour. count is capped first, so 5000 asks for
// 1024 entries. A negative group, a group above kMaxJsonArrayIndex, or a count of 0 or less
// returns an empty list without touching the document.
std::vector<CustomLightColor> CKeyboardProfiledata::GetCustomLightColors(int group, int count) {
    std::vector<CustomLightColor> colors;
    count = std::min(count, kMaxCustomColors);
    if (group < 0 || group > kMaxJsonArrayIndex || count <= 0) {
        customColors_ = colors;
        return colors;
    }
    Json::Value& info = JsonObjectSlot(MemberForWrite("CustomLightMode"), "LightColorInfo");
    Json::Value* groupColors = JsonArraySlot(info, group);
    if (!groupColors->isArray()) {
        *groupColors = Json::Value(Json::arrayValue);  // missing (or not a list): zeros
    }
    colors.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Json::Value& element = (*groupColors)[static_cast<Json::ArrayIndex>(i)];
        CustomLightColor c;
        if (element.isObject()) {
            // Each channel keeps its low 8 bits: 300 reads as 44, and a missing channel reads as
            // 0.
            c.red = static_cast<uint8_t>(JsonInt(JsonMember(element, "Red")) & 0xFF);
            c.green = static_cast<uint8_t>(JsonInt(JsonMember(element, "Green")) & 0xFF);
            c.blue = static_cast<uint8_t>(JsonInt(JsonMember(element, "Blue")) & 0xFF);
            c.alpha = static_cast<uint8_t>(JsonInt(JsonMember(element, "Alpha")) & 0xFF);
        } else {
            element = ColorObject(c);
        }
        colors.push_back(c);
    }
    customColors_ = colors;
    return colors;
}

// Only the first min(colors.size(), 1024) elements are written. Later stored elements stay as they
// were, and existing colour objects keep any other members.
void CKeyboardProfiledata::SetCustomLightColors(int group, const std::vector<CustomLightColor>& colors) {
    Json::Value& info = JsonObjectSlot(MemberForWrite("CustomLightMode"), "LightColorInfo");
    Json::Value* groupColors = JsonArraySlot(info, group);
    // JsonArraySlot gives nullptr for an index it refuses, such as one above kMaxJsonArrayIndex;
    // then nothing is written and customColors_ is unchanged.
    if (!groupColors) {
        return;
    }
    if (!groupColors->isArray()) {
        *groupColors = Json::Value(Json::arrayValue);
    }
    const std::size_t count = std::min<std::size_t>(colors.size(), kMaxCustomColors);
    for (std::size_t i = 0; i < count; ++i) {
        Json::Value& element = (*groupColors)[static_cast<Json::ArrayIndex>(i)];
        if (!element.isObject()) {
            element = Json::Value(Json::objectValue);
        }
        element["Red"] = colors[i].red;
        element["Green"] = colors[i].green;
        element["Blue"] = colors[i].blue;
        element["Alpha"] = colors[i].alpha;
    }
    customColors_ = colors;
}

int CKeyboardProfiledata::GetCustomLightGroupIndex() {
    customGroupIndex_ =
        static_cast<int>(JsonInt(JsonMember(Member("CustomLightMode"), "CustomLightModeGroupIndex")));
    return customGroupIndex_;
}

void CKeyboardProfiledata::SetCustomLightGroupIndex(int group) {
    JsonObjectSlot(MemberForWrite("CustomLightMode"), "CustomLightModeGroupIndex") = group;
    customGroupIndex_ = group;
}

}  // namespace quorix
