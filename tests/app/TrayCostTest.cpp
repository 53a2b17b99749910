// While the main window cannot be seen (hidden to the tray) nothing wakes the UI thread but
// the timers listed in docs/main-window.md, the headset's LEDs still get their frames (from
// its light thread), and a device plugged meanwhile still arrives, connects and brings the
// window back, where every device is presented at once. The main window runs as the program does:
// workers on, simulated devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraUSBDevice.h"
#include "sim/SimBackend.h"
#include "tests/app/ProgramControlsSetup.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/PaintManager.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

constexpr int kGuardMs = 60000;  // against a hang, not a timing check

// A running timer as the registry shows it: who runs it (the main window's root, a device's
// selector item, or another control by name), its id and its period.
struct Timer {
    std::string owner;
    unsigned id;
    unsigned periodMs;
    bool operator<(const Timer& o) const { return std::tie(owner, id, periodMs) < std::tie(o.owner, o.id, o.periodMs); }
};

// What may run while the window is hidden (docs/main-window.md, "Hidden in the tray").
const std::set<Timer> kAllowedWhileHidden = {
    {"main window", 1071, kMusicWatchUnseenMs},                                // music capture watch
    {"receiver item", option_timer::kReceiverPresence, kUnseenPresencePollMs},  // is the device there
};

class TrayCost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
        sim_ = std::make_shared<SimBackend>();
        for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseReceiver, SimProduct::Headset}) sim_->Plug(p);
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        ASSERT_TRUE(window_->Create(kNoWindow, "quorix-tray-cost-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        ASSERT_TRUE(test::ProcessUntil([&] { return ConnectedCount() == 3; }, kGuardMs));
    }
    void TearDown() override {
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
    }

    int ConnectedCount() {
        int n = 0;
        CDeviceManager& d = window_->Devices();
        for (const auto* list : {&d.Keyboards(), &d.Mice(), &d.MousePads(), &d.Headsets()})
            for (CZentraUSBDevice* device : *list) n += device->HasConnected() ? 1 : 0;
        return n;
    }
    std::set<Timer> RunningTimers() {
        std::set<Timer> running;
        for (CPaintManagerUI* pm : CPaintManagerUI::Managers())
            for (const auto& t : pm->RunningTimers()) {
                std::string owner = t.control->GetName();
                if (t.control == window_->GetPaintManager().GetRoot()) owner = "main window";
                if (auto* item = dynamic_cast<CDeviceOptionUI*>(t.control)) {
                    auto* device = dynamic_cast<CZentraUSBDevice*>(item->GetDevice());
                    owner = device && device->CommandLink().IsReceiver() ? "receiver item" : "device item";
                }
                running.insert({owner, t.id, t.periodMs});
            }
        return running;
    }
    static std::string Describe(const std::set<Timer>& timers) {
        std::ostringstream out;
        for (const Timer& t : timers) out << t.owner << " " << t.id << " every " << t.periodMs << " ms; ";
        return out.str();
    }
    std::set<unsigned> ItemTimerIds(CZentraUSBDevice* device) {
        std::set<unsigned> ids;
        CDeviceOptionUI* item = window_->Devices().ItemOf(device);
        for (const auto& t : item->GetManager()->RunningTimers())
            if (t.control == item) ids.insert(t.id);
        return ids;
    }

    TempFolder bus_;
    TempFolder data_;
    ScopedEnv dataHome_{"XDG_DATA_HOME", data_.Path().c_str()};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", (data_.Path() + "config").c_str()};
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
};

TEST_F(TrayCost, HiddenWindowRunsOnlyListedTimersAndDevicesStillArriveAndStream) {
    window_->ShowWindow(false);  // as the tray's click or the close button do
    ASSERT_TRUE(test::ProcessUntil([&] { return !window_->Devices().IsWindowSeen(); }, kGuardMs));
    // Timers that look whether anyone watches stop at their next look (500 ms at most).
    test::ProcessUntil([] { return false; }, 1200);

    std::set<Timer> unexpected;
    const std::set<Timer> running = RunningTimers();
    std::set_difference(running.begin(), running.end(), kAllowedWhileHidden.begin(), kAllowedWhileHidden.end(),
                        std::inserter(unexpected, unexpected.end()));
    EXPECT_TRUE(unexpected.empty()) << "timers running while hidden: " << Describe(unexpected);

    // Nobody presents, yet the headset's LEDs keep moving: its light thread sends them.
    sim_->ClearHeadsetLedReports();
    EXPECT_TRUE(test::ProcessUntil([&] { return sim_->HeadsetLedReports().size() >= 24; }, kGuardMs));

    // A device plugged in the tray arrives, connects and brings the window forward (every
    // arrival does); then every device is presented and asked for its power at once.
    sim_->Plug(SimProduct::MousePad);
    ASSERT_TRUE(test::ProcessUntil([&] { return ConnectedCount() == 4; }, kGuardMs));
    ASSERT_TRUE(test::ProcessUntil([&] { return window_->Devices().IsWindowSeen(); }, kGuardMs));
    CDeviceManager& d = window_->Devices();
    for (const auto* list : {&d.Keyboards(), &d.Mice(), &d.MousePads(), &d.Headsets()})
        for (CZentraUSBDevice* device : *list) {
            SCOPED_TRACE(device->GetDeviceFolderName());
            EXPECT_EQ(ItemTimerIds(device).count(option_timer::kPresentFrame), 1u);
        }
}

}  // namespace
