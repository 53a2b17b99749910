// The device manager in the main window, driven by the simulator: arrivals and removals of
// wired and receiver products, the switch between them, the selector items and the
// placeholder. Discovery passes run on the test thread; timers are fired by hand.

#include "app/DeviceManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/MainWnd.h"
#include "devices/WirelessDevice.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceOptionUI.h"
#include "ui/program/MpDevicePowerUI.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Selector items made at start: mouse first, keyboard second.
constexpr int kMouseItem = 0;
// These indexes match the two items the window creates at start. Products plugged later are added
// after them, which is why the mouse pad in the selection test is item 2.
constexpr int kKeyboardItem = 1;

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips when no toolkit application exists on this thread; the shared test environment
        // normally creates one.
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        // The simulator becomes the default HID backend before the window is created, and each
        // test plugs and unplugs products on it.
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        // Workers are turned off so discovery runs only when a test calls Pass().
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, "quorix-device-manager-test", ui_style::kVisible, 0, 0,
                                    kMainWindowWidth, kMainWindowHeight));
        // Waits for the window's event processing to create the two start items before any test
        // looks at them.
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() == 2; }));
        // A no-op sleep keeps the manager's polling retries from waiting in real time.
        Devices().SetPollSleep([](int) {});
        // The pass works on the manager's own slots and reports each slot that arrives or goes to
        // OnArrival or OnRemoval, as discovery does in the program.
        DiscoveryCallbacks callbacks;
        callbacks.arrival = [this](size_t slot) { Devices().OnArrival(slot); };
        callbacks.removal = [this](size_t slot) { Devices().OnRemoval(slot); };
        pass_ = std::make_unique<DiscoveryPass>(Devices().Slots(), callbacks);
    }
    void TearDown() override {
        // The pass refers to the manager's slots, so it is destroyed before the window. Pending
        // events are processed after DestroyWindow so none are left for the next test, and the
        // default backend is restored last.
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
    }

    CDeviceManager& Devices() { return window_->Devices(); }
    // A discovery pass, then the device work it queued (a cable/receiver switch).
    void Pass() {
        ASSERT_TRUE(pass_->Run());
        ASSERT_TRUE(test::SettleDevices(*window_));
    }
    CDeviceOptionUI* Item(int i) { return Devices().Item(i); }
    // Returns null if the item's device is not a CZentraUSBDevice; the tests use only such
    // devices.
    CZentraUSBDevice* DeviceOf(int i) { return dynamic_cast<CZentraUSBDevice*>(Item(i)->GetDevice()); }
    DeviceLink& Link(int i) { return DeviceOf(i)->CommandLink(); }
    // A timer, and the device work it queued.
    void Fire(int i, unsigned timer) {
        Devices().OnItemTimer(*Item(i), timer);
        ASSERT_TRUE(test::SettleDevices(*window_));
    }
    CControlUI* Find(const char* name) { return window_->FindControl(name); }
    int TabPage(const char* name) { return dynamic_cast<CTabLayoutUI*>(Find(name))->GetCurSel(); }

    TempFolder bus_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

// With nothing plugged, the placeholder shows, both tab layouts sit on page 0, no item is visible
// and nothing is selected. Plugging a keyboard then unplugging it must give back exactly that
// state.
TEST_F(DeviceManagerTest, NoDeviceShowsThePlaceholderWithBothTabLayoutsOnPageZero) {
    Pass();
    EXPECT_TRUE(Find("No_device_Link")->IsVisible());
    EXPECT_EQ(TabPage("device_switch"), 0);
    EXPECT_EQ(TabPage("device_power_switch"), 0);
    EXPECT_EQ(Devices().VisibleCount(), 0);
    EXPECT_EQ(Devices().GetCurrentDevice(), nullptr);

    // The last device going away brings it back the same way.
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    EXPECT_FALSE(Find("No_device_Link")->IsVisible());
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kKeyboardItem));
    EXPECT_NE(TabPage("device_switch"), 0);
    sim_->Unplug(SimProduct::KeyboardWired);
    Pass();
    EXPECT_TRUE(Find("No_device_Link")->IsVisible());
    EXPECT_EQ(TabPage("device_switch"), 0);
    EXPECT_EQ(TabPage("device_power_switch"), 0);
    EXPECT_EQ(Devices().GetCurrentDevice(), nullptr);
}

