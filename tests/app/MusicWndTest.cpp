// The music lighting in the main window and the music-style window: the capture follows a
// keyboard in the music mode and feeds the selected page's device, outside band values from
// the bus, the window's styles, names, buttons and DPI, and "AudioFile.json" on OK and reset.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/AboutWnd.h"
#include "app/AppName.h"
#include "app/AudioFile.h"
#include "app/Folders.h"
#include "app/MainWnd.h"
#include "app/MusicWnd.h"
#include "devices/ZentraKeyboardDevice.h"
#include "editors/audio/AudioManager.h"
#include "editors/audio/AudioPackets.h"
#include "editors/audio/FakeCaptureBackend.h"
#include "link/Discovery.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Controls.h"
#include "ui/ResourceManager.h"

// Declared so the screenshot test can pass its own environment to the spawned program, which then
// sees the same variables as the test.
extern char** environ;

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Records each text sent to the debug sink while the object lives, so a test can check that a
// message was logged; only texts from construction onwards are seen.
struct DebugCapture {
    std::vector<std::string> texts;
    DebugCapture() {
        DebugSink::Instance().SetCapture([this](std::string_view t) { texts.emplace_back(t); });
    }
    // Clears the capture so the sink never writes into the vector after the object is gone.
    ~DebugCapture() { DebugSink::Instance().SetCapture(nullptr); }
    // Compares whole texts, so a logged line with extra words around the expected one does not
    // count.
    bool Saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

// Four styles whose values all differ, so one slider reading tells which style is shown; selected
// 1 is the second option, whose values are {4, 5, 6}.
MusicStyleSet SampleStyles() {
    MusicStyleSet set;
    set.selected = 1;
    set.names = {"a", "b", "c", "d"};
    set.values = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {3, 6, 9}}};
    return set;
}

// Gives -1 when the control is missing or is not a slider, a value no slider shows, so the check
// fails instead of dereferencing null.
int SliderValue(WindowImplBase& w, const char* name) {
    auto* slider = dynamic_cast<CSliderUI*>(w.FindControl(name));
    return slider ? slider->GetValue() : -1;
}

// Hands a notification straight to the window's Notify, as the toolkit would; the ASSERT_NE only
// leaves this helper, so the caller goes on after a failure.
void Send(WindowImplBase& w, const std::string& type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg{type, sender, 0, 0};
    w.Notify(msg);
}

class MusicWndTest : public ::testing::Test {
protected:
    // Layouts are loaded from the source tree's skin folder, so the windows build from the same
    // files as the program.
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    }
    // Resetting the resource manager drops any language a test loaded, so the next test starts
    // from the default texts.
    void TearDown() override { CResourceManager::GetInstance().Reset(); }
};

TEST_F(MusicWndTest, OptionsShowTheirStyleAndSlidersChangeTheSelectedOne) {
    CMusicWnd window(SampleStyles());
    ASSERT_TRUE(window.Create(kNoWindow, "  ", ui_style::kVisible | ui_style::kToolWindow));
    // Opened with style 1 selected: its values, the names in the edits, sliders 0–9.
    EXPECT_TRUE(dynamic_cast<COptionUI*>(window.FindControl("audio_select_tab2"))->IsSelected());
    // Style 1 is selected, so the green slider shows its second value, 5.
    EXPECT_EQ(SliderValue(window, "audio_g_slider"), 5);
    EXPECT_EQ(window.FindControl("audio_edit_name3")->GetText(), "c");
    auto* r = dynamic_cast<CSliderUI*>(window.FindControl("audio_r_slider"));
    EXPECT_EQ(r->GetMaxValue(), kMusicStyleMaxValue);
    // The fourth option shows nStyleR3, nStyleG3, nStyleB3.
    dynamic_cast<COptionUI*>(window.FindControl("audio_select_tab4"))->Selected(true);
    EXPECT_EQ(window.Styles().selected, 3);
    EXPECT_EQ(SliderValue(window, "audio_r_slider"), 3);
    EXPECT_EQ(SliderValue(window, "audio_g_slider"), 6);
    EXPECT_EQ(SliderValue(window, "audio_b_slider"), 9);
    r->SetValue(0);
    // The window copies a slider into the selected style when it gets this notification, so it is
    // sent here as after a drag.
    Send(window, "valuechanged", r);
    EXPECT_EQ(window.Styles().values[3][0], 0);
    EXPECT_EQ(window.Styles().values[1][0], 4);  // the others stay
    window.DestroyWindow();
}

