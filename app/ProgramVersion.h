#pragma once
// The program's own version text, as the about window and the update list show it.

#include <string_view>

namespace quorix {

inline constexpr std::string_view kProgramVersionText = "V0100";

}  // namespace quorix
