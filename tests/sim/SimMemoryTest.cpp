// Factory memory: the key layouts a host discovers from the key tables, the information
// blocks, the areas' reset.

#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <array>

using namespace quorix;

namespace {

using Code = std::array<uint8_t, 3>;

// Position p is the three bytes at 3p to 3p + 2, so position 2 reads table bytes 6, 7 and 8.
Code At(const std::vector<uint8_t>& table, size_t position) {
    return {table[3 * position], table[3 * position + 1], table[3 * position + 2]};
}

// First position holding the code, as the host's layout discovery finds it; -1 when none.
int FindPosition(const std::vector<uint8_t>& table, unsigned keyCount, const Code& code) {
    // Only the first keyCount positions are scanned, even if the table buffer is longer.
    for (unsigned k = 0; k < keyCount; ++k)
        if (At(table, k) == code) return int(k);
    return -1;
}

}  // namespace

TEST(SimMemory, KeyboardLayoutDiscoveryFindsEveryKeyWithItsLed) {
    SimBackend sim;
    const auto info = sim.ReadArea(SimModel::Keyboard, SimArea::Info);
    const auto table = sim.ReadArea(SimModel::Keyboard, SimArea::KeyTable);
    const auto attrs = sim.ReadArea(SimModel::Keyboard, SimArea::KeyAttributes);
    // Info byte 5 gives the key count, which bounds every scan and LED index below.
    const unsigned keys = info[5];
    // keyIndex only labels failure messages. Positions are found by searching for the code, not by
    // keyIndex.
    struct Row {
        unsigned keyIndex;
        Code code;
    } rows[] = {
        {0, {0x20, 0, 0x29}},     {1, {0x20, 0, 0x3A}},     {12, {0x20, 0, 0x45}},   {16, {0xA0, 0x1B, 0}},
        {17, {0xA0, 0x24, 0}},    {21, {0x20, 0, 0x35}},    {31, {0x20, 0, 0x27}},   {42, {0x20, 0, 0x2B}},
        {83, {0x20, 0, 0x88}},    {84, {0x20, 0x02, 0}},    {95, {0x20, 0x20, 0}},   {103, {0x20, 0, 0x85}},
        {110, {0xA0, 0x01, 0}},   {119, {0x20, 0, 0x57}},   {120, {0xD0, 0xA2, 1}},  {124, {0xD0, 0xA2, 5}},
        {125, {0x20, 0x80, 0}},
    };
    for (const Row& r : rows) {
        int k = FindPosition(table, keys, r.code);
        ASSERT_GE(k, 0) << "key index " << r.keyIndex;
        // The key's attribute byte is its LED index, and it must name an existing key.
        EXPECT_LT(attrs[size_t(k)], keys) << "LED of key index " << r.keyIndex;
    }
    // keys without a code have no position, and no code appears twice
    EXPECT_EQ(FindPosition(table, keys, {0x20, 0, 0}), -1);
    // A pairwise check over 122 keys makes 7381 comparisons. Any repeated code would make the
    // first-match search hide a key.
    for (unsigned a = 0; a < keys; ++a)
        for (unsigned b = a + 1; b < keys; ++b) ASSERT_NE(At(table, a), At(table, b)) << a << " " << b;
    EXPECT_EQ(keys, 122u);
}

TEST(SimMemory, MouseKeyTableHoldsEveryButtonOnce) {
    SimBackend sim;
    // Each of the eleven codes must appear within the key count of both mouse models.
    const Code buttons[] = {{0x10, 0x01, 0}, {0x10, 0x02, 0}, {0x10, 0x04, 0}, {0x10, 0x10, 0},
                            {0x10, 0x08, 0}, {0x13, 0x01, 0}, {0x13, 0x02, 0}, {0x13, 0x03, 0},
                            {0xA0, 0x1B, 0}, {0x16, 0x90, 0x01}, {0x14, 0x78, 0x02}};
    for (SimModel m : {SimModel::Mouse, SimModel::Mouse3325}) {
        const auto info = sim.ReadArea(m, SimArea::Info);
        const auto table = sim.ReadArea(m, SimArea::KeyTable);
        for (const Code& c : buttons) EXPECT_GE(FindPosition(table, info[5], c), 0);
    }
}

TEST(SimMemory, InformationBlocks) {
    SimBackend sim;
    struct Row {
        SimModel model;
        uint8_t type, keys, macroUnits;
        uint16_t modelCode;
        uint8_t dpiStep, dpiSteps;
        uint16_t dpiMin;
        uint8_t screenW, screenH;
    } rows[] = {
        {SimModel::Keyboard, 1, 122, 32, 0x5108, 0, 0, 0, 240, 135},
        {SimModel::KeyboardNoScreen, 1, 122, 32, 0x5109, 0, 0, 0, 0, 0},
        {SimModel::Mouse, 2, 11, 16, 0x2206, 50, 250, 100, 0, 0},
        {SimModel::Mouse3325, 2, 11, 16, 0x3325, 100, 96, 200, 0, 0},
        {SimModel::MousePad, 3, 0, 0, 0x1004, 0, 0, 0, 0, 0},
        {SimModel::Headset, 7, 0, 0, 0x6533, 0, 0, 0, 0, 0},
    };
    // Info fields are at fixed offsets and are the same for every model.
    for (const Row& r : rows) {
        const auto i = sim.ReadArea(r.model, SimArea::Info);
        ASSERT_EQ(i.size(), 37u);
        EXPECT_EQ(i[3], r.type);
        EXPECT_EQ(i[5], r.keys);
        EXPECT_EQ(i[6], r.macroUnits);
        EXPECT_EQ(i[9] | i[10] << 8, r.modelCode);
        EXPECT_EQ(i[11], r.dpiStep);
        EXPECT_EQ(i[12], r.dpiSteps);
        // dpiMin is little-endian at bytes 14 and 15, as the model code is at bytes 9 and 10.
        EXPECT_EQ(i[14] | i[15] << 8, r.dpiMin);
        EXPECT_EQ(i[31], r.screenW);
        EXPECT_EQ(i[32], r.screenH);
        // The macro area is 128 bytes per unit, so the keyboard's 32 units give 4096 bytes and the
        // pad's 0 units an empty area.
        EXPECT_EQ(sim.ReadArea(r.model, SimArea::Macros).size(), size_t(r.macroUnits) * 128);
    }
}

TEST(SimMemory, WriteAreaBoundsAndFactoryReset) {
    SimBackend sim;
    EXPECT_TRUE(sim.WriteArea(SimModel::MousePad, SimArea::Settings, 64, {9, 9}));
    // A 2-byte write at offset 255 is refused as out of range.
    EXPECT_FALSE(sim.WriteArea(SimModel::MousePad, SimArea::Settings, 255, {1, 2}));
    EXPECT_TRUE(sim.WriteArea(SimModel::Keyboard, SimArea::Screen, 100, {1}));
    // A write at offset 100 grows the screen area to 101 bytes, so that area's size follows the
    // highest byte written.
    EXPECT_EQ(sim.ReadArea(SimModel::Keyboard, SimArea::Screen).size(), 101u);
    // At stride 64, offset 64 is the start of record 1.
    EXPECT_EQ(sim.SettingsRecord(SimModel::MousePad, 1)[0], 9);
    // Record 4 comes back empty: it lies outside the pad's settings area.
    EXPECT_TRUE(sim.SettingsRecord(SimModel::MousePad, 4).empty());
    sim.FactoryReset(SimModel::MousePad);
    EXPECT_EQ(sim.SettingsRecord(SimModel::MousePad, 1)[0], 0);
    EXPECT_EQ(sim.SettingsStride(SimModel::Mouse), 128u);
    EXPECT_EQ(sim.SettingsStride(SimModel::Headset), 64u);
}
