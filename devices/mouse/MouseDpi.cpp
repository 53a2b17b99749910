/*
 * Converts between the mouse's slider steps and DPI, using a linear scale, or two slopes for one
 * model code. It also reads an edit's text as a DPI number.
 */
#include "devices/mouse/MouseDpi.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorix {

// With step 100 and minimum 100, step 10 gives 1100. With two slopes, step 50 and minimum 100,
// step 50 gives 48·50 + 2·200 + 100 = 2900.
int DpiScale(const DpiScaleInfo& s, int v) {
    if (s.TwoSlopes() && v > DpiScaleInfo::kSlopeBreak)
        return DpiScaleInfo::kSlopeBreak * s.step + (v - DpiScaleInfo::kSlopeBreak) * DpiScaleInfo::kSecondSlope +
               s.minimum;
    return v * s.step + s.minimum;
}

int DpiToSteps(const DpiScaleInfo& s, int dpi) {
    int v = 0;
    // Integer division rounds down: with step 100 and minimum 100, 1150 DPI gives step 10. A DPI
    // at or below the minimum gives 0.
    if (s.TwoSlopes() && dpi > DpiScale(s, DpiScaleInfo::kSlopeBreak))
        v = DpiScaleInfo::kSlopeBreak + (dpi - DpiScale(s, DpiScaleInfo::kSlopeBreak)) / DpiScaleInfo::kSecondSlope;
    else if (s.step > 0 && dpi > s.minimum)
        v = (dpi - s.minimum) / s.step;
    return std::clamp(v, 0, std::max(s.steps, 0));
}

int DpiFromText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // An out-of-range number saturates: to 0 when it is negative, to INT_MAX otherwise.
    if (result.ec == std::errc::result_out_of_range) return text.front() == '-' ? 0 : std::numeric_limits<int>::max();
    return result.ec == std::errc() ? value : 0;
}

}  // namespace quorix
