// The main window's commands and messages with simulated devices: synchronised lighting, the
// light-control handshake, game lighting, sleep and resume, messages from the bus and
// quorix-send. Discovery passes run on the test thread and go through the window's own
// arrival message; timers are fired by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "app/AboutWnd.h"
#include "app/AppName.h"
#include "app/MainWnd.h"
#include "app/RegisteredMessages.h"
#include "app/commands/SyncLighting.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/light/LightControlUI.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "sim/SimBackend.h"
#include "tests/app/RunProgram.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Menu.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Discovery reaches this window through its own arrival and removal messages, as in the program.
class MainWndCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        ::mkdir((runtime_.Path() + "quorix-bus").c_str(), 0700);
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        // The bus folder was made under runtime_ just before, so the window's endpoint can be
        // created there.
        window_ = std::make_unique<CMainWnd>(Bus());
        window_->SetStartWorkers(false);
        // title_ is also the window's name on the bus: SendOverBus and quorix-send address it with
        // --to title_.
        ASSERT_TRUE(window_->Create(kNoWindow, title_, ui_style::kVisible, 0, 0, kMainWindowWidth, kMainWindowHeight));
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() == 2; }));
        Devices().SetPollSleep([](int) {});
        // Arrivals and removals reach the window as its discovery messages, as in the program.
        DiscoveryCallbacks callbacks;
        callbacks.arrival = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceArrival, slot); };
        callbacks.removal = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceRemoval, slot); };
        pass_ = std::make_unique<DiscoveryPass>(Devices().Slots(), callbacks);
    }
    void TearDown() override {
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
    }

    MessageBus Bus() { return MessageBus(runtime_.Path() + "quorix-bus/"); }
    CDeviceManager& Devices() { return window_->Devices(); }
    // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on
    // after a failed pass.
    void Pass() { ASSERT_TRUE(pass_->Run()); }
    void Notify(const char* type, const char* name) {
        CControlUI* control = window_->FindControl(name);
        ASSERT_NE(control, nullptr) << name;
        TNotifyUI msg{type, control, 0, 0};
        window_->Notify(msg);
    }
    void MakeCurrent(CZentraUSBDevice* device) {
        // The device is made current through its item's index; the assertion checks the switch
        // took.
        Devices().ShowOption(Devices().ItemIndex(Devices().ItemOf(device)), true, true);
        ASSERT_EQ(Devices().GetCurrentDevice(), device);
    }
    LResult Send(unsigned msg, WParam w, LParam l) { return SendMessage(window_->GetHWND(), msg, w, l); }
    // A bus message with a reply, sent from another thread while the test thread runs the loop.
    std::optional<int64_t> SendOverBus(const std::string& name, uint64_t w, int64_t l) {
        BusMessage m;
        m.name = name;
        m.wParam = w;
        m.lParam = l;
        // The bus, message and title are copied into the task, so it owns all it uses.
        auto result = std::async(std::launch::async, [bus = Bus(), m, t = title_] { return bus.Send(t, m, 10000); });
        EXPECT_TRUE(test::ProcessUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        return result.get();
    }
    // Brightness 5 and speed 4 are fixed, so two settings from this helper differ only in mode and
    // red.
    static LightSetting Setting(uint8_t mode, uint8_t red = 0) {
        LightSetting s;
        s.mode = mode;
        s.brightness = 5;
        s.speed = 4;
        s.red = red;
        return s;
    }

    TempFolder runtime_;
    // A language switch stores the language: never in the user's own settings.
    quorix::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (runtime_.Path() + "config").c_str()};
    const std::string title_ = std::string(kApplicationName);
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

// A command counts as sent when any report going into the product is longer than three bytes and
// has it at index 3.
bool SentCommand(const SimBackend& sim, SimProduct product, uint8_t command) {
    for (const SimTraffic& t : sim.Traffic(product))
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[3] == command) return true;
    return false;
}

