/*
 * Checks the work-tool reply in two ways. First, the block built by BuildWorkToolBlock is read
 * back as little-endian 32-bit words. Second, SendWorkToolReply sends it over a message bus rooted
 * in a temporary folder. The reply reaches an endpoint named WorkTool as one copy-data message
 * carrying wParam 5, the sender text and the whole block. When only an endpoint with another name
 * is open, nothing is sent and the call reports false.
 */
#include "app/WorkToolReply.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/platform/TempFolder.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {
// Reads the word at word index `index`, so index 5 covers bytes 20 to 23. The top byte is widened
// to uint32_t before its shift by 24, so a byte of 0x80 or more is not shifted into the sign bit
// of a promoted int.
uint32_t Word(const uint8_t* block, size_t index) {
    const uint8_t* p = block + index * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

TEST(WorkToolReply, BlockWords) {
    const auto block = BuildWorkToolBlock();
    const uint32_t expected[] = {2, 3, 0, 2, 4,
                                 0x320F, 0x221C, 2,
                                 0x320F, 0x511B, 1,
                                 0x320F, 0x1004, 3,
                                 0, 0, 7};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Word(block.data(), i), expected[i]) << i;
    // Every word after the 17 listed ones, up to word 255, must be zero, so the block is at least
    // 1024 bytes long.
    for (size_t i = std::size(expected); i < 256; ++i) ASSERT_EQ(Word(block.data(), i), 0u) << i;
    EXPECT_EQ(block[20], 0x0F);  // little-endian: 0x320F
    EXPECT_EQ(block[21], 0x32);
}

TEST(WorkToolReply, ReachesTheWorkToolWindow) {
    TempFolder dir;
    std::mutex mutex;
    std::vector<BusMessage> got;
    BusEndpoint tool(dir.Path(), "WorkTool", BusAdmitList{{}, true}, [&](const BusMessage& m) {
        std::lock_guard lock(mutex);
        got.push_back(m);
        return int64_t{1};
    });
    ASSERT_TRUE(tool.Open());
    // The checks that follow read `got` at once, without waiting, so the test relies on the
    // message having been handled before SendWorkToolReply returns.
    ASSERT_TRUE(SendWorkToolReply(MessageBus(dir.Path()), "Quorix Q100-RGB-PRO"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, BusMessage::Kind::CopyData);
    EXPECT_EQ(got[0].wParam, 5u);
    EXPECT_EQ(got[0].sender, "Quorix Q100-RGB-PRO");
    const auto block = BuildWorkToolBlock();
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(block.begin(), block.end()));
}

TEST(WorkToolReply, NothingIsSentWithoutAWorkToolWindow) {
    TempFolder dir;
    int calls = 0;
    BusEndpoint other(dir.Path(), "SomethingElse", BusAdmitList{{}, true}, [&](const BusMessage&) {
        ++calls;
        return int64_t{1};
    });
    ASSERT_TRUE(other.Open());
    // Only an endpoint of another name is open, so the send reports false and that endpoint's
    // handler is never called.
    EXPECT_FALSE(SendWorkToolReply(MessageBus(dir.Path()), "Quorix Q100-RGB-PRO"));
    other.Close();
    EXPECT_EQ(calls, 0);
}
