// The main window's device work runs on each device's work queue: no UI action sends a
// request from the UI thread, a silent device's failure is shown, and the polls back off
// while a device does not answer. Simulated devices; selector item timers are fired by hand
// (the waits they would use are recorded, never waited for).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "app/AboutWnd.h"
#include "app/AppName.h"
#include "app/MainWnd.h"
#include "app/PollBackoff.h"
#include "app/RegisteredMessages.h"
#include "devices/ZentraUSBDevice.h"
#include "link/DeviceLink.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Time-outs of a silent device's exchanges: short, so that failures come quickly.
const LinkTimeouts kFast = LinkTimeouts::All(std::chrono::milliseconds(40));

class DeviceWorkTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        ::mkdir((runtime_.Path() + "quorix-bus").c_str(), 0700);
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(runtime_.Path() + "quorix-bus/"));
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, "quorix-device-work-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() == 2; }));
        Devices().SetPollSleep([](int) {});
        Devices().SetTimerStarter([this](CDeviceOptionUI& item, unsigned id, unsigned ms) {
            armed_[{Devices().ItemIndex(&item), id}] = ms;
        });
        window_->SetMessageBox([this](const std::string& key, int) {
            messages_.push_back(key);
            return 1;  // confirm
        });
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

    CDeviceManager& Devices() { return window_->Devices(); }
    // The language that is not in effect (the one in effect changes nothing).
    WParam OtherLanguage() const { return window_->LanguageIndex() == 1 ? 0 : 1; }
    void Pass() { ASSERT_TRUE(pass_->Run()); }
    CZentraUSBDevice* Keyboard() { return Devices().Keyboards().at(0); }
    CDeviceOptionUI& ItemOf(CZentraUSBDevice* d) { return *Devices().ItemOf(d); }
    void Fire(CZentraUSBDevice* d, unsigned timer) { Devices().OnItemTimer(ItemOf(d), timer); }
    unsigned Armed(CZentraUSBDevice* d, unsigned timer) {
        auto it = armed_.find({Devices().ItemIndex(&ItemOf(d)), timer});
        return it == armed_.end() ? 0 : it->second;
    }
    void Forget(CZentraUSBDevice* d, unsigned timer) { armed_.erase({Devices().ItemIndex(&ItemOf(d)), timer}); }
    // Waits (running the loop) until the device's queue has run and delivered everything.
    bool Settle(CZentraUSBDevice* d) {
        return test::ProcessUntil([&] { return d->WorkQueue().Idle() && d->WorkQueue().DeliverResults() == 0; }, 20000);
    }
    // The connection of a device that answers, as the connect timer does it.
    void Connect(CZentraUSBDevice* d) {
        Fire(d, option_timer::kConnect);
        ASSERT_TRUE(test::ProcessUntil([&] { return d->HasConnected(); }, 20000));
        ASSERT_TRUE(Settle(d));
    }
    LResult Send(unsigned msg, WParam w, LParam l) { return SendMessage(window_->GetHWND(), msg, w, l); }
    void Click(const char* name) {
        CControlUI* control = window_->FindControl(name);
        ASSERT_NE(control, nullptr) << name;
        TNotifyUI msg{"click", control, 0, 0};
        window_->Notify(msg);
    }
    void MakeCurrent(CZentraUSBDevice* d) { Devices().ShowOption(Devices().ItemIndex(&ItemOf(d)), true, true); }
    unsigned UiRequests() const { return sim_->RequestsFromThread(ui_); }
    bool FailureShown(CZentraUSBDevice* d) const {
        return !window_->Devices().IsAnswering(d) ||
               std::find(messages_.begin(), messages_.end(), kWriteFailedText) != messages_.end();
    }

    TempFolder runtime_;
    // A language switch stores the language: never in the user's own settings.
    quorix::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (runtime_.Path() + "config").c_str()};
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
    std::map<std::pair<int, unsigned>, unsigned> armed_;
    std::vector<std::string> messages_;
    const std::thread::id ui_ = std::this_thread::get_id();
};

// One UI action on the keyboard. `setup` runs while every device answers; `act` is the
// action itself.
struct UiAction {
    const char* name;
    std::vector<SimProduct> plugged;  // KeyboardWired first unless the receiver is tested
    SimProduct silent;                // the product that stops answering before `act`
    std::function<void(DeviceWorkTest&)> setup;
    std::function<void(DeviceWorkTest&)> act;
    bool connectFirst = true;  // the connect timer has run before the action
};

