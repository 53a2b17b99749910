// The main window with simulated devices at the DPIs the window chooses: the device pages'
// pictures scale as one with the window, and a click on a selector item's name selects its
// device, and the status bar's buttons show their whole captions. With QUORIX_SCREENSHOT_DIR on a real X display (Xvfb, QT_QPA_PLATFORM=xcb) it also
// takes the documentation's pictures of the keyboard and mouse pages at 150 and 200 %.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/MainWnd.h"
#include "devices/ZentraUSBDevice.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/ResourceManager.h"
#include "ui/TextFit.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/DeviceOptionUI.h"

extern char** environ;

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

class MainWndLayout : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        ::mkdir((runtime_.Path() + "quorix-bus").c_str(), 0700);
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(runtime_.Path() + "quorix-bus/"));
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, "Quorix", ui_style::kVisible, 0, 0, kMainWindowWidth, kMainWindowHeight));
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() == 2; }));
        Devices().SetPollSleep([](int) {});
        DiscoveryCallbacks callbacks;
        callbacks.arrival = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceArrival, slot); };
        callbacks.removal = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceRemoval, slot); };
        pass_ = std::make_unique<DiscoveryPass>(Devices().Slots(), callbacks);
        for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseWired, SimProduct::MousePad}) sim_->Plug(p);
        ASSERT_TRUE(pass_->Run());
        ASSERT_EQ(Devices().Keyboards().size(), 1u);
        ASSERT_EQ(Devices().Mice().size(), 1u);
        ASSERT_EQ(Devices().MousePads().size(), 1u);
        window_->ShowWindow(true);
    }
    void TearDown() override {
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
        CResourceManager::GetInstance().Reset();
    }

    CDeviceManager& Devices() { return window_->Devices(); }
    void MakeCurrent(CZentraUSBDevice* device) {
        Devices().ShowOption(Devices().ItemIndex(Devices().ItemOf(device)), true, true);
        ASSERT_EQ(Devices().GetCurrentDevice(), device);
        test::ProcessUntil([] { return false; }, 50);
    }
    // Every window at dpi and the main window sized for it, as the window's own DPI choice does.
    void ScaleTo(int dpi) {
        CPaintManagerUI::SetAllDPI(dpi);
        CPaintManagerUI& pm = window_->GetPaintManager();
        window_->ResizeClient(pm.Scale(kMainWindowWidth), pm.Scale(kMainWindowHeight));
        window_->CenterWindow();
        ASSERT_TRUE(test::ProcessUntil([&] { return pm.GetRoot()->GetPos().Width() == pm.Scale(kMainWindowWidth); }));
    }

    TempFolder runtime_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

bool Near(int got, int want) { return got >= want - 1 && got <= want + 1; }

// The device's picture panel: the container that holds its key and LED buttons.
CContainerUI* PictureOf(CZentraUSBDevice* device) {
    for (const char* name : {"keyboard_device_key_light", "mouse_device_key_light", "mousepad_device_key_light"})
        if (auto* panel = dynamic_cast<CContainerUI*>(device->FindControl(name))) return panel;
    return nullptr;
}

}  // namespace