// A receiver that arrives while the cable is open leaves the link on channel A with 56-byte
// chunks. Only when the cable goes does the link move to channel B, opened on the receiver's
// command path, with 24-byte chunks, and the item stays visible throughout.
TEST_F(DeviceManagerTest, ReceiverBesideTheCableChangesNothingUntilTheCableGoes) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    DeviceLink& link = Link(kKeyboardItem);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.IsReceiver());
    EXPECT_TRUE(link.ChannelA().IsOpen());
    EXPECT_TRUE(Item(kKeyboardItem)->IsOptionVisible());

    sim_->Plug(SimProduct::KeyboardReceiver);
    Pass();
    EXPECT_FALSE(link.IsReceiver());
    EXPECT_FALSE(link.ChannelB().IsOpen());
    EXPECT_EQ(link.ChunkSize(), 56);

    sim_->Unplug(SimProduct::KeyboardWired);
    Pass();
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.IsReceiver());
    EXPECT_TRUE(link.ChannelB().IsOpen());
    EXPECT_EQ(link.ChunkSize(), 24);
    EXPECT_EQ(link.ChannelB().DevicePath(), SimBackend::CommandPath(SimProduct::KeyboardReceiver));
    EXPECT_TRUE(Item(kKeyboardItem)->IsOptionVisible());
}

// Over the receiver the item is still hidden. Plugging the cable moves the link to channel A with
// 56-byte chunks, shows the item at once and selects the mouse.
TEST_F(DeviceManagerTest, CableBesideTheReceiverTakesOverAndShowsTheItem) {
    sim_->Plug(SimProduct::MouseReceiver);
    Pass();
    DeviceLink& link = Link(kMouseItem);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.IsReceiver());
    // Over the receiver the item waits for the device to answer.
    EXPECT_FALSE(Item(kMouseItem)->IsOptionVisible());

    sim_->Plug(SimProduct::MouseWired);
    Pass();
    EXPECT_FALSE(link.IsReceiver());
    EXPECT_TRUE(link.ChannelA().IsOpen());
    EXPECT_EQ(link.ChunkSize(), 56);
    EXPECT_TRUE(Item(kMouseItem)->IsOptionVisible());
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kMouseItem));
}

// Each connect tick with the keyboard unreachable raises the offline count by one and keeps the
// item hidden. The placeholder therefore shows, and one tick with the keyboard reachable shows the
// item, resets the count to 0 and selects it.
TEST_F(DeviceManagerTest, ReceiverOfASwitchedOffKeyboardKeepsTheItemHiddenUntilItAnswers) {
    sim_->SetReachable(SimModel::Keyboard, false);
    sim_->Plug(SimProduct::KeyboardReceiver);
    Pass();
    ASSERT_TRUE(Link(kKeyboardItem).IsReceiver());
    Fire(kKeyboardItem, option_timer::kConnect);
    EXPECT_FALSE(Item(kKeyboardItem)->IsOptionVisible());
    EXPECT_EQ(Item(kKeyboardItem)->OfflineCount(), 1);
    Fire(kKeyboardItem, option_timer::kConnect);
    EXPECT_EQ(Item(kKeyboardItem)->OfflineCount(), 2);
    EXPECT_TRUE(Find("No_device_Link")->IsVisible());

    sim_->SetReachable(SimModel::Keyboard, true);
    Fire(kKeyboardItem, option_timer::kConnect);
    EXPECT_TRUE(Item(kKeyboardItem)->IsOptionVisible());
    EXPECT_EQ(Item(kKeyboardItem)->OfflineCount(), 0);
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kKeyboardItem));

    // Switched off again: the presence check hides it, and shows it when it is back.
    sim_->SetReachable(SimModel::Keyboard, false);
    Fire(kKeyboardItem, option_timer::kReceiverPresence);
    EXPECT_FALSE(Item(kKeyboardItem)->IsOptionVisible());
    sim_->SetReachable(SimModel::Keyboard, true);
    Fire(kKeyboardItem, option_timer::kReceiverPresence);
    EXPECT_TRUE(Item(kKeyboardItem)->IsOptionVisible());
}

