// Nanoseconds per frame of each keyboard light mode (170 keys), with key events and audio
// levels arriving as they do while the user types and music plays; and the cost of handing
// input to the light thread.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace quorix {
namespace {

LightSetting ModeSetting(unsigned mode) {
    LightSetting s;
    s.mode = uint8_t(mode);
    s.brightness = 4;
    s.speed = 4;
    s.direction = 1;
    s.multiColor = 1;
    s.red = 40;
    return s;
}

// range(0): light mode; range(1): music style (mode 21 only).
void BM_KeyboardEffectFrame(benchmark::State& state) {
    const unsigned mode = unsigned(state.range(0));
    CKeyboardLightEngine engine;
    AudioLightSetting audio;
    audio.audioMode = uint8_t(state.range(1));
    audio.sevenColor = 1;
    engine.SetAudioSettings(audio);
    std::array<uint32_t, 25> levels{};
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = uint32_t(i * 90);
    const LightSetting s = ModeSetting(mode);
    uint32_t now = 0;
    unsigned frame = 0;
    for (auto _ : state) {
        if (++frame % 50 == 0) engine.TriggerKeyEffect(int(frame % 120), 1 + int(frame / 50 % 2));
        if (mode == 21 && frame % 10 == 0) engine.OnAudioLevels(levels.data(), 25);
        engine.RenderFrame(s, ++now);
        benchmark::DoNotOptimize(engine.Frame()[49]);
    }
    state.SetLabel(mode == 21 ? "music style " + std::to_string(state.range(1)) : "mode " + std::to_string(mode));
}

void AllModes(benchmark::internal::Benchmark* b) {
    for (int mode = 1; mode <= 30; ++mode) {
        if (!CKeyboardLightEngine::DrawsMode(unsigned(mode))) continue;
        if (mode == 21) {
            for (int style = 0; style < 7; ++style) b->Args({mode, style});
        } else {
            b->Args({mode, 0});
        }
    }
}
BENCHMARK(BM_KeyboardEffectFrame)->Apply(AllModes);

void BM_KeyboardEffectKeyEvent(benchmark::State& state) {
    CKeyboardLightEngine engine;
    const LightSetting s = ModeSetting(25);
    uint32_t now = 0;
    for (auto _ : state) {
        engine.TriggerKeyEffect(49, 1);
        engine.TriggerKeyEffect(49, 2);
        engine.RenderFrame(s, ++now);
    }
}
BENCHMARK(BM_KeyboardEffectKeyEvent);

}  // namespace
}  // namespace quorix
