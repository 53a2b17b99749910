/*
 * Converts between the profile's fields and the mouse's settings record. BuildMouseSettingsRecord
 * lays lighting, report rate, active stage, up to five DPI stages, screen size and the selected
 * pointer-correction preset into a zeroed 66-byte record. TakeBackMouseSettings reads lighting and
 * the active stage back out of the 71-byte mirror read from the mouse. Light modes travel as codes
 * from modeValues: they are written by index through MouseModeCode and read back by searching the
 * list for the code.
 */
#include "devices/mouse/MouseSettingsRecord.h"

#include <algorithm>

namespace quorix {

using namespace ms_record;

uint8_t MouseModeCode(int selectItem, const std::vector<int>& modeValues) {
    if (modeValues.empty()) return 0;
    // A negative or past-the-end index falls back to entry 0, so selectItem 7 with three codes
    // writes modeValues[0]; an empty list has already returned 0.
    const size_t index = selectItem >= 0 && size_t(selectItem) < modeValues.size() ? size_t(selectItem) : 0;
    return uint8_t(modeValues[index]);
}

MouseSettingsRecord BuildMouseSettingsRecord(const MouseSettingsFields& f) {
    MouseSettingsRecord r{};
    r[0] = uint8_t(f.b0);
    r[kMode] = MouseModeCode(f.light.mode, f.modeValues);
    r[kBrightness] = uint8_t(std::min<int>(f.light.brightness, kMouseMaxBrightness));
    // Speed is stored inverted: profile speed 1 writes 4, and any speed above 5 is clamped to 5
    // and writes 0.
    r[kSpeed] = uint8_t(kMouseMaxSpeed - std::min<int>(f.light.speed, kMouseMaxSpeed));
    r[kDirection] = f.light.direction;
    r[kMultiColour] = f.light.multiColor;
    r[kRed] = f.light.red;
    r[kRed + 1] = f.light.green;
    r[kRed + 2] = f.light.blue;
    r[kReportRate] = uint8_t(MouseReportRateOf(f.reportRate));
    r[kActiveStage] = uint8_t(MouseStageOf(f.activeStage));
    // Each stage takes 9 bytes from offset 14 with its DPI values little-endian, so stage 4 ends
    // at byte 58, just before byte 59. Stages the vector lacks stay zero.
    for (size_t i = 0; i < size_t(kMouseStageCount) && i < f.stages.size(); ++i) {
        const DpiStage& s = f.stages[i];
        uint8_t* p = r.data() + kStages + kStageBytes * i;
        p[0] = s.active;
        p[1] = s.xy;
        p[2] = uint8_t(s.dpiX);
        p[3] = uint8_t(s.dpiX >> 8);
        p[4] = uint8_t(s.dpiY);
        p[5] = uint8_t(s.dpiY >> 8);
        p[6] = s.red;
        p[7] = s.green;
        p[8] = s.blue;
    }
    r[kB59] = uint8_t(f.b59);
    r[kWidth] = uint8_t(f.width);
    r[kWidth + 1] = uint8_t(f.width >> 8);
    r[kHeight] = uint8_t(f.height);
    r[kHeight + 1] = uint8_t(f.height >> 8);
    // Only the first preset with a nonzero select is written; with none selected, bytes 64 and 65
    // stay zero.
    const auto preset = std::find_if(f.correct.begin(), f.correct.end(), [](const CorrectInfoEntry& e) { return e.select != 0; });
    if (preset != f.correct.end()) {
        r[kCorrectMinSq] = preset->minSq;
        r[kCorrectPixThresh] = preset->pixThresh;
    }
    return r;
}

MouseSettingsReadBack TakeBackMouseSettings(const MouseSettingsMirror& m, const LightSetting& current,
                                            const std::vector<int>& modeValues) {
    MouseSettingsReadBack out;
    out.light = current;
    const auto code = std::find(modeValues.begin(), modeValues.end(), int(m[kMode]));
    // A code that is not in the list leaves the mode as it was in `current`.
    if (code != modeValues.end()) out.light.mode = uint8_t(code - modeValues.begin());
    out.light.brightness = uint8_t(std::min<int>(m[kBrightness], kMouseMaxBrightness));
    // This inverts the write, so byte 2 reads as speed 3; a byte above 5 reads as 0 instead of
    // underflowing.
    out.light.speed = m[kSpeed] > kMouseMaxSpeed ? 0 : uint8_t(kMouseMaxSpeed - m[kSpeed]);
    out.light.multiColor = m[kMultiColour] ? 1 : 0;
    out.light.red = m[kRed];
    out.light.green = m[kRed + 1];
    out.light.blue = m[kRed + 2];
    out.activeStage = MouseStageOf(m[kActiveStage]);
    return out;
}

}  // namespace quorix