// ShowOption with both flags set selects the pad. Hiding it moves the selection to item 0, the
// first visible item, and the device tab follows that item's page.
TEST_F(DeviceManagerTest, HidingTheSelectedItemSelectsTheFirstOtherVisibleOne) {
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MouseWired);
    sim_->Plug(SimProduct::MousePad);
    Pass();
    ASSERT_EQ(Devices().ItemCount(), 3);
    ASSERT_EQ(Devices().VisibleCount(), 3);
    const int pad = 2;
    Devices().ShowOption(pad, true, true);
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(pad));

    Devices().HideOption(pad);
    EXPECT_FALSE(Item(pad)->IsOptionVisible());
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kMouseItem));
    EXPECT_EQ(TabPage("device_switch"), Item(kMouseItem)->GetPageIndex());

    // Previous and next walk over the visible items only and stop at the ends.
    Devices().SelectNext();
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kKeyboardItem));
    Devices().SelectNext();
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kKeyboardItem));
    Devices().SelectPrevious();
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kMouseItem));

    // Hiding an item that is not selected keeps the selection.
    Devices().HideOption(kKeyboardItem);
    EXPECT_EQ(Devices().GetCurrentDevice(), DeviceOf(kMouseItem));
    Devices().HideOption(kMouseItem);
    EXPECT_EQ(Devices().GetCurrentDevice(), nullptr);
    EXPECT_TRUE(Find("No_device_Link")->IsVisible());
}

// Fills slot 1, the keyboard's notification collection, under the slots lock as discovery would,
// then reports its arrival before the command collection is present. The arrival must start no
// sync thread and open nothing until a later pass brings the command collection.
TEST_F(DeviceManagerTest, ConsumerCollectionBeforeItsCommandCollectionIsIgnored) {
    sim_->Plug(SimProduct::KeyboardWired);
    constexpr size_t kKeyboardConsumerSlot = 1;
    {
        std::lock_guard lock(Devices().SlotsLock());
        DeviceSlot& slot = Devices().Slots()[kKeyboardConsumerSlot];
        slot.connected = 1;
        slot.devicePath = SimBackend::NotificationPath(SimProduct::KeyboardWired);
    }
    Devices().OnArrival(kKeyboardConsumerSlot);
    CZentraUSBDevice* keyboard = DeviceOf(kKeyboardItem);
    EXPECT_FALSE(keyboard->IsSyncThreadRunning(0));
    EXPECT_FALSE(keyboard->NotificationLink().ChannelA().IsOpen());
    EXPECT_FALSE(keyboard->CommandLink().IsOpen());

    // Its command collection comes: the device is connected and takes the waiting one.
    Pass();
    ASSERT_TRUE(keyboard->CommandLink().IsOpen());
    EXPECT_TRUE(keyboard->IsSyncThreadRunning(0));

    // Its removal stops the sync thread.
    sim_->Unplug(SimProduct::KeyboardWired);
    Pass();
    EXPECT_FALSE(keyboard->IsSyncThreadRunning(0));
    EXPECT_FALSE(keyboard->CommandLink().IsOpen());
}

