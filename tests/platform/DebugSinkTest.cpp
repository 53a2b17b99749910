/*
 * DebugSink is a process-wide singleton fed by quorix::DebugOutput and read through a file or a
 * capture callback. SinkReset silences it when the test ends, so one test's file or capture does
 * not carry into the next.
 */
#include "platform/DebugSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using quorix::DebugSink;

namespace {
struct SinkReset {
    ~SinkReset() { DebugSink::Instance().Silence(); }
};
}  // namespace

TEST(DebugSink, FileGetsOneTextPerLineWithoutDoubledNewlines) {
    SinkReset reset;
    std::string path = ::testing::TempDir() + "debug_sink_test.log";
    std::remove(path.c_str());
    ASSERT_TRUE(DebugSink::Instance().OpenFile(path));
    quorix::DebugOutput("命令");
    quorix::DebugOutput("线程退出：：错误\n");
    DebugSink::Instance().Silence();
    quorix::DebugOutput("not written once silenced");

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // A trailing newline in a text is not doubled, and nothing written after Silence reaches the
    // file.
    EXPECT_EQ(lines, (std::vector<std::string>{"命令", "线程退出：：错误"}));
}

TEST(DebugSink, CaptureSeesTextsFromSeveralThreads) {
    SinkReset reset;
    int count = 0;
    DebugSink::Instance().SetCapture([&](std::string_view) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] { for (int i = 0; i < 100; ++i) quorix::DebugOutput("x"); });
    for (auto& th : threads) th.join();
    // Each of the 400 texts from four threads reaches the capture exactly once.
    EXPECT_EQ(count, 400);
}
