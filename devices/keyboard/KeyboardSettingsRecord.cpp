/*
 * Converts between the host's keyboard fields and the 49-byte settings record. BuildSettingsRecord
 * starts from the last image read, so bytes the host does not own pass through unchanged, then
 * overwrites its fields and stamps the local time as BCD. TakeBackSettings reads the light and
 * flag fields back; active and the polling rate are not read back. Speed is stored inverted in
 * both directions.
 */
#include "devices/keyboard/KeyboardSettingsRecord.h"

#include <algorithm>

namespace quorix {

using namespace kb_record;

uint8_t ToBcd(int value) {
    // Tens go in the high nibble and units in the low: 47 gives 0x47, 123 clamps to 99 and gives
    // 0x99, and a negative value gives 0.
    value = std::clamp(value, 0, 99);
    return uint8_t((value / 10) << 4 | value % 10);
}

namespace {

// The device's mode for a SelectItem: the list's entry (the number itself when the list has
// no such entry); the host-driven modes are sent as 0xFE.
uint8_t DeviceMode(const KeyboardSettingsFields& f) {
    const unsigned item = f.light.mode;
    // E.g. with the list {0, 5, 21}: mode 2 maps to 21, which is host-driven and is sent as 0xFE;
    // mode 3 is past the list and is sent as 3.
    const int value = item < f.modeValues.size() ? f.modeValues[item] : int(item);
    return IsHostDrivenMode(unsigned(value)) ? kHostModeCode : uint8_t(value);
}

}  // namespace

SettingsRecord BuildSettingsRecord(const SettingsRecord& image, const KeyboardSettingsFields& f, const std::tm& now) {
    SettingsRecord r = image;
    const LightSetting& l = f.light;
    r[kActive] = uint8_t(f.active);
    r[kMode] = DeviceMode(f);
    r[kBrightness] = std::min(l.brightness, kMaxBrightness);
    // The host speed is clamped to 5 first, then inverted: host speed 1 is written as 4.
    r[kSpeed] = uint8_t(kMaxSpeed - std::min(l.speed, kMaxSpeed));
    r[kDirection] = l.direction;
    r[kMultiColor] = l.multiColor;
    r[kRed] = l.red;
    r[kGreen] = l.green;
    r[kBlue] = l.blue;
    r[kZero16] = 0;
    r[kZzcc] = l.zzccMode;
    r[kWFlag] = uint8_t(f.stages.wFlag);
    r[kKey6Flag] = uint8_t(f.stages.key6Flag);
    r[kWinFlag] = uint8_t(f.stages.winFlag);
    // A polling rate above 3 is written as 0.
    r[kPollingRate] = uint8_t(f.stages.pollingRate <= kMaxPollingRate ? f.stages.pollingRate : 0);
    r[kCustomGroup] = l.customGroup;
    r[kSecond] = ToBcd(now.tm_sec);
    r[kMinute] = ToBcd(now.tm_min);
    r[kHour] = ToBcd(now.tm_hour);
    r[kWeekDay] = ToBcd(now.tm_wday);
    r[kDay] = ToBcd(now.tm_mday);
    // tm_mon counts from 0, so 1 is added; the year keeps its last two digits.
    r[kMonth] = ToBcd(now.tm_mon + 1);
    r[kYear] = ToBcd((now.tm_year + 1900) % 100);
    // The frame interval is stored low byte first.
    r[kFrameLow] = uint8_t(f.frameInterval & 0xFF);
    r[kFrameHigh] = uint8_t(f.frameInterval >> 8);
    // Key shake saturates at 255.
    r[kKeyShake] = uint8_t(std::min<uint16_t>(f.stages.keyShake, 0xFF));
    r[kOne47] = 1;
    return r;
}

void TakeBackSettings(const SettingsRecord& r, KeyboardSettingsFields& f) {
    LightSetting& l = f.light;
    // 0xFE stands for any host-driven mode, so it cannot pick a list entry, and the mode stays as
    // it was.
    if (r[kMode] != kHostModeCode) {
        auto it = std::find(f.modeValues.begin(), f.modeValues.end(), int(r[kMode]));
        if (it != f.modeValues.end()) l.mode = uint8_t(it - f.modeValues.begin());
    }
    l.brightness = std::min(r[kBrightness], kMaxBrightness);
    l.speed = uint8_t(kMaxSpeed - std::min(r[kSpeed], kMaxSpeed));
    l.direction = r[kDirection];
    l.multiColor = r[kMultiColor];
    l.red = r[kRed];
    l.green = r[kGreen];
    l.blue = r[kBlue];
    l.zzccMode = r[kZzcc];
    l.customGroup = r[kCustomGroup];
    f.stages.wFlag = r[kWFlag];
    f.stages.key6Flag = r[kKey6Flag];
    f.stages.winFlag = r[kWinFlag];
    f.stages.keyShake = r[kKeyShake];
    f.frameInterval = uint16_t(r[kFrameLow] | r[kFrameHigh] << 8);
}

}  // namespace quorix