TEST_F(MusicWndTest, AnEmptiedNameBecomesTheStylesKeyShownInTheLanguage) {
    // The language must be loaded before Create, since the window fills the name edits with
    // translated texts when it is built.
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/cn/music.xml"));
    CMusicWnd window(SampleStyles());
    ASSERT_TRUE(window.Create(kNoWindow, "  ", ui_style::kVisible | ui_style::kToolWindow));
    CControlUI* edit = window.FindControl("audio_edit_name3");
    edit->SetText("");
    // Losing focus is what commits the edit: an empty name is stored as the style's key and the
    // edit shows the language's text for that key.
    Send(window, "killfocus", edit);
    EXPECT_EQ(window.Styles().names[2], "music_style_name_3");
    EXPECT_EQ(edit->GetText(), "第三组");
    edit->SetText("Bass");
    Send(window, "killfocus", edit);
    EXPECT_EQ(window.Styles().names[2], "Bass");
    window.DestroyWindow();
}

TEST_F(MusicWndTest, OnlyTheListedDpiValuesAreTaken) {
    CMusicWnd window(SampleStyles());
    ASSERT_TRUE(window.Create(kNoWindow, "  ", 0));
    // The capture starts after Create, so only messages from the SetDPI calls are checked.
    DebugCapture capture;
    window.SetDPI(144);
    EXPECT_EQ(window.GetPaintManager().GetDPI(), 144);
    EXPECT_FALSE(capture.Saw("SET_WND DPI SET ERROR"));
    // 100 is not one of the accepted values: the window falls back to 96 and logs the error text.
    window.SetDPI(100);
    EXPECT_EQ(window.GetPaintManager().GetDPI(), 96);
    EXPECT_TRUE(capture.Saw("SET_WND DPI SET ERROR"));
    window.DestroyWindow();
}

TEST_F(MusicWndTest, EveryControlFitsTheWindowAtOneAndTwoTimes) {
    // 96 and 192 are one and two times scale; each pass builds a fresh window so the second size
    // starts from a clean layout.
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        CMusicWnd window(SampleStyles());
        ASSERT_TRUE(window.Create(kNoWindow, "  ", ui_style::kVisible | ui_style::kToolWindow, 0, 0, kMusicWindowWidth,
                                  kMusicWindowHeight));
        window.SetDPI(dpi);
        CPaintManagerUI& pm = window.GetPaintManager();
        window.ResizeClient(pm.Scale(kMusicWindowWidth), pm.Scale(kMusicWindowHeight));
        // The resize goes through the event loop, so the test waits until the root control has the
        // scaled width before reading any position.
        ASSERT_TRUE(test::ProcessUntil([&] { return pm.GetRoot()->GetPos().Width() == pm.Scale(kMusicWindowWidth); }));
        // Relayout makes every child take its place for the new size before the bounds are
        // checked.
        pm.Relayout();
        const UiRect root = pm.GetRoot()->GetPos();
        EXPECT_EQ(root.Height(), pm.Scale(kMusicWindowHeight));
        for (const char* name : {"audio_select_tab1", "audio_select_tab4", "audio_edit_name1", "audio_edit_name4", "audio_r_slider",
                                 "audio_b_slider", "okbtn", "closebtn", "maxbtn"}) {
            const UiRect r = window.FindControl(name)->GetPos();
            EXPECT_GT(r.Width(), 0) << name;
            EXPECT_GT(r.Height(), 0) << name;
            EXPECT_GE(r.left, root.left) << name;
            EXPECT_LE(r.right, root.right) << name;
            EXPECT_LE(r.bottom, root.bottom) << name;
        }
        // Places are relative to the parent: the rows stack inside the body, the body inside
        // the window, and the OK row stays below the sliders.
        CControlUI* sliderRow = window.FindControl("audio_b_slider")->GetParent();
        CControlUI* okRow = window.FindControl("okbtn")->GetParent();
        CControlUI* body = okRow->GetParent();
        EXPECT_LE(sliderRow->GetPos().bottom, okRow->GetPos().top);
        // okRow's position is relative to the body, so it is compared with the body's height, not
        // with the window.
        EXPECT_LE(okRow->GetPos().bottom, body->GetPos().Height());
        EXPECT_LE(body->GetPos().bottom, root.Height());
        window.DestroyWindow();
    }
}

