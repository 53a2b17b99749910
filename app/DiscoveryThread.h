#pragma once
// The bodies of the main window's discovery thread (worker slot 0) and light-sync thread
// (slot 8).
//
// Discovery runs one pass every 100 ms over the device manager's slot list while holding the
// list's lock, and hands each arrival and removal to the window with a synchronous message
// (0x0C12 / 0x0C13, wParam = slot index), releasing the lock for the hand-over so the UI
// thread can read the list. After the first pass it posts the instance message once.

#include <mutex>
#include <vector>

#include "app/WorkerSlots.h"
#include "link/DeviceSlot.h"
#include "ui/UiTypes.h"

namespace quorix {

constexpr const char* kLightSyncThreadExitText = "同步灯光线程设定退出";

struct DiscoveryTarget {
    WindowHandle window = kNoWindow;
    std::vector<DeviceSlot>* slots = nullptr;
    std::mutex* slotsLock = nullptr;
    unsigned wakeMessage = 0;  // posted after the first pass
};

void RunDiscoveryThread(const DiscoveryTarget& target, SlotStopEvent& stop);

// The synchronised lighting does not render yet: the thread only waits for its stop event.
void RunLightSyncThread(SlotStopEvent& stop);

}  // namespace quorix
