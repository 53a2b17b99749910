// The LED picture's repaint budget: a device's page in a window, its frame presented tick by
// tick as the present timer does. Several effect frames between two ticks give one paint per
// changed LED button, unchanged buttons are not painted, a minimised window paints nothing.

#include "DeviceTestUtil.h"
#include "ui/Application.h"
#include "ui/OnScreen.h"
#include "ui/WindowImplBase.h"

#include <functional>

namespace quorix {
namespace {

class HostWindow : public WindowImplBase {
public:
    std::string GetSkinFile() override {
        return R"(<Window size="400,200"><VerticalLayout name="host"/></Window>)";
    }
    std::string GetWindowClassName() const override { return "LedPictureTestWnd"; }
    void Notify(TNotifyUI&) override {}
};

// Runs the event loop until pred holds; the limit is a guard against a hang, not a timing check.
bool RunUntil(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        CUiApplication::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Settle() {
    for (int i = 0; i < 3; ++i) CUiApplication::ProcessPendingEvents();
}

TEST(LedPicture, ChangedLedsRepaintOncePerPresentTickAndAMinimisedWindowPaintsNothing) {
    int argc = 1;
    char name[] = "test_devices";
    char* argv[] = {name, nullptr};
    std::unique_ptr<CUiApplication> app;
    if (!CUiApplication::IsUiThread()) app = std::make_unique<CUiApplication>(argc, argv, "test_devices");
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MousePad);

    HostWindow window;
    ASSERT_TRUE(window.Create(kNoWindow, "leds", ui_style::kVisible, 0, 0, 400, 200));
    auto* host = dynamic_cast<CContainerUI*>(window.FindControl("host"));
    ASSERT_NE(host, nullptr);
    auto* d = new CZentraUSBDevice(sim);  // the window's tree owns its pages
    ASSERT_TRUE(d->ApplyPageRow(2));
    host->Add(d);
    auto* panel = new devtest::TestSelectPanel;
    panel->SetName("select_panel");
    d->Add(panel);
    constexpr int kLeds = 8, kMoving = 4;  // LEDs 0-3 change every tick, 4-7 never
    std::vector<CControlUI*> leds;
    for (int i = 0; i < kLeds; ++i) {
        leds.push_back(devtest::AddButton(panel, "light_" + std::to_string(i)));
        leds.back()->SetFixedWidth(20);
        leds.back()->SetFixedHeight(20);
    }
    d->InitPage();
    ASSERT_TRUE(devtest::OpenCommandLink(*d, SimProduct::MousePad));
    ASSERT_TRUE(RunUntil([&] { return !IsHiddenOnScreen(leds[0]) && PaintCountOf(leds[0]) > 0; }));

    uint8_t step = 0;
    // What the light thread does between two ticks: three effect frames on the moving LEDs.
    auto drawEffectFrames = [&] {
        for (int frame = 0; frame < 3; ++frame, ++step)
            for (int i = 0; i < kMoving; ++i) d->SetLedColour(i, {uint8_t(step * 7 + i), 40, 80, 255});
    };
    auto paints = [&] {
        std::vector<unsigned> n;
        for (CControlUI* led : leds) n.push_back(PaintCountOf(led));
        return n;
    };
    for (int i = 0; i < kLeds; ++i) d->SetLedColour(i, {1, 2, 3, 255});
    d->PresentFrame();
    Settle();

    constexpr unsigned kTicks = 5;
    const std::vector<unsigned> before = paints();
    for (unsigned tick = 0; tick < kTicks; ++tick) {
        drawEffectFrames();
        d->PresentFrame();
        const unsigned next = d->PresentIntervalMs();
        EXPECT_TRUE(next > 16 && next < 50) << next << " ms: at most 30 pictures a second";
        Settle();
    }
    const std::vector<unsigned> seen = paints();
    for (int i = 0; i < kLeds; ++i)
        EXPECT_EQ(seen[size_t(i)] - before[size_t(i)], i < kMoving ? kTicks : 0u) << "LED " << i;
    EXPECT_EQ(leds[0]->GetBkColor(), LedButtonColour(d->GetLedColour(0)));

    window.Minimize();
    ASSERT_TRUE(RunUntil([&] { return IsHiddenOnScreen(leds[0]); }));
    Settle();
    const std::vector<unsigned> minimised = paints();
    for (unsigned tick = 0; tick < kTicks; ++tick) {
        drawEffectFrames();
        d->PresentFrame();
        EXPECT_GE(d->PresentIntervalMs(), 250u) << "only a slow look";
        Settle();
    }
    EXPECT_EQ(paints(), minimised) << "nothing painted while minimised";

    window.Restore();
    ASSERT_TRUE(RunUntil([&] { return !IsHiddenOnScreen(leds[0]); }));
    d->PresentFrame();
    Settle();
    EXPECT_EQ(leds[0]->GetBkColor(), LedButtonColour(d->GetLedColour(0))) << "the picture catches up";

    window.DestroyWindow();
    CUiApplication::ProcessPendingEvents();
}

}  // namespace
}  // namespace quorix
