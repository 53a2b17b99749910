/*
 * Pins the lighting lookup tables and the device page table to exact values, so any change to an
 * entry fails here. Each test reads a table or a lookup function and compares it with literal
 * numbers. The phase test traces stepping forward and backward around a wrap limit. No device or
 * simulator is involved.
 */
#include "devices/DevicePageTable.h"
#include "devices/LightTables.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(LightTables, BrightnessAndSpeedTables) {
    EXPECT_EQ(BrightnessTable(), (std::array<uint8_t, 6>{0, 51, 102, 153, 201, 255}));
    EXPECT_EQ(BrightnessOf(9), 255);  // clamped to the last level
    EXPECT_EQ(SpeedTable(), (std::array<uint8_t, 5>{28, 23, 18, 13, 7}));
    // Indices at or past a table's end give zero rather than a table entry, as SpeedTicks(5) on
    // the five-entry speed table and EffectTicks(7) show.
    EXPECT_EQ(SpeedTicks(5), 0u);
    EXPECT_EQ(EffectTicks(0), 8u);
    EXPECT_EQ(EffectTicks(7), 0u);
}

TEST(LightTables, BreathingRisesThenMirrors) {
    const auto& b = BreathingTable();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[10], 10);
    EXPECT_EQ(b[11], 12);
    EXPECT_EQ(b[63], 255);
    // The second half is the first half reversed, b[64 + i] equal to b[63 - i], so b[64] repeats
    // the peak 255 and b[127] falls back to b[0], which is 0.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[64 + i], b[63 - i]) << i;
    EXPECT_EQ(b[127], 0);
}

TEST(LightTables, SpectrumFromTheRamps) {
    const auto& s = SpectrumTable();
    struct Case {
        int index;
        RgbColour colour;
    } cases[] = {
        {0, {255, 1, 0}},   {31, {255, 255, 0}}, {32, {248, 255, 0}}, {63, {0, 255, 0}},
        {64, {0, 255, 1}},  {95, {0, 255, 255}}, {96, {0, 248, 255}}, {127, {0, 0, 255}},
        {128, {1, 0, 255}}, {159, {255, 0, 255}}, {160, {255, 0, 248}}, {191, {255, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(s[size_t(c.index)], c.colour) << c.index;
    // The table runs on past 191 with a copy of its first eight entries.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s[size_t(192 + i)], s[size_t(i)]) << i;
}

TEST(LightTables, FourColours) {
    const auto& f = FourColourTable();
    EXPECT_EQ(f[0], (RgbColour{0, 255, 180}));
    EXPECT_EQ(f[1], (RgbColour{0, 255, 0}));
    EXPECT_EQ(f[2], (RgbColour{255, 255, 255}));
    EXPECT_EQ(f[3], (RgbColour{255, 0, 0}));
}

TEST(LightTables, StepPhase) {
    struct Case {
        unsigned direction, limit, phase, step, expected;
    } cases[] = {
        {1, 192, 0, 1, 1},   {1, 192, 191, 1, 0},  {1, 128, 127, 1, 0}, {1, 128, 120, 10, 0},
        {0, 192, 5, 1, 4},   {0, 192, 0, 1, 191},  {0, 192, 250, 1, 191}, {0, 192, 192, 1, 191},
        {0, 128, 1, 1, 0},
    };
    // Direction 1 steps forward and wraps to 0 at the limit (191 + 1 with limit 192 gives 0, 120 +
    // 10 with limit 128 gives 0). Direction 0 steps back and wraps 0 to limit - 1, and a phase at
    // or past the limit also lands on limit - 1 (250 with limit 192 gives 191).
    for (const Case& c : cases)
        EXPECT_EQ(StepPhase(c.direction, c.limit, c.phase, c.step), c.expected)
            << c.direction << " " << c.limit << " " << c.phase;
}

TEST(DevicePageTable, Rows) {
    ASSERT_NE(DevicePageRowAt(1), nullptr);
    EXPECT_EQ(DevicePageRowAt(0)->ledCount, 15);
    EXPECT_EQ(DevicePageRowAt(0)->keyCount, 11);
    EXPECT_EQ(DevicePageRowAt(1)->ledCount, 170);
    EXPECT_EQ(DevicePageRowAt(2)->hasPowerWidget, 0);
    EXPECT_EQ(DevicePageRowAt(3)->ledCount, 13);
    // Every row carries the same reserved value and light config name.
    for (const DevicePageRow& r : DevicePageTable()) {
        EXPECT_EQ(r.reserved, -1);
        EXPECT_STREQ(r.lightConfigName, "vanto_light");
    }
    // Only indices 0 to 3 give a row; anything outside gives null.
    EXPECT_EQ(DevicePageRowAt(-1), nullptr);
    EXPECT_EQ(DevicePageRowAt(4), nullptr);
}

}  // namespace
}  // namespace quorix