// The simulator reports level 64 and charge state 2 for the mouse, and the test reads it through
// the receiver. The widget should show "64%", set the receiver flag to 1, show the wireless logo
// and move the power tab to this item's page.
TEST_F(DeviceManagerTest, PowerStatusReachesThePowerWidget) {
    sim_->SetPowerStatus(SimModel::Mouse, 64, 2);
    sim_->Plug(SimProduct::MouseReceiver);
    Pass();
    Fire(kMouseItem, option_timer::kConnect);
    ASSERT_TRUE(Item(kMouseItem)->IsOptionVisible());
    Fire(kMouseItem, option_timer::kPowerStatus);
    auto* power = dynamic_cast<CMpDevicePowerUI*>(DeviceOf(kMouseItem)->GetPowerWidget());
    ASSERT_NE(power, nullptr);
    ASSERT_TRUE(power->HasStatus());
    EXPECT_EQ(power->LastStatus().level, 64);
    EXPECT_EQ(power->LastStatus().chargeState, 2);
    EXPECT_EQ(power->LastStatus().receiver, 1);
    EXPECT_EQ(power->FindControl("device_power_value")->GetText(), "64%");
    EXPECT_TRUE(power->FindControl("device_wuxian_logo")->IsVisible());
    EXPECT_EQ(TabPage("device_power_switch"), Item(kMouseItem)->GetPowerIndex());

    // Paused polling (window hidden) reads nothing.
    sim_->SetPowerStatus(SimModel::Mouse, 30, 2);
    // While polling is paused, a power tick leaves the last status at 64 even though the simulator
    // now reports 30. Resuming lets the next tick read 30.
    Devices().SetPollingPause(true);
    Fire(kMouseItem, option_timer::kPowerStatus);
    EXPECT_EQ(power->LastStatus().level, 64);
    Devices().SetPollingPause(false);
    Fire(kMouseItem, option_timer::kPowerStatus);
    EXPECT_EQ(power->LastStatus().level, 30);
}

// In the six-byte record the expected fields sit at these offsets: level at 0, charge state at 1,
// receiver at 3 and phone at 5. Bytes past the given length read as zero, so a length of 2 keeps
// only level and charge state, and a null record with length 0 gives all zeros.
TEST(PowerStatus, ShortRecordsArePaddedWithZeros) {
    const uint8_t full[6] = {55, 1, 0, 1, 0, 2};
    PowerStatus s = PowerStatus::FromBytes(full, sizeof(full));
    EXPECT_EQ(s.level, 55);
    EXPECT_EQ(s.chargeState, 1);
    EXPECT_EQ(s.receiver, 1);
    EXPECT_EQ(s.phone, 2);
    s = PowerStatus::FromBytes(full, 2);
    EXPECT_EQ(s.level, 55);
    EXPECT_EQ(s.receiver, 0);
    EXPECT_EQ(s.phone, 0);
    s = PowerStatus::FromBytes(nullptr, 0);
    EXPECT_EQ(s.level, 0);
}

// Kind 1 gives the keyboard pictures for any variant. Kind 3 depends on its variant: 0, 1 and 2
// each give a different set, with 2 falling back to the unknown device pictures. Kinds 4 and 7
// share one set, and kind 0 gives the unknown set.
TEST(DeviceIconSet, KindAndVariantPickThePictures) {
    struct Case {
        int kind, variant;
        const char* prefix;
    };
    const Case cases[] = {{1, 0, "kb_device"},       {1, 5, "kb_device"},      {2, 0, "ms_device"},
                          {3, 0, "hard_mp_device"},  {3, 1, "soft_mp_device"}, {4, 0, "hd_device"},
                          {7, 2, "hd_device"},       {5, 0, "hub_device"},     {3, 2, "unknow_device"},
                          {0, 0, "unknow_device"}};
    for (const Case& c : cases) {
        const DeviceIconSet set = DeviceIconSetFor(c.kind, c.variant);
        // Each set builds three strings from one prefix: two SVG files under "device/" and a
        // tooltip key ending in "_name_text".
        EXPECT_EQ(set.normal, std::string("device/") + c.prefix + "_normal.svg") << c.kind << "/" << c.variant;
        EXPECT_EQ(set.synchroSelected, std::string("device/") + c.prefix + "_synchro_selected.svg");
        EXPECT_EQ(set.toolTipKey, std::string(c.prefix) + "_name_text");
    }
}

}  // namespace