// Pictures for the documentation: only with QUORIX_SCREENSHOT_DIR on a real X display
// (Xvfb, QT_QPA_PLATFORM=xcb); ImageMagick's "import" grabs the screen.
TEST_F(MusicWndTest, Screenshots) {
    const char* dir = std::getenv("QUORIX_SCREENSHOT_DIR");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Both variables are needed: the directory for the files and the xcb platform, since import
    // grabs a real X screen.
    if (!dir || !platform || std::string(platform) != "xcb") GTEST_SKIP() << "only for the documentation pictures";
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lan_en.xml"));
    for (auto [dpi, name] : {std::pair{96, "music-window.png"}, std::pair{192, "music-window-200.png"}}) {
        CMusicWnd window(SampleStyles());
        ASSERT_TRUE(window.Create(kNoWindow, "  ", ui_style::kVisible | ui_style::kToolWindow, 0, 0, kMusicWindowWidth,
                                  kMusicWindowHeight));
        window.SetDPI(dpi);
        window.ResizeClient(window.GetPaintManager().Scale(kMusicWindowWidth), window.GetPaintManager().Scale(kMusicWindowHeight));
        window.CenterWindow();
        // A predicate that never holds just runs the event loop for 600 ms, so the window is
        // painted and centred before the grab.
        test::ProcessUntil([] { return false; }, 600);
        // Mutable strings give the char* pointers that posix_spawn's argv needs; the list ends
        // with nullptr.
        std::string program = "/usr/bin/import", w = "-window", root = "root", out = std::string(dir) + "/" + name;
        char* argv[] = {program.data(), w.data(), root.data(), out.data(), nullptr};
        pid_t pid = 0;
        // posix_spawn takes the path as given and does not search PATH, so import must be at
        // /usr/bin.
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A picture counts only if import exited normally with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        window.DestroyWindow();
    }
}

// ---- in the main window ----

constexpr size_t kFrames = kPacketValues / kCaptureChannels;

// Builds 16-bit little-endian PCM of a 1000 Hz sine at amplitude 16000, the same sample in both
// channels; start continues the phase across calls. A sample of -16000 becomes 0xC180 and is
// pushed as 0x80 then 0xC1.
std::vector<uint8_t> Tone(size_t frames, size_t start) {
    std::vector<uint8_t> bytes;
    for (size_t n = start; n < start + frames; ++n) {
        const auto v = uint16_t(int16_t(std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / kCaptureRate))));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    }
    return bytes;
}

class MainWndMusic : public MusicWndTest {
protected:
    // The audio singleton is reset first, so a capture or targets left by an earlier test cannot
    // leak in.
    void SetUp() override {
        MusicWndTest::SetUp();
        if (IsSkipped()) return;
        CAudioRecorImpl::ResetInstance();
        fake_ = std::make_shared<FakeCaptureBackend::Shared>();
        // Each backend the manager asks for is a fake sharing fake_'s counters; backend_ points at
        // the latest one and is valid only while the manager holds it.
        CAudioRecorImpl::Instance().Manager().SetBackendFactory([this]() -> std::unique_ptr<AudioCaptureBackend> {
            auto backend = std::make_unique<FakeCaptureBackend>(fake_);
            backend_ = backend.get();
            return backend;
        });
        ::mkdir((runtime_.Path() + "quorix-bus").c_str(), 0700);
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(runtime_.Path() + "quorix-bus/"));
        // Workers are off, so discovery happens only when the test runs pass_.
        window_->SetStartWorkers(false);
        // Any question the window asks is answered with 1, which the reset test relies on as yes.
        window_->SetMessageBox([](const std::string&, int) { return 1; });
        ASSERT_TRUE(window_->Create(kNoWindow, std::string(kApplicationName), ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        ASSERT_TRUE(test::ProcessUntil([&] { return window_->Devices().ItemCount() == 2; }));
        // A no-op sleep keeps discovery passes from waiting between polls.
        window_->Devices().SetPollSleep([](int) {});
        DiscoveryCallbacks callbacks;
        // Arrivals and removals go through the window's messages, so they are handled on the UI
        // thread as in the program.
        callbacks.arrival = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceArrival, slot); };
        callbacks.removal = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceRemoval, slot); };
        pass_ = std::make_unique<DiscoveryPass>(window_->Devices().Slots(), callbacks);
    }
    void TearDown() override {
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
        CAudioRecorImpl::ResetInstance();
        MusicWndTest::TearDown();
    }
    // Plugs the simulated wired keyboard, runs one discovery pass and shows its page, then waits
    // for it to connect and settle.
    CZentraUSBDevice* ConnectKeyboard(uint8_t mode) {
        sim_->Plug(SimProduct::KeyboardWired);
        EXPECT_TRUE(pass_->Run());
        CZentraUSBDevice* keyboard = window_->Devices().Keyboards().at(0);
        window_->Devices().ShowOption(window_->Devices().ItemIndex(window_->Devices().ItemOf(keyboard)), true, true);
        // The connection loads the profile's lighting: the mode is set after it.
        EXPECT_TRUE(test::ProcessUntil([&] { return keyboard->HasConnected(); }, 20000));
        EXPECT_TRUE(test::SettleDevices(*window_));
        // The mode is set only after connecting, because the connection loads the profile's
        // lighting and would overwrite an earlier setting.
        LightSetting s;
        s.mode = mode;
        s.brightness = 5;
        keyboard->SetLightSetting(s);
        return keyboard;
    }
    CAudioManager& Audio() { return CAudioRecorImpl::Instance().Manager(); }

    TempFolder runtime_;
    std::shared_ptr<FakeCaptureBackend::Shared> fake_;
    FakeCaptureBackend* backend_ = nullptr;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

