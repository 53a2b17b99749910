#include "app/DiscoveryThread.h"

#include "link/Discovery.h"
#include "platform/DebugSink.h"
#include "ui/WindowMessages.h"

namespace quorix {

void RunDiscoveryThread(const DiscoveryTarget& target, SlotStopEvent& stop) {
    DiscoveryState& state = *target.state;
    std::unique_lock lock(state.lock, std::defer_lock);
    auto handOver = [&](unsigned msg, size_t slot) {
        lock.unlock();
        SendMessage(target.window, msg, slot, 0);
        lock.lock();
    };
    DiscoveryCallbacks callbacks;
    callbacks.arrival = [&](size_t slot) { handOver(kMsgDeviceArrival, slot); };
    callbacks.removal = [&](size_t slot) { handOver(kMsgDeviceRemoval, slot); };
    callbacks.firstPassDone = [&] { PostMessage(target.window, target.wakeMessage, 0, 0); };
    DiscoveryPass pass(state.slots, callbacks);
    while (!stop.IsSet()) {
        lock.lock();
        const bool listed = pass.Run();
        lock.unlock();
        if (!listed) break;
        if (stop.Wait(kDiscoveryIntervalMs)) break;
    }
    DebugOutput(kDiscoveryThreadExitText);
}

}  // namespace quorix
