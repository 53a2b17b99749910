// The lighting editor's edits against devices on the simulator.

#include "LightTestSupport.h"

#include <cstring>
#include <functional>

#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/SelectPanelUI.h"

namespace quorix {
namespace {

using namespace lighttest;

// The four words returned hold 16 bytes; the setting is read from their start, so it must fit in
// those 16 bytes.
LightSetting RecordOf(CZentraUSBDevice& d) {
    const auto words = d.GetLightRecord();
    uint8_t bytes[16];
    std::memcpy(bytes, words.data(), sizeof bytes);
    LightSetting s;
    std::memcpy(&s, bytes, sizeof s);
    return s;
}

void SetRecord(CZentraUSBDevice& d, const LightSetting& s) {
    // Zeroing the buffer sends any bytes past the setting as zero; the bytes are then split into
    // the four 32-bit words the device call takes.
    uint8_t bytes[16] = {};
    std::memcpy(bytes, &s, sizeof s);
    uint32_t w[4];
    std::memcpy(w, bytes, sizeof bytes);
    d.SetLightRecord(w[0], w[1], w[2], w[3]);
}

// Lets the writes finish and the panel collect them.
void Settle(CLightControlUI& panel) {
    // Results are only collected by Tick once every queued write has finished; an ASSERT in a
    // helper ends the helper, not the test.
    ASSERT_TRUE(panel.WriteQueue().WaitIdle());
    panel.Tick();
}

// The start record is stored before the panel is made and attached, so the panel shows it from the
// first attach; the destructor detaches the panel before the device goes away.
struct Fixture {
    SimDevice dev;
    std::unique_ptr<CLightControlUI> panel;
    explicit Fixture(int kind, LightSetting start = {}) : dev(kind) {
        SetRecord(*dev.device, start);
        panel = MakePanel(kind);
        panel->Attach(dev.device.get());
    }
    ~Fixture() { panel->Detach(); }
};

// Text is clamped to 0..255: leading spaces are skipped, trailing junk after digits is ignored,
// empty or non-numeric text gives 0, and numbers too large for any integer saturate by their sign.
TEST(LightControl, ColourTextIsClampedToAByte) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0},     {"7", 7},       {"255", 255}, {"256", 255}, {"300", 255},
        {"-1", 0},    {"-300", 0},    {"", 0},      {"  12", 12}, {"abc", 0},
        {"99999999999999999999999", 255}, {"-99999999999999999999999", 0}, {"12abc", 12},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ClampColorText(text), expected) << '"' << text << '"';
}

// Each case uses a fresh fixture starting at 10, 20, 30 with the colour cycle on; killfocus
// commits the typed text.
TEST(LightControl, ColourEditsStoreTheClampedValueAndShowIt) {
    struct EditCase {
        const char* edit;
        const char* typed;
        const char* shown;
        uint8_t r, g, b;
    };
    // E.g. "300" in the green edit is shown as "255" and stored as 10, 255, 30, with the other two
    // channels kept.
    const EditCase cases[] = {
        {"deng_edit_G", "300", "255", 10, 255, 30},
        {"deng_edit_R", "", "0", 0, 20, 30},
        {"deng_edit_B", "-5", "0", 10, 20, 0},
        {"deng_edit_B", "128", "128", 10, 20, 128},
        {"deng_edit_R", "123456789012345678901", "255", 255, 20, 30},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
        LightSetting start;
        start.mode = 1, start.red = 10, start.green = 20, start.blue = 30, start.multiColor = 1;
        Fixture f(light_kind::kKeyboard, start);
        SetText(*f.panel, c.edit, c.typed);
        Send(*f.panel, c.edit, "killfocus");
        Settle(*f.panel);
        EXPECT_EQ(Text(*f.panel, c.edit), c.shown);
        const LightSetting s = RecordOf(*f.dev.device);
        EXPECT_EQ(s.red, c.r);
        EXPECT_EQ(s.green, c.g);
        EXPECT_EQ(s.blue, c.b);
        // Any committed colour edit turns the colour cycle off.
        EXPECT_EQ(s.multiColor, 0);
        auto* palette = dynamic_cast<CColorPaletteUI*>(f.panel->FindControl("deng_Color_Pallet"));
        // The palette follows the clamped channels, not the typed text.
        EXPECT_EQ(palette->GetSelectColor(), LightUiColor(c.r, c.g, c.b));
    }
}

