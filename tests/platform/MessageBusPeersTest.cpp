// The receiving side serves every peer at once: peers that connect and send nothing, or send
// half a frame, never hold up another peer's message.

#include "platform/MessageBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "TempFolder.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

int ConnectIdle(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 && errno != EAGAIN) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(MessageBusPeers, IdlePeersDoNotDelayAMessage) {
    TempFolder dir;
    std::atomic<int> handled{0};
    BusEndpoint window(dir.Path(), "Busy Window", BusAdmitList{{"Game_Start"}, false}, [&](const BusMessage& m) {
        ++handled;
        return m.lParam + 1;
    });
    window.SetReadTimeout(60000);  // idle peers stay connected for the whole test
    ASSERT_TRUE(window.Open());
    const std::string path = MessageBus(dir.Path()).SocketPath("Busy Window");

    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int fd = ConnectIdle(path);
        if (fd >= 0) idle.push_back(fd);
    }
    EXPECT_EQ(idle.size(), 300u);
    // One more peer that sends half a header and stops.
    const int half = ConnectIdle(path);
    ASSERT_GE(half, 0);
    ASSERT_EQ(::send(half, "QXB1", 4, MSG_NOSIGNAL), 4);

    BusMessage message;
    message.name = "Game_Start";
    message.lParam = 41;
    // The bound only guards against a hang; the answer comes as soon as the frame is read.
    const auto result = MessageBus(dir.Path()).Send("Busy Window", message, 5000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(handled.load(), 1);

    for (int fd : idle) ::close(fd);
    ::close(half);
    window.Close();
}

TEST(MessageBusPeers, SecondStartReachesAWindowWithManyIdlePeers) {
    TempFolder dir;
    std::atomic<int> wakes{0};
    BusEndpoint window(dir.Path(), "Main", BusAdmitList{{"Wake"}, false}, [&](const BusMessage&) {
        ++wakes;
        return int64_t{1};
    });
    window.SetReadTimeout(60000);
    ASSERT_TRUE(window.Open());
    const std::string path = MessageBus(dir.Path()).SocketPath("Main");
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(ConnectIdle(path));
    BusMessage wake;
    wake.name = "Wake";
    EXPECT_EQ(MessageBus(dir.Path()).Broadcast(wake), 1);
    for (int i = 0; i < 5000 && wakes.load() == 0; ++i) ::usleep(1000);  // hang guard
    EXPECT_EQ(wakes.load(), 1);
    for (int fd : idle) ::close(fd);
}
