// Settings made for the mouse survive a restart: the main window starts as the program does
// on a simulated mouse over its receiver; a DPI stage with its colour (as the settings page
// hands them over) and a button (as the key editor saves it) reach the mouse's memory, the
// simulator's memory file and the profile file; a second main window, on a simulator started
// again from that file, shows them from both.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "profiles/JsonFile.h"
#include "sim/SimBackend.h"
#include "tests/app/ProgramControlsSetup.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

// A guard against a hang, not a timing check: sanitised builds on a busy machine are slow.
constexpr int kGuardMs = 60000;
constexpr uint16_t kStage1Steps = 30;  // 1600 DPI on this mouse (100 + 30 x 50)
const KeyAssignment kForwardKey{3, 0x13, 0x03, 0x00};
constexpr size_t kForwardPosition = 4;  // where the simulated mouse keeps its forward button

class MousePersistenceRestart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
        PlugMouse();
    }
    // A simulator that keeps the mouse's memory in the state folder (as QUORIX_SIMULATE_STATE).
    void PlugMouse() {
        sim_ = std::make_shared<SimBackend>(simState_.Path());
        sim_->Plug(SimProduct::MouseReceiver);
        SetDefaultHidBackend(sim_);
    }
    // The bytes of one area line of the simulator's memory file.
    std::vector<uint8_t> StateLine(const std::string& name) const {
        std::ifstream in(simState_.Path() + "mouse.txt");
        std::string line;
        std::vector<uint8_t> bytes;
        while (std::getline(in, line)) {
            if (line.rfind(name + ":", 0) != 0) continue;
            std::istringstream hex(line.substr(name.size() + 1));
            unsigned b = 0;
            while (hex >> std::hex >> b) bytes.push_back(uint8_t(b));
        }
        return bytes;
    }
    void TearDown() override {
        Stop();
        ResetDefaultHidBackend();
    }

    // Starts the main window with its workers and waits until the mouse has read its key
    // table and its profile.
    CZentraMouseDevice* Start() {
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        EXPECT_TRUE(window_->Create(kNoWindow, "quorix-mouse-restart-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        CZentraMouseDevice* mouse = nullptr;
        const bool connected = test::ProcessUntil(
            [&] {
                const auto& list = window_->Devices().Mice();
                mouse = list.empty() ? nullptr : dynamic_cast<CZentraMouseDevice*>(list[0]);
                return mouse && mouse->CommandLink().IsOpen() && mouse->IsProfileLoaded() && mouse->KeyTableRead();
            },
            kGuardMs);
        EXPECT_TRUE(connected) << "the mouse never connected";
        return connected ? mouse : nullptr;
    }
    void Stop() {
        if (!window_) return;
        window_->DestroyWindow();
        window_.reset();
        CUiApplication::ProcessPendingEvents();
    }
    static Json::Value Stored(CZentraUSBDevice& mouse) {
        return JsonElement(JsonMember(ReadJsonValue(mouse.GetProfileName()), "Device"), 0);
    }
    std::vector<uint8_t> Record() const { return sim_->SettingsRecord(SimModel::Mouse, 0); }
    std::vector<uint8_t> KeyTriple() const {
        const std::vector<uint8_t> t = sim_->ReadArea(SimModel::Mouse, SimArea::KeyTable);
        return {t.begin() + 3 * kForwardPosition, t.begin() + 3 * kForwardPosition + 3};
    }

    TempFolder data_;
    ScopedEnv privateData_{"XDG_DATA_HOME", (data_.Path() + "data").c_str()};
    TempFolder bus_;
    TempFolder simState_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
};

}  // namespace

TEST_F(MousePersistenceRestart, AStageItsColourAndAButtonSurviveARestart) {
    CZentraMouseDevice* mouse = Start();
    ASSERT_NE(mouse, nullptr);
    const std::string profileFile = mouse->GetProfileName();
    ASSERT_FALSE(profileFile.empty());

    MousePageValues values;
    values.stages = mouse->DpiStages();
    values.activeStage = mouse->ActiveDpiStage();
    values.system = mouse->SystemStages();
    ASSERT_GE(values.stages.size(), 2u);
    DpiStage& stage = values.stages[1];
    stage.dpiX = stage.dpiY = kStage1Steps;
    stage.red = 0x12;
    stage.green = 0x34;
    stage.blue = 0x56;
    mouse->ApplyPageValues(values, true);

    std::vector<KeyListEntry> keys = mouse->KeyList();
    ASSERT_GT(keys.size(), 3u);
    keys[3].current = kForwardKey;
    mouse->SetKeyList(keys);
    ASSERT_TRUE(mouse->SaveProfile());
    int keyResult = 0;
    mouse->SubmitKeyWrite(mouse->KeyList(),
                          [&](const WorkResult& r, const CZentraUSBDevice::KeyWriteOutcome&) { keyResult = r.result; });

    const std::vector<uint8_t> expectedStage = {1, 0, kStage1Steps, 0, kStage1Steps, 0, 0x12, 0x34, 0x56};
    auto stageInMemory = [&] {
        const std::vector<uint8_t> r = Record();
        return std::vector<uint8_t>(r.begin() + 23, r.begin() + 32);
    };
    const std::vector<uint8_t> expectedTriple = {kForwardKey.type, kForwardKey.value1, kForwardKey.value2};
    ASSERT_TRUE(test::ProcessUntil([&] { return stageInMemory() == expectedStage && KeyTriple() == expectedTriple; },
                                   kGuardMs))
        << "the stage or the button never reached the mouse";
    ASSERT_TRUE(test::ProcessUntil([&] { return keyResult != 0; }, kGuardMs)) << "the key job's result never came";
    EXPECT_EQ(keyResult, 1);

    // The simulator's memory file holds them (record bytes 25-26 = 1E 00, the colour at 29-31,
    // the new triple at position 4).
    Stop();
    ASSERT_TRUE(sim_->SaveState());
    const std::vector<uint8_t> settings = StateLine("settings");
    ASSERT_GE(settings.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 23, settings.begin() + 32), expectedStage);
    const std::vector<uint8_t> table = StateLine("key_table");
    ASSERT_GE(table.size(), 3 * kForwardPosition + 3);
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 3 * kForwardPosition, table.begin() + 3 * kForwardPosition + 3),
              expectedTriple);

    // The next start: the simulator started again from its file, same data folder.
    ResetDefaultHidBackend();
    sim_.reset();
    PlugMouse();
    mouse = Start();
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetProfileName(), profileFile);
    ASSERT_GE(mouse->DpiStages().size(), 2u);
    EXPECT_EQ(mouse->DpiStages()[1].dpiX, kStage1Steps);
    EXPECT_EQ(mouse->DpiStages()[1].red, 0x12);
    EXPECT_EQ(mouse->KeyList()[3].current, kForwardKey);
    EXPECT_EQ(mouse->SettingsPage().Shown().stages.at(1).dpiX, kStage1Steps) << "the page shows it";
    const Json::Value stored = Stored(*mouse);
    EXPECT_EQ(JsonInt(stored["DPIStages"]["StageDPIs"][1]["StageDPIX"]), kStage1Steps);
    EXPECT_EQ(JsonInt(stored["DPIStages"]["StageDPIs"][1]["StageColorB"]), 0x56);
    EXPECT_EQ(stageInMemory(), expectedStage);
    EXPECT_EQ(KeyTriple(), expectedTriple);
}
