#pragma once
// Control names that carry a number ("key_12", "color_option_3").

#include <charconv>
#include <string_view>

namespace quorix {

// The number after prefix when only decimal digits follow it; -1 otherwise.
inline int IndexAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    const std::string_view digits = name.substr(prefix.size());
    int value = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
    return value;
}

}  // namespace quorix
