// Which lighting controls each kind and mode offers, checked on the panel built from its skin.

#include "LightTestSupport.h"

#include "editors/light/LightLayout.h"
#include "ui/Container.h"

namespace quorix {
namespace {

using lighttest::MakePanel;

// E 7 C B S: enabled flags; D and M: '1', '0' or '-' (left as it was); extra: keyboard
// columns as letters: l light_color_layout off, h speed layout hidden, z ZZCC shown,
// c custom shown, a audio mode shown, t music tab; texts: first direction text or "".
struct Case {
    // Lighting kind handed to MakePanel; only rows with kind 1 also have their keyboard columns
    // checked.
    int kind;
    int mode;
    // Five '1'/'0' flags read by index 0 to 4; index 2 drives both deng_color_layout and
    // colorpallet_layout, so six controls share five flags.
    const char* e7cbs;
    // Compared only against '1', so both '0' and '-' expect deng_fx_layout disabled; '-' passes
    // only because the test disables that control before the mode is selected.
    char d;
    // Compared against '0', so '1' and '-' both expect deng_same_mode visible; '-' relies on the
    // test having shown it beforehand.
    char m;
    // Letters are tested by membership, so their order does not matter; "" expects
    // light_color_layout enabled, the speed layout visible, the ZZCC, custom and audio layouts
    // hidden and tab 0 selected.
    const char* extra;
    // Compared with the text key of deng_FXL_check, and only for kind 1, so the other kinds carry
    // nullptr.
    const char* firstText;
};

// Text key expected on deng_FXL_check for most keyboard modes.
constexpr const char* kRL = "light_set_right_to_left_text";

// Each row is checked on a fresh panel. For example {1, 3, "10011", '0', '1', "l", kRL} expects
// the effect layout enabled, the 7-colour check and the colour and palette layouts disabled, light
// and speed enabled, the fx layout disabled, same mode shown and light_color_layout disabled.
const Case kCases[] = {
    // Keyboard.
    {1, 1, "11110", '0', '1', "", kRL},
    {1, 2, "11111", '0', '1', "", kRL},
    {1, 23, "11111", '0', '1', "", kRL},
    {1, 3, "10011", '0', '1', "l", kRL},
    {1, 4, "11111", '0', '0', "", kRL},
    {1, 8, "11111", '0', '0', "", kRL},
    {1, 11, "11111", '0', '0', "", kRL},
    {1, 30, "11111", '0', '0', "", kRL},
    {1, 9, "11111", '1', '0', "", kRL},
    {1, 13, "11111", '1', '0', "", "light_set_clockwise_text"},
    {1, 24, "11111", '1', '0', "", "light_set_clockwise_text"},
    {1, 14, "10011", '1', '0', "", "light_set_down_to_up_text"},
    {1, 15, "10011", '0', '0', "l", kRL},
    {1, 26, "10011", '0', '0', "l", kRL},
    {1, 16, "11110", '0', '0', "", kRL},
    {1, 17, "10011", '0', '0', "hzl", kRL},
    {1, 18, "10010", '1', '0', "l", "light_set_outside_to_inside_text"},
    {1, 19, "10110", '0', '0', "ch", kRL},
    {1, 20, "10000", '0', '1', "", kRL},
    {1, 21, "11110", '1', '0', "hat", kRL},
    {1, 22, "10010", '0', '0', "l", kRL},
    {1, 27, "10011", '0', '0', "", kRL},
    {1, 29, "11111", '1', '0', "", "light_set_up_to_down_text"},
    {1, 0, "10000", '0', '0', "", kRL},
    {1, 28, "10000", '0', '0', "", kRL},
    {1, 31, "10000", '0', '0', "", kRL},
    // Mouse.
    {2, 0, "11111", '1', '0', "", nullptr},
    {2, 5, "11111", '1', '0', "", nullptr},
    {2, 1, "10011", '0', '1', "", nullptr},
    {2, 2, "11111", '0', '1', "", nullptr},
    {2, 6, "11111", '0', '1', "", nullptr},
    {2, 3, "10110", '0', '1', "", nullptr},
    {2, 7, "10011", '0', '0', "", nullptr},
    {2, 9, "10000", '0', '1', "", nullptr},
    {2, 10, "10000", '0', '0', "", nullptr},
    // Mouse pad and headset.
    {3, 0, "11111", '1', '0', "", nullptr},
    {3, 1, "10011", '0', '1', "", nullptr},
    {3, 4, "11111", '0', '1', "", nullptr},
    {3, 3, "10110", '0', '1', "", nullptr},
    {3, 8, "10000", '0', '1', "", nullptr},
    {3, 5, "10000", '0', '0', "", nullptr},
    {7, 2, "11111", '0', '1', "", nullptr},
    {4, 8, "10000", '0', '1', "", nullptr},
    // The further lighting kind leaves direction and same mode alone.
    {5, 0, "11111", '-', '-', "", nullptr},
    {5, 1, "10110", '-', '-', "", nullptr},
    {5, 4, "10011", '-', '-', "", nullptr},
    {5, 6, "10000", '-', '-', "", nullptr},
};

// A missing control records a failure and yields false, so the comparison that follows also fails
// instead of dereferencing null.
bool Enabled(CLightControlUI& p, const char* name) {
    CControlUI* c = p.FindControl(name);
    EXPECT_NE(c, nullptr) << name;
    return c && c->IsEnabled();
}
// Same lookup as Enabled, reporting visibility instead.
bool Visible(CLightControlUI& p, const char* name) {
    CControlUI* c = p.FindControl(name);
    EXPECT_NE(c, nullptr) << name;
    return c && c->IsVisible();
}

TEST(LightLayout, EveryKindAndModeShowsAndEnablesItsControls) {
    for (const Case& c : kCases) {
        // All cases run in one test, so the trace stamps each failure with the kind and mode it
        // came from.
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode));
        // A new panel for each case keeps one mode's changes from leaking into the next.
        auto panel = MakePanel(c.kind);
        CLightControlUI& p = *panel;
        // With same mode allowed, its visibility depends only on the mode; the next test shows
        // that it is hidden otherwise.
        p.SetSameModeAllowed(true);
        // Marks to see what a kind leaves alone.
        p.FindControl("deng_fx_layout")->SetEnabled(false);
        p.FindControl("deng_same_mode")->SetVisible(true);
        // The mode is selected after the marks are set, so the checks below see only what
        // SelectMode changed.
        p.SelectMode(c.mode);

