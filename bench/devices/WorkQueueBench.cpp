// A settings write through the device's work queue against the same write called directly,
// on the simulated keyboard (USB timing, and instant replies for the hand-over alone). The
// queued figure is the whole round trip: the bytes built on the calling thread, the job run
// on the worker, the caller woken and the result delivered.

#include "devices/ZentraKeyboardDevice.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace quorix {
namespace {

struct Rig {
    explicit Rig(SimTiming timing) {
        sim->Plug(SimProduct::KeyboardWired);
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-wqbench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        device = std::make_unique<CZentraKeyboardDevice>(sim);
        device->ApplyPageRow(1);
        device->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder + "/");
        DeviceLink& link = device->CommandLink();
        link.ChannelA().Open(SimBackend::CommandPath(SimProduct::KeyboardWired), true, true, true, false);
        link.SetConnectionType(1);
        link.SetOpen(true);
        link.SetSleepFunction([](int) {});
        device->ReadDeviceTables();
        device->LoadProfile();
        device->ReadActiveSettings();
        sim->SetTiming(SimProduct::KeyboardWired, timing);
    }
    ~Rig() {
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::string folder;
    std::unique_ptr<CZentraKeyboardDevice> device;
};

void BM_SettingsWriteDirect(benchmark::State& state) {
    Rig rig(SimTiming(state.range(0)));
    int failures = 0;
    for (auto _ : state) failures += rig.device->WriteSettings(0, 0) != 1;
    state.counters["failures"] = failures;
}

void BM_SettingsWriteQueued(benchmark::State& state) {
    Rig rig(SimTiming(state.range(0)));
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    // The device's wake-up, as the main window's message would be.
    rig.device->SetWorkResultSink([&] {
        std::lock_guard lock(m);
        ready = true;
        cv.notify_one();
    });
    int failures = 0;
    for (auto _ : state) {
        rig.device->SubmitSettingsWrite(0, [&](const WorkResult& r) { failures += r.result != 1; });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ready; });
        ready = false;
        lock.unlock();
        rig.device->WorkQueue().DeliverResults();
    }
    state.counters["failures"] = failures;
}

// 0: instant replies, 1: USB timing.
BENCHMARK(BM_SettingsWriteDirect)->Arg(int(SimTiming::Instant))->Arg(int(SimTiming::Usb))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWriteQueued)->Arg(int(SimTiming::Instant))->Arg(int(SimTiming::Usb))->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorix
