/*
 * Drives CDeviceHook through a simulated input backend instead of real devices. SetUp injects the
 * backend, a resolver that maps each message name to 0xC100 plus its index in kNames, a delivery
 * callback that records every message with a copy of its key or button record, a wake-up counter
 * and a hand-moved clock. In each test, input is fed to the simulator, Flush moves it into the
 * hook's queue, and DeliverPending hands it out as the UI thread would. The tests check what is
 * reported, what is swallowed, when the grab ends and what reaches the debug output.
 */
#include "editors/hook/DeviceHook.h"
#include "editors/hook/SimHookBackend.h"
#include "platform/DebugSink.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quorix {
namespace {

constexpr WindowHandle kTarget = 77;
// Key codes as the simulator takes them. The hook reports code 30 as scan code 0x1E and virtual
// key 0x41.
constexpr int kA = 30, kCapsLock = 58, kRightShift = 54;

// One delivered message. Only one of key and button is filled, chosen by the message name.
struct Delivered {
    WindowHandle window;
    std::string name;
    unsigned wParam;
    KeyboardHookRecord key;
    MouseHookRecord button;
};

// Position i in this list corresponds to message number 0xC100 + i.
const std::array<const char*, 14> kNames = {
    "WM_HOOK_KEY_SINGLEKEY_MSG", "WM_HOOK_KEY_HITKEY_MSG", "WM_HOOK_KEY_KBMACRO_MSG",
    "WM_HOOK_KEY_KBMACROPREVIOUS_MSG", "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_KBMACROSINGLE_MSG",
    "WM_HOOK_KEY_MSMACRO_MSG", "WM_HOOK_KEY_MSMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG",
    "WM_HOOK_KEY_MSMACROSINGLE_MSG", "WM_HOOK_MOU_SINGLEKEY_MSG", "WM_HOOK_MOU_HITKEY_MSG",
    "WM_HOOK_MOU_KBMACRO_MSG", "WM_HOOK_MOU_MSMACRO_MSG"};

class DeviceHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<SimHookBackend>();
        sim = backend.get();
        hook.SetBackend(std::move(backend));
        // Unknown names resolve to 0, which leaves a mode without a message.
        hook.SetMessageResolver([](std::string_view name) -> unsigned {
            for (size_t i = 0; i < kNames.size(); ++i)
                if (name == kNames[i]) return 0xC100 + unsigned(i);
            return 0;
        });
        hook.SetDelivery([this](WindowHandle w, unsigned msg, WParam wp, LParam lp) {
            // Subtracting 0xC100 gives the kNames index, which holds only for numbers this
            // resolver handed out.
            Delivered d{w, kNames[msg - 0xC100], unsigned(wp), {}, {}};
            // Records for names containing MSMACRO are mouse records, and all others are keyboard
            // records. The record is copied by value so it stays in `delivered` after the callback
            // returns.
            if (d.name.find("MSMACRO") != std::string::npos) d.button = *reinterpret_cast<const MouseHookRecord*>(lp);
            else d.key = *reinterpret_cast<const KeyboardHookRecord*>(lp);
            delivered.push_back(d);
        });
        hook.SetWakeup([this] { ++wakeups; });
        // The hook reads time only through this clock, so tests reach the stall limit by adding to
        // `now`.
        hook.SetClock([this] { return now; });
    }
    void TearDown() override { hook.Shutdown(); }

public:

    // What the reader has queued, delivered as the UI thread would.
    void Pump() {
        // Flush must come first: DeliverPending hands out only what the reader has already queued.
        sim->Flush();
        hook.DeliverPending();
    }

    CDeviceHook hook;
    SimHookBackend* sim = nullptr;
    std::vector<Delivered> delivered;
    int wakeups = 0;
    int64_t now = 1000;
};

