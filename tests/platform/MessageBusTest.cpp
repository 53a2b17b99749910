/*
 * Runs BusEndpoint receivers and MessageBus senders against sockets in a temporary folder. An
 * endpoint listens on a socket named after its escaped title and admits only the listed message
 * names, plus copy data when allowed. Its handler's int64 result becomes the reply that Send
 * returns. Post and Broadcast return before delivery, so Inbox lets the test wait for messages.
 * Each refused or damaged frame yields one debug line, collected by DebugLines.
 */
#include "platform/MessageBus.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/DebugSink.h"
#include "TempFolder.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Collects what an endpoint delivers, for checks from the test thread.
class Inbox {
public:
    // Records each message under the mutex and wakes WaitFor; the returned value is what a Send to
    // this endpoint yields.
    BusEndpoint::Handler Handler(int64_t result = 1) {
        return [this, result](const BusMessage& m) {
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
            cv_.notify_all();
            return result;
        };
    }
    std::vector<BusMessage> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Posts are delivered after the sender returns; wait until `count` arrived.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after ten seconds and returns false, so a lost message fails the test instead
        // of hanging it.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<BusMessage> messages_;
};

// Debug lines written while a test runs.
class DebugLines {
public:
    // Captures every debug text for this object's lifetime; the destructor silences the sink
    // again.
    DebugLines() {
        DebugSink::Instance().SetCapture([this](std::string_view t) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(t);
        });
    }
    ~DebugLines() { DebugSink::Instance().Silence(); }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

BusMessage Named(const std::string& name, uint64_t w = 0, int64_t l = 0) {
    BusMessage m;
    m.name = name;
    m.wParam = w;
    m.lParam = l;
    return m;
}

BusAdmitList Admit(std::set<std::string> names, bool copyData = false) { return {std::move(names), copyData}; }

// Writes raw bytes to a socket and waits until the receiver closed the connection.
void SendRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    if (!bytes.empty()) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    ::close(fd);
}

}  // namespace

// The socket file carries the escaped title. Post to a missing title returns false. The posted
// message arrives before the sent one, and only the sent one has wantsReply set.
TEST(MessageBus, PostSendAndFindWindowByTitle) {
    TempFolder dir;
    Inbox inbox;
    BusEndpoint window(dir.Path(), "Quorix Q100-RGB-PRO", Admit({"Game_Start"}), inbox.Handler(42));
    ASSERT_TRUE(window.Open());
    MessageBus bus(dir.Path());

    EXPECT_TRUE(bus.FindWindow("Quorix Q100-RGB-PRO"));
    EXPECT_FALSE(bus.FindWindow("WorkTool"));
    struct stat st {};
    EXPECT_EQ(::lstat((dir.Path() + "Quorix%20Q100-RGB-PRO").c_str(), &st), 0);

    EXPECT_TRUE(bus.Post("Quorix Q100-RGB-PRO", Named("Game_Start", 1, 7)));
    EXPECT_EQ(bus.Send("Quorix Q100-RGB-PRO", Named("Game_Start", 2, -3), 5000), 42);
    EXPECT_FALSE(bus.Post("WorkTool", Named("Game_Start")));

    ASSERT_TRUE(inbox.WaitFor(2));
    auto got = inbox.Messages();
    EXPECT_EQ(got[0].name, "Game_Start");
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].lParam, 7);
    EXPECT_EQ(got[1].lParam, -3);
    EXPECT_TRUE(got[1].wantsReply);
}

// Broadcast returns the number of windows it reached.
TEST(MessageBus, BroadcastReachesEveryWindow) {
    TempFolder dir;
    Inbox a, b;
    BusEndpoint first(dir.Path(), "first", Admit({"ping"}), a.Handler());
    BusEndpoint second(dir.Path(), "second window", Admit({"ping"}), b.Handler());
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(MessageBus(dir.Path()).Broadcast(Named("ping", 0, 1)), 2);
    ASSERT_TRUE(a.WaitFor(1));
    ASSERT_TRUE(b.WaitFor(1));
    EXPECT_EQ(b.Messages()[0].lParam, 1);
}

TEST(MessageBus, OnlyAdmittedMessagesReachTheHandler) {
    TempFolder dir;
    Inbox inbox;
    DebugLines debug;
    BusEndpoint window(dir.Path(), "w", Admit({"ok"}), inbox.Handler());
    ASSERT_TRUE(window.Open());
    MessageBus bus(dir.Path());

    EXPECT_EQ(bus.Send("w", Named("unknown"), 5000), std::nullopt);  // refused: no reply
    BusMessage copy;
    copy.kind = BusMessage::Kind::CopyData;
    copy.wParam = 5;
    copy.data = {1, 2, 3};
    // Copy data is refused because this endpoint was admitted without it.
    EXPECT_EQ(bus.Send("w", copy, 5000), std::nullopt);
    EXPECT_EQ(bus.Send("w", Named("ok"), 5000), 1);

    auto got = inbox.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "ok");
    auto lines = debug.Lines();
    // There is one line per refusal; the first quotes the refused name.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"unknown\""), std::string::npos);
    EXPECT_NE(lines[1].find("copy data"), std::string::npos);
}

// Copy data of exactly kBusMaxData bytes passes when copy data is admitted, even with no names
// admitted.
TEST(MessageBus, CopyDataCarriesBytesAndSender) {
    TempFolder dir;
    Inbox inbox;
    BusEndpoint tool(dir.Path(), "WorkTool", Admit({}, true), inbox.Handler());
    ASSERT_TRUE(tool.Open());
    BusMessage copy;
    copy.kind = BusMessage::Kind::CopyData;
    copy.wParam = 5;
    copy.sender = "Quorix Q100-RGB-PRO";
    copy.data.assign(kBusMaxData, 0x5A);
    EXPECT_EQ(MessageBus(dir.Path()).Send("WorkTool", copy, 5000), 1);
    auto got = inbox.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), kBusMaxData);
    EXPECT_EQ(got[0].sender, "Quorix Q100-RGB-PRO");
}

// The four bad inputs give exactly four lines, an empty connection gives none, and the 200 ms read
// timeout bounds the wait on a partial frame. A good Send afterwards shows the receiver still
// works.
TEST(MessageBus, BadFramesAreDroppedWithOneLineAndTheReceiverGoesOn) {
    TempFolder dir;
    Inbox inbox;
    DebugLines debug;
    BusEndpoint window(dir.Path(), "w", Admit({"ok"}), inbox.Handler());
    window.SetReadTimeout(200);
    ASSERT_TRUE(window.Open());
    const std::string path = MessageBus(dir.Path()).SocketPath("w");

    std::vector<uint8_t> good = EncodeBusMessage(Named("ok"));
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 5);
    std::vector<uint8_t> garbage(64, 0xEE);
    std::vector<uint8_t> oversized = good;
    oversized.resize(good.size() + 100, 0);
    for (const auto& bytes : {truncated, shortHeader, garbage, oversized}) SendRaw(path, bytes);
    SendRaw(path, {});  // a probe is not worth a line

    EXPECT_EQ(debug.Lines().size(), 4u);
    EXPECT_EQ(MessageBus(dir.Path()).Send("w", Named("ok"), 5000), 1);
    EXPECT_EQ(inbox.Messages().size(), 1u);
}

// A file left by a closed listener is not a live window and is replaced by Open. A second endpoint
// with a live title fails to open, and Close removes the socket file.
TEST(MessageBus, StaleSocketIsReplacedLiveOneIsNot) {
    TempFolder dir;
    Inbox inbox;
    MessageBus bus(dir.Path());
    {
        // A socket file whose listener is gone, as a crashed process leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        bus.SocketPath("w").copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    EXPECT_FALSE(bus.FindWindow("w"));
    BusEndpoint window(dir.Path(), "w", Admit({"ok"}), inbox.Handler());
    ASSERT_TRUE(window.Open());
    BusEndpoint twin(dir.Path(), "w", Admit({"ok"}), inbox.Handler());
    EXPECT_FALSE(twin.Open());
    EXPECT_TRUE(bus.FindWindow("w"));
    window.Close();
    EXPECT_FALSE(bus.FindWindow("w"));
    struct stat st {};
    EXPECT_NE(::lstat(bus.SocketPath("w").c_str(), &st), 0);
}

// A 200-character title does not fit a Unix socket path, so both it and an empty title give an
// empty path and Open fails.
TEST(MessageBus, TitleTooLongForASocketIsRefused) {
    TempFolder dir;
    BusEndpoint window(dir.Path(), std::string(200, 'x'), Admit({}), nullptr);
    EXPECT_FALSE(window.Open());
    EXPECT_EQ(MessageBus(dir.Path()).SocketPath(std::string(200, 'x')), "");
    EXPECT_EQ(MessageBus(dir.Path()).SocketPath(""), "");
}

// Needs root to switch a forked child to uid 65534. The child can connect only because the folder
// and socket are made world-accessible. The receiver checks the peer's uid, refuses without
// calling the handler and logs one line naming it. Exit 0 from the child shows it did connect.
TEST(MessageBus, PeerOfAnotherUidIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0777);  // let the other user reach the socket at all
    Inbox inbox;
    DebugLines debug;
    BusEndpoint window(dir.Path(), "w", Admit({"ok"}), inbox.Handler());
    ASSERT_TRUE(window.Open());
    const std::string path = MessageBus(dir.Path()).SocketPath("w");
    ::chmod(path.c_str(), 0777);
    std::vector<uint8_t> frame = EncodeBusMessage(Named("ok"));

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        for (size_t i = 0; i < path.size() && i + 1 < sizeof(addr.sun_path); ++i) addr.sun_path[i] = path[i];
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(3);
        // The receiver may hang up before the frame is written: that is the refusal.
        [[maybe_unused]] ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(inbox.Messages().empty());
    auto lines = debug.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("uid 65534"), std::string::npos);
}
