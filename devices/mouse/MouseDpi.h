#pragma once
// Slider steps to DPI and back. The mouse stores each DPI stage as slider steps; its
// information block gives the step, the number of steps, the minimum and the model code.
// One model uses a second, coarser slope above step 48.

#include "devices/DeviceInfoBlock.h"

#include <string_view>

namespace quorix {

struct DpiScaleInfo {
    static constexpr uint16_t kTwoSlopeModel = 0x3325;
    static constexpr int kSlopeBreak = 48;     // last step of the first slope
    static constexpr int kSecondSlope = 200;   // DPI per step above it

    int step = 0;       // info byte 11
    int steps = 0;      // info byte 12: the slider's maximum
    int minimum = 0;    // info bytes 14-15
    uint16_t model = 0; // info bytes 9-10

    static DpiScaleInfo From(const DeviceInfoBlock& info) {
        return {int(info.DpiStep()), int(info.DpiSteps()), int(info.MinDpi()), info.ModelCode()};
    }
    bool TwoSlopes() const { return model == kTwoSlopeModel; }
};

// The DPI shown for slider step v.
int DpiScale(const DpiScaleInfo& s, int v);
// The step that shows `dpi`: the exact inverse of DpiScale (a value between two steps goes to
// the lower one), clamped to 0 … s.steps. A step of 0 never divides: every DPI of that slope
// is step 0 (or the slope's first step).
int DpiToSteps(const DpiScaleInfo& s, int dpi);
// An edit's text as DPI: empty or not a number is 0; only leading digits count.
int DpiFromText(std::string_view text);

}  // namespace quorix