class DeviceWorkActions : public DeviceWorkTest {
public:
    void RunAction(const UiAction& a, bool silent) {
        for (SimProduct p : a.plugged) sim_->Plug(p);
        Pass();
        CZentraUSBDevice* keyboard = Keyboard();
        ASSERT_TRUE(keyboard->CommandLink().IsOpen()) << a.name;
        if (a.connectFirst) Connect(keyboard);
        MakeCurrent(keyboard);
        if (a.setup) a.setup(*this);
        ASSERT_TRUE(Settle(keyboard)) << a.name;
        messages_.clear();
        // Short waits only while the device is silent: a loaded machine must not turn an
        // answering exchange into a time-out.
        std::optional<ScopedLinkTimeouts> fast;
        if (silent) {
            fast.emplace(kFast);
            sim_->SetSilentAfter(a.silent, 0);
        }
        const unsigned before = UiRequests();
        a.act(*this);
        EXPECT_EQ(UiRequests(), before) << a.name << ": the UI thread sent a request";
        if (silent) {
            EXPECT_TRUE(test::ProcessUntil([&] { return FailureShown(keyboard); }, 20000))
                << a.name << ": no failure shown";
        }
        EXPECT_TRUE(Settle(keyboard)) << a.name;
        EXPECT_EQ(UiRequests(), before) << a.name << ": a result sent a request from the UI thread";
        if (!silent) {
            EXPECT_FALSE(FailureShown(keyboard)) << a.name << ": a failure while the device answers";
        }
    }
};

const std::vector<SimProduct> kWired = {SimProduct::KeyboardWired};
const std::vector<SimProduct> kWiredAndPad = {SimProduct::KeyboardWired, SimProduct::MousePad};
const std::vector<SimProduct> kReceiver = {SimProduct::KeyboardReceiver};
const std::vector<SimProduct> kBoth = {SimProduct::KeyboardWired, SimProduct::KeyboardReceiver};

// Every action that only needs the device's queue, whether it answers or not. The
// connection and the device-changed read do their reads on the queue and the rest on the UI
// thread.
std::vector<UiAction> QueuedActions() {
    using T = DeviceWorkTest;
    auto keyboard = [](T& t) { return t.Devices().Keyboards().at(0); };
    UiAction connect{"connect timer", kWired, SimProduct::KeyboardWired, {},
                     [=](T& t) { t.Devices().OnItemTimer(*t.Devices().ItemOf(keyboard(t)), option_timer::kConnect); }};
    connect.connectFirst = false;
    return {
        connect,
        {"device changed", kWired, SimProduct::KeyboardWired, {},
         [=](T& t) { t.Devices().OnItemTimer(*t.Devices().ItemOf(keyboard(t)), option_timer::kDeviceChanged); }},
        {"power timer", kWired, SimProduct::KeyboardWired, {},
         [=](T& t) { t.Devices().OnItemTimer(*t.Devices().ItemOf(keyboard(t)), option_timer::kPowerStatus); }},
        {"presence timer", kReceiver, SimProduct::KeyboardReceiver, {},
         [=](T& t) { t.Devices().OnItemTimer(*t.Devices().ItemOf(keyboard(t)), option_timer::kReceiverPresence); }},
        {"returning device", kWired, SimProduct::KeyboardWired, {},
         [](T& t) {
             t.sim_->Unplug(SimProduct::KeyboardWired);
             t.Pass();
             t.sim_->Plug(SimProduct::KeyboardWired);
             t.Pass();
         }},
        {"resume", kWired, SimProduct::KeyboardWired, {},
         [](T& t) { t.Send(kMsgPowerBroadcast, kPowerResumeAutomatic, 0); }},
        {"light-control toggle", kWired, SimProduct::KeyboardWired, {},
         [](T& t) {
             t.Click("control_light_status");
             t.Click("control_light_status");
         }},
        {"game message", kWired, SimProduct::KeyboardWired, {}, [](T& t) { t.Send(Game_Start, 1, 2); }},
        {"game restore", kWired, SimProduct::KeyboardWired, [](T& t) { t.Send(Game_Start, 1, 2); },
         [](T& t) { t.window_->OnWindowTimer(kGameTimerId); }},
        {"sync lighting", kWiredAndPad, SimProduct::KeyboardWired,
         [=](T& t) {
             LightSetting s;
             s.mode = 23;
             keyboard(t)->SetLightSetting(s);
             t.MakeCurrent(keyboard(t));
         },
         [](T& t) { t.Click("deng_same_mode"); }},
        {"default_btn", kWired, SimProduct::KeyboardWired, {}, [](T& t) { t.Click("default_btn"); }},
        {"language change", kWired, SimProduct::KeyboardWired, {}, [](T& t) { t.Send(kLanguageChangedMsg, t.OtherLanguage(), 0); }},
    };
}

