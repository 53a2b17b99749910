// Device link costs.
//  (a) the host side of one exchange over the in-process simulator, and whole commands when
//      every report takes 1 ms each way (the USB full-speed interrupt interval): the
//      "floor_ms" counter is that physical minimum, "vs_floor" the measured time over it;
//  (b) one discovery pass over a fake sysfs tree of 30 hidraw nodes, and over the simulator
//      with the four devices the CPU measurement script plugs;
//  (c) plug to arrival: a device plugged in while discovery sleeps on the change notice, until
//      the pass hands over its arrival.
#include "link/DeviceLink.h"
#include "link/Discovery.h"
#include "link/ReportDescriptor.h"
#include "sim/SimBackend.h"
#include "tests/link/FakeHidraw.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <fstream>
#include <sstream>

using namespace quorix;

namespace {

std::vector<uint8_t> Descriptor(const std::string& name) {
    std::ifstream in(std::string(QUORIX_SOURCE_DIR) + "/tests/link/data/" + name + ".rdesc");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    ParseDescriptorText(text.str(), bytes);
    return bytes;
}

struct SimLink {
    explicit SimLink(SimProduct product, int delayMs) : link(sim) {
        sim->Plug(product);
        HidChannel& channel = SimIsReceiver(product) ? link.ChannelB() : link.ChannelA();
        channel.Open(SimBackend::CommandPath(product), true, true, true, false);
        link.SetOpen(true);
        link.SetConnectionType(SimIsReceiver(product) ? 2 : 1);
        sim->SetWriteDelay(product, delayMs);
        sim->SetReplyDelay(product, delayMs);
    }
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    DeviceLink link;
};

void BM_Exchange(benchmark::State& state) {
    SimLink s(SimProduct::KeyboardWired, 0);
    uint8_t request[64] = {4, 0, 0, 0x01};
    FillChecksum(request);
    uint8_t reply[64];
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.link.Exchange(request, sizeof request, reply, sizeof reply, nullptr));
        if (++n % 4096 == 0) s.sim->ClearTraffic();  // the simulator logs every report
    }
}
BENCHMARK(BM_Exchange);

// Whole commands at 1 ms per report each way. Arg 0: wired, 1: receiver.
template <typename Command>
void RunTimed(benchmark::State& state, Command command, double floorMs) {
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (command() != 1) state.SkipWithError("command failed");
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["floor_ms"] = floorMs;
    state.counters["vs_floor"] = total / double(state.iterations()) / floorMs;
}

