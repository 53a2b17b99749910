// The built program, started as a user would: a second start wakes the first and ends with
// 0; the running one answers the WorkTool query and takes messages from quorix-send.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/RegisteredMessages.h"
#include "app/WorkToolReply.h"
#include "platform/MessageBus.h"
#include "tests/app/RunProgram.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using namespace quorix::testing;
using namespace std::chrono_literals;

namespace {

// Generous bounds for slow, sanitised builds; the checks wait for events, not for time.
constexpr auto kStartLimit = 60s;

// Each test starts its own first instance in a fresh temporary root, with the runtime, config,
// data and log folders all inside it, so tests see neither each other's instance nor their files.
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // When the built program cannot be found, the test is skipped rather than failed.
        program_ = BuiltProgram("app/quorix");
        if (program_.empty()) GTEST_SKIP() << "the program is not built";
        ::mkdir((root_.Path() + "runtime").c_str(), 0700);
        // The child draws offscreen and keeps all its folders under the root; the runtime folder
        // is created with mode 0700 beforehand.
        env_ = {{"QT_QPA_PLATFORM", "offscreen"},
                {"QUORIX_DEBUG_LOG", root_.Path() + "first.log"},
                {"XDG_RUNTIME_DIR", root_.Path() + "runtime"},
                {"XDG_CONFIG_HOME", root_.Path() + "config"},
                {"XDG_DATA_HOME", root_.Path() + "data"}};
        // The test's own bus sits under the runtime folder given to the child; the first instance
        // must become reachable there before setup goes on.
        bus_ = std::make_unique<MessageBus>(root_.Path() + "runtime/quorix-bus/");
        first_ = std::make_unique<ChildProcess>(program_, std::vector<std::string>{}, env_);
        ASSERT_TRUE(first_->Started());
        ASSERT_TRUE(Until([&] { return bus_->FindWindow(kApplicationName); }, kStartLimit))
            << "the first instance never became reachable";
    }
    // SIGTERM must lead to a normal exit with code 0, so a crash while quitting also fails the
    // test.
    void TearDown() override {
        if (first_) {
            ::kill(Pid(), SIGTERM);
            EXPECT_EQ(first_->Wait(kStartLimit), 0);  // quits through its normal tear-down
        }
    }
    pid_t Pid() { return first_->Pid(); }

    // The predicate is polled every 20 ms and checked before the deadline, so one that is already
    // true returns at once; false comes only after the limit has passed with it still false.
    template <typename Pred>
    static bool Until(Pred pred, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::string Log() {
        std::ifstream in(root_.Path() + "first.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder root_;
    std::string program_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<ChildProcess> first_;
};

}  // namespace

// The second start, writing its own log, must end with 0, while the first instance logs the
// instance message number it received.
TEST_F(RunningProgram, SecondStartEndsWithZeroAndWakesTheFirst) {
    auto env = env_;
    env["QUORIX_DEBUG_LOG"] = root_.Path() + "second.log";
    ChildProcess second(program_, {}, env);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(kStartLimit), 0);
    const std::string wake = "软件标示 " + std::to_string(UWM_INSTANCE_MSG) + "，0d1d";
    EXPECT_TRUE(Until([&] { return Log().find(wake) != std::string::npos; }, kStartLimit)) << Log();
    // Still the only instance, still reachable.
    EXPECT_TRUE(bus_->FindWindow(kApplicationName));
}

TEST_F(RunningProgram, WorkToolQueryIsAnsweredAtTheWorkToolWindow) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<BusMessage> got;
    // The endpoint under the work tool's title admits any sender, records each message it gets and
    // answers 1; the condition variable lets the test wait for the first message.
    BusEndpoint tool(bus_->Directory(), kWorkToolTitle, BusAdmitList{{}, true}, [&](const BusMessage& m) {
        std::lock_guard lock(mutex);
        got.push_back(m);
        cv.notify_all();
        return int64_t{1};
    });
    ASSERT_TRUE(tool.Open());
    BusMessage query;
    query.name = RegisteredMessageName(UWM_WORKTOOL_QUERY_MSG);
    query.sender = kWorkToolTitle;
    ASSERT_TRUE(bus_->Post(kApplicationName, query));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kStartLimit, [&] { return !got.empty(); }));
    // The answer must arrive as copy data from the application's window, with the work tool id in
    // wParam and the bytes of BuildWorkToolBlock as its payload.
    EXPECT_EQ(got[0].kind, BusMessage::Kind::CopyData);
    EXPECT_EQ(got[0].wParam, kWorkToolCopyDataId);
    EXPECT_EQ(got[0].sender, std::string(kApplicationName));
    const auto block = BuildWorkToolBlock();
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(block.begin(), block.end()));
}

TEST_F(RunningProgram, QuorixSendDeliversOutsideRequests) {
    const std::string tool = BuiltProgram("tools/quorix-send/quorix-send");
    if (tool.empty()) GTEST_SKIP() << "quorix-send is not built";
    const std::string title(kApplicationName);
    // Each named request must be delivered and handled, shown by exit code 0 with --wait; a bare
    // number is refused with exit code 2.
    for (const char* name : {"UWM_LIGHT_CONTROL_REQUEST_MSG", "Game_Start", "Game_End", "Game_Kill", "Game_Death"}) {
        // --wait returns once the window has handled it.
        auto [code, out] = RunProgram(tool, {name, "1", "1", "--to", title, "--wait", "30000"}, env_);
        EXPECT_EQ(code, 0) << name;
    }
    // A private message number has no name, so it cannot be sent at all.
    EXPECT_EQ(RunProgram(tool, {"0x0C11", "0", "0", "--to", title}, env_).first, 2);
}
