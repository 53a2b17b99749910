// The discovery pass over the simulator's virtual devices.
#include "link/Discovery.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

using namespace quorix;

TEST(DiscoveryOnSim, BindsPluggedProductsAndFreesUnpluggedOnes) {
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::KeyboardWired);
    sim->Plug(SimProduct::KeyboardReceiver);
    sim->Plug(SimProduct::Headset);
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    std::vector<size_t> arrivals, removals;
    int firstPass = 0;
    // The pass writes into slots, which the test reads after each Run. The callbacks are, in
    // order, arrival and removal (each given a slot index) and the once-only first-pass call.
    DiscoveryPass pass(slots, {[&](size_t s) { arrivals.push_back(s); }, [&](size_t s) { removals.push_back(s); },
                               [&] { ++firstPass; }},
                       sim);
    ASSERT_TRUE(pass.Run());
    // Sorting makes the check independent of the order in which the paths are enumerated.
    std::sort(arrivals.begin(), arrivals.end());
    // The simulated headset reports vendor and product 0, which is what its row holds.
    EXPECT_EQ(arrivals, (std::vector<size_t>{0, 1, 2, 3, 10}));
    EXPECT_EQ(slots[2].devicePath, SimBackend::CommandPath(SimProduct::KeyboardReceiver));
    EXPECT_EQ(firstPass, 1);

    sim->Unplug(SimProduct::KeyboardReceiver);
    ASSERT_TRUE(pass.Run());
    // The receiver fills two slots. Unplugging it frees both and leaves the wired keyboard in slot
    // 0.
    EXPECT_EQ(removals, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(slots[2].connected, 0);
    EXPECT_TRUE(slots[2].devicePath.empty());
    EXPECT_EQ(slots[0].connected, 1);

    sim->Plug(SimProduct::KeyboardReceiver);
    // Only arrivals is cleared, so the next check sees just the re-plug. Removals are not checked
    // again.
    arrivals.clear();
    ASSERT_TRUE(pass.Run());
    std::sort(arrivals.begin(), arrivals.end());
    EXPECT_EQ(arrivals, (std::vector<size_t>{2, 3}));
    // The first-pass callback fires once per pass object, not once per Run.
    EXPECT_EQ(firstPass, 1);
}
