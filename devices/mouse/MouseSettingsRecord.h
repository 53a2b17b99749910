#pragma once
// The mouse's settings record of one on-board profile: written as 66 bytes (0x06), read back
// as 71 (0x05), at profile x 128. The program writes what the profile holds (lighting, report
// rate, five DPI stages, screen size, pointer-correction preset) and takes back what the mouse
// changes itself (lighting and the active stage, through its buttons).
//
// Bytes from the device that are used as indexes are clamped: brightness 0-5, byte 3 above 5
// reads as speed 0, a stage or report rate above 4 as 0, an on-board profile above 15 as 0.

#include "profiles/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorix {

inline constexpr size_t kMouseRecordWriteBytes = 66;
inline constexpr size_t kMouseRecordReadBytes = 71;
inline constexpr uint16_t kMouseRecordStride = 128;
inline constexpr int kMouseStageCount = 5;
inline constexpr int kMouseMaxProfile = 15;
inline constexpr int kMouseMaxBrightness = 5;
inline constexpr int kMouseMaxSpeed = 5;

using MouseSettingsRecord = std::array<uint8_t, kMouseRecordWriteBytes>;
using MouseSettingsMirror = std::array<uint8_t, kMouseRecordReadBytes>;

namespace ms_record {
inline constexpr size_t kMode = 1, kBrightness = 2, kSpeed = 3, kDirection = 4, kMultiColour = 5, kRed = 6;
inline constexpr size_t kReportRate = 11, kActiveStage = 12, kStages = 14, kStageBytes = 9;
inline constexpr size_t kB59 = 59, kWidth = 60, kHeight = 62, kCorrectMinSq = 64, kCorrectPixThresh = 65;
}  // namespace ms_record

// What the record is built from (taken on the UI thread from the profile).
struct MouseSettingsFields {
    LightSetting light;
    std::vector<int> modeValues;   // "value" of each default light list entry of the mouse
    std::vector<DpiStage> stages;  // the profile's own (stages it does not have are zeros)
    int activeStage = 0;
    int reportRate = 0;
    std::vector<CorrectInfoEntry> correct;
    int b0 = 0;
    int b59 = 1;
    int width = 0;
    int height = 0;
};

MouseSettingsRecord BuildMouseSettingsRecord(const MouseSettingsFields& f);

// The light-mode code of "SelectItem" (an index past the list writes entry 0's code).
uint8_t MouseModeCode(int selectItem, const std::vector<int>& modeValues);
// Clamped readings of device bytes.
inline int MouseProfileOf(uint8_t b) { return b <= kMouseMaxProfile ? b : 0; }
inline int MouseStageOf(int b) { return b >= 0 && b < kMouseStageCount ? b : 0; }
inline int MouseReportRateOf(int b) { return b >= 0 && b <= 4 ? b : 0; }

// What a record read from the mouse changes: the light record (mode when its code is in the
// list, brightness, speed, multi-colour and colour; the direction and the rest stay as in
// `current`) and the active stage.
struct MouseSettingsReadBack {
    LightSetting light;
    int activeStage = 0;
};
MouseSettingsReadBack TakeBackMouseSettings(const MouseSettingsMirror& mirror, const LightSetting& current,
                                            const std::vector<int>& modeValues);

}  // namespace quorix
