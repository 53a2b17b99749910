// The headset's audio page on a simulated headset and chip: the two panels built from their
// skin descriptions inside the headset's page, the user's changes sent as the toolkit sends
// them, and what reaches the chip, the headset's settings, the profile file and the panels.

#include "devices/ZentraDO6533Device.h"
#include "devices/keyboard/KeyboardFrameSender.h"
#include "editors/headset/MagicControlUI.h"
#include "editors/headset/Voice6533ControlUI.h"
#include "profiles/DefaultTables.h"
#include "profiles/ProfileData.h"
#include "sim/SimAudioChip.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorix {
namespace {

// Joins the build-time QUORIX_SOURCE_DIR with sub, so sub must start with a slash, as in "/skin/".
std::string Source(const char* sub) { return std::string(QUORIX_SOURCE_DIR) + sub; }

// Fixture with one simulated headset device bound to a simulated audio chip, both audio panels on
// the headset's page, and a temporary user folder for its profiles. Texts passed to the device's
// message function are collected in messages.
class HeadsetPage : public ::testing::Test {
protected:
    void SetUp() override {
        // EnsureUi runs first so that a toolkit application exists before the skin is read and any
        // control is built.
        editortest::EnsureUi();
        CResourceManager::GetInstance().SetResourcePath(Source("/skin/"));
        sim->Plug(SimProduct::Headset);
        headset = std::make_unique<CZentraDO6533Device>(sim);
        ASSERT_TRUE(headset->ApplyPageRow(3));
        headset->SetDeviceFolderName("headset-0000");
        headset->SetFolders(Source("/DefaultData/"), user.Path());
        headset->SetDefaultProfileName("DefaultHeadset");
        DeviceSlot slot;
        slot.kind = uint16_t(DeviceKind::Headset);
        headset->BindSlot(slot);
        headset->SetModelIndex(3);
        headset->SetAudioLibrary(chip);
        headset->SetMessageFunction([this](const std::string& m) { messages.push_back(m); });
        // The panels are given the names the page looks them up by, and they are added before
        // InitPage, LoadProfile and RefreshPage run.
        voice = new CVoice6533ControlUI;
        ASSERT_TRUE(voice->BuildFromSkin());
        voice->SetName("Voice6533ControlItem");
        magic = new CMagicControlUI;
        ASSERT_TRUE(magic->BuildFromSkin());
        magic->SetName("MagicControlItem");
        headset->Add(voice);
        headset->Add(magic);
        headset->InitPage();
        headset->LoadProfile();
        headset->RefreshPage();
        // Clears the calls made while the page loads its profile, so that Sets() in each test
        // shows only what that test's own actions send.
        chip->ClearCalls();
    }
    // Stops the headset's frame sender while headset is still alive, before the fixture's members
    // are destroyed.
    void TearDown() override { headset->FrameSender().Stop(); }

    // A notification from a control of the page, as the main window passes it on.
    void Send(const std::string& name, const std::string& type) {
        TNotifyUI msg;
        msg.sType = type;
        // The notification carries only a type and a sender, and the sender is the page's own
        // control found by name. A misspelt name fails here instead of sending a notification with
        // no sender.
        msg.pSender = headset->FindControl(name);
        ASSERT_NE(msg.pSender, nullptr) << name;
        headset->Notify(msg);
    }
    void Click(const std::string& option) {  // an option the user clicks: its state flips first
        auto* o = dynamic_cast<COptionUI*>(headset->FindControl(option));
        ASSERT_NE(o, nullptr) << option;
        // An option without a group toggles. An option in a group can only become selected, as a
        // click on a radio option does.
        o->Selected(o->GetGroup().empty() ? !o->IsSelected() : true, false);
        Send(option, "selectchanged");
    }
    void Slide(const std::string& slider, int value) {
        auto* s = dynamic_cast<CSliderUI*>(headset->FindControl(slider));
        ASSERT_NE(s, nullptr) << slider;
        s->SetValue(value);
        Send(slider, "valuechanged");
    }
    std::vector<std::string> Sets() const {
        std::vector<std::string> out;
        // Keeps only the PropertyControl set calls, as "property=value" in the order the chip got
        // them, so each case can compare the whole list with its expectation.
        for (const SimAudioCall& c : chip->Calls())
            if (c.call == "PropertyControl" && c.direction == kAudioSet) out.push_back(c.property + "=" + std::to_string(c.value));
        return out;
    }
    // The stored profile as it is on disk now.
    HeadsetSystemSetStages Stored() {
        // A new profile object reads the file each time, so the result shows only what the headset
        // has written to disk and nothing it holds in memory.
        CDo6533Profiledata p;
        p.LoadDocument(headset->GetProfileName());
        return p.GetSystemSetStages();
    }
    // Prints the int32 with the same bits as f, which is how the chip's call log records a float
    // property. Float(0.37f) therefore gives the decimal of 0.37f's bit pattern, not "0.37".
    static std::string Float(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return std::to_string(v);
    }

    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    // chip is built from sim, so sim must stay declared above it: members are initialised in
    // declaration order.
    std::shared_ptr<SimAudioChip> chip = std::make_shared<SimAudioChip>(sim);
    testing::TempFolder user;
    std::unique_ptr<CZentraDO6533Device> headset;
    CVoice6533ControlUI* voice = nullptr;
    CMagicControlUI* magic = nullptr;
    std::vector<std::string> messages;
};

// The calls expected for preset n, which counts from 1: first the equaliser is enabled, then
// EQ_Slider1..10 take row n-1 of EqPresetTable. Preset 3 uses row 2, and the tests expect that
// row's first band to be 10.
std::vector<std::string> PresetSets(int n) {
    std::vector<std::string> out = {"Enable_EQ_GFX=1"};
    const auto& row = EqPresetTable()[size_t(n - 1)];
    for (int b = 0; b < 10; ++b) out.push_back("EQ_Slider" + std::to_string(b + 1) + "=" + std::to_string(row[size_t(b)]));
    return out;
}

// The cases run in order on one page and build on each other. "microphone on again" unmutes what
// "microphone off" muted, and "effect 3" needs the changer that the case before it turned on.
TEST_F(HeadsetPage, OperationsReachTheChipTheSettingsAndTheProfile) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sets;
        std::function<void(const HeadsetSystemSetStages&)> check;  // on the stored profile
    } cases[] = {
        {"preset 5: ten zero bands after the switch", [&] { Click("6533_eq_option_5"); }, PresetSets(5),
         [&](const HeadsetSystemSetStages& s) {
             EXPECT_EQ(s.eqType, 5);
             EXPECT_EQ(voice->ShownEqPreset(), 5);
             EXPECT_FALSE(voice->IsCustomEqEnabled());
         }},
        {"preset 3", [&] { Click("6533_eq_option_3"); }, PresetSets(3),
         [&](const HeadsetSystemSetStages& s) {
             EXPECT_EQ(s.eqType, 3);
             EXPECT_EQ(voice->GetEqSliderValue(0), 10);
         }},
        {"microphone level 37 as the float 0.37", [&] { Slide("6533_MicIn_slider", 37); },
         {"VolumeScalarControl=" + Float(0.37f)},
         [&](const HeadsetSystemSetStages& s) {
             // The slider value is divided by 100 for the chip: 37 is stored as the integer 37 and
             // sent as the float 0.37.
             EXPECT_EQ(s.micInValue, 37);
             EXPECT_FLOAT_EQ(chip->FloatValue("VolumeScalarControl"), 0.37f);
         }},
        {"monitor level 12", [&] { Slide("6533_MicMoniter_slider", 12); }, {"AAVolumeScalarControl=" + Float(0.12f)},
         [&](const HeadsetSystemSetStages& s) { EXPECT_EQ(s.micMonitorValue, 12); }},
        {"microphone off", [&] { voice->SetMicInOption(true); Click("6533_MicIn_option"); }, {"MuteControl=1"},
         [&](const HeadsetSystemSetStages& s) {
             // SetMicInOption(true) puts the option on first, so the click turns it off. Muting
             // stores micInSelect 0 and sends MuteControl=1.
             EXPECT_EQ(s.micInSelect, 0);
             EXPECT_TRUE(headset->MicMuted());
         }},
        {"microphone on again", [&] { Click("6533_MicIn_option"); }, {"MuteControl=0"},
         [&](const HeadsetSystemSetStages& s) { EXPECT_EQ(s.micInSelect, 1); }},
        {"voice changer on", [&] { magic->ShowMagicEnable(false); Click("magic_enable_option"); }, {"Enable_MAGICVOICE=1", "Enable_MICECHO=0"},
         [&](const HeadsetSystemSetStages& s) {
             // ShowMagicEnable(false) first makes the click switch the changer on. The same click
             // also sends Enable_MICECHO=0.
             EXPECT_EQ(s.magicEnable, 1);
             EXPECT_TRUE(magic->IsMagicLayoutEnabled());
         }},
        {"effect 3", [&] { Click("magic_option_3"); }, {"MagicVoice_Selection=2"},
         [&](const HeadsetSystemSetStages& s) { EXPECT_EQ(s.magicType, 3); }},
    };
    // "effect 3" shows that the chip counts effects from 0 while the profile counts from 1:
    // MagicVoice_Selection=2 goes out and magicType 3 is stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip->ClearCalls();
        c.act();
        EXPECT_EQ(Sets(), c.sets);
        const HeadsetSystemSetStages stored = Stored();
        // After every action the file on disk equals the headset's settings in memory, so each
        // action here stores its change at once.
        EXPECT_EQ(stored, headset->HeadsetSettings());
        c.check(stored);
        // An empty status means no failure text is shown.
        EXPECT_EQ(voice->ShownStatus(), "");
    }
}

TEST_F(HeadsetPage, ABandSliderSwitchesToCustomAndStoresNothing) {
    Click("6533_eq_option_4");
    const HeadsetSystemSetStages before = Stored();
    chip->ClearCalls();
    Slide("6533_eq_hz_slider_2", -7);
    // Slider indices start at 0 and chip properties at 1: hz_slider_2 moves EQ_Slider3, and only
    // that band is sent.
    EXPECT_EQ(Sets(), (std::vector<std::string>{"EQ_Slider3=-7"}));
    // 13 is the custom option, the same one the test below clicks as 6533_eq_option_13. No named
    // custom equaliser is selected, hence -1.
    EXPECT_EQ(voice->ShownEqPreset(), 13);
    EXPECT_EQ(voice->GetCustomEqSelection(), -1);
    EXPECT_TRUE(voice->IsCustomEqEnabled());
    // Moving a band changes only the chip and the panel, so the file still holds preset 4.
    EXPECT_EQ(Stored(), before) << "EqType 4 until something stores the settings";
    EXPECT_EQ(Stored().eqType, 4);
}

TEST_F(HeadsetPage, FailedSetsPutTheControlBack) {
    struct Case {
        const char* property;
        std::function<void()> act;
        std::function<void()> check;
    } cases[] = {
        {"MuteControl", [&] { Click("6533_MicIn_option"); },
         [&] {
             // The option is selected again, meaning the microphone is still on.
             EXPECT_TRUE(voice->GetMicInOption()) << "the option back";
             EXPECT_FALSE(headset->MicMuted());
         }},
        {"VolumeScalarControl", [&] { Slide("6533_MicIn_slider", 55); },
         [&] { EXPECT_EQ(voice->GetMicInLevel(), headset->HeadsetSettings().micInValue); }},
        {"AAVolumeScalarControl", [&] { Slide("6533_MicMoniter_slider", 66); },
         [&] { EXPECT_EQ(voice->GetMicMoniterLevel(), headset->HeadsetSettings().micMonitorValue); }},
    };
    // The microphone starts on, so the MuteControl case's click tries to turn it off.
    voice->SetMicInOption(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const HeadsetSystemSetStages settings = headset->HeadsetSettings(), stored = Stored();
        // From here on, setting this property on the chip fails.
        chip->InjectFault({c.property, kAudioSet, 1});
        c.act();
        c.check();
        // A failed set changes neither the settings in memory nor the file, and it shows
        // hs_audio_failed_text.
        EXPECT_EQ(headset->HeadsetSettings(), settings);
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(voice->ShownStatus(), "hs_audio_failed_text");
    }
}

