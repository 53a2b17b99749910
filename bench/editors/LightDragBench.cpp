// A palette drag at 60 Hz over a simulated keyboard that takes 1 ms per report: how long the
// UI thread is held per move. "Queued" is the lighting editor as built (the device work runs
// on its writer thread); "OnUiThread" does the same device work in the handler, for
// comparison.

#include "devices/ZentraKeyboardDevice.h"
#include "editors/light/LightControlUI.h"
#include "sim/SimBackend.h"
#include "ui/Application.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace quorix {
namespace {

using Clock = std::chrono::steady_clock;

// Returns at once when already on the UI thread; otherwise it creates the one application object,
// which is never deleted. Its argc and argv are static so they stay valid for as long as the
// application lives.
void EnsureUi() {
    if (CUiApplication::IsUiThread()) return;
    // The last argument 0 keeps any platform already set in the environment and only defaults to
    // offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_editors";
    static char* argv[] = {name, nullptr};
    static CUiApplication* app = new CUiApplication(argc, argv, "quorix-bench");
    (void)app;
    CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
}

// Builds a wired keyboard over the simulator with 1 ms USB report timing, a profile in a fresh
// temporary folder, and a lighting panel attached to that device.
struct Rig {
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::string folder;
    std::unique_ptr<CZentraKeyboardDevice> device;
    CLightControlUI panel;

    Rig() {
        EnsureUi();
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-lightbench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place; if it fails, /tmp/ is used instead. The trailing
        // slash is kept because the folder goes straight to SetFolders.
        folder = mkdtemp(pattern.data()) ? pattern + "/" : std::string("/tmp/");
        sim->Plug(SimProduct::KeyboardWired);
        sim->SetTiming(SimProduct::KeyboardWired, SimTiming::Usb);
        device = std::make_unique<CZentraKeyboardDevice>(sim);
        device->ApplyPageRow(1);
        DeviceSlot slot;
        slot.kind = uint16_t(DeviceKind::KeyboardWired);
        device->BindSlot(slot);
        device->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder);
        device->SetDeviceFolderName("bench");
        DeviceLink& link = device->CommandLink();
        link.ChannelA().Open(SimBackend::CommandPath(SimProduct::KeyboardWired), true, true, true, false);
        link.SetConnectionType(1);
        link.SetOpen(true);
        device->LoadProfile();
        // The panel is built from the skin before Attach, so FindControl can later find the
        // palette control.
        panel.BuildFromSkin();
        panel.Attach(device.get());
    }
    // The panel detaches before the device's threads stop. The folder is removed through an
    // error_code overload, so a failure does not throw.
    ~Rig() {
        panel.Detach();
        device->StopAllThreads();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// For example, i = 10 gives red 40, green 225 and blue 0x40. For i up to 59, red stays at most 236
// and green at least 78, so neither wraps.
UiColor MoveColour(int i) { return LightUiColor(uint8_t(i * 4), uint8_t(255 - i * 3), 0x40); }

// Runs a one-second drag of 60 moves; handler(colour) is what the UI thread does per move.
template <typename Handler>
void Drag(benchmark::State& state, Handler handler, const std::function<void()>& settle) {
    // Each iteration makes 60 moves, one every 16667 µs. Only the handler is timed, and the sleep
    // and settle are left out.
    double longestUs = 0, totalUs = 0;
    int moves = 0;
    for (auto _ : state) {
        auto next = Clock::now();
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_until(next);
            // The deadline advances from the schedule, not from the wake-up time, so a late wake
            // does not push back the moves after it.
            next += std::chrono::microseconds(16667);
            const auto t0 = Clock::now();
            handler(MoveColour(i), i == 59);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            longestUs = std::max(longestUs, us);
            totalUs += us;
            ++moves;
        }
        // Lets the queued device work finish, so each iteration starts with an idle writer.
        settle();
    }
    state.counters["longest_ui_stall_us"] = longestUs;
    state.counters["mean_ui_us_per_move"] = moves ? totalUs / moves : 0;
}

void BM_PaletteDragQueued(benchmark::State& state) {
    Rig rig;
    auto* palette = dynamic_cast<CColorPaletteUI*>(rig.panel.FindControl("deng_Color_Pallet"));
    TNotifyUI msg;
    msg.pSender = palette;
    Drag(
        state,
        [&](UiColor c, bool last) {
            // The press is sent only on the first move; the palette tracks from then on until the
            // release on the last move.
            if (!palette->IsTracking()) palette->OnUserPress();
            palette->SetSelectColor(c);
            msg.sType = "colorchanged";
            rig.panel.Notify(msg);
            if (last) {
                palette->OnUserRelease();
                msg.sType = "colorchangeend";
                rig.panel.Notify(msg);
            }
        },
        [&] {
            rig.panel.WriteQueue().WaitIdle();
            rig.panel.Tick();
        });
    // Writes actually started against moves replaced before their write began; together they show
    // how much of the drag reached the device.
    state.counters["device_writes"] = double(rig.panel.WriteQueue().Started());
    state.counters["moves_coalesced"] = double(rig.panel.WriteQueue().Replaced());
}

void BM_PaletteDragOnUiThread(benchmark::State& state) {
    Rig rig;
    CZentraKeyboardDevice& d = *rig.device;
    Drag(
        state,
        [&](UiColor c, bool) {
            LightSetting s = d.GetLightSetting();
            // Unpacks the colour as 0xRRGGBB; for example, 0x28E140 gives red 0x28, green 0xE1 and
            // blue 0x40.
            s.red = uint8_t(c >> 16), s.green = uint8_t(c >> 8), s.blue = uint8_t(c), s.multiColor = 0;
            // The setting goes through 16 bytes into four 32-bit words for SetLightRecord. This
            // relies on LightSetting being no larger than 16 bytes.
            uint8_t bytes[16] = {};
            std::memcpy(bytes, &s, sizeof s);
            uint32_t w[4];
            std::memcpy(w, bytes, sizeof bytes);
            d.SetLightRecord(w[0], w[1], w[2], w[3]);
            d.SaveProfile();
            d.ApplyLightSettings();
            d.WriteSettings(0, 0);
        },
        [] {});
}

// Real time with three fixed iterations, because each one-second drag is mostly sleep.
BENCHMARK(BM_PaletteDragQueued)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PaletteDragOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace quorix
