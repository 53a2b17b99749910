#!/usr/bin/env python3
"""Writes the shipped default data into DefaultData/ (everything but Language.config).

Run from anywhere: python3 profiles/make_default_data.py
Needs a C++ compiler and libjsoncpp-dev: every JSON file is passed through jsoncpp's styled
writer, so the shipped files have exactly the layout the program writes. The tables here are
the same as profiles/DefaultTables.cpp; tests/profiles/DefaultDataTest.cpp checks that the files
agree with them.
"""

import colorsys
import json
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "DefaultData")

# ---- factory tables -------------------------------------------------------------------------


def keyboard_default_codes():
    codes = [(0x20, 0, 0)] * 170
    usage = {0: 0x29, 13: 0x46, 14: 0x47, 15: 0x48, 21: 0x35, 32: 0x2D, 33: 0x2E, 34: 0x2A,
             35: 0x49, 36: 0x4A, 37: 0x4B, 38: 0x53, 39: 0x54, 40: 0x55, 41: 0x56, 42: 0x2B,
             43: 0x14, 44: 0x1A, 45: 0x08, 46: 0x15, 47: 0x17, 48: 0x1C, 49: 0x18, 50: 0x0C,
             51: 0x12, 52: 0x13, 53: 0x2F, 54: 0x30, 55: 0x31, 56: 0x4C, 57: 0x4D, 58: 0x4E,
             59: 0x5F, 60: 0x60, 61: 0x61, 62: 0x32, 63: 0x39, 64: 0x04, 65: 0x16, 66: 0x07,
             67: 0x09, 68: 0x0A, 69: 0x0B, 70: 0x0D, 71: 0x0E, 72: 0x0F, 73: 0x33, 74: 0x34,
             75: 0x28, 76: 0x5C, 77: 0x5D, 78: 0x5E, 79: 0x8A, 80: 0x8B, 81: 0x90, 82: 0x91,
             83: 0x88, 85: 0x1D, 86: 0x1B, 87: 0x06, 88: 0x19, 89: 0x05, 90: 0x11, 91: 0x10,
             92: 0x36, 93: 0x37, 94: 0x38, 96: 0x52, 97: 0x59, 98: 0x5A, 99: 0x5B, 100: 0x87,
             101: 0x89, 102: 0x64, 103: 0x85, 108: 0x2C, 111: 0x65, 113: 0x50, 114: 0x51,
             115: 0x4F, 116: 0x62, 117: 0x63, 118: 0x58, 119: 0x57}
    for i in range(1, 13):
        usage[i] = 0x3A + i - 1
    for i in range(22, 32):
        usage[i] = 0x1E + i - 22
    for index, u in usage.items():
        codes[index] = (0x20, 0, u)
    special = {16: (0xA0, 0x1B, 0), 17: (0xA0, 0x24, 0), 84: (0x20, 0x02, 0), 95: (0x20, 0x20, 0),
               105: (0x20, 0x01, 0), 106: (0x20, 0x08, 0), 107: (0x20, 0x04, 0),
               109: (0x20, 0x40, 0), 110: (0xA0, 0x01, 0), 112: (0x20, 0x10, 0),
               125: (0x20, 0x80, 0)}
    for i in range(120, 125):
        special[i] = (0xD0, 0xA2, i - 119)
    for index, code in special.items():
        codes[index] = code
    return codes


MOUSE_BUTTONS = [(0x10, 0x01, 0), (0x10, 0x02, 0), (0x10, 0x04, 0), (0x10, 0x10, 0),
                 (0x10, 0x08, 0), (0x13, 0x01, 0), (0x13, 0x02, 0), (0x13, 0x03, 0),
                 (0xA0, 0x1B, 0), (0x16, 0x90, 0x01), (0x14, 0x78, 0x02)]

EQ_PRESETS = [
    [7, 11, 2, -3, -1, 4, 9, 12, 9, 5],
    [7, 11, 6, -3, -11, -1, 6, 13, 6, 13],
    [10, 4, 0, -3, -4, -3, -2, -1, 0, 0],
    [2, 1, -2, -3, -5, -7, 0, 4, 9, 8],
    [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    [7, 14, -13, -6, -1, 8, 13, 7, 2, 6],
    [14, 10, 4, 0, -4, -3, -1, 1, 2, 3],
    [2, 1, -2, -3, -5, -1, 7, 11, 15, 13],
    [8, 2, -4, -8, 1, 3, 8, 11, 14, 16],
    [-3, 4, 10, 0, -11, 3, 9, 13, 6, 0],
    [18, 14, 8, 2, -3, -6, -1, 2, 5, 6],
    [2, 1, -2, -4, -8, 4, 12, 16, 18, 15],
]

# Keyboard layout: key index at (column, row); columns 2–16 hold keys.
COLUMNS = {
    2: [0, 21, 42, 63, 84, 105], 3: [1, 22, 43, 64, 102, 106], 4: [2, 23, 44, 65, 85, 107],
    5: [3, 24, 45, 66, 86, None], 6: [4, 25, 46, 67, 87, None], 7: [None, 26, 47, 68, 88, 108],
    8: [5, 27, 48, 69, 89, None], 9: [6, 28, 49, 70, 90, None], 10: [7, 29, 50, 71, 91, None],
    11: [8, 30, 51, 72, 92, 109], 12: [9, 31, 52, 73, 93, 110], 13: [10, 32, 53, 74, 94, 112],
    14: [11, 33, 54, 62, 95, 113], 15: [12, 34, 55, 75, 96, 114], 16: [None, 35, 56, 37, 58, 115],
}

LED_COUNT = {"keyboard": 170, "mouse": 15, "pad": 15, "headset": 13}

# Light modes by device light index (0 keyboard, 1 mouse, 2 mouse pad, 3 headset): the language
# key of the name and whether the lighting page offers it. The mode value sent to the device is
# the entry's number.
KEYBOARD_MODES = [
    ("light_mode_custom_effect", False), ("light_mode_static", True),
    ("light_mode_breathing", True), ("light_mode_spectrum", True),
    ("light_mode_reactive", True), ("light_mode_twinkle", True),
    ("light_mode_cross_ripple", True), ("light_mode_raindrops", True),
    ("light_mode_key_flash", True), ("light_mode_rainbow_wave", True),
    ("light_mode_horizontal_wave", True), ("light_mode_converge", True),
    ("light_mode_flowing_lines", True), ("light_mode_snake_wave", True),
    ("light_mode_vertical_wave", True), ("light_mode_colour_drift", True),
    ("light_mode_ripple", True), ("light_mode_fixed_colour", True),
    ("light_mode_ring_rainbow", True), ("light_mode_custom_colours", True),
    ("light_mode_off", True), ("light_mode_music", True),
    ("light_mode_screen_colour", True), ("light_mode_blink", True),
    ("light_mode_sweep", True), ("light_mode_glow", True),
    ("light_mode_four_colour_breathing", True), ("light_mode_four_colour_blink", True),
    ("light_mode_custom_effect", False), ("light_mode_snake", True),
    ("light_mode_starlight", True),
]
MOUSE_MODES = [
    ("light_mode_wave", True), ("light_mode_spectrum", True), ("light_mode_breathing", True),
    ("light_mode_static", True), ("light_mode_blink", True), ("light_mode_marquee", True),
    ("light_mode_reactive", True), ("light_mode_four_colour_breathing", True),
    ("light_mode_four_colour_blink", True), ("light_mode_off", True),
]
PAD_MODES = [
    ("light_mode_flowing", True), ("light_mode_spectrum", True), ("light_mode_breathing", True),
    ("light_mode_static", True), ("light_mode_blink", True), ("light_mode_custom_effect", False),
    ("light_mode_running_light", True), ("light_mode_mirrored_running_light", True),
    ("light_mode_off", True),
]
HEADSET_MODES = [
    ("light_mode_wave", True), ("light_mode_spectrum", True), ("light_mode_breathing", True),
    ("light_mode_static", True), ("light_mode_blink", True), ("light_mode_custom_effect", False),
    ("light_mode_running_light", True), ("light_mode_mirrored_running_light", True),
    ("light_mode_off", True),
]
ALL_MODES = [KEYBOARD_MODES, MOUSE_MODES, PAD_MODES, HEADSET_MODES]
AREAS = [["light_area_all"], ["light_area_all", "light_area_logo"], ["light_area_all"],
         ["light_area_all"]]
EFFECT_FILES = ["keyboard_effect", "mouse_effect", "mousepad_effect", "headset_effect"]

# ---- writing --------------------------------------------------------------------------------

RESTYLE_SOURCE = r"""
#include <json/json.h>
#include <fstream>
#include <iostream>
#include <sstream>
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Json::Value value;
        Json::Reader reader;
        if (!reader.parse(text.str(), value)) {
            std::cerr << argv[i] << ": " << reader.getFormattedErrorMessages();
            return 1;
        }
        std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
        out << Json::StyledWriter().write(value);
    }
    return 0;
}
"""

written_json = []


def write_json(name, value):
    path = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False)
    written_json.append(path)


def restyle_all():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "restyle.cpp")
        exe = os.path.join(tmp, "restyle")
        with open(src, "w") as f:
            f.write(RESTYLE_SOURCE)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "jsoncpp"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["c++", "-std=c++17", "-O1", src, "-o", exe] + flags, check=True)
        subprocess.run([exe] + written_json, check=True)


def packed(code):
    return code[0] << 16 | code[1] << 8 | code[2]


def spectrum(h):
    """A saturated colour for hue h in 0..1."""
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, 1.0, 1.0)
    return int(r * 255), int(g * 255), int(b * 255)


def light_info(mode, multi=1, rgb=(255, 0, 0), zzcc=0):
    return {"SelectItem": mode, "Light": 5, "Speed": 2, "Fx": 1, "MultiColor": multi,
            "Red": rgb[0], "Green": rgb[1], "Blue": rgb[2], "ZZCCLedMode": zzcc,
            "CustomGroup": 0, "OldLedmode": mode}


def light_list(device):
    # No per-LED effect: every LED follows the device's light mode.
    return [None] * LED_COUNT[device]


def key_position():
    where = {}
    for column, keys in COLUMNS.items():
        for row, key in enumerate(keys):
            if key is not None and key not in where:
                where[key] = (column, row)
    return where


def custom_colour_groups():
    where = key_position()
    highlight = {44, 64, 65, 66, 96, 113, 114, 115}  # W A S D and the arrows

    def colour(r, g, b):
        return {"Red": r, "Green": g, "Blue": b, "Alpha": 255}

    groups = []
    for group in range(6):
        colours = []
        for key in range(170):
            column, row = where.get(key, (None, None))
            if group == 0:
                c = spectrum((column - 2) / 15.0) if column is not None else (255, 255, 255)
            elif group == 1:
                c = spectrum(row / 6.0) if row is not None else (255, 255, 255)
            elif group == 2:
                c = (255, 0, 0) if key in highlight else (60, 60, 60)
            elif group == 3:
                c = (255, 0, 0)
            elif group == 4:
                c = (0, 160, 255)
            else:
                t = (column - 2) / 14.0 if column is not None else 0.5
                c = (int(128 + 127 * t), int(40 + 100 * t), int(255 * (1 - t)))
            colours.append(colour(*c))
        groups.append(colours)
    return groups


def keyboard_profile():
    codes = keyboard_default_codes()
    return {
        "profilename": "Default",
        "profileUUID": "DefaultKeyboard",
        "Device": [{
            "LightInfo": light_info(9),
            "LightList": light_list("keyboard"),
            "AudioLightInfo": {"AudioMode": 0, "BkColorR": 0, "BkColorG": 0, "BkColorB": 40,
                               "FgColorR": 0, "FgColorG": 255, "FgColorB": 200,
                               "7ColorFlags": 1, "ColorTypeFlags": 1},
            "KeyList": [{"Assignment": packed(c), "DefaultAssignment": packed(c)} for c in codes],
            "SystemStages": {"Repeat": 0, "RepeatDelay": 1, "Key6Flag": 0, "PollingRate": 0,
                             "WFlag": 0, "WinFlag": 0, "KeyShake": 0},
            "FrameIntervalTime": 100,
            "CustomLightMode": {"CustomLightModeGroupIndex": 0,
                                "LightColorInfo": custom_colour_groups()},
        }],
    }