TEST_F(HeadsetPage, CustomEqualisersKeepTheirValuesWithTheirNames) {
    // Three custom equalisers with their own bands.
    for (int e = 0; e < 3; ++e) {
        // Equaliser e gets bands e*10+b, so eq2's bands are 20..29. SaveCustomEq returns 1 when it
        // keeps one.
        for (int b = 0; b < 10; ++b) voice->SetEqSliderValue(b, e * 10 + b);
        voice->SetCustomEqNameText("eq" + std::to_string(e));
        ASSERT_EQ(headset->SaveCustomEq(), 1);
    }
    EXPECT_EQ(headset->CustomEqNames(), (std::vector<std::string>{"eq0", "eq1", "eq2"}));
    // A name that differs only in case is refused with the message; an empty one with no
    // selection does nothing.
    voice->SetCustomEqNameText("EQ1");
    // "EQ1" matches "eq1" apart from case, so the save button refuses it and message_text_5 is the
    // only message.
    Send("hs_EQ_btn_save", "click");
    EXPECT_EQ(messages, (std::vector<std::string>{"message_text_5"}));
    voice->SetCustomEqNameText("");
    voice->SelectCustomEq(-1);
    // With an empty name and no selection, nothing is saved and the result is -1.
    EXPECT_EQ(headset->SaveCustomEq(), -1);
    // Deleting the first: the second's bands come with it.
    voice->SelectCustomEq(0);
    chip->ClearCalls();
    Send("hs_EQ_btn_delete", "click");
    // Deleting a custom equaliser changes only the list and the profile, and sends no chip set.
    EXPECT_TRUE(Sets().empty()) << "nothing goes to the headset";
    EXPECT_EQ(headset->CustomEqNames(), (std::vector<std::string>{"eq1", "eq2"}));
    // After eq0 is deleted, index 1 is eq2. The itemselect loads its bands, whose first is 2*10+0
    // = 20, and stores the selection index 1.
    voice->SelectCustomEq(1);
    Send("custom_eq_name_combo", "itemselect");
    EXPECT_EQ(headset->EqValues()[0], 20) << "eq2 keeps its own bands";
    EXPECT_EQ(Stored().customEqSelectIndex, 1);
    // Deleting the rest leaves preset 1 and an empty list.
    for (int i = 0; i < 2; ++i) {
        voice->SelectCustomEq(0);
        Send("hs_EQ_btn_delete", "click");
    }
    EXPECT_TRUE(headset->CustomEqNames().empty());
    // With no custom equaliser left, the page falls back to preset 1 and stores it.
    EXPECT_EQ(voice->ShownEqPreset(), 1);
    EXPECT_EQ(Stored().eqType, 1);
}

TEST_F(HeadsetPage, TwentyCustomEqualisersAtMostAndTenBandsAlways) {
    for (int e = 0; e < 20; ++e) {
        voice->SetCustomEqNameText("n" + std::to_string(e));
        ASSERT_EQ(headset->SaveCustomEq(), 1);
    }
    voice->SetCustomEqNameText("one more");
    // The 21st save is refused: the list stays at 20 and the status shows hs_eq_full_text.
    EXPECT_EQ(headset->SaveCustomEq(), -1);
    EXPECT_EQ(voice->ShownStatus(), "hs_eq_full_text");
    EXPECT_EQ(headset->CustomEqNames().size(), 20u);
    // The custom option with no entry selected sends nothing and keeps the index.
    voice->SelectCustomEq(-1);
    const int index = headset->HeadsetSettings().customEqSelectIndex;
    chip->ClearCalls();
    // Clicking the custom option with no entry selected sends no chip set and keeps the stored
    // index. EqValues still holds ten bands.
    Click("6533_eq_option_13");
    EXPECT_TRUE(Sets().empty());
    EXPECT_EQ(headset->HeadsetSettings().customEqSelectIndex, index);
    EXPECT_EQ(headset->EqValues().size(), 10u);
}

}  // namespace
}  // namespace quorix
