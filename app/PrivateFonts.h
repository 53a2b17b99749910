#pragma once
// The program's private fonts from Font/ in the program folder. A file that is missing or
// cannot be used is skipped silently; skins then fall back to the system's fonts.

#include <array>
#include <string>
#include <vector>

namespace quorix {

inline constexpr std::array<const char*, 4> kPrivateFontFiles = {
    "Font/Simplified_Chinese.ttf",
    "Font/Duraviro-Regular.otf",
    "Font/NotoSansThai-Regular.ttf",
    "Font/NotoSansCJKtc-Regular.otf",
};

class PrivateFonts {
public:
    PrivateFonts() = default;
    ~PrivateFonts() { RemoveAll(); }
    PrivateFonts(const PrivateFonts&) = delete;
    PrivateFonts& operator=(const PrivateFonts&) = delete;

    // Loads the four fonts in order; returns how many were added. Needs the UI application.
    int Load(const std::string& programFolder);
    // Removes them, last loaded first.
    void RemoveAll();

private:
    std::vector<int> ids_;
};

}  // namespace quorix
