// The simulated keyboard keeps its memory between runs, as a real one does: an effect, a key
// and a polling rate chosen in one run of the main window are on the device and shown in the
// next run on the same state folder. Without a state folder the next run finds the factory
// memory, and the page shows the device's factory effect.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraKeyboardDevice.h"
#include "devices/keyboard/KeyboardSettingsRecord.h"
#include "editors/light/LightControlUI.h"
#include "sim/SimBackend.h"
#include "tests/app/ProgramControlsSetup.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Controls.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

// A guard against a hang, not a timing check: sanitised builds on a busy machine are slow.
constexpr int kGuardMs = 60000;
constexpr int kRainbowWave = 9;
const KeyAssignment kLetterA{0, 0x20, 0x04, 0x00};

class SimulatorMemoryRestart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
    }
    void TearDown() override {
        Stop();
        ResetDefaultHidBackend();
    }

    // One run of the program: a backend on the state folder ("" : factory memory) and the
    // main window connected to its keyboard.
    CZentraKeyboardDevice* Start(const std::string& stateFolder) {
        sim_ = std::make_shared<SimBackend>(stateFolder);
        sim_->Plug(SimProduct::KeyboardWired);
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        EXPECT_TRUE(window_->Create(kNoWindow, "quorix-simulator-memory-test", ui_style::kVisible, 0, 0,
                                    kMainWindowWidth, kMainWindowHeight));
        CZentraKeyboardDevice* keyboard = nullptr;
        const bool connected = test::ProcessUntil(
            [&] {
                const auto& list = window_->Devices().Keyboards();
                keyboard = list.empty() ? nullptr : dynamic_cast<CZentraKeyboardDevice*>(list[0]);
                return keyboard && keyboard->CommandLink().IsOpen() && keyboard->IsProfileLoaded() &&
                       dynamic_cast<CLightControlUI*>(keyboard->GetLightControl()) != nullptr;
            },
            kGuardMs);
        EXPECT_TRUE(connected) << "the keyboard never connected";
        return connected ? keyboard : nullptr;
    }
    // The program ends normally: window first, then the simulator (which saves its memory).
    void Stop() {
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
        sim_.reset();
    }
    std::vector<uint8_t> Record() { return sim_->SettingsRecord(SimModel::Keyboard, 0); }

    static void ChooseEffect(CZentraKeyboardDevice& keyboard, int mode) {
        auto* panel = dynamic_cast<CLightControlUI*>(keyboard.GetLightControl());
        ASSERT_NE(panel, nullptr);
        TNotifyUI msg;
        msg.sType = "itemselect";
        msg.pSender = panel->FindControl("light_combo_modeSelect");
        ASSERT_NE(msg.pSender, nullptr);
        msg.wParam = WParam(mode);
        panel->Notify(msg);
    }
    static void ChoosePollingRate(CZentraKeyboardDevice& keyboard, int rate) {
        auto* option = dynamic_cast<COptionUI*>(keyboard.FindControl("polling_rate_option_" + std::to_string(rate)));
        ASSERT_NE(option, nullptr);
        option->Selected(true);  // as a click does
    }
    static int ShownPollingRate(CZentraKeyboardDevice& keyboard) {
        for (int rate = 0; rate < 8; ++rate)
            if (auto* o = dynamic_cast<COptionUI*>(keyboard.FindControl("polling_rate_option_" + std::to_string(rate))))
                if (o->IsSelected()) return rate;
        return -1;
    }
    // What the lighting panel shows once its timer has run (it rests while the offscreen
    // window counts as unseen, so the test runs its step).
    static int ShownEffect(CZentraKeyboardDevice& keyboard) {
        auto* panel = dynamic_cast<CLightControlUI*>(keyboard.GetLightControl());
        if (!panel) return -1;
        panel->Tick();
        return panel->ReadControls().mode;
    }

    TempFolder data_;
    ScopedEnv privateData_{"XDG_DATA_HOME", (data_.Path() + "data").c_str()};
    TempFolder bus_;
    TempFolder state_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
};

}  // namespace