TEST_F(DeviceHookTest, KeyCaptureReportsAndSwallowsExceptLockKeys) {
    // A return of 1 means the install succeeded.
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, true), 1);
    sim->PressKey(kA);
    sim->ReleaseKey(kA);
    sim->PressKey(kCapsLock);
    sim->ReleaseKey(kCapsLock);
    Pump();
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_EQ(delivered[0].window, kTarget);
    EXPECT_EQ(delivered[0].name, "WM_HOOK_KEY_SINGLEKEY_MSG");
    EXPECT_EQ(delivered[0].wParam, hook_msg::kKeyDown);
    EXPECT_EQ(delivered[0].key.scanCode, 0x1Eu);
    EXPECT_EQ(delivered[0].key.vkCode, 0x41u);
    EXPECT_EQ(delivered[1].wParam, hook_msg::kKeyUp);
    EXPECT_EQ(delivered[2].key.vkCode, 0x14u);  // Caps Lock is reported ...
    // Only A's press and release are swallowed, so the count is 2. Caps Lock's two events pass on
    // to the system.
    EXPECT_EQ(sim->SwallowedCount(), 2);        // ... but passes on
}

TEST_F(DeviceHookTest, ExtendedKeysCarryTheFlag) {
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    sim->PressKey(kRightShift);
    sim->PressKey(96);  // keypad Enter
    sim->PressKey(28);  // Enter
    Pump();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].key.scanCode, 0x36u);
    // Bit 0 of flags marks an extended key: it is set for right Shift and keypad Enter, and clear
    // for the main Enter, which shares scan code 0x1C.
    EXPECT_EQ(delivered[0].key.flags & 1u, 1u);
    EXPECT_EQ(delivered[1].key.scanCode, 0x1Cu);
    EXPECT_EQ(delivered[1].key.flags & 1u, 1u);
    EXPECT_EQ(delivered[2].key.scanCode, 0x1Cu);
    EXPECT_EQ(delivered[2].key.flags & 1u, 0u);
}

TEST_F(DeviceHookTest, KeyHeldAtInstallIsNotSwallowedOnRelease) {
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    // A release with no press seen since the install is neither reported nor swallowed.
    sim->ReleaseKey(kA);  // pressed before the install
    Pump();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(sim->SwallowedCount(), 0);
}

TEST_F(DeviceHookTest, UninstallDropsWhatAnEarlierInstallQueued) {
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    sim->PressKey(kA);
    sim->Flush();
    // The press is queued but not yet delivered when Uninstall runs.
    EXPECT_EQ(hook.PendingCount(), 1u);
    hook.Uninstall();
    EXPECT_FALSE(sim->IsRunning());
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    // The new install must not hand out the press queued under the old one.
    hook.DeliverPending();
    EXPECT_TRUE(delivered.empty());
    sim->PressKey(kA);
    Pump();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(DeviceHookTest, ReinstallReplacesModeAndKeepsOneBackend) {
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kMacro, true, true), 1);
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kMacroPrevious, true, true), 1);
    EXPECT_EQ(hook.GetMode(), hook_mode::kMacroPrevious);
    // Reinstalling swaps the mode while keeping exactly one grab held.
    EXPECT_EQ(sim->GrabCount() - sim->ReleaseCount(), 1);
    sim->PressKey(kA);
    sim->Button(HookButton::Back, true, 10, 20);
    Pump();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].name, "WM_HOOK_KEY_KBMACROPREVIOUS_MSG");
    EXPECT_EQ(delivered[1].name, "WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
    EXPECT_EQ(delivered[1].wParam, hook_msg::kExtraDown);
    // The Back button appears as an extra-button press whose mouseData high word is 1.
    EXPECT_EQ(delivered[1].button.mouseData >> 16, 1u);
    EXPECT_EQ(delivered[1].button.x, 10);
    EXPECT_EQ(delivered[1].button.y, 20);
}

TEST_F(DeviceHookTest, RefusedInstallLeavesNothingInstalled) {
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    sim->SetRefuse(true);
    // A refused install returns 0 and leaves no hook, no running reader and no grab, not even from
    // the earlier install.
    EXPECT_EQ(hook.Install(kTarget, hook_mode::kMacro, true, true), 0);
    EXPECT_FALSE(hook.IsInstalled());
    EXPECT_FALSE(sim->IsRunning());
    EXPECT_FALSE(sim->HasGrab());
    sim->SetRefuse(false);
    EXPECT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
}

