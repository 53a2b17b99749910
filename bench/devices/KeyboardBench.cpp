// The keyboard against the simulated keyboard with USB timing (each report written in 1 ms,
// each reply readable 1 ms after its request wired, 4 ms over the receiver): streamed frames
// per second, the connection and a full macro area, each against the link's floor: the
// reports it needs times the time one single-report command takes on the same link.

#include "devices/ZentraKeyboardDevice.h"
#include "devices/keyboard/KeyboardFrameSender.h"
#include "profiles/MacroLibrary.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quorix {
namespace {


struct Bench {
    explicit Bench(SimProduct product) : product(product) {
        sim->Plug(product);
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-kbbench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        device = std::make_unique<CZentraKeyboardDevice>(sim);
        device->ApplyPageRow(1);
        device->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder + "/");
        DeviceLink& link = device->CommandLink();
        const bool receiver = SimIsReceiver(product);
        (receiver ? link.ChannelB() : link.ChannelA()).Open(SimBackend::CommandPath(product), true, true, true, false);
        link.SetConnectionType(receiver ? 2 : 1);
        link.SetOpen(true);
        link.SetSleepFunction([](int) {});  // the 10 ms pause before 0x02 is not the link's speed
        device->ReadDeviceTables();
        device->LoadProfile();
        device->ReadActiveSettings();
        sim->SetTiming(product, SimTiming::Usb);
        // The floor: one single-report command (0x1A), many times.
        uint8_t record[64];
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBaselineReports; ++i) link.ReadStatus(0, 6, record);
        reportMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                   kBaselineReports;
    }
    static constexpr int kBaselineReports = 50;
    ~Bench() {
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    unsigned Requests() const { return sim->Counters(SimModel::Keyboard).requests; }

    SimProduct product;
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::string folder;
    std::unique_ptr<CZentraKeyboardDevice> device;
    double reportMs = 1;  // one request and its reply on this link
};

// Frames offered faster than the link can take them (a new one every 0.5 ms, the newest
// wins) for one second per iteration.
void BM_KeyboardFrames(benchmark::State& state) {
    Bench b(state.range(0) ? SimProduct::KeyboardReceiver : SimProduct::KeyboardWired);
    CKeyboardFrameSender& sender = b.device->FrameSender();
    sender.Start();
    const size_t length = b.device->InfoBlock().KeyCount() * 3u;
    const unsigned chunk = b.device->CommandLink().ChunkSize();
    const unsigned packets = unsigned((length + chunk - 1) / chunk);
    uint64_t sent = 0;
    double seconds = 0;
    uint8_t value = 0;
    for (auto _ : state) {
        const uint64_t before = sender.GetStats().sent;
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            sender.Submit(std::vector<uint8_t>(length, ++value));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        sender.WaitIdle(5000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sent += sender.GetStats().sent - before;
    }
    const double fps = double(sent) / seconds;
    const double floor = 1000.0 / (packets * b.reportMs);
    state.counters["report_ms"] = b.reportMs;
    state.counters["frames_per_s"] = fps;
    state.counters["floor_per_s"] = floor;
    state.counters["of_floor_pct"] = 100.0 * fps / floor;
    state.counters["packets"] = packets;
    state.SetLabel(state.range(0) ? "receiver" : "wired");
}
BENCHMARK(BM_KeyboardFrames)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a connection sends: the device tables, the active settings and the settings record.
void BM_KeyboardConnection(benchmark::State& state) {
    Bench b(state.range(0) ? SimProduct::KeyboardReceiver : SimProduct::KeyboardWired);
    unsigned requests = 0;
    double ms = 0;
    for (auto _ : state) {
        const unsigned before = b.Requests();
        const auto start = std::chrono::steady_clock::now();
        b.device->ReadDeviceTables();
        b.device->ReadActiveSettings();
        b.device->WriteSettings(0, 0);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        requests += b.Requests() - before;
    }
    state.counters["ms"] = ms / double(state.iterations());
    state.counters["reports"] = double(requests) / double(state.iterations());
    state.counters["floor_ms"] = double(requests) * b.reportMs / double(state.iterations());
    state.counters["of_floor_pct"] = 100.0 * double(requests) * b.reportMs / ms;
    state.SetLabel(state.range(0) ? "receiver" : "wired");
}
BENCHMARK(BM_KeyboardConnection)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A macro area as large as the keyboard takes (capacity x 128 bytes): one macro, or a full
// library of 50 macros played by 50 keys (the list the key save collects).
void BM_KeyboardMacroArea(benchmark::State& state) {
    Bench b(state.range(0) ? SimProduct::KeyboardReceiver : SimProduct::KeyboardWired);
    const int macros = int(state.range(1));
    const size_t capacity = b.device->InfoBlock().MacroCapacityBytes();
    CMacroLibrary library(b.device->GetUserDataFolder());
    const size_t perMacro = (capacity - 16 - 6 * size_t(macros)) / 4 / size_t(macros);
    std::vector<KeyListEntry> keys = b.device->KeyList();
    const KeyMap positions = b.device->KeyPositions();
    int given = 0;
    for (int m = 0; m < macros; ++m) {
        int index = -1;
        library.Add(nullptr, &index);
        std::vector<MacroEvent> events(perMacro);
        for (size_t i = 0; i < events.size(); ++i) events[i] = {kMacroKey, i % 2 == 0, 4 + m % 20, 5};
        library.Save(index, "full", events);
        for (size_t j = 0; j < keys.size() && j < positions.size(); ++j)
            if (positions[j] != kNoKey && keys[j].current.type != kAssignMacro) {
                keys[j].current = {uint16_t(j), kAssignMacro, uint8_t(index), 0};
                ++given;
                break;
            }
    }
    b.device->KeyboardProfile()->SetKeyList(keys);
    const std::vector<int> used = b.device->CollectUsedMacros();
    if (int(used.size()) != macros || given != macros) state.SkipWithError("keys for every macro");
    unsigned requests = 0;
    double ms = 0;
    for (auto _ : state) {
        const unsigned before = b.Requests();
        const auto start = std::chrono::steady_clock::now();
        if (b.device->WriteMacros(used) != 0) state.SkipWithError("macro write failed");
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        requests += b.Requests() - before;
    }
    state.counters["bytes"] = double(16 + 6 * size_t(macros) + 4 * perMacro * size_t(macros));
    state.counters["macros"] = macros;
    state.counters["ms"] = ms / double(state.iterations());
    state.counters["reports"] = double(requests) / double(state.iterations());
    state.counters["floor_ms"] = double(requests) * b.reportMs / double(state.iterations());
    state.counters["of_floor_pct"] = 100.0 * double(requests) * b.reportMs / ms;
    state.SetLabel(state.range(0) ? "receiver" : "wired");
}
BENCHMARK(BM_KeyboardMacroArea)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, kMaxMacros})
    ->Args({1, kMaxMacros})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorix
