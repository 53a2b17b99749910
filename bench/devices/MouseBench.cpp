// The mouse against the simulated mouse with USB timing (each report written in 1 ms, each
// reply readable 1 ms after its request wired, 4 ms over the receiver): the connection's reads
// and the recoil upload, each against the link's floor: the reports it needs times the time
// one single-report command (0x1A) takes on the same link.

#include "devices/ZentraMouseDevice.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace quorix {
namespace {

struct MouseBenchSetup {
    explicit MouseBenchSetup(SimProduct product) : product(product) {
        sim->Plug(product);
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-msbench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        device = std::make_unique<CZentraMouseDevice>(sim);
        device->ApplyPageRow(0);
        device->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder + "/");
        device->SetDeviceFolderName("mouse");
        DeviceLink& link = device->CommandLink();
        const bool receiver = SimIsReceiver(product);
        (receiver ? link.ChannelB() : link.ChannelA()).Open(SimBackend::CommandPath(product), true, true, true, false);
        link.SetConnectionType(receiver ? 2 : 1);
        link.SetOpen(true);
        link.SetSleepFunction([](int) {});  // the pause before 0x02 is not the link's speed
        device->ReadDeviceState();
        device->LoadProfile();
        sim->SetTiming(product, SimTiming::Usb);
        uint8_t record[64];
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBaselineReports; ++i) link.ReadStatus(0, 6, record);
        reportMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                   kBaselineReports;
    }
    static constexpr int kBaselineReports = 50;
    ~MouseBenchSetup() {
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Reports sent to the product (the receiver's own 0xAA answers count too).
    unsigned Requests() const {
        unsigned n = 0;
        for (const SimTraffic& t : sim->Traffic(product))
            if (t.direction == SimTraffic::Direction::In && !t.bytes.empty() && t.bytes[0] == 4) ++n;
        return n;
    }

    // Runs `work` once per iteration and reports its time against the floor.
    template <typename Work>
    void Measure(benchmark::State& state, Work&& work) {
        unsigned requests = 0;
        double ms = 0;
        for (auto _ : state) {
            sim->ClearTraffic();
            const unsigned before = Requests();
            const auto start = std::chrono::steady_clock::now();
            work();
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            requests += Requests() - before;
        }
        const double n = double(state.iterations());
        state.counters["report_ms"] = reportMs;
        state.counters["ms"] = ms / n;
        state.counters["reports"] = double(requests) / n;
        state.counters["floor_ms"] = double(requests) * reportMs / n;
        state.counters["of_floor"] = ms / (double(requests) * reportMs);
        state.SetLabel(SimIsReceiver(product) ? "receiver" : "wired");
    }

    SimProduct product;
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    std::string folder;
    std::unique_ptr<CZentraMouseDevice> device;
    double reportMs = 1;
};

SimProduct ProductOf(const benchmark::State& state) {
    return state.range(0) ? SimProduct::MouseReceiver : SimProduct::MouseWired;
}

// What a connection sends: the information block and the key table in one bracket.
void BM_MouseConnection(benchmark::State& state) {
    MouseBenchSetup b(ProductOf(state));
    b.Measure(state, [&] { b.device->ConnectionIo(); });
}
BENCHMARK(BM_MouseConnection)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four shipped recoil patterns (2920 bytes): the information block, then 0x17 in one bracket.
void BM_MouseRecoilUpload(benchmark::State& state) {
    MouseBenchSetup b(ProductOf(state));
    const std::vector<uint8_t> image = b.device->BuildRecoilBytes();
    b.Measure(state, [&] { b.device->SendRecoilBytes(image); });
}
BENCHMARK(BM_MouseRecoilUpload)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorix
