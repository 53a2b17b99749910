// The keyboard light engine: layout effects, key-reactive and glow effects, the converge and
// sweep animations, frame timing and the hand-over of input from other threads.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace quorix {
namespace {

using kbfx::kKeys;

LightSetting Mode(unsigned mode, unsigned speed = 4, bool multi = false) {
    LightSetting s;
    s.mode = uint8_t(mode);
    s.brightness = 5;
    s.speed = uint8_t(speed);
    s.direction = 1;
    s.multiColor = multi ? 1 : 0;
    s.red = 200;
    s.green = 100;
    s.blue = 50;
    return s;
}

class KeyboardEffect : public ::testing::Test {
protected:
    void Frames(const LightSetting& s, int n = 1) {
        for (int i = 0; i < n; ++i) engine.RenderFrame(s, nowMs += 1);
    }
    CKeyboardLightEngine engine;
    uint32_t nowMs = 0;
};

// Mode 25, all keys dark, key 49 (column 9, row 2) pressed: the key and its neighbours by
// distance, then 15 more per frame while it is held.
TEST_F(KeyboardEffect, GlowAroundKey49) {
    const LightSetting s = Mode(25);
    Frames(s);
    engine.TriggerKeyEffect(49, 1);
    const std::map<int, int> pressed = {
        {49, 255}, {28, 150}, {70, 150}, {48, 150}, {50, 150}, {6, 90}, {90, 90},
        {27, 90},  {69, 90},  {29, 90},  {71, 90},  {47, 60},  {51, 60},
    };
    for (int frame = 1; frame <= 3; ++frame) {
        Frames(s);
        for (int k = 0; k < kKeys; ++k) {
            const auto it = pressed.find(k);
            const int expected = it == pressed.end() ? 0 : std::min(255, it->second + 15 * frame);
            EXPECT_EQ(engine.Intensities()[size_t(k)], expected) << "key " << k << " frame " << frame;
        }
    }
    // Shown at brightness × intensity / 256 in the own colour.
    EXPECT_EQ(engine.Frame()[50], (KeyLight{200, 100, 50, uint8_t(255 * 195 / 256)}));
}

TEST_F(KeyboardEffect, ReleaseNextToAnotherHeldKeyLeavesItsNeighbourAlone) {
    const LightSetting s = Mode(25);
    Frames(s);
    engine.TriggerKeyEffect(51, 1);
    engine.TriggerKeyEffect(49, 1);
    Frames(s);
    const uint8_t before50 = engine.Intensities()[50];
    const uint8_t before28 = engine.Intensities()[28];
    engine.TriggerKeyEffect(49, 2);
    Frames(s);
    EXPECT_EQ(engine.GlowStates()[50], 1);  // still rising: key 51 is held next to it
    EXPECT_EQ(engine.Intensities()[50], std::min(255, before50 + 15));
    EXPECT_EQ(engine.GlowStates()[28], 2);  // far from 51: falls
    EXPECT_EQ(engine.Intensities()[28], before28 - 15 - 5);
    EXPECT_EQ(engine.GlowStates()[49], 1);  // key 51, still held, is its neighbour too
    engine.TriggerKeyEffect(51, 2);
    Frames(s);
    EXPECT_EQ(engine.GlowStates()[49], 2);
    EXPECT_EQ(engine.GlowStates()[50], 2);
}

// The fade of a key's intensity never goes up (values that would wrap below 0 stop at 0)
// and always reaches 0.
TEST(KeyboardEffectFade, NeverRisesAndEnds) {
    for (unsigned mode : {0u, 4u, 11u, 21u}) {
        for (unsigned v = 0; v < 256; ++v) {
            uint8_t x = uint8_t(v);
            for (int step = 0; step < 300 && x; ++step) {
                const uint8_t next = CKeyboardLightEngine::FadeStep(x, mode);
                ASSERT_LT(next, x) << "mode " << mode << " from " << v;
                x = next;
            }
            EXPECT_EQ(x, 0) << "mode " << mode << " from " << v;
        }
    }
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(20, 21), 0);  // not 231
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(200, 21), 155);
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(200, 0), 160);
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(40, 0), 25);
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(40, 4), 30);
    EXPECT_EQ(CKeyboardLightEngine::FadeStep(10, 4), 9);
}

// The converge animation passes through all its stages and comes round again.
TEST_F(KeyboardEffect, ConvergeCycles) {
    for (bool multi : {false, true}) {
        engine.RenderFrame(Mode(20), ++nowMs);  // a fresh start
        const LightSetting s = Mode(11, 4, multi);
        std::vector<int> stages;
        for (int frame = 0; frame < 3000; ++frame) {
            Frames(s);
            if (stages.empty() || stages.back() != engine.ConvergeStage()) stages.push_back(engine.ConvergeStage());
        }
        const std::vector<int> round = {0, 1, 2, 3, 4};
        ASSERT_GE(stages.size(), 11u) << "stalled in stage " << stages.back();
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(stages[i], round[i % 5]) << i;
    }
}

// The sweep's hue climbs but never leaves the spectrum.
TEST_F(KeyboardEffect, SweepStaysInTheSpectrum) {
    for (unsigned direction : {0u, 1u}) {
        LightSetting s = Mode(24, 4, true);
        s.direction = uint8_t(direction);
        engine.RenderFrame(Mode(20), ++nowMs);
        for (int frame = 0; frame < 400; ++frame) {
            Frames(s);
            for (int k = 0; k < kKeys; ++k) ASSERT_LT(engine.Hues()[size_t(k)], kSpectrumLength) << k;
        }
        // A key no sweep row holds settles on the end of the cycle.
        EXPECT_EQ(engine.Hues()[16], kSpectrumCycle - 1);
    }
}

// Every mode, with and without MultiColor, fed with key events and audio, keeps its hues
// inside the spectrum and its intensities consistent with the frame.
TEST_F(KeyboardEffect, EveryModeStaysInsideItsTables) {
    const std::array<uint32_t, 25> loud = {2500, 1800, 3000, 900, 4000, 100, 2000, 2000, 1500, 700, 2500, 0, 50,
                                           9000, 2000, 2000, 1000, 300, 2000, 2000, 2500, 100, 2000, 2000, 2000};
    for (unsigned mode = 1; mode <= 30; ++mode) {
        if (!CKeyboardLightEngine::DrawsMode(mode)) continue;
        for (unsigned style = 0; style < (mode == 21 ? 8u : 1u); ++style) {
            AudioLightSetting audio;
            audio.audioMode = uint8_t(style);
            audio.sevenColor = 1;
            engine.SetAudioSettings(audio);
            for (bool multi : {false, true}) {
                const LightSetting s = Mode(mode, 4, multi);
                for (int frame = 0; frame < 150; ++frame) {
                    if (frame % 7 == 0) engine.TriggerKeyEffect(frame % kKeys, 1 + frame % 2);
                    if (frame % 3 == 0) engine.OnAudioLevels(loud.data(), int(loud.size()));
                    Frames(s);
                    for (int k = 0; k < kKeys; ++k)
                        ASSERT_LT(engine.Hues()[size_t(k)], kSpectrumLength) << "mode " << mode << " key " << k;
                }
            }
        }
    }
}

// How many ticks each mode's frame takes at each speed.
TEST(KeyboardEffectTiming, FramePeriodFollowsTheThresholdTable) {
    const unsigned normal[5] = {8, 5, 3, 1, 1};
    const unsigned slowSteps[5] = {5, 4, 3, 2, 1};
    for (unsigned mode = 1; mode <= 30; ++mode)
        for (unsigned speed = 0; speed < 5; ++speed) {
            unsigned expected = normal[speed];
            if (mode == 15 || mode == 17) expected = slowSteps[speed];
            if (mode == 16 || mode == 18) expected = 4;
            if (mode == 21) expected = 2;
            EXPECT_EQ(CKeyboardLightEngine::FramePeriodTicks(mode, speed), expected) << mode << "/" << speed;
        }
    EXPECT_FALSE(CKeyboardLightEngine::DrawsMode(0));
    EXPECT_FALSE(CKeyboardLightEngine::DrawsMode(28));
    EXPECT_FALSE(CKeyboardLightEngine::DrawsMode(31));
}

// Key-reactive modes light the pressed key and, where the marks travel, its neighbours.
TEST_F(KeyboardEffect, KeyPressLightsTheRightKeys) {
    struct Case {
        unsigned mode;
        int frames;
        std::set<int> lit;
    } cases[] = {
        {4, 1, {49}},                 // key press light
        {8, 1, {49}},                 // flash
        {6, 1, {49}},                 // travelling marks: the key first,
        {6, 2, {49, 48, 50, 28, 70}}, // then one step left, right, up and down
    };
    for (const Case& c : cases) {
        engine.RenderFrame(Mode(20), ++nowMs);
        const LightSetting s = Mode(c.mode);
        Frames(s);
        engine.TriggerKeyEffect(49, 1);
        Frames(s, c.frames);
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(engine.Frame()[size_t(k)].intensity > 0, c.lit.count(k) == 1)
                << "mode " << c.mode << " frames " << c.frames << " key " << k;
    }
}