def mouse_profile():
    steps = [2, 6, 14, 30, 62]  # 400, 800, 1600, 3200, 6400 DPI at step 100, minimum 200
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255)]
    stages = [{"StageActive": 1, "StageXY": 0, "StageDPIX": s, "StageDPIY": s, "StageColorR": c[0],
               "StageColorG": c[1], "StageColorB": c[2]} for s, c in zip(steps, colours)]
    return {
        "profilename": "Default",
        "profileUUID": "DefaultMouse",
        "Device": [{
            "LightInfo": light_info(0),
            "LightList": light_list("mouse"),
            "KeyList": [{"Assignment": packed(c), "DefaultAssignment": packed(c)}
                        for c in MOUSE_BUTTONS],
            "DPIStages": {"StageActive": 1, "StageDPIs": stages},
            "SystemStages": {"DoubleClickTime": 5, "MouseSpeed": 4, "PointerPrecision": 1,
                             "ScorllPage": 0, "WheelScorlllinse": 2},
            "ReportStages": {"StageActive": 0},
            "CorrectInfo": [
                {"CorrectPixThresh": 0, "CorrectMinSq": 0, "CorrectSelect": 1,
                 "CorrectName": "ms_correct_off"},
                {"CorrectPixThresh": 3, "CorrectMinSq": 9, "CorrectSelect": 0,
                 "CorrectName": "ms_correct_light"},
                {"CorrectPixThresh": 6, "CorrectMinSq": 25, "CorrectSelect": 0,
                 "CorrectName": "ms_correct_strong"},
            ],
        }],
    }


def pad_profile():
    return {"profilename": "Default", "profileUUID": "DefaultMousePad",
            "Device": [{"LightInfo": light_info(0), "LightList": light_list("pad")}]}


def headset_profile():
    def bands(values):
        return [{"value": v} for v in values]

    return {
        "profilename": "Default",
        "profileUUID": "DefaultHeadset",
        "Device": [{
            "LightInfo": light_info(0),
            "LightList": light_list("headset"),
            "SystemSetStages": {"MagicEnable": 0, "MagicType": 1, "EqType": 5,
                                "CustomEqSeletIndex": 0, "MicInSelect": 1, "MicInValue": 80,
                                "MicMoniterSelect": 0, "MicMoniterValue": 50},
            # Slot 0 is never used; slots 1–12 hold the built-in presets.
            "EQHzValueInfo": [bands([0] * 10)] + [bands(p) for p in EQ_PRESETS],
            "CustomEQNameInfo": [],
            "CustomEQHzValueInfo": [],
        }],
    }


def default_light():
    return {
        "DefaultLightName": [[{"LightName": name, "visible": visible, "value": value}
                              for value, (name, visible) in enumerate(modes)]
                             for modes in ALL_MODES],
        "AreaLightName": [[{"LightName": name} for name in areas] for areas in AREAS],
    }


def light_config():
    lists = []
    for device, modes in enumerate(ALL_MODES):
        entries = []
        for value, (name, _) in enumerate(modes):
            effect = EFFECT_FILES[device]
            if device == 0 and value == 28:
                effect = "keyboard_effect_2"
            entries.append({"LightName": name, "Guid": "light/" + effect})
        lists.append(entries)
    return {"LightInfo": lists}


def frame(mode, rgb, time, multi=0, brightness=5, speed=2, direction=1, cycle=1):
    return {"LEDREGMode": mode, "LEDDirection": direction, "LEDBrightness": brightness,
            "LEDSpeed": speed, "LEDMultiColor": multi, "red": rgb[0], "green": rgb[1],
            "blue": rgb[2], "Time": time, "Cyle": cycle}


def effect_files():
    # Effect modes: 0 breathing, 1 static, 2 blink, 4 wave, 5 spectrum cycle.
    return {
        "keyboard_effect": [frame(0, (255, 0, 0), 3000), frame(1, (0, 255, 0), 2000),
                            frame(2, (0, 0, 255), 2000), frame(4, (255, 255, 255), 4000, multi=1),
                            frame(5, (255, 255, 255), 4000, multi=1)],
        "keyboard_effect_2": [frame(4, (0, 200, 255), 5000, multi=1, direction=0),
                              frame(0, (255, 80, 0), 3000, speed=3)],
        "mouse_effect": [frame(0, (255, 0, 255), 3000), frame(5, (255, 255, 255), 4000, multi=1)],
        "mousepad_effect": [frame(4, (0, 255, 255), 4000, multi=1), frame(0, (0, 255, 0), 3000),
                            frame(1, (255, 255, 255), 2000)],
        "headset_effect": [frame(0, (0, 0, 255), 3000), frame(2, (255, 0, 0), 2000, speed=3)],
    }