void BM_KeyTableWrite512(benchmark::State& state) {
    const bool receiver = state.range(0) == 1;
    SimLink s(receiver ? SimProduct::KeyboardReceiver : SimProduct::KeyboardWired, 1);
    const std::vector<uint8_t> table(512, 0x21);
    const double packets = receiver ? 22 : 10;  // 512 in 24- or 56-byte chunks
    RunTimed(state, [&] { return s.link.WriteKeyTable(0, table.data()); }, packets * 2);
    s.sim->ClearTraffic();
}
BENCHMARK(BM_KeyTableWrite512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InformationRead37(benchmark::State& state) {
    const bool receiver = state.range(0) == 1;
    SimLink s(receiver ? SimProduct::KeyboardReceiver : SimProduct::KeyboardWired, 1);
    uint8_t info[37];
    const double packets = receiver ? 2 : 1;
    RunTimed(state, [&] { return s.link.ReadDeviceInfo(info); }, packets * 2);
    s.sim->ClearTraffic();
}
BENCHMARK(BM_InformationRead37)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One report written to a hidraw node (a socket pair of the fake tree) and the device's
// report read back, host side only. Writes go through the handle's writer thread (so a
// hung USB transfer cannot hold the caller past its time-out); this is its cost per write,
// against the 1 ms a report takes on a full-speed interrupt endpoint.
void BM_HidrawWriteAndRead(benchmark::State& state) {
    linktest::FakeHidraw fake;
    fake.AddNode(1, 0x320F, 0x511B, 1, Descriptor("vendor_interface"));
    HidChannel channel(fake.Backend());
    if (channel.Open("/dev/hidraw1&vid_320f&pid_511b&mi_01&col04", true, true, true, false) != 1) {
        state.SkipWithError("open failed");
        return;
    }
    const int device = fake.DeviceEnd("/dev/hidraw1");
    uint8_t report[64] = {4, 0, 0, 0x01};
    uint8_t echo[128];
    for (auto _ : state) {
        if (channel.Write(report, sizeof report, nullptr, 1000) != 1) state.SkipWithError("write failed");
        const ssize_t n = ::recv(device, echo, sizeof echo, 0);
        ::send(device, echo, size_t(n), 0);
        if (channel.Read(report, sizeof report, nullptr, 1000) != 1) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_HidrawWriteAndRead)->Unit(benchmark::kMicrosecond);

// 30 hidraw nodes: the two interfaces of a supported keyboard and 28 others. Arg 1: the
// keyboard's slots are already bound (the pass the discovery thread repeats every 100 ms);
// arg 0: nothing supported is present.
void BM_DiscoveryPass30Nodes(benchmark::State& state) {
    linktest::FakeHidraw fake;
    const std::vector<uint8_t> keyboard = Descriptor("boot_keyboard"), mouse = Descriptor("mouse"),
                               vendor = Descriptor("vendor_interface");
    unsigned node = 0;
    if (state.range(0) == 1) {
        fake.AddNode(node++, 0x320F, 0x511B, 0, keyboard);
        fake.AddNode(node++, 0x320F, 0x511B, 1, vendor);
    }
    while (node < 30) {
        const bool odd = node % 2;
        fake.AddNode(node, odd ? 0x046D : 0x1532, uint16_t(0x1000 + node), int(node % 3), odd ? mouse : vendor);
        ++node;
    }
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    DiscoveryPass pass(slots, {}, fake.Backend());
    pass.Run();  // binds the keyboard, if any
    for (auto _ : state) benchmark::DoNotOptimize(pass.Run());
    state.counters["bound"] = double(slots[0].connected + slots[1].connected);
}
BENCHMARK(BM_DiscoveryPass30Nodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The pass the discovery thread repeats while the program sits in the tray with four
// simulated devices bound.
void BM_DiscoveryPassSimulator(benchmark::State& state) {
    auto sim = std::make_shared<SimBackend>();
    for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseReceiver, SimProduct::MousePad, SimProduct::Headset})
        sim->Plug(p);
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    DiscoveryPass pass(slots, {}, sim);
    pass.Run();
    for (auto _ : state) benchmark::DoNotOptimize(pass.Run());
    int bound = 0;
    for (const DeviceSlot& s : slots) bound += s.connected ? 1 : 0;
    state.counters["bound"] = bound;
}
BENCHMARK(BM_DiscoveryPassSimulator)->Unit(benchmark::kMicrosecond);

// A discovery sleeper as the main window's thread is (poll on the change notice, then a
// pass), timed from the plug to the arrival callback and from the unplug to the removal.
// Arg 0: the simulator; arg 1: a fake hidraw tree of 30 nodes, where the keyboard's node is
// created and removed.
void BM_PlugToArrival(benchmark::State& state) {
    const bool hidraw = state.range(0) == 1;
    linktest::FakeHidraw fake;
    auto sim = std::make_shared<SimBackend>();
    const std::vector<uint8_t> vendor = Descriptor("vendor_interface"), mouse = Descriptor("mouse");
    std::shared_ptr<HidBackend> backend = sim;
    std::function<void()> plug = [&] { sim->Plug(SimProduct::KeyboardWired); };
    std::function<void()> unplug = [&] { sim->Unplug(SimProduct::KeyboardWired); };
    if (hidraw) {
        for (unsigned node = 1; node < 30; ++node) fake.AddNode(node, 0x046D, uint16_t(0x1000 + node), 0, mouse);
        backend = fake.Backend();
        plug = [&] { fake.AddNode(0, 0x320F, 0x511B, 1, vendor); };
        unplug = [&] { fake.RemoveNode(0); };
    }
    std::mutex mutex;
    std::condition_variable cv;
    int arrivals = 0, removals = 0;
    std::atomic<bool> stop{false};
    std::vector<DeviceSlot> slots = SupportedDeviceTable();
    DiscoveryCallbacks callbacks;
    callbacks.arrival = [&](size_t) {
        std::lock_guard lock(mutex);
        ++arrivals;
        cv.notify_all();
    };
    callbacks.removal = [&](size_t) {
        std::lock_guard lock(mutex);
        ++removals;
        cv.notify_all();
    };
    DiscoveryPass pass(slots, callbacks, backend);
    pass.Run();
    std::thread sleeper([&] {
        pollfd p{backend->ChangeNoticeFd(), POLLIN, 0};
        while (!stop) {
            if (::poll(&p, 1, 20) <= 0) continue;
            backend->DrainChangeNotice();
            pass.Run();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        const int a = arrivals, r = removals;
        lock.unlock();
        plug();
        lock.lock();
        cv.wait(lock, [&] { return arrivals >= a + 2; });  // command and consumer collection
        lock.unlock();
        unplug();
        lock.lock();
        cv.wait(lock, [&] { return removals >= r + 2; });
    }
    stop = true;
    sleeper.join();
}
BENCHMARK(BM_PlugToArrival)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
