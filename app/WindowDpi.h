#pragma once
// The DPI values the small shell windows accept.

#include <string_view>

namespace quorix {

inline constexpr int kDefaultWindowDpi = 96;

// dpi when it is one of 48, 72, 96, 120, 144, 168 and 192; otherwise writes errorText to the
// debug output and gives 96.
int AcceptedWindowDpi(int dpi, std::string_view errorText);

}  // namespace quorix

namespace quorix {

// The window moved to a screen with another DPI: wParam's low word is the new DPI, lParam a
// const UiRect* with the suggested window rectangle.
inline constexpr unsigned kDpiChangedMsg = 0x02E0;

}  // namespace quorix
