#pragma once
// The in-memory records of a profile document: plain structures in the documented field
// order. The JSON document, not these structures, is the stored form.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace quorix {

// "LightInfo" (and, with `present`, one element of "LightList"). Fourteen bytes.
struct LightSetting {
    uint8_t mode = 0;         // "SelectItem"
    uint8_t brightness = 0;   // "Light"
    uint8_t speed = 0;        // "Speed"
    uint8_t direction = 0;    // "Fx"
    uint8_t multiColor = 0;   // "MultiColor", 0 or 1
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused[2] = {0, 0};  // neither stored nor read
    uint8_t present = 0;      // set only for a present "LightList" element
    uint8_t zzccMode = 0;     // "ZZCCLedMode"
    uint8_t customGroup = 0;  // "CustomGroup"
    uint8_t oldMode = 0;      // "OldLedmode"

    bool operator==(const LightSetting&) const = default;
};
static_assert(sizeof(LightSetting) == 14);

// The effect fields every form of a light record shares (the record, a custom-sequence entry,
// the synchronised settings): brightness, speed, direction, colour cycle and colour.
template <typename To, typename From>
void CopyEffectFields(To& to, const From& from) {
    to.brightness = from.brightness;
    to.speed = from.speed;
    to.direction = from.direction;
    to.multiColor = from.multiColor;
    to.red = from.red;
    to.green = from.green;
    to.blue = from.blue;
}

// "AudioLightInfo". Nine bytes.
struct AudioLightSetting {
    uint8_t audioMode = 0;   // "AudioMode"
    uint8_t bkRed = 0;       // "BkColorR"
    uint8_t bkGreen = 0;     // "BkColorG"
    uint8_t bkBlue = 0;      // "BkColorB"
    uint8_t fgRed = 0;       // "FgColorR"
    uint8_t fgGreen = 0;     // "FgColorG"
    uint8_t fgBlue = 0;      // "FgColorB"
    uint8_t sevenColor = 0;  // "7ColorFlags", 0 or 1
    uint8_t colorType = 0;   // "ColorTypeFlags": 1 whenever the object exists

    bool operator==(const AudioLightSetting&) const = default;
};
static_assert(sizeof(AudioLightSetting) == 9);

// Devices and pages pass these records as 32-bit words: the record's bytes in order, lowest
// byte first, the rest of the last word zero.
inline std::array<uint32_t, 4> LightSettingToWords(const LightSetting& s) {
    uint8_t bytes[16] = {};
    std::memcpy(bytes, &s, sizeof s);
    std::array<uint32_t, 4> words{};
    std::memcpy(words.data(), bytes, sizeof bytes);
    return words;
}

inline LightSetting LightSettingFromWords(const std::array<uint32_t, 4>& words) {
    uint8_t bytes[16];
    std::memcpy(bytes, words.data(), sizeof bytes);
    LightSetting s;
    std::memcpy(&s, bytes, sizeof s);
    return s;
}

inline std::array<uint32_t, 3> AudioLightToWords(const AudioLightSetting& a) {
    uint8_t bytes[12] = {};
    std::memcpy(bytes, &a, sizeof a);
    std::array<uint32_t, 3> words{};
    std::memcpy(words.data(), bytes, sizeof bytes);
    return words;
}

inline AudioLightSetting AudioLightFromWords(const std::array<uint32_t, 3>& words) {
    uint8_t bytes[12];
    std::memcpy(bytes, words.data(), sizeof bytes);
    AudioLightSetting a;
    std::memcpy(&a, bytes, sizeof a);
    return a;
}

// What a key does. Stored as type << 16 | value1 << 8 | value2.
struct KeyAssignment {
    uint16_t key = 0;  // key position (the list index it was read from)
    uint8_t type = 0;
    uint8_t value1 = 0;
    uint8_t value2 = 0;

