#pragma once
// The colour picker's file "color_option_info.config": twenty fixed swatches with the
// selected one, twenty collected swatches with their "UserData" flags. It lives in the
// user's data folder and is seeded from the program's DefaultData copy.
//
// Reading is forgiving: a damaged user file is set aside ("<path>.damaged-<time>") and the
// default copy takes its place; short arrays are filled up (fixed swatches from the default
// copy, else white; collected swatches empty); colours that are not hexadecimal read as
// white (an empty slot for collected ones); selections outside 0–19 read as none.

#include "ui/UiTypes.h"

#include <array>
#include <string>

namespace quorix {

inline constexpr const char* kColorOptionFileName = "color_option_info.config";
inline constexpr int kColorOptionCount = 20;
inline constexpr UiColor kEmptySwatchColor = 0xFFFFFFFF;

struct ColorOptionInfo {
    std::array<UiColor, kColorOptionCount> fixed{};
    int fixedSelected = -1;  // -1: none
    std::array<UiColor, kColorOptionCount> collected{};
    std::array<bool, kColorOptionCount> collectedUsed{};  // "UserData" == "1"
    int collectedSelected = -1;

    ColorOptionInfo() {
        fixed.fill(kEmptySwatchColor);
        collected.fill(kEmptySwatchColor);
    }
};

// The stored text of a colour: eight upper-case hexadecimal digits. And back: false when the
// text is not one to eight hexadecimal digits.
std::string ColorOptionText(UiColor color);
bool ParseColorOptionText(const std::string& text, UiColor& out);

class CColorOptionFile {
public:
    // Folders end with '/'.
    CColorOptionFile(std::string userFolder, std::string defaultFolder);

    // Reads the user's file, seeding it from the default copy when it is missing or
    // damaged. Returns what could be read (defaults where nothing could).
    ColorOptionInfo Load();
    // Writes the whole document. False when it could not be written.
    bool Save(const ColorOptionInfo& info);

    std::string UserPath() const { return userFolder_ + kColorOptionFileName; }
    std::string DefaultPath() const { return defaultFolder_ + kColorOptionFileName; }

private:
    std::string userFolder_;
    std::string defaultFolder_;
};

}  // namespace quorix
