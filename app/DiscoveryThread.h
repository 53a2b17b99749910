#pragma once
// The body of the main window's discovery thread (worker slot 0).
//
// Discovery runs one pass every 100 ms over its own slot list, which it shares with the
// window (DiscoveryState): the thread never holds a pointer into the device manager, so a
// thread left to end by itself after missing its stop wait touches nothing that is freed.
// It holds the state's lock during a pass and hands each arrival and removal to the window
// with a synchronous message (0x0C12 / 0x0C13, wParam = slot index), releasing the lock for
// the hand-over; the window then copies the list into its device manager. After the first
// pass it posts the wake-up message once.

#include <memory>
#include <mutex>
#include <vector>

#include "app/WorkerSlots.h"
#include "link/DeviceSlot.h"
#include "ui/UiTypes.h"

namespace quorix {

struct DiscoveryState {
    std::mutex lock;
    std::vector<DeviceSlot> slots;
};

struct DiscoveryTarget {
    WindowHandle window = kNoWindow;
    std::shared_ptr<DiscoveryState> state;
    unsigned wakeMessage = 0;  // posted after the first pass
};

void RunDiscoveryThread(const DiscoveryTarget& target, SlotStopEvent& stop);

}  // namespace quorix