TEST_F(MainWndMusic, TheCaptureRunsOnlyWhileAKeyboardShowsTheMusicModeAndFeedsIt) {
    CZentraUSBDevice* keyboard = ConnectKeyboard(1);
    DebugCapture capture;
    window_->OnWindowTimer(kInitTimerId);
    EXPECT_EQ(CAudioRecorImpl::Instance().Target(), window_->GetHWND());
    EXPECT_TRUE(capture.Saw("1123123dadwe"));
    EXPECT_TRUE(Audio().Enabled());
    // Mode 1 is not the music mode, so the manager is enabled but opens no stream.
    EXPECT_FALSE(Audio().Capturing()) << "no keyboard in the music mode: no stream";

    LightSetting s = keyboard->GetLightSetting();
    s.mode = 21;
    keyboard->SetLightSetting(s);
    // The watch timer is what checks the keyboard's mode; with mode 21 it opens the stream.
    window_->OnWindowTimer(kMusicWatchTimerId);
    ASSERT_TRUE(Audio().Capturing());
    const AudioLevelTargets::View view = Audio().Targets().Current();
    EXPECT_EQ(view.keyboard, keyboard);
    EXPECT_EQ(view.keyboardSlots, 2) << "the command and the consumer collection";
    // Nine packets of tone give nine spectra and three deliveries to the keyboard, one delivery
    // for every three spectra.
    const auto tone = Tone(9 * kFrames, 0);
    backend_->Feed(tone.data(), tone.size());
    EXPECT_EQ(Audio().Spectra(), 9u);
    EXPECT_EQ(Audio().Targets().KeyboardDeliveries(), 3u);

    // Removed: no more levels.
    sim_->Unplug(SimProduct::KeyboardWired);
    ASSERT_TRUE(pass_->Run());
    EXPECT_EQ(Audio().Targets().Current().keyboard, nullptr);
    // After the removal the same tone still produces spectra, but the delivery count stays at 3.
    backend_->Feed(tone.data(), tone.size());
    EXPECT_EQ(Audio().Targets().KeyboardDeliveries(), 3u);
    // And no keyboard in the music mode: the stream is closed at the next check.
    window_->OnWindowTimer(kMusicWatchTimerId);
    EXPECT_FALSE(Audio().Capturing());
    // The stream was opened once and closed once by the watch timer.
    EXPECT_EQ(fake_->stops, 1);
}

TEST_F(MainWndMusic, NoSoundForTwoSecondsPutsANoticeOnTheKeyboardPicture) {
    CZentraUSBDevice* keyboard = ConnectKeyboard(21);
    window_->OnWindowTimer(kInitTimerId);
    ASSERT_TRUE(Audio().Capturing());
    // The fake reports no sound server; the notice appears only once the watch timer sees two
    // seconds without sound.
    backend_->Status(CaptureStatus::NoServer, "");
    DebugCapture capture;
    ASSERT_TRUE(test::ProcessUntil(
        [&] {
            // The timer is fired on each poll because only it updates the notice.
            window_->OnWindowTimer(kMusicWatchTimerId);
            CControlUI* notice = keyboard->FindControl("music_capture_notice");
            return notice && notice->IsVisible();
        },
        10000));
    EXPECT_TRUE(capture.Saw("music lighting: no sound: no sound server"));
    const auto tone = Tone(kFrames, 0);
    // One packet of tone counts as sound again, so the next check hides the notice.
    backend_->Feed(tone.data(), tone.size());
    window_->OnWindowTimer(kMusicWatchTimerId);
    EXPECT_FALSE(keyboard->FindControl("music_capture_notice")->IsVisible());
}

