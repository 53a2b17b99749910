#pragma once
// The keyboard's 49-byte settings record (read with 0x05, written with 0x06 at profile x 64).
// The host keeps the last record read and writes it back with the fields it owns replaced.

#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

namespace quorix {

inline constexpr size_t kSettingsRecordBytes = 49;
inline constexpr unsigned kSettingsRecordStride = 64;
using SettingsRecord = std::array<uint8_t, kSettingsRecordBytes>;

// Record bytes.
namespace kb_record {
constexpr size_t kActive = 0, kMode = 1, kBrightness = 2, kSpeed = 3, kDirection = 4, kMultiColor = 5, kRed = 6,
                 kGreen = 7, kBlue = 8, kZero16 = 16, kStage = 17, kZzcc = 18, kWFlag = 19, kKey6Flag = 20,
                 kWinFlag = 21, kPollingRate = 22, kCustomGroup = 25, kSecond = 35, kMinute = 36, kHour = 37,
                 kWeekDay = 38, kDay = 39, kMonth = 40, kYear = 41, kFrameLow = 43, kFrameHigh = 44, kKeyShake = 45,
                 kOne47 = 47;
}  // namespace kb_record

inline constexpr uint8_t kHostModeCode = 0xFE;  // the device shows the frames the host streams
inline constexpr uint8_t kMaxBrightness = 5;
inline constexpr uint8_t kMaxSpeed = 5;
inline constexpr uint16_t kMaxPollingRate = 3;
inline constexpr uint16_t kMaxRepeatDelay = 3;

// Light modes the host drives with streamed frames.
inline bool IsHostDrivenMode(unsigned mode) { return mode == 21 || mode == 22; }

uint8_t ToBcd(int value);  // 0-99

// What the host writes into the record.
struct KeyboardSettingsFields {
    int active = 0;                      // byte 0
    LightSetting light;                  // SelectItem, Light, Speed, Fx, MultiColor, colour, ZZCC, CustomGroup
    std::vector<int> modeValues;         // the device's mode list: entry SelectItem is the device's mode
    KeyboardSystemStages stages;
    uint16_t frameInterval = 0;
};

// The record to write: `image` with the host's fields replaced and the local time `now`.
SettingsRecord BuildSettingsRecord(const SettingsRecord& image, const KeyboardSettingsFields& fields, const std::tm& now);

// The fields a read record gives back (the others keep their values in `fields`): light
// mode (first list entry equal to byte 1; unchanged when none is or for 0xFE), brightness,
// 5 - speed, direction, MultiColor, colour, ZZCC, CustomGroup, WFlag, Key6Flag, WinFlag,
// KeyShake and the frame interval. Brightness and speed are clamped to 0-5.
void TakeBackSettings(const SettingsRecord& record, KeyboardSettingsFields& fields);

}  // namespace quorix
