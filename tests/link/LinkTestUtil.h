/*
 * Loads named descriptor text from the source tree's test data into report bytes, and sends whole
 * reports from a test's device end. Problems become test failures, not exceptions.
 */
#pragma once
// Fixtures for the link tests: descriptor files and the fake hidraw tree.

#include "FakeHidraw.h"
#include "link/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace quorix::linktest {

// A file that fails to open or does not parse adds a nonfatal failure tagged with the name.
// Whatever bytes holds is still returned.
inline std::vector<uint8_t> LoadDescriptor(const std::string& name) {
    std::ifstream in(std::string(QUORIX_SOURCE_DIR) + "/tests/link/data/" + name + ".rdesc");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(in.good() || in.eof()) << name;
    EXPECT_TRUE(ParseDescriptorText(text.str(), bytes)) << name;
    return bytes;
}

// ASSERT here returns only from this helper, so the calling test goes on after a failed send.
inline void SendReport(int fd, std::vector<uint8_t> bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
}

}  // namespace quorix::linktest
