// Cost of one renderer call over 170 LEDs, and the CPU the light thread of one idle device
// uses per second of wall time.

#include "devices/ZentraUSBDevice.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <thread>

namespace quorix {
namespace {

struct NamedRenderer {
    const char* name;
    void (CZentraUSBDevice::*fn)();
};
const NamedRenderer kRenderers[] = {
    {"breathing", &CZentraUSBDevice::RenderBreathing},
    {"breathing4", &CZentraUSBDevice::RenderBreathingFourColours},
    {"static", &CZentraUSBDevice::RenderStatic},
    {"spectrum", &CZentraUSBDevice::RenderSpectrum},
    {"blink", &CZentraUSBDevice::RenderBlink},
    {"blink4", &CZentraUSBDevice::RenderBlinkFourColours},
    {"off", &CZentraUSBDevice::RenderOff},
};

void BM_Renderer(benchmark::State& state) {
    const NamedRenderer& r = kRenderers[state.range(0)];
    CZentraUSBDevice device;
    device.ApplyPageRow(1);  // keyboard row: 170 LEDs
    LightSetting s;
    s.brightness = 4;
    s.speed = 5;
    s.direction = 1;
    s.multiColor = 1;
    device.SetLightSetting(s);
    for (auto _ : state) {
        (device.*r.fn)();
        benchmark::DoNotOptimize(device.GetLedColour(169));
    }
    state.SetLabel(r.name);
}
BENCHMARK(BM_Renderer)->DenseRange(0, 6);

// One light-thread step that draws a frame (static, speed 5: every tick) and advances a full
// per-LED list (170 present LEDs, mixed modes).
void BM_LightTickWithLedList(benchmark::State& state) {
    CZentraUSBDevice device;
    device.ApplyPageRow(1);
    LightSetting s;
    s.mode = 3;
    s.speed = 5;
    s.brightness = 5;
    device.SetLightSetting(s);
    std::vector<LightSetting> list(170);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].mode = uint8_t(i % 3 == 1 ? 2 : i % 3 == 2 ? 3 : 0);
        list[i].brightness = 5;
        list[i].multiColor = 1;
        list[i].present = 1;
    }
    device.SetLedLightList(list);
    for (auto _ : state) device.LightTick(1, 1);
}
BENCHMARK(BM_LightTickWithLedList);

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The light thread of one connected device in a static mode, over 2 s of wall time. The
// benchmark thread sleeps meanwhile, so the process CPU time is the light thread's.
void BM_IdleLightThreadCpu(benchmark::State& state) {
    const bool linkOpen = state.range(0) != 0;
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::MousePad);
    CZentraUSBDevice device(sim);
    device.ApplyPageRow(2);
    if (linkOpen) {
        device.CommandLink().ChannelA().Open(SimBackend::CommandPath(SimProduct::MousePad), true, true, true, false);
        device.CommandLink().SetOpen(true);
    }
    LightSetting s;
    s.mode = 3;
    s.brightness = 5;
    device.SetLightSetting(s);
    double cpuPerWallSecond = 0, ticksPerSecond = 0;
    for (auto _ : state) {
        device.StartLightThread();
        const double cpu0 = ProcessCpuSeconds();
        const uint32_t engine0 = device.EngineTimeMs();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpuPerWallSecond = (ProcessCpuSeconds() - cpu0) / wall;
        ticksPerSecond = (device.EngineTimeMs() - engine0) / wall;
        device.StopLightThread();
    }
    state.counters["cpu_ms_per_s"] = cpuPerWallSecond * 1000.0;
    state.counters["engine_ms_per_s"] = ticksPerSecond;
    state.SetLabel(linkOpen ? "link open" : "link closed");
}
BENCHMARK(BM_IdleLightThreadCpu)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorix
