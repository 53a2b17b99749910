// quorix-send against a window that takes what the main window takes from the bus.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/RegisteredMessages.h"
#include "platform/MessageBus.h"
#include "tests/app/RunProgram.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using namespace quorix::testing;

namespace {

// Fixture that stands in for the main window on the bus. It opens a BusEndpoint under the
// temporary runtime folder, named with the application name and filtered by
// MainWindowBusAcceptList. It records every message it accepts and answers each one with 17. The
// tool runs with XDG_RUNTIME_DIR pointed at the same folder, so it reaches this endpoint and no
// real one.
class QuorixSend : public ::testing::Test {
protected:
    void SetUp() override {
        // BuiltProgram gives an empty path when the tool is missing or not executable, so the
        // whole test is skipped instead of failing.
        tool_ = BuiltProgram("tools/quorix-send/quorix-send");
        if (tool_.empty()) GTEST_SKIP() << "quorix-send is not built";
        // Only this variable is changed; the child keeps the rest of the test's environment.
        env_ = {{"XDG_RUNTIME_DIR", runtime_.Path()}};
        window_ = std::make_unique<BusEndpoint>(runtime_.Path() + "quorix-bus/", std::string(kApplicationName),
                                                MainWindowBusAcceptList(), [this](const BusMessage& m) {
                                                    std::lock_guard lock(mutex_);
                                                    got_.push_back(m);
                                                    // The reply value comes back to the tool.
                                                    // BroadcastPostAndReply expects the tool to print it
                                                    // as "17".
                                                    return int64_t{17};
                                                });
        ::mkdir((runtime_.Path() + "quorix-bus").c_str(), 0700);
        ASSERT_TRUE(window_->Open());
    }
    // The receiver thread writes got_: stop it before the members go.
    void TearDown() override { window_.reset(); }
    // Only the exit code is kept; a test that checks the printed text calls RunProgram itself.
    int Run(const std::vector<std::string>& args) { return RunProgram(tool_, args, env_).first; }
    // The endpoint's receiver thread appends to got_, so a copy is taken under the same mutex.
    std::vector<BusMessage> Got() {
        std::lock_guard lock(mutex_);
        return got_;
    }

    TempFolder runtime_;
    std::string tool_;
    std::map<std::string, std::string> env_;
    // Declared before mutex_ and got_, so it would be destroyed after them; TearDown resets it
    // first.
    std::unique_ptr<BusEndpoint> window_;
    std::mutex mutex_;
    std::vector<BusMessage> got_;
};

}  // namespace

TEST_F(QuorixSend, DeliversLightControlAndGameMessages) {
    const std::string title(kApplicationName);
    // --wait makes each delivery finish before the next starts, so the order is fixed.
    EXPECT_EQ(Run({"UWM_LIGHT_CONTROL_REQUEST_MSG", "1", "0", "--to", title, "--wait", "5000"}), 0);
    for (const char* game : {"Game_Start", "Game_End", "Game_Kill", "Game_Death"})
        EXPECT_EQ(Run({game, "2", "0x11", "--to", title, "--wait", "5000"}), 0) << game;
    auto got = Got();
    ASSERT_EQ(got.size(), 5u);
    // The tool was given the symbolic name, but the bus carries the registered name for it.
    EXPECT_EQ(got[0].name, "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].lParam, 0);
    // The four game messages come after the light request, so the last one is Game_Death, with
    // "0x11" read as hex.
    EXPECT_EQ(got[4].name, "Game_Death");
    EXPECT_EQ(got[4].wParam, 2u);
    EXPECT_EQ(got[4].lParam, 0x11);
}

TEST_F(QuorixSend, BroadcastPostAndReply) {
    // With --to and --wait the tool waits for the reply and prints it, so stdout is the fixture's
    // 17 and a newline.
    auto [code, out] = RunProgram(tool_, {"Game_Start", "0", "-1", "--to", std::string(kApplicationName), "--wait", "5000"}, env_);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "17\n");
    // Without --to the message is broadcast, and that succeeds even though nothing replies.
    EXPECT_EQ(Run({"Game_End", "1", "2"}), 0);  // broadcast
    // Exit code 1 when the named target can't be reached, or, further down, when the message is
    // refused.
    EXPECT_EQ(Run({"Game_End", "1", "2", "--to", "nobody"}), 1);
    // Exit code 2 for bad input: a name that isn't registered, or a parameter that isn't a number.
    EXPECT_EQ(Run({"NotAMessage", "1", "2"}), 2);
    EXPECT_EQ(Run({"Game_End", "x", "2"}), 2);
    // The main window takes no copy data: refused, so no reply comes.
    const std::string file = runtime_.Path() + "bytes";
    // Three bytes of payload for the copy-data message.
    std::ofstream(file) << "abc";
    EXPECT_EQ(Run({"--copydata", "5", file, "--to", std::string(kApplicationName), "--wait", "5000"}), 1);
}