def shoot_pattern(gun):
    """Thirty bullets, six events each: press, release, horizontal pull, vertical pull, and the
    two ends of the pulls."""
    delay = [90, 100, 60, 80][gun]
    events = []
    for b in range(30):
        rise = min(b, 9)
        vertical = [4 + rise, 5 + rise, 2 + rise // 2, 3 + rise][gun]
        if b >= 10:
            vertical = [9, 11, 5, 8][gun] + (b % 3 == 0)
        sway = [0, 1, 2, 1, 0, -1, -2, -1][(b + gun) % 8] * (1 if b >= 5 else 0)
        horizontal_action = "down" if sway < 0 else "up"  # "down" moves left
        events += [
            {"Type": 1, "Action": "down", "Button": 1, "Delay": 10},
            {"Type": 1, "Action": "up", "Button": 1, "Delay": 0},
            {"Type": 4, "Action": horizontal_action, "Button": abs(sway), "Delay": 5},
            {"Type": 5, "Action": "up", "Button": vertical, "Delay": delay},  # "up" moves down
            {"Type": 4, "Action": horizontal_action, "Button": 0, "Delay": 0},
            {"Type": 5, "Action": "up", "Button": 0, "Delay": 0},
        ]
    return {"ShootName": "shoot_gun_name_%d" % gun, "Version": 64, "Events": events}


PALETTE = ["FFFF0000", "FFFF8000", "FFFFFF00", "FF80FF00", "FF00FF00", "FF00FF80", "FF00FFFF",
           "FF0080FF", "FF0000FF", "FF8000FF", "FFFF00FF", "FFFF0080", "FFFFFFFF", "FFC0C0C0",
           "FF808080", "FF404040", "FF800000", "FF008000", "FF000080", "FF804000"]


def colour_options():
    return {"coloroptioninfo": {
        "palletDialogcoloroption": [{"color": c} for c in PALETTE],
        "palletDialogcoloroption_selectitem": 0,
        "palletDialogcollectcoloroption": [{"color": "FFFFFFFF", "UserData": ""}] * 20,
        "palletDialogcollectcoloroption_selectitem": -1,
    }}


def audio_file():
    values = [(9, 0, 0), (0, 9, 0), (0, 0, 9), (9, 5, 0)]
    info = {"nAudioStyle": 0}
    for i in range(4):
        info["nStyleName%d" % (i + 1)] = "music_style_name_%d" % (i + 1)
        info["nStyleR%d" % i], info["nStyleG%d" % i], info["nStyleB%d" % i] = values[i]
    return {"Device": {"AudioLightInfo": info}}


def screen_frames():
    return {"Frame": [{"PenColor": {"Red": 255, "Green": 255, "Blue": 255},
                       "BkGroundColor": {"Red": 0, "Green": 0, "Blue": 0},
                       "SaveFameDir": "ScreenFamres/0.bmp"}]}


def write_bitmap(path, width=160, height=80):
    """A 32-bit top-down BMP (the layout of the frame pictures): a hue gradient with a white
    frame and a dark ring in the middle."""
    rows = []
    cx, cy = width / 2, height / 2
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = spectrum(x / width)
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if x < 2 or y < 2 or x >= width - 2 or y >= height - 2:
                r, g, b = 255, 255, 255
            elif 20 <= d <= 26:
                r, g, b = 16, 16, 16
            row += bytes((b, g, r, 255))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 32, 0, len(data), 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_json("DefaultKeyboard.Json", keyboard_profile())
    write_json("DefaultMouse.Json", mouse_profile())
    write_json("DefaultMousePad.Json", pad_profile())
    write_json("DefaultHeadset.Json", headset_profile())
    write_json("default_light.json", default_light())
    write_json("vanto_light.config", light_config())
    for name, frames in effect_files().items():
        write_json("light/%s.light" % name, {"LEDEffectList": frames})
    write_json("macro.config", {"MacroInfo": []})
    write_json("vanto_macro.config", {"MacroInfo": []})
    write_json("AudioFile.json", audio_file())
    write_json("color_option_info.config", colour_options())
    for gun in range(4):
        write_json("ShootData_%d.Shoot" % gun, shoot_pattern(gun))
    write_json("ScreenFrame.json", screen_frames())
    write_bitmap(os.path.join(OUT, "midefault.bmp"))
    restyle_all()
    print("wrote %d JSON files and midefault.bmp into %s" % (len(written_json), OUT))


if __name__ == "__main__":
    sys.exit(main())
