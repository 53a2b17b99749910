/*
 * For each table row with a non-zero vendor, builds the exact udev match text with four lowercase
 * hex digits and requires it verbatim in the packaged rules file, so each product added to the
 * table needs a rule line.
 */
#include "link/DeviceSlot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace quorix;

TEST(UdevRule, GrantsEverySupportedProduct) {
    std::ifstream in(std::string(QUORIX_SOURCE_DIR) + "/packaging/udev/70-quorix.rules");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string rules = text.str();
    for (const DeviceSlot& s : SupportedDeviceTable()) {
        if (s.vendorId == 0) continue;
        char line[96];
        std::snprintf(line, sizeof line, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"", s.vendorId,
                      s.productId);
        EXPECT_NE(rules.find(line), std::string::npos) << line;
    }
}
