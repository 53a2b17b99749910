/*
 * Checks a requested DPI against seven fixed values and falls back to 96, logging the given text,
 * for any other value.
 */
#include "app/WindowDpi.h"

#include "platform/DebugSink.h"

#include <algorithm>
#include <array>

namespace quorix {

namespace {
constexpr std::array<int, 7> kAcceptedDpi = {48, 72, 96, 120, 144, 168, 192};
}

int AcceptedWindowDpi(int dpi, std::string_view errorText) {
    if (std::find(kAcceptedDpi.begin(), kAcceptedDpi.end(), dpi) != kAcceptedDpi.end()) return dpi;
    DebugOutput(errorText);
    return kDefaultWindowDpi;
}

}  // namespace quorix
