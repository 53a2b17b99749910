// One simulator (with its state folder) and one audio chip over two starts of the program: the
// mouse pad's lighting, the headset's equaliser preset and microphone level are in the device
// memory, the chip and the profile files, and both pages show them after the restart.

#include "devices/ZentraDO6533Device.h"
#include "devices/ZentraMousePadDevice.h"
#include "devices/keyboard/KeyboardFrameSender.h"
#include "editors/headset/MagicControlUI.h"
#include "editors/headset/Voice6533ControlUI.h"
#include "sim/SimAudioChip.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Controls.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorix {
namespace {

// Joins the build-time QUORIX_SOURCE_DIR with sub, which must start with a slash.
std::string Source(const char* sub) { return std::string(QUORIX_SOURCE_DIR) + sub; }

// Makes a device of either kind the same way: page row, default and user folders, default profile
// name, slot kind and model index. The result sink is an empty function. EXPECT is used instead of
// ASSERT because gtest's ASSERT macros only work in functions that return void.
template <typename Device>
std::unique_ptr<Device> Make(const std::shared_ptr<SimBackend>& sim, int row, DeviceKind kind, const char* folder,
                             const char* defaultName, int model, const std::string& user) {
    auto d = std::make_unique<Device>(sim);
    EXPECT_TRUE(d->ApplyPageRow(row));
    d->SetDeviceFolderName(folder);
    d->SetFolders(Source("/DefaultData/"), user);
    d->SetDefaultProfileName(defaultName);
    DeviceSlot slot;
    slot.kind = uint16_t(kind);
    d->BindSlot(slot);
    d->SetModelIndex(model);
    d->SetWorkResultSink([] {});
    return d;
}

// Opens channel A of the device's command link on the simulator's command path, where Open returns
// 1 on success. Only then is the link marked as connection type 1 and open. On failure it returns
// false and leaves the link as it was.
bool Open(CZentraUSBDevice& d, SimProduct product) {
    HidChannel& ch = d.CommandLink().ChannelA();
    if (ch.Open(SimBackend::CommandPath(product), true, true, true, false) != 1) return false;
    d.CommandLink().SetConnectionType(1);
    d.CommandLink().SetOpen(true);
    return true;
}

// One start of the program. It makes a new simulator from the state folder, plugs in the pad and
// the headset, makes a chip on that simulator and builds both devices. The destructor saves the
// simulator's state, which is how the next Start sees the device memory of the one before.
struct Start {
    std::shared_ptr<SimBackend> sim;
    std::shared_ptr<SimAudioChip> chip;
    std::unique_ptr<CZentraMousePadDevice> pad;
    std::unique_ptr<CZentraDO6533Device> headset;
    CVoice6533ControlUI* voice = nullptr;

    Start(const std::string& state, const std::string& user) {
        sim = std::make_shared<SimBackend>(state);
        sim->Plug(SimProduct::MousePad);
        sim->Plug(SimProduct::Headset);
        chip = std::make_shared<SimAudioChip>(sim);
        pad = Make<CZentraMousePadDevice>(sim, 2, DeviceKind::MousePad, "mousepad-1004", "DefaultMousePad", 2, user);
        headset = Make<CZentraDO6533Device>(sim, 3, DeviceKind::Headset, "headset-0000", "DefaultHeadset", 3, user);
        // The headset's panels are added to its page before InitPage, and both links are open
        // before OnConnected runs.
        headset->SetAudioLibrary(chip);
        voice = new CVoice6533ControlUI;
        EXPECT_TRUE(voice->BuildFromSkin());
        voice->SetName("Voice6533ControlItem");
        headset->Add(voice);
        auto* magic = new CMagicControlUI;
        EXPECT_TRUE(magic->BuildFromSkin());
        magic->SetName("MagicControlItem");
        headset->Add(magic);
        headset->InitPage();
        EXPECT_TRUE(Open(*pad, SimProduct::MousePad));
        EXPECT_TRUE(Open(*headset, SimProduct::Headset));
        pad->OnConnected();
        headset->OnConnected();
    }
    // The frame sender stops before the headset is destroyed. Both devices go before SaveState
    // writes the simulator's state into the state folder.
    ~Start() {
        headset->FrameSender().Stop();
        headset.reset();
        pad.reset();
        EXPECT_TRUE(sim->SaveState());
    }
    void Notify(const std::string& name, const std::string& type) {
        TNotifyUI msg;
        msg.sType = type;
        msg.pSender = headset->FindControl(name);
        ASSERT_NE(msg.pSender, nullptr) << name;
        headset->Notify(msg);
    }
};

// Both starts share the state and user folders. The first Start is destroyed at the end of its
// scope and saves its state before the second one is made.
TEST(HeadsetRestart, PadLightingEqPresetAndMicLevelSurviveARestart) {
    editortest::EnsureUi();
    CResourceManager::GetInstance().SetResourcePath(Source("/skin/"));
    testing::TempFolder state, user;
    {
        Start first(state.Path(), user.Path());
        LightSetting light = first.pad->GetLightSetting();
        light.mode = 3;
        light.red = 77;
        // The edited setting is turned into the record's four words and set on the pad. It is then
        // applied, saved to the profile and written as settings record 0, where 1 means success.
        const auto words = LightSettingToWords(light);
        first.pad->SetLightRecord(words[0], words[1], words[2], words[3]);
        first.pad->ApplyLightSettings();
        ASSERT_TRUE(first.pad->SaveProfile());
        ASSERT_EQ(first.pad->WriteSettings(0), 1);

        auto* preset = dynamic_cast<COptionUI*>(first.headset->FindControl("6533_eq_option_3"));
        ASSERT_NE(preset, nullptr);
        // Selects the option, then sends selectchanged, as a click does.
        preset->Selected(true, false);
        first.Notify("6533_eq_option_3", "selectchanged");
        auto* mic = dynamic_cast<CSliderUI*>(first.headset->FindControl("6533_MicIn_slider"));
        ASSERT_NE(mic, nullptr);
        mic->SetValue(37);
        first.Notify("6533_MicIn_slider", "valuechanged");
        // An empty status means neither the preset nor the level failed.
        ASSERT_EQ(first.voice->ShownStatus(), "");
    }
    Start second(state.Path(), user.Path());
    // Device memory and chip.
    EXPECT_EQ(second.sim->SettingsRecord(SimModel::MousePad, 0)[1], 3) << "the pad's mode code";
    EXPECT_EQ(second.sim->SettingsRecord(SimModel::MousePad, 0)[6], 77);
    // The chip keeps 0.37 from slider 37, and EQ_Slider1 holds 10, the first band of preset 3.
    EXPECT_FLOAT_EQ(second.chip->FloatValue("VolumeScalarControl"), 0.37f);
    EXPECT_EQ(second.chip->IntValue("EQ_Slider1"), 10);
    // Shown again.
    EXPECT_EQ(second.pad->GetLightSetting().mode, 3);
    EXPECT_EQ(second.pad->Image()[6], 77);
    EXPECT_EQ(second.voice->ShownEqPreset(), 3);
    EXPECT_EQ(second.voice->GetMicInLevel(), 37);
    EXPECT_EQ(second.voice->GetEqSliderValue(0), 10);
}

}  // namespace
}  // namespace quorix