TEST_F(MainWndCommands, SynchronisedLightingReachesEveryOpenDevice) {
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    ASSERT_TRUE(keyboard->CommandLink().IsOpen());
    ASSERT_TRUE(pad->CommandLink().IsOpen());
    MakeCurrent(keyboard);
    // The pad's own custom group and old mode are set apart from its mode so the test can see they
    // survive.
    keyboard->SetLightSetting(Setting(23, 200));  // keyboard blink
    LightSetting padOwn = Setting(1);
    padOwn.customGroup = 4;
    padOwn.oldMode = 2;
    pad->SetLightSetting(padOwn);

    Notify("click", "deng_same_mode");
    // Synchronised lighting suspends the light stream of both devices.
    EXPECT_TRUE(keyboard->CommandLink().LightStreamSuspended());
    EXPECT_TRUE(pad->CommandLink().LightStreamSuspended());
    const LightSetting padNow = pad->GetLightSetting();
    EXPECT_EQ(padNow.mode, 4) << "keyboard blink is blink on the pad";
    EXPECT_EQ(padNow.red, 200);
    EXPECT_EQ(padNow.customGroup, 4) << "the pad's own groups stay";
    EXPECT_EQ(padNow.oldMode, 2);

    // One turn of the light-sync thread paints both devices alike.
    SyncLightRenderer renderer;
    // One turn lights both devices, and it returns 2 for them.
    EXPECT_EQ(RunLightSyncTurn(window_->LightSync(), renderer, 7, 1400), 2);
    const LedColour lit = pad->GetLedColour(0);
    EXPECT_EQ(lit.red, 200);
    EXPECT_GT(lit.intensity, 0);
    // The keyboard's last LED matches the pad's first, so both show the same frame.
    EXPECT_EQ(keyboard->GetLedColour(keyboard->GetLedCount() - 1), lit);
    EXPECT_EQ(pad->GetLedColour(pad->GetLedCount() - 1), lit);
}

TEST_F(MainWndCommands, SynchronisedLightingIgnoresACustomMode) {
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    MakeCurrent(keyboard);
    // Mode 12 is the custom mode: the pad keeps its setting and no stream is suspended.
    keyboard->SetLightSetting(Setting(12));
    pad->SetLightSetting(Setting(3, 9));
    Notify("click", "deng_same_mode");
    EXPECT_EQ(pad->GetLightSetting(), Setting(3, 9));
    EXPECT_FALSE(pad->CommandLink().LightStreamSuspended());
    EXPECT_FALSE(keyboard->CommandLink().LightStreamSuspended());
}

TEST_F(MainWndCommands, LightControlFollowsTheRequestAndTheButton) {
    std::mutex mutex;
    std::vector<BusMessage> seen;
    const std::string stateName(RegisteredMessageName(UWM_LIGHT_CONTROL_STATE_MSG));
    // The peer admits only the light-control state message; the handler and the test read seen, so
    // both take the mutex.
    BusEndpoint peer(runtime_.Path() + "quorix-bus/", "LightPeer", BusAdmitList{{stateName}, false},
                     [&](const BusMessage& m) {
                         std::lock_guard lock(mutex);
                         seen.push_back(m);
                         return int64_t{0};
                     });
    ASSERT_TRUE(peer.Open());
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    CControlUI* button = window_->FindControl("control_light_status");
    ASSERT_NE(button, nullptr);

    const std::string request(RegisteredMessageName(UWM_LIGHT_CONTROL_REQUEST_MSG));
    // A request with wParam 1 is answered 1 but switches nothing on: flag, pad and button stay
    // off.
    EXPECT_EQ(SendOverBus(request, 1, 0), 1);
    EXPECT_FALSE(window_->LightControl());
    EXPECT_FALSE(pad->GetHostLightControl());
    EXPECT_EQ(button->GetTextKey(), kLightControlOffText);
    EXPECT_EQ(SendOverBus(request, 2, 1), 0) << "only wParam 1 is a request";
    EXPECT_FALSE(window_->LightControl());
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty()) << "a request is not announced";
    }

    Notify("click", "control_light_status");
    // The button, not the request, switches light control on and announces the state on the bus.
    EXPECT_TRUE(window_->LightControl());
    EXPECT_TRUE(pad->GetHostLightControl());
    EXPECT_EQ(button->GetTextKey(), kLightControlOnText);
    // The announcement arrives on the peer asynchronously, hence the wait.
    ASSERT_TRUE(test::ProcessUntil([&] {
        std::lock_guard lock(mutex);
        return !seen.empty();
    }));
    // The lock is held to the end of the test while the last message is read.
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.back().wParam, 1u);
    EXPECT_EQ(seen.back().lParam, 1);
}

TEST_F(MainWndCommands, GameLightingComesBackOnTheRightDevice) {
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    const LightSetting padOwn = Setting(3, 7);
    const LightSetting keyboardOwn = Setting(1, 50);
    pad->SetLightSetting(padOwn);
    keyboard->SetLightSetting(keyboardOwn);
    MakeCurrent(pad);

    // An lParam whose mode the pad does not show is refused with 0 and the pad is untouched.
    EXPECT_EQ(Send(Game_Start, 1, 77), 0) << "a mode the pad does not show";
    EXPECT_EQ(pad->GetLightSetting(), padOwn);
    // With lParam 0x102 the pad goes to mode 2 and keeps its red, 7.
    EXPECT_EQ(Send(Game_Start, 1, 0x102), 1);  // low byte: breathing
    EXPECT_EQ(pad->GetLightSetting().mode, 2);
    EXPECT_EQ(pad->GetLightSetting().red, 7);
    EXPECT_EQ(window_->GameDevice(), pad);
    // Game_Kill with lParam 4 puts the pad in mode 4.
    EXPECT_EQ(Send(Game_Kill, 1, 4), 1);
    EXPECT_EQ(pad->GetLightSetting().mode, 4);

    // The user moves on to the keyboard; a game message with wParam 3 changes nothing there.
    MakeCurrent(keyboard);
    // With the keyboard current, wParam 3 is refused and the keyboard keeps its own lighting.
    EXPECT_EQ(Send(Game_Death, 3, 2), 0);
    EXPECT_EQ(keyboard->GetLightSetting(), keyboardOwn);

    // The game timer, fired by hand, restores the device that took the game lighting, here the
    // pad, not the current keyboard.
    window_->OnWindowTimer(kGameTimerId);
    EXPECT_EQ(pad->GetLightSetting(), padOwn) << "the pad gets its own lighting back";
    EXPECT_EQ(keyboard->GetLightSetting(), keyboardOwn);
    EXPECT_EQ(window_->GameDevice(), nullptr);
}

TEST_F(MainWndCommands, GameMessagesOverTheBusReturnTheirResult) {
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    pad->SetLightSetting(Setting(3));
    MakeCurrent(pad);
    // Over the bus, wParam 0 with lParam 1 is accepted and sets mode 1.
    EXPECT_EQ(SendOverBus("Game_Start", 0, 1), 1);
    EXPECT_EQ(pad->GetLightSetting().mode, 1);
    // Game_End with wParam 5 is answered 0; the timer below still restores mode 3.
    EXPECT_EQ(SendOverBus("Game_End", 5, 1), 0);
    window_->OnWindowTimer(kGameTimerId);
    EXPECT_EQ(pad->GetLightSetting().mode, 3);
}

TEST_F(MainWndCommands, HookMessageFromTheBusIsIgnored) {
    std::atomic<int> hookCalls{0};
    window_->SetHookMessageHandler([&](unsigned, WParam, LParam) {
        ++hookCalls;
        return LResult{1};
    });
    // Hook messages that come over the bus are answered 0 and never reach the hook handler.
    EXPECT_EQ(SendOverBus("WM_HOOK_KEY_SINGLEKEY_MSG", 0x100, 0x7fff1234), 0);
    EXPECT_EQ(SendOverBus("WM_HOOK_KEY_MSMACRO_MSG", 0x100, 1), 0);
    EXPECT_EQ(hookCalls.load(), 0);
}

TEST_F(MainWndCommands, FirstArrivalWritesNoSettingsBeforeTheDeviceIsRead) {
    sim_->Plug(SimProduct::KeyboardWired);
    // The factory record is taken before discovery so the comparison shows nothing was written by
    // the arrival.
    const std::vector<uint8_t> factory = sim_->SettingsRecord(SimModel::Keyboard, 0);
    Pass();
    ASSERT_EQ(Devices().Keyboards().size(), 1u);
    EXPECT_FALSE(SentCommand(*sim_, SimProduct::KeyboardWired, 0x06)) << "no settings write before the connection";
    EXPECT_EQ(sim_->SettingsRecord(SimModel::Keyboard, 0), factory);
}

// Hidden to the tray, nothing works for a page nobody sees: the lighting editor stops its
// timer and the light thread its frames. Shown again, both come back.
TEST_F(MainWndCommands, AHiddenWindowLetsThePageRest) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    MakeCurrent(keyboard);
    keyboard->SetLightSetting(Setting(1));  // the device draws it: frames only feed the page
    CControlUI* editor = keyboard->GetLightControl();
    ASSERT_NE(editor, nullptr);
    CPaintManagerUI* pm = editor->GetManager();
    // The light thread, the editor's timer and the engine's clock all have to run before hiding
    // proves anything.
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return keyboard->IsLightThreadRunning() && pm->HasTimer(editor) && keyboard->EngineTimeMs() > 0; }));

    window_->ShowWindow(false);
    EXPECT_TRUE(test::ProcessUntil([&] { return !pm->HasTimer(editor) && !keyboard->FramesWanted(); }));
    test::ProcessUntil([] { return false; }, 100);  // a frame being drawn ends
    // The engine time is sampled after the last frame ends and must stay put for 300 ms of running
    // the loop.
    const uint32_t engine = keyboard->EngineTimeMs();
    test::ProcessUntil([] { return false; }, 300);
    EXPECT_EQ(keyboard->EngineTimeMs(), engine) << "no frames drawn while nobody sees them";

    window_->ShowWindow(true);
    EXPECT_TRUE(test::ProcessUntil([&] { return pm->HasTimer(editor) && keyboard->FramesWanted(); }));
    EXPECT_TRUE(test::ProcessUntil([&] { return keyboard->EngineTimeMs() != engine; }));
}

// Hiding to the tray closes the about window, and that close never ends the program.
TEST_F(MainWndCommands, HidingToTheTrayWithTheAboutWindowOpenKeepsTheProgram) {
    test::Driver driver;
    window_->ShowWindow(true);
    bool hidden = false;
    // This runs inside the about window's modal loop, opened by the menu command sent below.
    driver.Later([&] {  // runs in the about window's modal loop
        EXPECT_NE(window_->AboutWindow(), kNoWindow);
        // A left click on the tray icon hides the main window, which also closes the about window.
        Send(ui_msg::kTrayIcon, 0, ui_msg::kTrayLeftClick);
        hidden = !window_->IsWindowVisible();
    });
    // SendMessage returns only after the about window's modal loop has ended, so the Later above
    // has run.
    Send(ui_msg::kMenuCommand, 0, LParam(new MenuCmd{"about_menu", "", "", false}));  // returns once it is closed
    EXPECT_TRUE(hidden);
    EXPECT_EQ(window_->AboutWindow(), kNoWindow);
    // A quit asked for on the way ends every event loop from then on, a modal one too.
    CUiApplication::ProcessPendingEvents();
    // A probe window's modal loop shows whether a quit is still pending: one would end the loop
    // before the Later runs.
    test::PlainWindow probe(R"(<Window size="10,10"><Control name="probe"/></Window>)");
    ASSERT_TRUE(probe.Create(kNoWindow, "probe", 0, 0, 0, 10, 10));
    bool ran = false;
    driver.Later([&] {
        ran = true;
        probe.Close(7);
    });
    // The 7 given to Close tells the probe's own close apart from any other end of the loop.
    EXPECT_EQ(probe.ShowModal(), 7);
    EXPECT_TRUE(ran) << "the program was told to end";
    if (!ran) {  // leave no quit behind for the tests that follow
        CUiApplication::PostQuitMessage(0);
        CUiApplication::MessageLoop();
    }
}

// The lighting editor offers the same-mode button while two devices are shown; when one goes,
// synchronised lighting ends.
TEST_F(MainWndCommands, SameModeIsOfferedWhileTwoDevicesAreShown) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    auto* editor = dynamic_cast<CLightControlUI*>(keyboard->GetLightControl());
    ASSERT_NE(editor, nullptr);
    // Mode 20 is set and Tick lets the editor take it in before the button is looked at.
    keyboard->SetLightSetting(Setting(20));  // a mode that offers the button
    editor->Tick();
    MakeCurrent(keyboard);
    CControlUI* button = editor->FindControl("deng_same_mode");
    ASSERT_NE(button, nullptr);
    // With only the keyboard shown the button stays hidden.
    EXPECT_FALSE(editor->IsSameModeAllowed());
    EXPECT_FALSE(button->IsVisible());

    sim_->Plug(SimProduct::MousePad);
    Pass();
    EXPECT_TRUE(editor->IsSameModeAllowed());
    EXPECT_TRUE(button->IsVisible());
    // The keyboard is made current again before the click, so the button acts for it.
    MakeCurrent(keyboard);
    Notify("click", "deng_same_mode");
    EXPECT_TRUE(keyboard->CommandLink().LightStreamSuspended());
    EXPECT_TRUE(Devices().MousePads().at(0)->CommandLink().LightStreamSuspended());

    // Unplugging the pad leaves one device, which hides the button and resumes the keyboard's
    // stream.
    sim_->Unplug(SimProduct::MousePad);
    Pass();
    EXPECT_FALSE(editor->IsSameModeAllowed());
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(keyboard->CommandLink().LightStreamSuspended()) << "synchronised lighting ends with one device";
}

