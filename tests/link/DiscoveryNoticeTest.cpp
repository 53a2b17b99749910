// The backends' change notice, which the discovery thread sleeps on: readable once a device
// came or went, quiet again once drained, quiet while nothing changes.
#include "LinkTestUtil.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <poll.h>

using namespace quorix;
using quorix::linktest::FakeHidraw;
using quorix::linktest::LoadDescriptor;

namespace {

// Polls once for input; a timeout of 0 only checks without waiting. An error or a timeout from
// poll counts as not readable, so the false checks also pass if the fd broke.
bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

}  // namespace

TEST(DiscoveryNotice, ComesWithEveryPlugAndUnplug) {
    FakeHidraw fake;
    auto sim = std::make_shared<SimBackend>();
    struct Case {
        const char* name;
        std::shared_ptr<HidBackend> backend;
        std::function<void()> plug, unplug;
    };
    const Case cases[] = {
        {"hidraw", fake.Backend(), [&] { fake.AddNode(1, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface")); },
         [&] { fake.RemoveNode(1); }},
        {"simulator", sim, [&] { sim->Plug(SimProduct::MouseReceiver); },
         [&] { sim->Unplug(SimProduct::MouseReceiver); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each backend keeps one notice fd for its lifetime, so the same fd is checked before and
        // after each plug and unplug.
        const int fd = c.backend->ChangeNoticeFd();
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(Readable(fd, 0));
        c.plug();
        // The long wait bounds the test only when the notice never comes. Poll returns as soon as
        // the notice is readable, which suits a backend whose notice follows a file event with
        // some delay.
        EXPECT_TRUE(Readable(fd, 5000));
        // Each drain clears the notice. Without it, the next zero-wait check would still see the
        // earlier change.
        c.backend->DrainChangeNotice();
        EXPECT_FALSE(Readable(fd, 0));
        std::vector<std::string> paths;
        ASSERT_TRUE(c.backend->Enumerate(paths));
        EXPECT_FALSE(paths.empty());
        EXPECT_FALSE(Readable(fd, 0)) << "looking is not a change";
        c.unplug();
        EXPECT_TRUE(Readable(fd, 5000));
        c.backend->DrainChangeNotice();
        EXPECT_FALSE(Readable(fd, 0));
    }
    // Plugging what is plugged already changes nothing.
    sim->Plug(SimProduct::Headset);
    // Draining after the first headset plug leaves only the second plug to be checked.
    sim->DrainChangeNotice();
    sim->Plug(SimProduct::Headset);
    EXPECT_FALSE(Readable(sim->ChangeNoticeFd(), 0));
}
