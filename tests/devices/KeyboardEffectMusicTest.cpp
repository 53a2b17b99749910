// The music styles of the keyboard light engine on fixed, injected audio levels.

#include "devices/keyboard/effects/KeyboardLightEngine.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

using kbfx::kKeys;
using kbfx::MatrixKey;

constexpr RgbColour kFore{0, 0, 255}, kBack{9, 9, 9};

class KeyboardEffectMusic : public ::testing::Test {
protected:
    void SetStyle(unsigned style) {
        AudioLightSetting audio;
        audio.audioMode = uint8_t(style);
        audio.bkRed = audio.bkGreen = audio.bkBlue = 9;
        audio.fgBlue = 255;
        engine.SetAudioSettings(audio);
        settings.mode = 21;
        settings.brightness = 5;
        settings.speed = 4;
        settings.direction = 1;
        engine.RenderFrame(settings, ++now);  // enters the mode with silence
    }
    void Frame(const std::array<uint32_t, 25>& levels) {
        engine.OnAudioLevels(levels.data(), int(levels.size()));
        engine.RenderFrame(settings, ++now);
    }
    bool Fore(int key) const {
        const KeyLight k = engine.Frame()[size_t(key)];
        return k == KeyLight{kFore.red, kFore.green, kFore.blue, 254};
    }
    bool Back(int key) const {
        const KeyLight k = engine.Frame()[size_t(key)];
        return k == KeyLight{kBack.red, kBack.green, kBack.blue, 255};
    }
    CKeyboardLightEngine engine;
    LightSetting settings;
    uint32_t now = 0;
};

// Style 0: column c shows level c as a bar from the bottom row up.
TEST_F(KeyboardEffectMusic, Style0Columns) {
    SetStyle(0);
    std::array<uint32_t, 25> levels{};
    levels[9] = 0;      // silent: no key (h = 7)
    levels[10] = 2000;  // full scale: rows 1-5 (h = 1)
    levels[11] = 2004;  // louder: all six rows (h = 0)
    levels[12] = 1000;  // half: v = 300, h = 4: rows 4 and 5
    Frame(levels);
    for (int r = 0; r < 6; ++r) {
        const int k9 = MatrixKey(9, r), k10 = MatrixKey(10, r), k11 = MatrixKey(11, r), k12 = MatrixKey(12, r);
        if (k9 < kKeys) { EXPECT_TRUE(Back(k9)) << "column 9 row " << r; }
        if (k10 < kKeys) { EXPECT_EQ(Fore(k10), r >= 1) << "column 10 row " << r; }
        if (k11 < kKeys) { EXPECT_TRUE(Fore(k11)) << "column 11 row " << r; }
        if (k12 < kKeys) { EXPECT_EQ(Fore(k12), r >= 4) << "column 12 row " << r; }
    }
    // One set of levels feeds one frame: the bars then fall, the top key first.
    engine.RenderFrame(settings, ++now);
    EXPECT_EQ(engine.Intensities()[MatrixKey(11, 0)], 255 - 45);
    EXPECT_EQ(engine.Intensities()[MatrixKey(11, 5)], 255);  // held up by the key above it
}

// Style 3: rings around the centre, more of them the louder it is.
TEST_F(KeyboardEffectMusic, Style3Rings) {
    SetStyle(3);
    std::array<uint32_t, 25> levels{};
    Frame(levels);  // silence: no ring
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(engine.Intensities()[size_t(k)], 0) << k;
    levels.fill(2000);  // full scale: all twelve rings
    Frame(levels);
    for (const auto& band : kbfx::RingBandTable())
        for (uint8_t key : band) {
            const uint8_t k = kbfx::MapRingKey(key);
            if (k < kKeys) { EXPECT_EQ(engine.Intensities()[k], 255) << int(k); }
        }
    EXPECT_EQ(engine.Intensities()[102], 0);  // not on the path
}

// Style 5: six bands as rows from the left, the lowest band at the bottom.
TEST_F(KeyboardEffectMusic, Style5Bands) {
    SetStyle(5);
    std::array<uint32_t, 25> levels{};
    levels[5] = levels[6] = levels[7] = 2000;                       // band 2 = 2000: row 3, columns 0-20
    levels[8] = levels[9] = levels[10] = levels[11] = 1000000;      // band 3: v < 0 → 500, column 0 only
    levels[0] = 3000;                                               // band 0 = 1000: v = 300, w = 8: row 5, columns 0-8
    Frame(levels);
    for (int c = 0; c < 23; ++c) {
        const int row3 = MatrixKey(c, 3), row2 = MatrixKey(c, 2), row5 = MatrixKey(c, 5), row0 = MatrixKey(c, 0);
        if (row3 < kKeys) { EXPECT_TRUE(Fore(row3)) << "row 3 column " << c; }
        if (row2 < kKeys) { EXPECT_TRUE(Back(row2)) << "row 2 column " << c; }
        if (row5 < kKeys) { EXPECT_EQ(Fore(row5), c <= 8) << "row 5 column " << c; }
        if (row0 < kKeys) { EXPECT_TRUE(Back(row0)) << "row 0 column " << c; }
    }
}

// Style 2: loud levels add up to a beat that starts marks from key 51.
TEST_F(KeyboardEffectMusic, Style2BeatsMarkKey51) {
    SetStyle(2);
    std::array<uint32_t, 25> loud{};
    loud.fill(2000);
    Frame(loud);
    Frame(loud);
    EXPECT_EQ(engine.BeatTotal(), 50);
    EXPECT_EQ(engine.Intensities()[51], 0);
    Frame(loud);  // 75: a beat
    EXPECT_EQ(engine.BeatTotal(), 0);
    EXPECT_GT(engine.Intensities()[51], 200);
    EXPECT_TRUE(Back(49));
}

// Style 2: every level set counts, however many arrive between two frames. Each full-scale
// set adds 25; at 71 the total starts again from 0 and key 51 lights.
TEST(KeyboardEffectBeats, EveryLevelSetBetweenTwoFramesCounts) {
    struct Case {
        int sets;
        int total;
        bool beat;
    };
    for (const Case c : {Case{1, 25, false}, Case{2, 50, false}, Case{3, 0, true}, Case{4, 25, true}}) {
        SCOPED_TRACE(std::to_string(c.sets) + " sets");
        CKeyboardLightEngine engine;
        AudioLightSetting audio;
        audio.audioMode = 2;
        engine.SetAudioSettings(audio);
        LightSetting settings;
        settings.mode = 21;
        settings.brightness = 5;
        uint32_t now = 0;
        engine.RenderFrame(settings, ++now);
        std::array<uint32_t, 25> loud;
        loud.fill(2000);
        for (int i = 0; i < c.sets; ++i) engine.OnAudioLevels(loud.data(), int(loud.size()));
        engine.RenderFrame(settings, ++now);
        EXPECT_EQ(engine.BeatTotal(), c.total);
        EXPECT_EQ(engine.Intensities()[51] != 0, c.beat);
    }
}

}  // namespace
}  // namespace quorix