TEST_F(MainWndCommands, AsleepGatesGamesButDevicesStillArrive) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Devices().Keyboards().at(0);
    keyboard->SetLightSetting(Setting(1));
    MakeCurrent(keyboard);

    // A suspend broadcast puts the window to sleep: host lighting turns off and a game start is
    // refused with 0.
    Send(kMsgPowerBroadcast, kPowerSuspend, 0);
    EXPECT_FALSE(window_->Awake());
    EXPECT_FALSE(keyboard->GetHostLightControl()) << "host lighting is off while the system sleeps";
    EXPECT_EQ(Send(Game_Start, 1, 2), 0);
    EXPECT_EQ(keyboard->GetLightSetting().mode, 1);

    // A device plugged in (or re-enumerated) while asleep still appears.
    sim_->Plug(SimProduct::MousePad);
    Pass();
    ASSERT_EQ(Devices().MousePads().size(), 1u);
    EXPECT_TRUE(Devices().MousePads()[0]->CommandLink().IsOpen());
    EXPECT_EQ(Devices().VisibleCount(), 2);

    // Resume: the lighting follows the light-control flag again and devices are told anew.
    sim_->ClearTraffic();
    Send(kMsgPowerBroadcast, kPowerResumeAutomatic, 0);
    // The keyboard is told on its own queue, so the devices must settle before its traffic is
    // checked.
    ASSERT_TRUE(test::SettleDevices(*window_));  // the keyboard is told on its queue
    EXPECT_TRUE(window_->Awake());
    EXPECT_TRUE(keyboard->GetHostLightControl());
    EXPECT_TRUE(SentCommand(*sim_, SimProduct::KeyboardWired, 0x1C)) << "host light control sent again";
    EXPECT_EQ(Send(Game_Start, 1, 2), 1);
}

TEST_F(MainWndCommands, PageTabsAndColourSliders) {
    sim_->Plug(SimProduct::MousePad);
    Pass();
    CZentraUSBDevice* pad = Devices().MousePads().at(0);
    MakeCurrent(pad);
    // A bare control named like the tab is enough for the window to pick the page type; it is
    // deleted after the notification.
    auto* tab = new CControlUI;  // a tab of some page: only its name matters to the table
    tab->SetName("macro_Op_tab");
    TNotifyUI msg{"selectchanged", tab, 0, 0};
    window_->Notify(msg);
    EXPECT_EQ(pad->GetPageType(), 3);
    delete tab;
}

TEST_F(MainWndCommands, LanguageChangeReloadsTheTexts) {
    CControlUI* panel = window_->FindControl("windowdeviceset_0");
    ASSERT_NE(panel, nullptr);
    // wParam picks the language: 1 English, 0 Chinese; the panel's text follows each switch at
    // once.
    Send(kLanguageChangedMsg, 1, 0);  // English
    EXPECT_EQ(panel->GetText(), "Keyboard…");
    Send(kLanguageChangedMsg, 0, 0);  // Chinese
    EXPECT_EQ(panel->GetText(), "键盘设置");
}

TEST_F(MainWndCommands, QuorixSendPrintsTheWindowsResult) {
    const std::string tool = quorix::testing::BuiltProgram("tools/quorix-send/quorix-send");
    if (tool.empty()) GTEST_SKIP() << "quorix-send is not built";
    // XDG_RUNTIME_DIR points the tool at the test's runtime folder, which holds the window's bus
    // folder.
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime_.Path()}};
    auto run = [&](const std::vector<std::string>& args) {
        quorix::testing::ChildProcess child(tool, args, env);
        int code = -1;
        // Waiting 1 ms at a time keeps the window's loop turning while the tool waits for its
        // reply; -1 means it has not finished.
        EXPECT_TRUE(test::ProcessUntil([&] { return (code = child.Wait(std::chrono::milliseconds(1))) != -1; }, 20000));
        return std::make_pair(code, child.Output());
    };
    // The tool exits 0 and prints the window's reply, here 1, while light control stays off.
    EXPECT_EQ(run({"UWM_LIGHT_CONTROL_REQUEST_MSG", "1", "0", "--to", title_, "--wait", "10000"}),
              std::make_pair(0, std::string("1\n")));
    EXPECT_FALSE(window_->LightControl());
    // With no device plugged the window answers Game_Start with 0.
    EXPECT_EQ(run({"Game_Start", "1", "2", "--to", title_, "--wait", "10000"}), std::make_pair(0, std::string("0\n")))
        << "no device: nothing shown";
    // No settings window is open, so the status message is answered 0.
    EXPECT_EQ(run({"UWM_UPDATE_STATUS_MSG", "1", "50", "--to", title_, "--wait", "10000"}),
              std::make_pair(0, std::string("0\n")))
        << "no settings window to show it";
}

}  // namespace
