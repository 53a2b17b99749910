// A setting changed on the keyboard page survives a restart: the main window starts as the
// program does (discovery thread, arrival, connection timer) on a simulated keyboard and
// mouse; selecting a polling rate on the keyboard page writes the settings record into the
// device's memory and the keyboard's profile file; a second main window on the same device
// reads it back from both.

#include <gtest/gtest.h>

#include <memory>

#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraKeyboardDevice.h"
#include "devices/keyboard/KeyboardSettingsRecord.h"
#include "profiles/JsonFile.h"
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

class ProfilePersistenceRestart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
        sim_ = std::make_shared<SimBackend>();
        sim_->Plug(SimProduct::KeyboardWired);
        sim_->Plug(SimProduct::MouseWired);
        SetDefaultHidBackend(sim_);
    }
    void TearDown() override {
        Stop();
        ResetDefaultHidBackend();
    }

    // Starts the main window with its workers and waits until the keyboard has read its profile.
    CZentraKeyboardDevice* Start() {
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        EXPECT_TRUE(window_->Create(kNoWindow, "quorix-restart-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        CZentraKeyboardDevice* keyboard = nullptr;
        const bool connected = test::ProcessUntil(
            [&] {
                const auto& list = window_->Devices().Keyboards();
                keyboard = list.empty() ? nullptr : dynamic_cast<CZentraKeyboardDevice*>(list[0]);
                return keyboard && keyboard->CommandLink().IsOpen() && keyboard->IsProfileLoaded();
            },
            kGuardMs);
        EXPECT_TRUE(connected) << "the keyboard never connected";
        return connected ? keyboard : nullptr;
    }
    void Stop() {
        if (!window_) return;
        window_->DestroyWindow();
        window_.reset();
        CUiApplication::ProcessPendingEvents();
    }
    Json::Value StoredStages(CZentraUSBDevice& keyboard) {
        return JsonElement(JsonMember(ReadJsonValue(keyboard.GetProfileName()), "Device"), 0)["SystemStages"];
    }

    TempFolder data_;
    ScopedEnv privateData_{"XDG_DATA_HOME", (data_.Path() + "data").c_str()};
    TempFolder bus_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
};

}  // namespace

TEST_F(ProfilePersistenceRestart, APollingRateChosenOnTheKeyboardPageSurvivesARestart) {
    CZentraKeyboardDevice* keyboard = Start();
    ASSERT_NE(keyboard, nullptr);
    const std::string profileFile = keyboard->GetProfileName();
    ASSERT_FALSE(profileFile.empty());
    const unsigned stride = sim_->SettingsStride(SimModel::Keyboard);
    ASSERT_GT(stride, 0u);
    const int before = sim_->SettingsRecord(SimModel::Keyboard, 0)[kb_record::kPollingRate];
    const int chosen = before == 1 ? 2 : 1;

    auto* option = dynamic_cast<COptionUI*>(keyboard->FindControl("polling_rate_option_" + std::to_string(chosen)));
    ASSERT_NE(option, nullptr);
    option->Selected(true);  // as a click does: the notification goes through the main window
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return sim_->SettingsRecord(SimModel::Keyboard, 0)[kb_record::kPollingRate] == chosen; }, kGuardMs))
        << "the record never reached the device";
    EXPECT_EQ(JsonInt(StoredStages(*keyboard)["PollingRate"]), chosen);

    // The next start: same device, same folder.
    Stop();
    keyboard = Start();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->GetProfileName(), profileFile);
    EXPECT_EQ(keyboard->SystemStages().pollingRate, chosen);
    EXPECT_EQ(JsonInt(StoredStages(*keyboard)["PollingRate"]), chosen);
    EXPECT_EQ(sim_->SettingsRecord(SimModel::Keyboard, 0)[kb_record::kPollingRate], chosen);
    auto* shown = dynamic_cast<COptionUI*>(keyboard->FindControl("polling_rate_option_" + std::to_string(chosen)));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsSelected());
}
