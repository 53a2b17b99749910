/*
 * Decides which lighting controls a panel shows or enables for a light kind and mode. Keyboard,
 * mouse, pad/headset and other-light kinds each have a table of rows: the modes a row covers, then
 * its flags. LightLayoutFor finds the row holding the mode, or uses an all-off row when none does,
 * and copies its flags into a LightLayout. Keyboards first get a fixed start state, which a row's
 * extra bits and direction texts then change.
 */
#include "editors/light/LightLayout.h"

#include <algorithm>
#include <vector>

namespace quorix {

namespace {

// As a row's direction, leaves out.direction at whatever value it had before ApplyRow.
constexpr int kDash = -1;  // "unchanged from the start state"

// Extra keyboard columns.
enum KbExtra : unsigned {
    kNone = 0,
    kLightColorOff = 1u << 0,
    kSpeedHidden = 1u << 1,
    kZzccShown = 1u << 2,
    kCustomShown = 1u << 3,
    kAudioShown = 1u << 4,
    kMusicTab = 1u << 5,
};

// The tables fill these fields by position, so each entry must follow this field order.
struct Row {
    std::vector<int> modes;
    bool seven, color, brightness, speed;
    int direction;  // 1 on, 0 off, kDash unchanged
    bool sameMode;
    unsigned extra = kNone;
    DirectionTexts texts{};
};

const DirectionTexts kKeyboardDefaultTexts{"light_set_right_to_left_text", "light_set_left_to_right_text"};

// For example, mode 17 hides speed, shows ZZCC and disables the light colour; mode 21 shows the
// audio mode and picks colour tab page 1. A mode that no row lists, such as 28, gets kOffRow.
const std::vector<Row>& KeyboardRows() {
    static const std::vector<Row> rows = {
        {{1}, true, true, true, false, 0, true},
        {{2, 23}, true, true, true, true, 0, true},
        {{3}, false, false, true, true, 0, true, kLightColorOff},
        {{4, 5, 6, 7, 8, 11, 12, 25, 30}, true, true, true, true, 0, false},
        {{9, 10}, true, true, true, true, kDash, false},
        {{13, 24}, true, true, true, true, kDash, false, kNone,
         {"light_set_clockwise_text", "light_set_anticlockwise_text"}},
        {{14}, false, false, true, true, kDash, false, kNone, {"light_set_down_to_up_text", "light_set_up_to_down_text"}},
        {{15, 26}, false, false, true, true, 0, false, kLightColorOff},
        {{16}, true, true, true, false, 0, false},
        {{17}, false, false, true, true, 0, false, kSpeedHidden | kZzccShown | kLightColorOff},
        {{18}, false, false, true, false, 1, false, kLightColorOff,
         {"light_set_outside_to_inside_text", "light_set_inside_to_outside_text"}},
        {{19}, false, true, true, false, 0, false, kCustomShown | kSpeedHidden},
        {{20}, false, false, false, false, 0, true},
        {{21}, true, true, true, false, kDash, false, kSpeedHidden | kAudioShown | kMusicTab},
        {{22}, false, false, true, false, 0, false, kLightColorOff},
        {{27}, false, false, true, true, 0, false},
        {{29}, true, true, true, true, kDash, false, kNone, {"light_set_up_to_down_text", "light_set_down_to_up_text"}},
    };
    return rows;
}

const std::vector<Row>& MouseRows() {
    static const std::vector<Row> rows = {
        {{0, 5}, true, true, true, true, kDash, false},
        {{1}, false, false, true, true, 0, true},
        {{2, 4, 6}, true, true, true, true, 0, true},
        {{3}, false, true, true, false, 0, true},
        {{7, 8}, false, false, true, true, 0, false},
        {{9}, false, false, false, false, 0, true},
    };
    return rows;
}

// Mouse pad and headset.
const std::vector<Row>& PadRows() {
    static const std::vector<Row> rows = {
        {{0}, true, true, true, true, kDash, false},
        {{1}, false, false, true, true, 0, true},
        {{2, 4}, true, true, true, true, 0, true},
        {{3}, false, true, true, false, 0, true},
        {{8}, false, false, false, false, 0, true},
    };
    return rows;
}

// Kind 5 leaves direction and same mode alone.
const std::vector<Row>& OtherLightRows() {
    static const std::vector<Row> rows = {
        {{0, 2, 3}, true, true, true, true, kDash, false},
        {{1}, false, true, true, false, kDash, false},
        {{4}, false, false, true, true, kDash, false},
    };
    return rows;
}

// Rows are searched in order, so a mode listed in two rows takes the earlier one.
const Row* FindRow(const std::vector<Row>& rows, int mode) {
    for (const Row& row : rows)
        if (std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end()) return &row;
    return nullptr;
}

// Everything off but the effect layout.
const Row kOffRow{{}, false, false, false, false, 0, false};

void ApplyRow(const Row& row, LightLayout& out) {
    out.sevenColor = row.seven;
    out.color = row.color;
    out.brightness = row.brightness;
    out.speed = row.speed;
    // 1 turns direction on, 0 turns it off.
    if (row.direction != kDash) out.direction = row.direction == 1;
}

}  // namespace

LightLayout LightLayoutFor(int kind, int mode) {
    LightLayout out;
    if (kind == light_kind::kKeyboard) {
        // Start state of every keyboard mode.
        out.customShown = false;
        out.direction = true;
        out.speedVisible = true;
        out.zzccShown = false;
        out.lightColorEnabled = true;
        out.directionTexts = kKeyboardDefaultTexts;
        out.audioModeShown = false;
        out.colorTabPage = 0;
        // With kOffRow the extra bits are none, so the start state above stays, except that
        // direction becomes off and same mode off.
        const Row* found = FindRow(KeyboardRows(), mode);
        const Row& row = found ? *found : kOffRow;
        ApplyRow(row, out);
        out.sameMode = row.sameMode;
        if (row.extra & kLightColorOff) out.lightColorEnabled = false;
        if (row.extra & kSpeedHidden) out.speedVisible = false;
        if (row.extra & kZzccShown) out.zzccShown = true;
        if (row.extra & kCustomShown) out.customShown = true;
        if (row.extra & kAudioShown) out.audioModeShown = true;
        if (row.extra & kMusicTab) out.colorTabPage = 1;
        // A row without its own texts has a null first text and keeps the default pair.
        if (row.texts.first) out.directionTexts = row.texts;
        return out;
    }
    if (kind == light_kind::kMouse || kind == light_kind::kMousePad || kind == light_kind::kHeadset ||
        kind == light_kind::kHeadsetDevice) {
        // Preset on so that rows with kDash, such as mouse modes 0 and 5, show direction.
        out.direction = true;
        // The mouse has its own table; mouse pad, headset and headset device share PadRows.
        const Row* found = FindRow(kind == light_kind::kMouse ? MouseRows() : PadRows(), mode);
        const Row& row = found ? *found : kOffRow;
        ApplyRow(row, out);
        out.sameMode = row.sameMode;
        return out;
    }
    if (kind == light_kind::kOtherLight) {
        const Row* found = FindRow(OtherLightRows(), mode);
        // A copy, so direction can be forced to kDash without touching the table; kind 5 thus
        // never changes direction, even through kOffRow, and its same mode is never set here.
        Row row = found ? *found : kOffRow;
        row.direction = kDash;
        ApplyRow(row, out);
        return out;
    }
    // An unknown kind: only the effect layout.
    ApplyRow(kOffRow, out);
    return out;
}

// Keyboards go to 5; every other kind, unknown ones included, to 4.
int LightBrightnessMax(int kind) { return kind == light_kind::kKeyboard ? 5 : 4; }
int LightSpeedMax(int kind) { return kind == light_kind::kKeyboard ? 5 : 4; }

// For example, device kinds 1 and 9 both give the keyboard kind; kinds not listed give 0.
int LightKindOfDevice(int deviceKind) {
    switch (deviceKind) {
        case 1: case 9: return light_kind::kKeyboard;
        case 2: case 6: return light_kind::kMouse;
        case 3: return light_kind::kMousePad;
        case 7: return light_kind::kHeadsetDevice;
        default: return 0;
    }
}

}  // namespace quorix
