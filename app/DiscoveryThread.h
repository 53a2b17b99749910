#pragma once
// The body of the main window's discovery thread (worker slot 0).
//
// Discovery runs a pass over its own slot list, which it shares with the window
// (DiscoveryState): the thread never holds a pointer into the device manager, so a
// thread left to end by itself after missing its stop wait touches nothing that is freed.
// It holds the state's lock during a pass and hands each arrival and removal to the window
// with a synchronous message (0x0C12 / 0x0C13, wParam = slot index), releasing the lock for
// the hand-over; the window then copies the list into its device manager. After the first
// pass it posts the wake-up message once.
//
// Between passes the thread sleeps on the backend's change notice (a node came or went, a
// simulated product was plugged or unplugged) and on its stop event, so a program left in
// the tray does not wake for discovery while nothing changes. A change starts a settle
// period of passes at the usual 100 ms (the node, its sysfs entries and udev's access grant
// do not appear at the same instant, and a node that cannot be opened yet is tried again);
// a safety sweep passes every 10 s whatever happens. A backend without a notice gets a pass
// every 100 ms, as before.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/WorkerSlots.h"
#include "link/DeviceSlot.h"
#include "link/HidBackend.h"
#include "ui/UiTypes.h"

namespace quorix {

struct DiscoveryState {
    std::mutex lock;
    std::vector<DeviceSlot> slots;
};

constexpr int kDiscoverySweepMs = 10000;
constexpr int kDiscoverySettleMs = 1000;

struct DiscoveryTarget {
    DiscoveryTarget(WindowHandle w, std::shared_ptr<DiscoveryState> s, unsigned wake,
                    std::shared_ptr<HidBackend> b = nullptr)
        : window(w), state(std::move(s)), wakeMessage(wake), backend(std::move(b)) {}

    WindowHandle window = kNoWindow;
    std::shared_ptr<DiscoveryState> state;
    unsigned wakeMessage = 0;  // posted after the first pass
    std::shared_ptr<HidBackend> backend;  // null: the process-wide default
    int sweepMs = kDiscoverySweepMs;
    int settleMs = kDiscoverySettleMs;
};

void RunDiscoveryThread(const DiscoveryTarget& target, SlotStopEvent& stop);

}  // namespace quorix