    uint32_t Packed() const { return uint32_t{type} << 16 | uint32_t{value1} << 8 | value2; }
    static KeyAssignment FromPacked(uint16_t key, int64_t packed) {
        return {key, static_cast<uint8_t>((packed >> 16) & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF),
                static_cast<uint8_t>(packed & 0xFF)};
    }
    bool operator==(const KeyAssignment&) const = default;
};

// One "KeyList" element: "Assignment" and "DefaultAssignment".
struct KeyListEntry {
    KeyAssignment current;
    KeyAssignment defaults;

    bool operator==(const KeyListEntry&) const = default;
};

// Keyboard "SystemStages".
struct KeyboardSystemStages {
    uint16_t repeat = 0;       // "Repeat"
    uint16_t repeatDelay = 0;  // "RepeatDelay"
    uint16_t key6Flag = 0;     // "Key6Flag"
    uint16_t pollingRate = 0;  // "PollingRate"
    uint16_t wFlag = 0;        // "WFlag"
    uint16_t winFlag = 0;      // "WinFlag"
    uint16_t keyShake = 0;     // "KeyShake"

    bool operator==(const KeyboardSystemStages&) const = default;
};

// Mouse "SystemStages" plus "ReportStages"."StageActive".
struct MouseSystemStages {
    uint16_t doubleClickTime = 0;   // "DoubleClickTime"
    uint16_t mouseSpeed = 0;        // "MouseSpeed"
    uint16_t pointerPrecision = 0;  // "PointerPrecision"
    uint16_t scrollPage = 0;        // "ScorllPage"
    uint16_t wheelLines = 0;        // "WheelScorlllinse"
    uint16_t reportRate = 0;        // "ReportStages"."StageActive"

    bool operator==(const MouseSystemStages&) const = default;
};

// One "StageDPIs" element.
struct DpiStage {
    uint8_t active = 0;  // "StageActive"
    uint8_t xy = 0;      // "StageXY"
    uint16_t dpiX = 0;   // "StageDPIX" (slider steps)
    uint16_t dpiY = 0;   // "StageDPIY"
    uint8_t red = 0;     // "StageColorR"
    uint8_t green = 0;   // "StageColorG"
    uint8_t blue = 0;    // "StageColorB"

    bool operator==(const DpiStage&) const = default;
};

// Headset "SystemSetStages".
struct HeadsetSystemSetStages {
    int32_t magicEnable = 0;          // "MagicEnable"
    int32_t magicType = 0;            // "MagicType"
    int32_t eqType = 0;               // "EqType" (13 = custom)
    int32_t customEqSelectIndex = 0;  // "CustomEqSeletIndex"
    int32_t micInSelect = 0;          // "MicInSelect"
    int32_t micInValue = 0;           // "MicInValue"
    int32_t micMonitorSelect = 0;     // "MicMoniterSelect"
    int32_t micMonitorValue = 0;      // "MicMoniterValue"

    bool operator==(const HeadsetSystemSetStages&) const = default;
};

// One "LEDEffectList" frame of a light effect file.
struct LightEffectFrame {
    uint8_t mode = 0;        // "LEDREGMode"
    uint8_t brightness = 0;  // "LEDBrightness"
    uint8_t speed = 0;       // "LEDSpeed"
    uint8_t direction = 0;   // "LEDDirection"
    uint8_t multiColor = 0;  // "LEDMultiColor"
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int32_t time = 0;        // "Time", milliseconds
    int32_t cycle = 0;       // "Cyle"

    bool operator==(const LightEffectFrame&) const = default;
};

// One per-key colour of a custom group.
struct CustomLightColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    bool operator==(const CustomLightColor&) const = default;
};

// One "CorrectInfo" preset.
struct CorrectInfoEntry {
    uint8_t pixThresh = 0;  // "CorrectPixThresh"
    uint8_t minSq = 0;      // "CorrectMinSq"
    uint8_t select = 0;     // "CorrectSelect"
    std::string name;       // "CorrectName"

    bool operator==(const CorrectInfoEntry&) const = default;
};

}  // namespace quorix