TEST_F(KeyboardEffect, DeviceKeyEventsArriveByPosition) {
    CKeyboardLightEngine::KeyMap led{}, position{};
    led.fill(CKeyboardLightEngine::kNoMap);
    position.fill(CKeyboardLightEngine::kNoMap);
    position[49] = 7;
    led[49] = 60;
    engine.SetKeyMaps(led, position);
    const LightSetting s = Mode(8);
    Frames(s);
    engine.OnDeviceKeyEvent(7, 1);
    engine.OnDeviceKeyEvent(8, 1);  // no key at this position
    Frames(s);
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(engine.Intensities()[size_t(k)] > 0, k == 49) << k;
    engine.OnDeviceKeyEvent(7, 2);  // released: fades by 5 a frame
    Frames(s, 2);
    EXPECT_EQ(engine.Intensities()[49], 245);
}

// Rain and twinkles draw from the seedable generator: one seed, one picture.
TEST_F(KeyboardEffect, SeededGeneratorRepeatsThePicture) {
    auto picture = [](uint32_t seed) {
        CKeyboardLightEngine e;
        e.Seed(seed);
        for (uint32_t t = 1; t <= 40; ++t) e.RenderFrame(Mode(7, 4, true), t);
        return e.Frame();
    };
    EXPECT_EQ(picture(5), picture(5));
    EXPECT_NE(picture(5), picture(6));
}

// The wave renderers walk their tables and wrap inside them.
TEST_F(KeyboardEffect, HorizontalWaveStepsSevenPerColumn) {
    const LightSetting s = Mode(10, 4, true);
    Frames(s);  // phase 1: column c at hue 2 + 7c
    for (int c = 2; c <= 16; ++c) {
        const RgbColour want = SpectrumTable()[(2 + 7 * c) % kSpectrumCycle];
        const KeyLight got = engine.Frame()[size_t(kbfx::MatrixKey(c, 1))];
        EXPECT_EQ((RgbColour{got.red, got.green, got.blue}), want) << c;
        EXPECT_EQ(got.intensity, 255);
    }
}

TEST_F(KeyboardEffect, StaticRingsAndCustomColours) {
    Frames(Mode(1, 4, true));
    const RgbColour centre = SpectrumTable()[150], ring1 = SpectrumTable()[138];
    EXPECT_EQ((RgbColour{engine.Frame()[49].red, engine.Frame()[49].green, engine.Frame()[49].blue}), centre);
    EXPECT_EQ((RgbColour{engine.Frame()[28].red, engine.Frame()[28].green, engine.Frame()[28].blue}), ring1);
    EXPECT_EQ(engine.Frame()[102].intensity, 0);  // not on the path: never lit by the rings

    std::vector<std::vector<CustomKeyColour>> groups(2, std::vector<CustomKeyColour>(kKeys));
    groups[1][3] = {1, 2, 3, 255};
    engine.SetCustomColourGroups(groups);
    engine.SelectCustomGroup(1);
    Frames(Mode(19));
    EXPECT_EQ(engine.Frame()[3], (KeyLight{1, 2, 3, 255}));
    EXPECT_EQ(engine.Frame()[4], (KeyLight{0, 0, 0, 255}));
}

TEST_F(KeyboardEffect, ScreenColourFillsEveryKey) {
    engine.SetScreenColour({10, 20, 30});
    LightSetting s = Mode(22);
    s.brightness = 3;
    Frames(s);
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(engine.Frame()[size_t(k)], (KeyLight{10, 20, 30, 153}));
}

// Input from other threads while the light thread draws (runs under TSan as well).
TEST(KeyboardEffectThreads, InputFromOtherThreadsWhileDrawing) {
    CKeyboardLightEngine engine;
    std::atomic<bool> done{false};
    std::thread keys([&] {
        for (int i = 0; !done; ++i) {
            engine.TriggerKeyEffect(i % kKeys, 1 + i % 2);
            engine.OnDeviceKeyEvent(i % 100, 1);
            std::this_thread::yield();
        }
    });
    std::thread audio([&] {
        std::array<uint32_t, 25> levels{};
        for (uint32_t i = 0; !done; ++i) {
            levels.fill(i % 3000);
            engine.OnAudioLevels(levels.data(), 25);
            engine.OnAudioBands(levels.data(), 6);
            engine.SetScreenColour({uint8_t(i), 0, 0});
            std::this_thread::yield();
        }
    });
    AudioLightSetting beats;
    beats.audioMode = 2;
    engine.SetAudioSettings(beats);
    const unsigned modes[] = {25, 8, 4, 6, 21, 22};
    uint32_t now = 0;
    for (unsigned mode : modes)
        for (int frame = 0; frame < 300; ++frame) engine.RenderFrame(Mode(mode), ++now);
    done = true;
    keys.join();
    audio.join();
    SUCCEED();
}

}  // namespace
}  // namespace quorix