TEST_F(MainWndMusic, OutsideBandValuesComeOnlyAsCopyDataTwo) {
    struct Case {
        uint64_t dwData;
        size_t size;
        int64_t result;
    };
    // dwData 2 is accepted at 40, 24 and 10 bytes but not at 3; dwData 5 is refused even at 24
    // bytes.
    for (const Case& c : {Case{2, 40, 1}, Case{2, 24, 1}, Case{2, 10, 1}, Case{2, 3, 0}, Case{5, 24, 0}}) {
        BusMessage m;
        m.kind = BusMessage::Kind::CopyData;
        m.wParam = c.dwData;
        m.data.assign(c.size, 7);
        EXPECT_EQ(window_->OnBusMessage(m), c.result) << c.size;
    }
    // The waiting values go to the first keyboard once (the newest won).
    EXPECT_EQ(SendMessage(window_->GetHWND(), kMsgAudioBands, 0, 0), 1);
    EXPECT_EQ(SendMessage(window_->GetHWND(), kMsgAudioBands, 0, 0), 0);
}

TEST_F(MainWndMusic, OkStoresTheStylesCloseDoesNotAndASecondOpenIsIgnored) {
    const std::string path = window_->MusicStyles().path;
    ASSERT_FALSE(path.empty());
    const Json::Value before = ReadJsonValue(path);
    // The button the user clicks: in the keyboard page's lighting panel, beside the music modes.
    CZentraUSBDevice* keyboard = ConnectKeyboard(21);
    CControlUI* button = keyboard->FindControl("music_setting_btn");
    ASSERT_NE(button, nullptr);
    // Opening the style window runs its own loop and returns only once the window is closed, so
    // the checks after open() see the closed state.
    auto open = [&] {
        TNotifyUI msg{"click", button, 0, 0};
        window_->Notify(msg);
    };
    for (const char* closer : {"closebtn", "okbtn"}) {
        test::Driver driver;
        bool second = false;
        // The driver's step runs inside that loop, while the style window is open and its controls
        // can be found.
        driver.Later([&] {
            CPaintManagerUI* pm = test::ManagerWith("audio_select_tab1");
            ASSERT_NE(pm, nullptr);
            open();  // already open: ignored (this returns at once)
            second = true;
            auto* slider = dynamic_cast<CSliderUI*>(pm->FindControl("audio_b_slider"));
            auto* option = dynamic_cast<COptionUI*>(pm->FindControl("audio_select_tab3"));
            // The third option makes index 2 the selected style, and 7 goes into its blue value.
            option->Selected(true);
            slider->SetValue(7);
            pm->SendNotify(slider, "valuechanged");
            test::Click(pm->FindControl(closer));
        });
        open();
        EXPECT_TRUE(second);
        EXPECT_EQ(window_->MusicWindow(), kNoWindow);
        if (std::string(closer) == "closebtn") {
            // Close stores nothing: the file is the same as before the window opened.
            EXPECT_EQ(ReadJsonValue(path), before);
        } else {
            EXPECT_EQ(window_->MusicStyles().styles.selected, 2);
            EXPECT_EQ(window_->MusicStyles().styles.values[2][2], 7);
            EXPECT_EQ(MusicStylesFromJson(ReadJsonValue(path)["Device"]["AudioLightInfo"]), window_->MusicStyles().styles);
        }
    }
}

TEST_F(MainWndMusic, TheDeviceResetPutsTheFactoryStylesBack) {
    ConnectKeyboard(1);
    const std::string path = window_->MusicStyles().path;
    Json::Value changed = ReadJsonValue(path);
    changed["Device"]["AudioLightInfo"]["nStyleR0"] = 9;
    ASSERT_TRUE(WriteJsonFile(path, changed));
    // A bare button named like the reset button is enough, because the window goes by the sender's
    // name.
    CButtonUI button;
    button.SetName("default_btn");
    TNotifyUI msg{"click", &button, 0, 0};
    window_->Notify(msg);  // the question is answered with yes
    const Json::Value factory = ReadJsonValue(GetDefaultDataFolder() + kAudioFileName);
    EXPECT_EQ(ReadJsonValue(path), factory);
    EXPECT_EQ(window_->MusicStyles().styles, MusicStylesFromJson(factory["Device"]["AudioLightInfo"]));
}

}  // namespace