TEST_F(DeviceWorkActions, NoActionSendsFromTheUiThread) {
    for (const UiAction& a : QueuedActions()) {
        SCOPED_TRACE(a.name);
        RunAction(a, false);
        TearDown();
        SetUp();
    }
}

// With the device silent, each action leaves the UI thread free and shows the failure within
// the (short) time-out. The connection, the device-changed read and the cable/receiver switch
// only ask a silent device on its queue, and say it does not answer.
TEST_F(DeviceWorkActions, ASilentDeviceNeverHoldsTheUiThreadAndItsFailureIsShown) {
    using T = DeviceWorkTest;
    std::vector<UiAction> actions = QueuedActions();
    actions.push_back({"cable to receiver", kBoth, SimProduct::KeyboardReceiver, {}, [](T& t) {
                           t.sim_->Unplug(SimProduct::KeyboardWired);
                           t.Pass();
                       }});
    for (const UiAction& a : actions) {
        SCOPED_TRACE(a.name);
        RunAction(a, true);
        TearDown();
        SetUp();
    }
}

TEST(PollBackoffTable, DoublesUpToAMinuteAndComesBack) {
    struct Case {
        unsigned period;
        std::vector<bool> answers;
        std::vector<unsigned> waits;
    };
    const Case cases[] = {
        {5000, {false, false, false, false, false, true}, {10000, 20000, 40000, 60000, 60000, 5000}},
        {3000, {false, false, false, false, false, false}, {6000, 12000, 24000, 48000, 60000, 60000}},
        {3000, {true, false, true}, {3000, 6000, 3000}},
    };
    for (const Case& c : cases) {
        PollBackoff backoff(c.period);
        for (size_t i = 0; i < c.answers.size(); ++i) EXPECT_EQ(backoff.After(c.answers[i]), c.waits[i]) << c.period << " " << i;
    }
    PollBackoff b(5000);
    b.After(false);
    b.Reset();
    EXPECT_EQ(b.Next(), 5000u);
}

// The polls of a silent device wait longer each time, up to a minute; an answer or an event
// brings the normal period back. Nothing waits: the timers' waits are recorded.
TEST_F(DeviceWorkTest, PollsBackOffWhileTheDeviceIsSilent) {
    sim_->Plug(SimProduct::KeyboardReceiver);
    Pass();
    CZentraUSBDevice* keyboard = Keyboard();
    Connect(keyboard);
    ScopedLinkTimeouts fast(kFast);
    struct Poll {
        unsigned timer;
        std::vector<unsigned> silentWaits;
        unsigned period;
    };
    const Poll polls[] = {
        {option_timer::kPowerStatus, {10000, 20000, 40000, 60000, 60000}, kPowerPollMs},
        {option_timer::kReceiverPresence, {6000, 12000, 24000, 48000, 60000}, kPresencePollMs},
    };
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.timer);
        sim_->SetSilentAfter(SimProduct::KeyboardReceiver, 0);
        for (unsigned wait : p.silentWaits) {
            Forget(keyboard, p.timer);
            Fire(keyboard, p.timer);
            ASSERT_TRUE(test::ProcessUntil([&] { return Armed(keyboard, p.timer) != 0; }, 20000));
            EXPECT_EQ(Armed(keyboard, p.timer), wait);
        }
        sim_->SetSilentAfter(SimProduct::KeyboardReceiver, -1);
        Forget(keyboard, p.timer);
        Fire(keyboard, p.timer);
        ASSERT_TRUE(test::ProcessUntil([&] { return Armed(keyboard, p.timer) != 0; }, 20000));
        EXPECT_EQ(Armed(keyboard, p.timer), p.period) << "the device answers again";
        ASSERT_TRUE(Settle(keyboard));  // what the answer started (a power poll) has run
    }
    // An event (here a resume) also ends the back-off.
    sim_->SetSilentAfter(SimProduct::KeyboardReceiver, 0);
    Forget(keyboard, option_timer::kPowerStatus);
    Fire(keyboard, option_timer::kPowerStatus);
    ASSERT_TRUE(test::ProcessUntil([&] { return Armed(keyboard, option_timer::kPowerStatus) != 0; }, 20000));
    EXPECT_EQ(Devices().NextPowerPollMs(ItemOf(keyboard)), 10000u);
    Send(kMsgPowerBroadcast, kPowerResumeAutomatic, 0);
    EXPECT_EQ(Devices().NextPowerPollMs(ItemOf(keyboard)), kPowerPollMs);
}

// Game messages: a mouse or a mouse pad takes every mode of its light list, not only the
// five synchronised ones.
TEST_F(DeviceWorkTest, GameMessagesTakeEveryModeOfTheLightList) {
    struct Case {
        SimProduct product;
        LParam mode;
        LResult shown;
    };
    const Case cases[] = {
        {SimProduct::MousePad, 6, 1}, {SimProduct::MousePad, 0, 1}, {SimProduct::MousePad, 9, 0},
        {SimProduct::MouseWired, 7, 1}, {SimProduct::MouseWired, 5, 1}, {SimProduct::MouseWired, 10, 0},
    };
    sim_->Plug(SimProduct::MousePad);
    sim_->Plug(SimProduct::MouseWired);
    Pass();
    for (CZentraUSBDevice* d : {Devices().MousePads().at(0), Devices().Mice().at(0)}) Connect(d);
    for (const Case& c : cases) {
        CZentraUSBDevice* d =
            c.product == SimProduct::MousePad ? Devices().MousePads().at(0) : Devices().Mice().at(0);
        MakeCurrent(d);
        EXPECT_EQ(Send(Game_Start, 1, c.mode), c.shown) << int(c.product) << " mode " << c.mode;
        if (c.shown) {
            EXPECT_EQ(d->GetLightSetting().mode, c.mode);
        }
        window_->OnWindowTimer(kGameTimerId);
    }
}

bool SentFrom(const SimBackend& sim, SimProduct product, uint8_t command, std::thread::id not_thread) {
    for (const SimTraffic& t : sim.Traffic(product))
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[3] == command &&
            t.thread != not_thread)
            return true;
    return false;
}

// The language change writes the current keyboard's settings, on the keyboard's queue.
TEST_F(DeviceWorkTest, LanguageChangeWritesTheKeyboardsSettings) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Keyboard();
    Connect(keyboard);
    MakeCurrent(keyboard);
    sim_->ClearTraffic();
    Send(kLanguageChangedMsg, OtherLanguage(), 0);
    ASSERT_TRUE(Settle(keyboard));
    EXPECT_TRUE(SentFrom(*sim_, SimProduct::KeyboardWired, 0x06, ui_));
}

// The exit never waits for a silent device's time-out: a job waiting for a reply is woken.
TEST_F(DeviceWorkTest, ExitWithASilentDeviceDoesNotWaitForItsTimeOut) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Keyboard();
    Connect(keyboard);
    ScopedLinkTimeouts slow(LinkTimeouts::All(std::chrono::milliseconds(30000)));
    sim_->SetSilentAfter(SimProduct::KeyboardWired, 0);
    Fire(keyboard, option_timer::kPowerStatus);
    ASSERT_TRUE(test::ProcessUntil([&] { return !keyboard->WorkQueue().Idle(); }));
    const auto start = std::chrono::steady_clock::now();
    window_->DestroyWindow();
    window_.reset();
    CUiApplication::ProcessPendingEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "a generous guard";
}

// Switching light control on tells a wired keyboard once (0x1C), from its queue.
TEST_F(DeviceWorkTest, LightControlOnSendsOneRequestToAWiredKeyboard) {
    sim_->Plug(SimProduct::KeyboardWired);
    Pass();
    CZentraUSBDevice* keyboard = Keyboard();
    Connect(keyboard);
    MakeCurrent(keyboard);
    ASSERT_TRUE(window_->LightControl());
    Click("control_light_status");  // off: nothing to send
    ASSERT_TRUE(Settle(keyboard));
    EXPECT_FALSE(keyboard->GetHostLightControl());
    sim_->ClearTraffic();
    Click("control_light_status");  // on
    ASSERT_TRUE(Settle(keyboard));
    EXPECT_TRUE(keyboard->GetHostLightControl());
    unsigned requests = 0;
    for (const SimTraffic& t : sim_->Traffic(SimProduct::KeyboardWired))
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[3] == 0x1C) ++requests;
    EXPECT_EQ(requests, 1u);
    EXPECT_EQ(UiRequests(), 0u);
}

}  // namespace