TEST(LightControl, ChoosingAColourTurnsTheColourCycleOff) {
    LightSetting start;
    start.mode = 2, start.multiColor = 1, start.brightness = 3;
    // The same outcome is checked for a palette change and for a swatch click.
    for (const char* how : {"palette", "swatch"}) {
        SCOPED_TRACE(how);
        Fixture f(light_kind::kKeyboard, start);
        EXPECT_TRUE(Selected(*f.panel, "deng_7color_check"));
        UiColor chosen;
        if (std::string(how) == "palette") {
            // With 0xFF12A0C8 the red edit must show 0x12, that is "18", per the check at the end
            // of the loop.
            chosen = 0xFF12A0C8;
            dynamic_cast<CColorPaletteUI*>(f.panel->FindControl("deng_Color_Pallet"))->SetSelectColor(chosen);
            Send(*f.panel, "deng_Color_Pallet", "colorchanged", chosen);
        } else {
            // Swatch 3 is read before the click on color_option_3, which must apply that same
            // colour.
            chosen = f.panel->SwatchColor(3);
            Send(*f.panel, "color_option_3", "click");
        }
        Settle(*f.panel);
        const LightSetting s = RecordOf(*f.dev.device);
        EXPECT_EQ(s.multiColor, 0);
        EXPECT_EQ(LightUiColor(s.red, s.green, s.blue), chosen);
        EXPECT_EQ(s.brightness, 3);  // the rest of the record is kept
        EXPECT_FALSE(Selected(*f.panel, "deng_7color_check"));
        EXPECT_EQ(f.panel->FindControl("deng_colordp_btn")->GetBkColor(), chosen);
        EXPECT_EQ(Text(*f.panel, "deng_edit_R"), std::to_string((chosen >> 16) & 0xFF));
    }
}

// Several edits are sent before any write has finished, so the check is that later writes do not
// undo earlier ones.
TEST(LightControl, EachEditChangesOneFieldAndLeavesTheSynchronisedEffect) {
    LightSetting start;
    start.mode = 2, start.brightness = 1, start.speed = 1, start.direction = 0, start.red = 9;
    Fixture f(light_kind::kKeyboard, start);
    CZentraUSBDevice& d = *f.dev.device;

    // The light stream is suspended first to show that a brightness change resumes it.
    d.CommandLink().SetLightStreamSuspended(true);
    dynamic_cast<CSliderUI*>(f.panel->FindControl("deng_light_slider"))->SetValue(4);
    Send(*f.panel, "deng_light_slider", "valuechanged", 4);
    EXPECT_FALSE(d.CommandLink().LightStreamSuspended());
    Send(*f.panel, "deng_speed_slider", "valuechanged", 5);
    // Selecting the left direction option stores direction 1.
    Send(*f.panel, "deng_FXL_check", "selectchanged");
    Send(*f.panel, "light_combo_modeSelect", "itemselect", 9);
    Settle(*f.panel);  // edits made before earlier ones reached the device are all kept
    LightSetting s = RecordOf(d);
    EXPECT_EQ(s.brightness, 4);
    EXPECT_EQ(s.speed, 5);
    EXPECT_EQ(s.direction, 1);
    EXPECT_EQ(s.mode, 9);
    EXPECT_EQ(s.red, 9);
    EXPECT_TRUE(Selected(*f.panel, "deng_FXL_check"));
    EXPECT_TRUE(f.panel->FindControl("deng_fx_layout")->IsEnabled());  // mode 9 lays out again

    Send(*f.panel, "deng_FXR_check", "selectchanged");
    // The option is selected directly and the selectchanged notice is sent by hand, so the panel
    // reacts as if the user had ticked it.
    dynamic_cast<COptionUI*>(f.panel->FindControl("deng_7color_check"))->Selected(true, false);
    Send(*f.panel, "deng_7color_check", "selectchanged");
    Settle(*f.panel);
    s = RecordOf(d);
    // Selecting the right option sets direction back to 0 and clears the left option.
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.multiColor, 1);
    EXPECT_FALSE(Selected(*f.panel, "deng_FXL_check"));
}

