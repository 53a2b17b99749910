// Key layout discovery: the factory codes matched against the device's key table, LED
// indexes kept in bounds, and the remembered layout that survives remapping.

#include "KeyboardTestUtil.h"

namespace quorix {
namespace {

using kbtest::KeyboardFixture;

// A key image whose positions hold the factory codes of `keys` in order, LED = ledOf(k).
std::array<uint8_t, kKeyImageBytes> ImageOf(const std::vector<int>& keys, const std::function<uint8_t(size_t)>& ledOf) {
    std::array<uint8_t, kKeyImageBytes> image{};
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyCode c = KeyboardDefaultCodes()[size_t(keys[k])];
        image[3 * k] = c.type;
        image[3 * k + 1] = c.value1;
        image[3 * k + 2] = c.value2;
        image[kKeyTableBytes + k] = ledOf(k);
    }
    return image;
}

TEST(KeyboardLayout, EachKeyTakesTheFirstPositionWithItsCode) {
    // Positions: F1 (1), A (64), F1 again (1), none (18), B (89), none (19).
    const std::vector<int> keys = {1, 64, 1, 18, 89, 19};
    const auto image = ImageOf(keys, [](size_t k) { return uint8_t(5 - k); });
    const KeyboardLayout l = DiscoverLayout(image.data(), unsigned(keys.size()));
    struct Case {
        int key;
        uint8_t position, led;
    } cases[] = {
        {1, 0, 5},          // the duplicate code maps to the lower position
        {64, 1, 4},
        {89, 4, 1},
        {18, 3, 2},         // every "none" key index takes the first (0x20, 0, 0) position
        {19, 3, 2},
        {20, 3, 2},
        {169, 3, 2},
        {0, kNoKey, kNoKey},  // not on this keyboard
    };
    for (const Case& c : cases) {
        EXPECT_EQ(l.positions[size_t(c.key)], c.position) << c.key;
        EXPECT_EQ(l.leds[size_t(c.key)], c.led) << c.key;
    }
    EXPECT_FALSE(l.factoryTable);  // position 2 holds a second F1, position 5 only "none"
}

TEST(KeyboardLayout, LedIndexesOutsideTheKeysAreNotUsed) {
    const std::vector<int> keys = {0, 1, 2, 3};
    const uint8_t leds[] = {3, 4, 170, 254};  // 4 and above: not below the key count
    const auto image = ImageOf(keys, [&](size_t k) { return leds[k]; });
    const KeyboardLayout l = DiscoverLayout(image.data(), 4);
    EXPECT_EQ(l.leds[0], 3);
    EXPECT_EQ(l.leds[1], kNoKey);
    EXPECT_EQ(l.leds[2], kNoKey);
    EXPECT_EQ(l.leds[3], kNoKey);
    EXPECT_TRUE(l.factoryTable);
    EXPECT_EQ(UsableLed(169, 170), 169);
    EXPECT_EQ(UsableLed(170, 255), kNoKey);
}

TEST(KeyboardLayout, RememberedPositionsWinOverARemappedTable) {
    const std::vector<int> keys = {64, 89, 1};
    const auto factory = ImageOf(keys, [](size_t k) { return uint8_t(k); });
    const KeyboardLayout found = DiscoverLayout(factory.data(), 3);
    ASSERT_TRUE(found.factoryTable);
    // A and B swapped: every code is still there, at the other key's position.
    auto swapped = ImageOf({89, 64, 1}, [](size_t k) { return uint8_t(k); });
    EXPECT_EQ(DiscoverLayout(swapped.data(), 3).positions[64], 1);
    const KeyboardLayout kept = ResolveLayout(swapped.data(), 3, found.positions);
    EXPECT_EQ(kept.positions, found.positions);
    EXPECT_EQ(kept.leds, found.leds);

    test::TestFolder folder;
    const std::string path = folder / kLayoutFileName;
    ASSERT_TRUE(WriteRememberedLayout(path, 3, found.positions));
    EXPECT_EQ(ReadRememberedLayout(path, 3), found.positions);
    EXPECT_EQ(ReadRememberedLayout(path, 4), std::nullopt);  // another key count: not this layout
    EXPECT_EQ(ReadRememberedLayout(folder / "missing", 3), std::nullopt);
}

// The whole device: the layout of a factory table is remembered in the model's folder and
// used after the key table was remapped and the program restarted.
TEST_F(KeyboardFixture, LayoutSurvivesARemapAndARestart) {
    ASSERT_EQ(d->ReadDeviceTables(), 1);
    const KeyMap positions = d->KeyPositions();
    const KeyMap leds = d->KeyLedMap();
    const std::vector<uint8_t> table = Area(SimArea::KeyTable);
    const std::vector<uint8_t> attributes = Area(SimArea::KeyAttributes);
    const unsigned keyCount = d->InfoBlock().KeyCount();
    for (int j = 0; j < kKeyIndexCount; ++j) {
        const uint8_t k = positions[size_t(j)];
        if (k == kNoKey) continue;
        const KeyCode c = KeyboardDefaultCodes()[size_t(j)];
        EXPECT_EQ(table[3u * k], c.type) << j;
        EXPECT_EQ(table[3u * k + 2], c.value2) << j;
        EXPECT_EQ(leds[size_t(j)], UsableLed(attributes[k], keyCount)) << j;
    }
    EXPECT_TRUE(std::filesystem::exists(DataFolder() + kLayoutFileName));

    // Swap A (64) and B (89), and disable F1 (1), on the device.
    const uint8_t a = positions[64], b = positions[89], f1 = positions[1];
    ASSERT_NE(a, kNoKey);
    ASSERT_NE(b, kNoKey);
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::KeyTable, 3u * a, {0x20, 0, 0x05}));
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::KeyTable, 3u * b, {0x20, 0, 0x04}));
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::KeyTable, 3u * f1, {0x20, 0, 0}));
    Make(SimProduct::KeyboardWired);
    ASSERT_EQ(d->ReadDeviceTables(), 1);
    EXPECT_EQ(d->KeyPositions(), positions);
    EXPECT_EQ(d->KeyLedMap(), leds);
}

}  // namespace
}  // namespace quorix
