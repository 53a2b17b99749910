// The real headset never binds: its table row holds vendor and product 0, and a hidraw node
// that reports 0000:0000 (a virtual device, say) must not take the headset's place.

#include "link/DeviceSlot.h"
#include "link/Discovery.h"
#include "tests/link/FakeHidraw.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

// One consumer-control collection with report 3, as the headset row asks for.
const std::vector<uint8_t> kConsumerDescriptor = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00,
                                                  0x26, 0xFF, 0x1F, 0x19, 0x00, 0x2A, 0xFF, 0x1F, 0x75, 0x10,
                                                  0x95, 0x01, 0x81, 0x00, 0xC0};

TEST(HeadsetHidraw, ANodeOfVendorAndProductZeroIsNeverBound) {
    struct Case {
        uint16_t vendor, product;
        bool listed;
    } cases[] = {{0, 0, false}, {0x046D, 0x0A44, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        linktest::FakeHidraw fake;
        fake.AddNode(5, c.vendor, c.product, 3, kConsumerDescriptor);
        std::vector<std::string> paths;
        ASSERT_TRUE(fake.Backend()->Enumerate(paths));
        EXPECT_EQ(paths.size(), c.listed ? 1u : 0u);
        std::vector<DeviceSlot> slots = SupportedDeviceTable();
        std::vector<size_t> arrivals;
        DiscoveryPass pass(slots, {[&](size_t s) { arrivals.push_back(s); }, [](size_t) {}, [] {}}, fake.Backend());
        ASSERT_TRUE(pass.Run());
        EXPECT_TRUE(arrivals.empty());
        for (const DeviceSlot& s : slots) EXPECT_EQ(s.connected, 0);
    }
}

}  // namespace
}  // namespace quorix