TEST(LightControl, ShowingARecordFillsTheControls) {
    LightSetting s;
    // Mode 21 with the colour cycle on and colour 1, 2, 3 shows direction as the left option and
    // the colour tab at index 1.
    s.mode = 21, s.brightness = 2, s.speed = 4, s.direction = 1, s.multiColor = 1, s.red = 1, s.green = 2, s.blue = 3;
    Fixture f(light_kind::kKeyboard, s);
    const LightControlValues v = f.panel->ReadControls();
    EXPECT_EQ(v.mode, 21);
    EXPECT_EQ(v.brightness, 2);
    EXPECT_EQ(v.speed, 4);
    EXPECT_EQ(v.red, "1");
    EXPECT_EQ(v.green, "2");
    EXPECT_EQ(v.blue, "3");
    // The palette colour packs the channels with an alpha byte of 0xFF, so 1, 2, 3 become
    // 0xFF010203.
    EXPECT_EQ(v.paletteColor, 0xFF010203u);
    EXPECT_TRUE(v.multiColor);
    EXPECT_TRUE(Selected(*f.panel, "deng_FXL_check"));
    EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(f.panel->FindControl("light_color_tablayout"))->GetCurSel(), 1);
    // The keyboard's mode list came from the device's default light file.
    auto* combo = dynamic_cast<CComboUI*>(f.panel->FindControl("light_combo_modeSelect"));
    // The mode list has 31 entries, entry 0 is hidden and entry 1 carries the static mode's name;
    // the brightness slider tops out at 5.
    ASSERT_EQ(combo->GetCount(), 31);
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), "light_mode_static");
    EXPECT_FALSE(combo->GetItemAt(0)->IsVisible());
    EXPECT_EQ(dynamic_cast<CSliderUI*>(f.panel->FindControl("deng_light_slider"))->GetMaxValue(), 5);
}

TEST(LightControl, ChangesMadeElsewhereAreFollowed) {
    Fixture f(light_kind::kMousePad);
    LightSetting other;
    other.mode = 4, other.red = 200;
    // The record is changed on the device directly, without the panel; the next Tick must pick it
    // up.
    SetRecord(*f.dev.device, other);  // e.g. a profile switch or the same-mode command
    f.panel->Tick();
    EXPECT_EQ(f.panel->ReadControls().mode, 4);
    EXPECT_EQ(Text(*f.panel, "deng_edit_R"), "200");
    // On the mouse pad the speed slider tops out at 4.
    EXPECT_EQ(dynamic_cast<CSliderUI*>(f.panel->FindControl("deng_speed_slider"))->GetMaxValue(), 4);
}

TEST(LightControl, AudioModeThreeDisablesTheAudioColours) {
    Fixture f(light_kind::kKeyboard);
    AudioLightSetting a;
    a.audioMode = 1, a.colorType = 1, a.fgRed = 5, a.sevenColor = 1;
    // Music mode 1 with the foreground colour and the cycle on leaves both colour layouts enabled.
    ASSERT_TRUE(f.panel->ShowAudio(a));
    EXPECT_TRUE(f.panel->FindControl("light_audiocolor_layout")->IsEnabled());
    EXPECT_TRUE(f.panel->FindControl("audiocolorpallet_layout")->IsEnabled());
    EXPECT_TRUE(Selected(*f.panel, "audio_FgColor_check"));
    EXPECT_TRUE(Selected(*f.panel, "deng_7audiocolor_check"));
    EXPECT_EQ(Text(*f.panel, "deng_audioedit_R"), "5");

    // The combo is moved without a notice, then the itemselect notice is sent, so the panel sees
    // mode 3 as a user choice.
    dynamic_cast<CComboUI*>(f.panel->FindControl("light_combo_audiomodeSelect"))->SelectItem(3, false, false);
    Send(*f.panel, "light_combo_audiomodeSelect", "itemselect", 3);
    // The layouts are disabled at once, before any write completes.
    EXPECT_FALSE(f.panel->FindControl("light_audiocolor_layout")->IsEnabled());
    EXPECT_FALSE(f.panel->FindControl("audiocolorpallet_layout")->IsEnabled());
    Settle(*f.panel);
    EXPECT_EQ(f.panel->ShownAudio().audioMode, 3);
}

