#pragma once
// The discovery pass: matches the present HID collections against the supported-device
// table and keeps the slot list current. The device manager's discovery thread runs one pass
// every 100 ms; this unit is the pass alone, with no thread of its own.
//
// Arrival and removal are handed to the caller synchronously (the pass waits until the
// callback returns, so the device manager can open the link before the pass goes on). After
// the first pass that enumerated, FirstPassDone is called once in the object's life.

#include "link/DeviceSlot.h"
#include "link/HidChannel.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quorix {

// Window messages the device manager maps the callbacks to (wParam = slot index).
constexpr unsigned kMsgDeviceArrival = 0x0C12;
constexpr unsigned kMsgDeviceRemoval = 0x0C13;
// Traced by the discovery thread when its stop event ends it.
constexpr const char* kDiscoveryThreadExitText = "抓取设备线程设定退出";
constexpr int kDiscoveryIntervalMs = 100;

struct DiscoveryCallbacks {
    std::function<void(size_t slot)> arrival;
    std::function<void(size_t slot)> removal;
    std::function<void()> firstPassDone;
};

class DiscoveryPass {
public:
    // `slots` is the device manager's slot list (a copy of SupportedDeviceTable()); the
    // pass claims and frees its slots. A null backend means the process-wide default.
    DiscoveryPass(std::vector<DeviceSlot>& slots, DiscoveryCallbacks callbacks,
                  std::shared_ptr<HidBackend> backend = nullptr);

    // One pass. False when the HID collections cannot be listed: the thread then ends.
    bool Run();

private:
    void Probe(const std::string& path);

    std::vector<DeviceSlot>& slots_;
    DiscoveryCallbacks callbacks_;
    std::shared_ptr<HidBackend> backend_;
    HidChannel probe_;
    bool firstPassPosted_ = false;
    std::set<std::string> reported_;  // paths whose failure to open was already traced
};

}  // namespace quorix
