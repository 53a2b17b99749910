// The discovery thread sleeps between passes until a device comes or goes, and still binds
// what is plugged in while it sleeps: on the simulator and on a fake hidraw tree.
#include "app/DiscoveryThread.h"
#include "app/WorkerSlots.h"
#include "link/Discovery.h"
#include "platform/DebugSink.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/link/LinkTestUtil.h"
#include "ui/WindowImplBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorix;

namespace {

constexpr unsigned kWake = 0x7A10;

// Records the discovery thread's messages.
class DiscoveryWindow : public WindowImplBase {
public:
    DiscoveryWindow() { Create(kNoWindow, "discovery", 0, 0, 0, 10, 10); }
    ~DiscoveryWindow() override { DestroyWindow(); }
    std::string GetSkinFile() override { return R"(<Window size="10,10"><Control name="discovery"/></Window>)"; }
    std::string GetWindowClassName() const override { return "DiscoveryTestWnd"; }
    LResult HandleCustomMessage(unsigned msg, WParam w, LParam l, bool& handled) override {
        if (msg == kMsgDeviceArrival) arrivals.push_back(size_t(w));
        else if (msg == kMsgDeviceRemoval) removals.push_back(size_t(w));
        else if (msg == kWake) ++wakes;
        else return WindowImplBase::HandleCustomMessage(msg, w, l, handled);
        handled = true;
        return 0;
    }
    static bool Has(const std::vector<size_t>& seen, std::vector<size_t> wanted) {
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](size_t s) { return std::find(seen.begin(), seen.end(), s) != seen.end(); });
    }

    std::vector<size_t> arrivals, removals;
    int wakes = 0;
};

struct Case {
    const char* name;
    std::function<std::shared_ptr<HidBackend>()> backend;
    std::function<void()> plug, unplug;
    std::function<unsigned()> looks;  // how often the backend was asked; null: not known
};

}  // namespace

// Nothing plugged at start; once the first pass is done the thread goes quiet, then a
// keyboard plugged in (slots 0 and 1: its consumer and command collections) arrives and
// leaves again, and the stop event ends the sleep at once.
TEST(DiscoveryThread, SleepsUntilADeviceComesOrGoes) {
    auto sim = std::make_shared<SimBackend>();
    linktest::FakeHidraw fake;
    const Case cases[] = {
        {"simulator", [&] { return std::shared_ptr<HidBackend>(sim); },
         [&] { sim->Plug(SimProduct::KeyboardWired); }, [&] { sim->Unplug(SimProduct::KeyboardWired); },
         [&] { return sim->ListingCount(); }},
        {"hidraw", [&] { return std::shared_ptr<HidBackend>(fake.Backend()); },
         [&] { fake.AddNode(1, 0x320F, 0x511B, 1, linktest::LoadDescriptor("vendor_interface")); },
         [&] { fake.RemoveNode(1); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscoveryWindow window;
        auto state = std::make_shared<DiscoveryState>();
        state->slots = SupportedDeviceTable();
        DiscoveryTarget target{window.GetHWND(), state, kWake, c.backend()};
        target.settleMs = 0;
        target.sweepMs = 600000;  // only a change or the stop may end a sleep
        std::vector<std::string> debug;
        WorkerSlots workers;
        ASSERT_TRUE(workers.Start(kDiscoverySlot, [target](SlotStopEvent& stop) { RunDiscoveryThread(target, stop); }));
        ASSERT_TRUE(test::ProcessUntil([&] { return window.wakes == 1; }));

        if (c.looks) {
            // Quiet: the backend is asked nothing more while nothing changes.
            unsigned before = c.looks();
            bool quiet = false;
            for (int i = 0; i < 15 && !quiet; ++i) {
                test::ProcessUntil([] { return false; }, 300);
                const unsigned now = c.looks();
                quiet = now == before;
                before = now;
            }
            ASSERT_TRUE(quiet) << "the thread kept passing although nothing changed";
        }

        c.plug();
        EXPECT_TRUE(test::ProcessUntil([&] { return DiscoveryWindow::Has(window.arrivals, {0, 1}); }));
        c.unplug();
        EXPECT_TRUE(test::ProcessUntil([&] { return DiscoveryWindow::Has(window.removals, {0, 1}); }));

        DebugSink::Instance().SetCapture([&](std::string_view t) { debug.emplace_back(t); });
        workers.StopAll();
        DebugSink::Instance().SetCapture(nullptr);
        EXPECT_NE(std::find(debug.begin(), debug.end(), kDiscoveryThreadExitText), debug.end());
        EXPECT_EQ(std::find(debug.begin(), debug.end(), "所有对象处于非激发状态，超时\n"), debug.end())
            << "the stop did not wake the sleeping thread";
    }
}