TEST(LightControl, AudioEditsChangeTheColourTheOptionsName) {
    Fixture f(light_kind::kKeyboard);
    AudioLightSetting a;
    a.audioMode = 0, a.colorType = 1, a.sevenColor = 1, a.bkBlue = 7;
    ASSERT_TRUE(f.panel->ShowAudio(a));
    // "999" is clamped to "255" on killfocus, and a foreground edit also turns the colour cycle
    // off.
    SetText(*f.panel, "deng_audioedit_G", "999");
    Send(*f.panel, "deng_audioedit_G", "killfocus");
    EXPECT_EQ(Text(*f.panel, "deng_audioedit_G"), "255");
    EXPECT_EQ(f.panel->ShownAudio().fgGreen, 255);
    EXPECT_EQ(f.panel->ShownAudio().sevenColor, 0);  // a foreground colour ends the cycle

    // Switch to the background: the edits show it, the cycle option is off limits.
    dynamic_cast<COptionUI*>(f.panel->FindControl("audio_BkColor_check"))->Selected(true, false);
    // Both options are set by hand before the notice so the panel reads a consistent choice:
    // background on, foreground off.
    dynamic_cast<COptionUI*>(f.panel->FindControl("audio_FgColor_check"))->Selected(false, false);
    Send(*f.panel, "audio_BkColor_check", "selectchanged");
    EXPECT_EQ(f.panel->ShownAudio().colorType, 0);
    // The edits now show the background colour, e.g. bkBlue 7 in the blue edit, and the cycle
    // option is disabled.
    EXPECT_EQ(Text(*f.panel, "deng_audioedit_B"), "7");
    EXPECT_FALSE(f.panel->FindControl("deng_7audiocolor_check")->IsEnabled());
    Send(*f.panel, "audiocolor_option_0", "click");
    const UiColor swatch = f.panel->FindControl("audiocolor_option_0")->GetBkColor();
    // A background swatch click stores the swatch's red byte, taken as (colour >> 16) & 0xFF, in
    // bkRed.
    EXPECT_EQ(f.panel->ShownAudio().bkRed, (swatch >> 16) & 0xFF);
    Settle(*f.panel);
    // The device's 12 stored bytes are read back into a setting and must equal what the panel
    // shows.
    const auto words = f.dev.device->GetAudioLightInfo();
    uint8_t bytes[12];
    std::memcpy(bytes, words.data(), sizeof bytes);
    AudioLightSetting stored;
    std::memcpy(static_cast<void*>(&stored), bytes, sizeof stored);
    EXPECT_EQ(stored, f.panel->ShownAudio());
}

// The music settings shown follow the device's profile: after a switch (LoadProfile) and
// after the factory settings (ReloadProfile) the panel shows the new profile's.
TEST(LightControl, MusicSettingsFollowTheLoadedProfile) {
    Fixture f(light_kind::kKeyboard);
    CZentraUSBDevice& d = *f.dev.device;
    // The setting the device starts with is the factory one, and the panel shows it from the
    // start.
    const AudioLightSetting factory = AudioLightFromWords(d.GetAudioLightInfo());
    ASSERT_EQ(f.panel->ShownAudio(), factory);
    AudioLightSetting saved = factory;
    // Saved differs from factory in mode (2 becomes 1, anything else becomes 2) and in fgRed,
    // which wraps in a byte: 200 + 77 gives 21.
    saved.audioMode = factory.audioMode == 2 ? 1 : 2;
    saved.fgRed = uint8_t(factory.fgRed + 77);
    const auto words = AudioLightToWords(saved);
    d.SetAudioLightInfo(words[0], words[1], words[2]);
    ASSERT_TRUE(d.SaveProfile());
    struct Step {
        const char* name;
        std::function<void()> load;
        AudioLightSetting expected;
    } steps[] = {
        {"LoadProfile", [&] { d.LoadProfile(); }, saved},
        {"ReloadProfile", [&] { ASSERT_TRUE(d.ReloadProfile()); }, factory},
    };
    // Each load is followed by Tick; LoadProfile must bring back the saved setting and
    // ReloadProfile the factory one.
    for (const Step& step : steps) {
        step.load();
        f.panel->Tick();
        EXPECT_EQ(f.panel->ShownAudio(), step.expected) << step.name;
        EXPECT_EQ(Text(*f.panel, "deng_audioedit_R"), std::to_string(step.expected.fgRed)) << step.name;
    }
}

TEST(LightControl, MissingMusicControlsAreReportedWithTheirTexts) {
    UseSkin();
    // With no child controls, the music calls fail with these error texts, including the leading
    // space of the first message.
    CLightControlUI bare;  // no children at all
    std::string error;
    EXPECT_FALSE(bare.ShowAudio(AudioLightSetting{}, &error));
    EXPECT_EQ(error, " SetAudioLightInfo control is NULL");
    AudioLightSetting out;
    EXPECT_FALSE(bare.ReadAudio(true, out, &error));
    EXPECT_EQ(error, "GetAudioLightInfo control is NULL");
    // The other controls are simply skipped.
    bare.ShowLightSetting(LightSetting{});
    // Reading back gives mode -1 and an opaque black palette colour.
    EXPECT_EQ(bare.ReadControls().mode, -1);
    EXPECT_EQ(bare.ReadControls().paletteColor, 0xFF000000u);
}

// A drag over the palette: every move shows the colour at once; the device gets at most one
// write at a time, the newest colour wins, and the final colour is what stays.
TEST(LightControl, PaletteDragKeepsOneWriteInFlightAndStoresTheFinalColour) {
    // The same drag is run on the keyboard and on the mouse pad.
    for (int kind : {light_kind::kKeyboard, light_kind::kMousePad}) {
        SCOPED_TRACE(kind);
        LightSetting start;
        start.mode = 1, start.multiColor = 1;
        Fixture f(kind, start);
        f.dev.sim->SetTiming(f.dev.product, SimTiming::Usb);  // 1 ms per report
        auto* palette = dynamic_cast<CColorPaletteUI*>(f.panel->FindControl("deng_Color_Pallet"));
        // Press and release bracket the drag, so the moves in between count as one drag.
        palette->OnUserPress();
        UiColor colour = 0;
        for (int i = 0; i < 60; ++i) {
            // Move i has red i * 4, green 255 - i and blue 0x40; the last move, i = 59, gives 236,
            // 196, 0x40.
            colour = LightUiColor(uint8_t(i * 4), uint8_t(255 - i), 0x40);
            palette->SetSelectColor(colour);
            Send(*f.panel, "deng_Color_Pallet", "colorchanged", colour);
            EXPECT_EQ(f.panel->FindControl("deng_colordp_btn")->GetBkColor(), colour);  // shown at once
        }
        palette->OnUserRelease();
        Send(*f.panel, "deng_Color_Pallet", "colorchangeend", colour);
        Settle(*f.panel);

        CLightControlUI& p = *f.panel;
        // The keyboard and the pad both send their settings record, one write at a time.
        EXPECT_EQ(p.WriteQueue().MostRunningAtOnce(), 1);
        EXPECT_LE(p.WriteQueue().Started(), p.WriteQueue().Submitted());
        // The simulator's bracket depth never goes above one, so no two device writes overlap.
        EXPECT_LE(f.dev.sim->Counters(f.dev.model).maxDepth, 1u);  // brackets never overlap
        const LightSetting s = RecordOf(*f.dev.device);
        EXPECT_EQ(LightUiColor(s.red, s.green, s.blue), colour);
        EXPECT_EQ(s.multiColor, 0);
        EXPECT_EQ(p.LastWriteResult(), 1);
        // The device got the final colour too (its settings record: mode, brightness, speed,
        // direction, colour cycle, red, green, blue from byte 1).
        const std::vector<uint8_t> record = f.dev.sim->SettingsRecord(f.dev.model, 0);
        // The record needs nine bytes: mode at byte 1 up to blue at byte 8, with the colour cycle
        // at byte 5.
        ASSERT_GE(record.size(), 9u);
        EXPECT_EQ(LightUiColor(record[6], record[7], record[8]), colour);
        EXPECT_EQ(record[5], 0);
    }
}

// Mode, brightness, speed and direction reach the simulated keyboard's settings record.
TEST(LightControl, KeyboardEditsReachTheSettingsRecord) {
    LightSetting start;
    start.mode = 2, start.brightness = 1, start.speed = 1, start.direction = 0;
    Fixture f(light_kind::kKeyboard, start);
    struct Step {
        const char* control;
        const char* type;
        WParam value;
        size_t byte;
        uint8_t expected;
    };
    const Step steps[] = {
        {"light_combo_modeSelect", "itemselect", 9, 1, 9},
        {"light_combo_modeSelect", "itemselect", 4, 1, 4},
        {"deng_light_slider", "valuechanged", 3, 2, 3},
        {"deng_speed_slider", "valuechanged", 4, 3, 1},  // the device counts speed down from 5
        {"deng_FXL_check", "selectchanged", 0, 4, 1},
        {"deng_FXR_check", "selectchanged", 0, 4, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.control) + " " + std::to_string(step.value));
        Send(*f.panel, step.control, step.type, step.value);
        Settle(*f.panel);
        EXPECT_EQ(f.panel->LastWriteResult(), 1);
        EXPECT_EQ(f.dev.sim->SettingsRecord(f.dev.model, 0).at(step.byte), step.expected);
    }
}

// Keys chosen with the rubber band in custom mode get the current colour, all in one write.
TEST(LightControl, ChosenKeysTakeTheColourWithOneWrite) {
    LightSetting start;
    // Mode 19 is the custom mode in which chosen keys take the current colour.
    start.mode = 19, start.red = 10, start.green = 20, start.blue = 30;
    Fixture f(light_kind::kKeyboard, start);
    auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(f.dev.device.get());
    // The device tables must be read first so that the key-to-LED map is filled.
    ASSERT_EQ(keyboard->ReadDeviceTables(), 1);
    const KeyMap leds = keyboard->KeyLedMap();

    CSelectPanelUI picture;
    picture.SetName("keyboard_device_key_light");
    // Keys 5 and 7 are chosen, key 9 is added but not chosen.
    for (int k : {5, 7, 9}) {
        auto* b = new CDeviceKeyButtonUI;
        b->SetName("key_" + std::to_string(k));
        b->SetSelected(k != 9);
        picture.Add(b);
    }
    const unsigned beginsBefore = f.dev.sim->Counters(f.dev.model).begins;
    TNotifyUI msg;
    msg.sType = "click_select_end";
    msg.pSender = &picture;
    // The end of the band selection is sent as a click_select_end notice from the key picture.
    f.panel->Notify(msg);
    Settle(*f.panel);

    // Exactly one new write bracket must start for both keys together.
    EXPECT_EQ(f.dev.sim->Counters(f.dev.model).begins, beginsBefore + 1);  // one write
    EXPECT_EQ(f.panel->LastWriteResult(), 1);
    const std::vector<uint8_t> colours = f.dev.sim->ReadArea(f.dev.model, SimArea::Colours);
    // The colour area holds three bytes per LED; the map turns a key number into its LED index.
    auto colourOf = [&](int key) {
        const size_t e = leds[size_t(key)];
        return LightUiColor(colours[3 * e], colours[3 * e + 1], colours[3 * e + 2]);
    };
    EXPECT_EQ(colourOf(5), LightUiColor(10, 20, 30));
    EXPECT_EQ(colourOf(7), LightUiColor(10, 20, 30));
    EXPECT_NE(colourOf(9), LightUiColor(10, 20, 30));

    // Outside custom mode the band selects keys and nothing else.
    LightSetting other = start;
    other.mode = 2;
    // The device is switched to mode 2 before the same notice is sent again.
    SetRecord(*f.dev.device, other);
    const unsigned before = f.dev.sim->Counters(f.dev.model).begins;
    f.panel->Notify(msg);
    Settle(*f.panel);
    // No new write bracket may start outside custom mode.
    EXPECT_EQ(f.dev.sim->Counters(f.dev.model).begins, before);
}

TEST(LightControl, FillButtonsColourEveryKeyOfTheGroup) {
    LightSetting start;
    start.mode = 19, start.red = 200, start.green = 100, start.blue = 50;
    Fixture f(light_kind::kKeyboard, start);
    auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(f.dev.device.get());
    ASSERT_EQ(keyboard->ReadDeviceTables(), 1);
    const KeyMap leds = keyboard->KeyLedMap();
    // The bright button fills with the current colour, 200, 100, 50; the off button fills with
    // black.
    for (auto [button, expected] : {std::pair{"custom_bright_color_btn", LightUiColor(200, 100, 50)},
                                    {"custom_off_color_btn", LightUiColor(0, 0, 0)}}) {
        Send(*f.panel, button, "click");
        Settle(*f.panel);
        EXPECT_EQ(f.panel->LastWriteResult(), 1);
        const std::vector<uint8_t> colours = f.dev.sim->ReadArea(f.dev.model, SimArea::Colours);
        for (int key : {0, 30, 60}) {
            const size_t e = leds[size_t(key)];
            // 255 in the key-to-LED map would mean the key has no LED; the keys checked must have
            // one.
            ASSERT_NE(e, size_t(255));
            EXPECT_EQ(LightUiColor(colours[3 * e], colours[3 * e + 1], colours[3 * e + 2]), expected) << button;
        }
    }
}

}  // namespace
}  // namespace quorix
