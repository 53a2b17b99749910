// The music lighting's analysis per captured packet: the 1024-point FFT alone, and the whole
// way from 10 ms of bytes to the levels given to a simulated keyboard (conversion, spectrum,
// flux, levels and the delivery every third spectrum). At about 100 packets a second this is
// the capture's whole processing cost; the wake-ups of the capture thread come on top.

#include "devices/ZentraKeyboardDevice.h"
#include "editors/audio/AudioFft.h"
#include "editors/audio/AudioLevels.h"
#include "editors/audio/AudioManager.h"
#include "editors/audio/AudioPackets.h"
#include "editors/audio/FakeCaptureBackend.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quorix {
namespace {

void BM_Fft1024(benchmark::State& state) {
    FftBuffer data{};
    std::mt19937 random(1);
    std::uniform_real_distribution<double> sample(-32768, 32767);
    FftBuffer input{};
    for (auto& v : input) v = {sample(random), 0.0};
    for (auto _ : state) {
        data = input;
        AudioFft::Transform(data);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_Fft1024);

void BM_PacketBytesToLevels(benchmark::State& state) {
    // One 10 ms packet of a pulsing 1 kHz tone, fed as the capture thread gets its bytes.
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < kPacketValues / 2; ++n) {
        const auto v = uint16_t(int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000.0 * double(n) / kCaptureRate))));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    }
    auto sim = std::make_shared<SimBackend>();
    CZentraKeyboardDevice keyboard(sim);
    auto shared = std::make_shared<FakeCaptureBackend::Shared>();
    FakeCaptureBackend* backend = nullptr;
    CAudioManager manager([&]() -> std::unique_ptr<AudioCaptureBackend> {
        auto b = std::make_unique<FakeCaptureBackend>(shared);
        backend = b.get();
        return b;
    });
    manager.Targets().Publish({2, 0, &keyboard, nullptr});
    manager.SetEnabled(true);
    manager.SetWanted(true);
    for (auto _ : state) backend->Feed(bytes.data(), bytes.size());
    state.counters["deliveries"] = double(manager.Targets().KeyboardDeliveries());
    manager.Stop();
}
BENCHMARK(BM_PacketBytesToLevels);

}  // namespace
}  // namespace quorix