        // Flags in order: effect layout, 7-colour check, colour and palette, light, speed.
        EXPECT_EQ(Enabled(p, "lighteffect_layout"), c.e7cbs[0] == '1');
        EXPECT_EQ(Enabled(p, "deng_7color_check"), c.e7cbs[1] == '1');
        EXPECT_EQ(Enabled(p, "deng_color_layout"), c.e7cbs[2] == '1');
        EXPECT_EQ(Enabled(p, "colorpallet_layout"), c.e7cbs[2] == '1');
        EXPECT_EQ(Enabled(p, "deng_light_layout"), c.e7cbs[3] == '1');
        EXPECT_EQ(Enabled(p, "deng_speed_layout"), c.e7cbs[4] == '1');
        EXPECT_EQ(Enabled(p, "deng_fx_layout"), c.d == '1');  // '-' keeps the mark (off)
        EXPECT_EQ(Visible(p, "deng_same_mode"), c.m != '0');  // '-' keeps the mark (shown)

        // Checked only for the keyboard kind.
        if (c.kind == 1) {
            const std::string extra = c.extra;
            auto has = [&](char x) { return extra.find(x) != std::string::npos; };
            EXPECT_EQ(Enabled(p, "light_color_layout"), !has('l'));
            // Enablement and visibility of deng_speed_layout are separate: mode 17, "10011" with
            // "hzl", expects it enabled but hidden.
            EXPECT_EQ(Visible(p, "deng_speed_layout"), !has('h'));
            EXPECT_EQ(Visible(p, "light_combo_ZZCCmodeSelectLayout"), has('z'));
            EXPECT_EQ(Visible(p, "lightcustom_layout"), has('c'));
            EXPECT_EQ(Visible(p, "light_combo_AudiomodeSelectLayout"), has('a'));
            // dynamic_cast yields null if the control is not a tab layout; the ASSERT then ends
            // the test before GetCurSel is called on null.
            auto* tab = dynamic_cast<CTabLayoutUI*>(p.FindControl("light_color_tablayout"));
            ASSERT_NE(tab, nullptr);
            // 't' selects tab 1; only keyboard mode 21 has it.
            EXPECT_EQ(tab->GetCurSel(), has('t') ? 1 : 0);
            EXPECT_EQ(p.FindControl("deng_FXL_check")->GetTextKey(), c.firstText);
        }
    }
}

TEST(LightLayout, SameModeIsHiddenWhileOnlyOneDeviceIsConnected) {
    // Modes that offer the button: keyboard 1 and 20, mouse 9, pad 8.
    for (auto [kind, mode] : {std::pair{1, 1}, {1, 20}, {2, 9}, {3, 8}}) {
        auto panel = MakePanel(kind);
        panel->SelectMode(mode);
        EXPECT_FALSE(panel->FindControl("deng_same_mode")->IsVisible()) << kind << "/" << mode;
        // Allowing and then disallowing toggles the button both ways on the same panel without
        // selecting the mode again.
        panel->SetSameModeAllowed(true);
        EXPECT_TRUE(panel->FindControl("deng_same_mode")->IsVisible()) << kind << "/" << mode;
        panel->SetSameModeAllowed(false);
        EXPECT_FALSE(panel->FindControl("deng_same_mode")->IsVisible()) << kind << "/" << mode;
    }
}

TEST(LightLayout, SliderMaximaAndKindsOfDevices) {
    // The keyboard sliders go to 5; every other kind listed below goes to 4.
    EXPECT_EQ(LightBrightnessMax(1), 5);
    EXPECT_EQ(LightSpeedMax(1), 5);
    for (int kind : {2, 3, 4, 7}) {
        EXPECT_EQ(LightBrightnessMax(kind), 4);
        EXPECT_EQ(LightSpeedMax(kind), 4);
    }
    EXPECT_EQ(LightKindOfDevice(9), 1);
    EXPECT_EQ(LightKindOfDevice(6), 2);
    EXPECT_EQ(LightKindOfDevice(3), 3);
    EXPECT_EQ(LightKindOfDevice(7), 7);
    // A device value that is not listed yields kind 0.
    EXPECT_EQ(LightKindOfDevice(42), 0);
}

}  // namespace
}  // namespace quorix