TEST_F(SimulatorMemoryRestart, AnEffectAKeyAndAPollingRateSurviveARestartOnlyWithAStateFolder) {
    const std::vector<uint8_t> factoryKeys = SimBackend().ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    const std::vector<uint8_t> factoryRecord = SimBackend().SettingsRecord(SimModel::Keyboard, 0);
    const int chosenRate = factoryRecord[kb_record::kPollingRate] == 1 ? 2 : 1;
    ASSERT_NE(factoryRecord[kb_record::kMode], kRainbowWave);

    // First run: choose the effect, the polling rate and a key.
    CZentraKeyboardDevice* keyboard = Start(state_.Path());
    ASSERT_NE(keyboard, nullptr);
    ChooseEffect(*keyboard, kRainbowWave);
    ASSERT_TRUE(test::ProcessUntil([&] { return Record()[kb_record::kMode] == kRainbowWave; }, kGuardMs))
        << "the effect never reached the keyboard";
    ChoosePollingRate(*keyboard, chosenRate);
    ASSERT_TRUE(test::ProcessUntil([&] { return Record()[kb_record::kPollingRate] == chosenRate; }, kGuardMs))
        << "the polling rate never reached the keyboard";
    std::vector<KeyListEntry> keys = keyboard->KeyList();
    const int keyIndex = 30;
    ASSERT_LT(keyIndex, int(keys.size()));
    ASSERT_NE(keys[size_t(keyIndex)].current.Packed(), kLetterA.Packed());
    keys[size_t(keyIndex)].current = kLetterA;
    keys[size_t(keyIndex)].current.key = uint16_t(keyIndex);
    keyboard->SetKeyList(keys);
    ASSERT_TRUE(keyboard->SaveProfile());
    ASSERT_EQ(keyboard->WriteProfileKeyAssignments(), 1);
    const std::vector<uint8_t> chosenKeys = sim_->ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    ASSERT_NE(chosenKeys, factoryKeys);
    Stop();
    EXPECT_TRUE(std::filesystem::exists(state_.Path() + "keyboard.txt"));

    // Second run on the same folder: all three are on the device and shown.
    keyboard = Start(state_.Path());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(sim_->ReadArea(SimModel::Keyboard, SimArea::KeyTable), chosenKeys);
    EXPECT_EQ(Record()[kb_record::kMode], kRainbowWave);
    EXPECT_EQ(Record()[kb_record::kPollingRate], chosenRate);
    EXPECT_EQ(keyboard->GetLightSetting().mode, kRainbowWave);
    EXPECT_TRUE(test::ProcessUntil([&] { return ShownEffect(*keyboard) == kRainbowWave; }, kGuardMs))
        << ShownEffect(*keyboard);
    EXPECT_EQ(keyboard->SystemStages().pollingRate, chosenRate);
    EXPECT_EQ(ShownPollingRate(*keyboard), chosenRate);
    EXPECT_EQ(keyboard->KeyList()[size_t(keyIndex)].current.Packed(), kLetterA.Packed());
    Stop();

    // A run without a state folder ("none"): the keyboard has its factory memory again, and
    // the page shows the device's factory effect.
    keyboard = Start("");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(sim_->ReadArea(SimModel::Keyboard, SimArea::KeyTable), factoryKeys);
    EXPECT_EQ(Record()[kb_record::kMode], factoryRecord[kb_record::kMode]);
    EXPECT_EQ(keyboard->GetLightSetting().mode, factoryRecord[kb_record::kMode]);
    EXPECT_TRUE(test::ProcessUntil([&] { return ShownEffect(*keyboard) == factoryRecord[kb_record::kMode]; }, kGuardMs))
        << ShownEffect(*keyboard);
}