TEST_F(MainWndLayout, DevicePicturesScaleWithTheWindow) {
    CZentraUSBDevice* devices[] = {Devices().Keyboards()[0], Devices().Mice()[0], Devices().MousePads()[0]};
    for (CZentraUSBDevice* device : devices) {
        MakeCurrent(device);
        CContainerUI* panel = PictureOf(device);
        ASSERT_NE(panel, nullptr);
        std::map<const CControlUI*, UiRect> base;
        UiRect basePanel;
        for (int dpi : {96, 144, 192, 96}) {
            ScaleTo(dpi);
            const int percent = dpi * 100 / 96;
            SCOPED_TRACE(panel->GetName() + " at " + std::to_string(percent) + " %");
            const UiRect p = panel->GetPos();
            if (base.empty()) basePanel = p;
            EXPECT_TRUE(Near(p.Width(), basePanel.Width() * percent / 100) && Near(p.Height(), basePanel.Height() * percent / 100));
            // Nothing of the picture is cut off by the boxes it sits in.
            for (const CControlUI* c = panel; c->GetParent() && std::string(c->GetParent()->PeerKind()) != "ScrollContainer"; c = c->GetParent()) {
                const UiRect r = c->GetPos(), box = c->GetParent()->GetPos();
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= box.Width() && r.bottom <= box.Height())
                    << c->GetName() << " is cut by its box " << c->GetParent()->GetName();
            }
            int count = 0;
            for (int i = 0; i < panel->GetCount(); ++i) {
                auto* key = dynamic_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i));
                if (!key || !key->IsVisible()) continue;
                ++count;
                const UiRect r = key->GetPos();
                auto [at, first] = base.emplace(key, r);
                const UiRect& b = at->second;
                EXPECT_TRUE(Near(r.left, b.left * percent / 100) && Near(r.top, b.top * percent / 100) &&
                            Near(r.right, b.right * percent / 100) && Near(r.bottom, b.bottom * percent / 100))
                    << key->GetName() << " at (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= p.Width() && r.bottom <= p.Height())
                    << key->GetName() << " lies outside its picture";
            }
            EXPECT_GT(count, 10);
        }
    }
}

TEST_F(MainWndLayout, AClickOnAnItemsNameSelectsItsDevice) {
    CZentraUSBDevice* keyboard = Devices().Keyboards()[0];
    CZentraUSBDevice* mouse = Devices().Mice()[0];
    MakeCurrent(keyboard);
    CDeviceOptionUI* item = Devices().ItemOf(mouse);
    ASSERT_NE(item, nullptr);
    CControlUI* name = item->FindControl("device_select_name");
    ASSERT_NE(name, nullptr);
    // The name takes no clicks of its own: the window delivers them to the item.
    EXPECT_FALSE(name->IsMouseEnabled());
    test::Click(item);
    EXPECT_EQ(Devices().GetCurrentDevice(), mouse);
}

namespace {

// The window's rectangle of the screen, with ImageMagick's "import".
bool Grab(const std::string& file, const UiRect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return false;
    std::vector<std::string> args = {"/usr/bin/import", "-window", "root", "-crop",
                                      std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
                                          std::to_string(r.left) + "+" + std::to_string(r.top),
                                      "+repage", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(MainWndLayout, Screenshots) {
    const char* dir = std::getenv("QUORIX_SCREENSHOT_DIR");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!dir || !platform || std::string(platform) != "xcb") GTEST_SKIP() << "only for the documentation pictures";
    const char* tag = std::getenv("QUORIX_SCREENSHOT_TAG");  // the screen, for the file names
    const std::string prefix = std::string(dir) + "/" + (tag ? tag : "screen");
    for (int dpi : {144, 192}) {
        ScaleTo(dpi);
        const std::string percent = std::to_string(dpi * 100 / 96);
        MakeCurrent(Devices().Keyboards()[0]);  // no connection timers here: keys without legends
        test::ProcessUntil([] { return false; }, 800);
        EXPECT_TRUE(Grab(prefix + "-keyboard-" + percent + ".png", window_->GetWindowRect()));
        MakeCurrent(Devices().Mice()[0]);
        test::ProcessUntil([] { return false; }, 800);
        EXPECT_TRUE(Grab(prefix + "-mouse-" + percent + ".png", window_->GetWindowRect()));
    }
}

// Every function panel of every device page (each tab of its function switch) lies inside the
// page at 100, 150 and 200 %: no control sticks out of the box it sits in. Lists and scrolling
// boxes are left out (their rows may run past them on purpose).
TEST_F(MainWndLayout, FunctionPanelsFitTheirPageAtEveryScale) {
    sim_->Plug(SimProduct::Headset);
    ASSERT_TRUE(pass_->Run());
    ASSERT_EQ(Devices().Headsets().size(), 1u);
    CZentraUSBDevice* devices[] = {Devices().Keyboards()[0], Devices().Mice()[0], Devices().MousePads()[0],
                                   Devices().Headsets()[0]};
    for (CZentraUSBDevice* device : devices) {
        MakeCurrent(device);
        // The pad has no function tabs: its lighting panel is the one panel.
        auto* tabs = dynamic_cast<CTabLayoutUI*>(device->FindControl("device_function_switch"));
        auto* top = tabs ? tabs : dynamic_cast<CContainerUI*>(device->FindControl("light_control_layout"));
        ASSERT_NE(top, nullptr) << device->GetClass();
        for (int dpi : {96, 144, 192}) {
            ScaleTo(dpi);
            for (int t = 0; t < (tabs ? tabs->GetCount() : 1); ++t) {
                if (tabs) tabs->SelectItem(t);
                window_->GetPaintManager().Relayout();
                test::ProcessUntil([] { return false; }, 20);
                SCOPED_TRACE(device->GetClass() + " tab " + std::to_string(t) + " at " + std::to_string(dpi * 100 / 96) + " %");
                std::function<void(CControlUI*)> check = [&](CControlUI* c) {
                    CContainerUI* box = c->AsContainer();
                    const std::string kind = c->PeerKind();
                    if (!box || kind == "ScrollContainer" || kind == "Combo" || c->GetClass() == "List") return;
                    const UiRect r = c->GetPos();
                    for (int i = 0; i < box->GetCount(); ++i) {
                        CControlUI* child = box->GetItemAt(i);
                        if (!child->IsVisible()) continue;
                        const UiRect k = child->GetPos();
                        EXPECT_TRUE(k.left >= 0 && k.top >= 0 && k.right <= r.Width() && k.bottom <= r.Height())
                            << child->GetName() << " (" << k.left << "," << k.top << "," << k.right << "," << k.bottom
                            << ") is cut by " << c->GetName() << " " << r.Width() << " x " << r.Height();
                        check(child);
                    }
                };
                check(top);
            }
        }
        if (tabs) tabs->SelectItem(0);
    }
}

// The status bar's command buttons show their captions whole on one line in English and
// Chinese at 100, 150 and 200 % (the light control with either caption), side by side inside
// the bar.
TEST_F(MainWndLayout, StatusBarCaptionsFitAtEveryScale) {
    auto* commands = dynamic_cast<CContainerUI*>(window_->GetPaintManager().FindControl("status_commands"));
    ASSERT_NE(commands, nullptr);
    for (const char* language : {"lan_en.xml", "lan_cn.xml"}) {
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(language));
        CResourceManager::GetInstance().ReloadText();
        for (int step = 0; step < 6; ++step) {
            const int dpi = 96 + 48 * (step / 2);
            ScaleTo(dpi);
            // Both captions of the light control.
            window_->GetPaintManager().FindControl("control_light_status")->SetText(step % 2 ? kLightControlOffText : kLightControlOnText);
            window_->GetPaintManager().Relayout();
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(dpi * 100 / 96) + " %");
            int right = 0, captions = 0;
            for (int i = 0; i < commands->GetCount(); ++i) {
                CControlUI* c = commands->GetItemAt(i);
                if (!c->IsVisible()) continue;
                const UiRect r = c->GetPos();
                EXPECT_GE(r.left, right) << c->GetName() << " overlaps the button before it";
                right = r.right;
                if (c->GetText().empty()) continue;
                ++captions;
                // Clear of the rounded ends too: a caption that reaches them reads as cut off.
                const int margin = window_->GetPaintManager().Scale(6);
                EXPECT_TRUE(TextFitOf(c) == UiTextFit::OneLine && TextExtentOf(c).cx + 2 * margin <= r.Width())
                    << "\"" << c->GetText() << "\" (" << c->GetName() << ") needs " << TextExtentOf(c).cx << " + 2 x "
                    << margin << " px, its button is " << r.Width();
            }
            EXPECT_LE(right, commands->GetPos().Width());
            EXPECT_EQ(captions, 5);
        }
    }
}