TEST_F(DeviceHookTest, ModesWithoutMessageSendNothingButStillCapture) {
    // Mode 64 has no message name, so nothing is delivered, yet the key is still swallowed.
    ASSERT_EQ(hook.Install(kTarget, 64, true, false), 1);
    sim->PressKey(kA);
    Pump();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(sim->SwallowedCount(), 1);
}

TEST_F(DeviceHookTest, GrabIsReleasedOnEveryPath) {
    struct Case {
        const char* what;
        void (*release)(DeviceHookTest&);
    };
    const Case cases[] = {
        {"deactivated", [](DeviceHookTest& t) { t.hook.OnApplicationActive(false); }},
        {"uninstalled", [](DeviceHookTest& t) { t.hook.Uninstall(); }},
        {"exit", [](DeviceHookTest& t) { t.hook.Shutdown(); }},
        {"UI stalled", [](DeviceHookTest& t) {
             t.sim->PressKey(kA);
             t.sim->Flush();
             t.now += CDeviceHook::kStallMs - 1;
             t.sim->Idle();
             t.sim->Flush();
             EXPECT_TRUE(t.sim->HasGrab()) << "not yet";
             t.now += 1;
             t.sim->Idle();
             t.sim->Flush();
         }},
    };
    for (const Case& c : cases) {
        // Each case starts on a fresh simulated backend, so grab state never carries over from the
        // previous case.
        auto backend = std::make_unique<SimHookBackend>();
        sim = backend.get();
        hook.SetBackend(std::move(backend));
        ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1) << c.what;
        EXPECT_TRUE(sim->HasGrab()) << c.what;
        c.release(*this);
        // After Shutdown the hook may no longer hold the backend, so sim is read only while it
        // still does.
        if (hook.Backend()) {
            EXPECT_FALSE(sim->HasGrab()) << c.what;
        }
        hook.Uninstall();
    }
}

TEST_F(DeviceHookTest, LeavingTheProgramEndsKeyCaptureButNotARecording) {
    const struct {
        int mode;
        bool staysInstalled;
    } cases[] = {{hook_mode::kSingleKey, false}, {hook_mode::kMacro, true}, {hook_mode::kMacroSingle, true}};
    for (const auto& c : cases) {
        // Leaving the program uninstalls key capture, while the two macro modes stay installed and
        // running. The grab ends in every mode.
        ASSERT_EQ(hook.Install(kTarget, c.mode, true, true), 1) << c.mode;
        hook.OnApplicationActive(false);
        EXPECT_EQ(hook.IsInstalled(), c.staysInstalled) << c.mode;
        EXPECT_EQ(sim->IsRunning(), c.staysInstalled) << c.mode;
        EXPECT_FALSE(sim->HasGrab()) << c.mode;
        hook.Uninstall();
    }
}

TEST_F(DeviceHookTest, NoKeyReachesTheDebugOutput) {
    std::vector<std::string> log;
    DebugSink::Instance().SetCapture([&log](std::string_view t) { log.emplace_back(t); });
    ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, false), 1);
    for (int code : {30, 31, 32, 54, 96}) {
        sim->PressKey(code);
        sim->ReleaseKey(code);
    }
    Pump();
    // Two stall periods pass, with one undelivered press in between, so the stall path also logs.
    now += CDeviceHook::kStallMs;
    sim->PressKey(kA);
    sim->Flush();
    now += CDeviceHook::kStallMs;
    sim->Idle();
    sim->Flush();
    hook.Uninstall();
    DebugSink::Instance().Silence();
    for (const std::string& line : log)
        EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos) << "a number reached the log";
    // Five presses and five releases were pumped. The later press of A was never pumped.
    EXPECT_EQ(delivered.size(), 10u);
}

}  // namespace
}  // namespace quorix
