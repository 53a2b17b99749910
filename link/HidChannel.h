#pragma once
// One opened HID top-level collection, and, unopened, the holder of an enumeration result.
// Operations report 1 (or true) for success and 0 (false) for failure; none throws.
//
// The channel talks to the system through a HidBackend (hidraw, or the simulator). A channel
// made without one uses the process-wide default backend (DefaultHidBackend) at each
// Enumerate and Open, so the program can be switched to the simulator before it starts.
//
// Threads: Read and Write may wait on one thread while another calls Close or Open; the
// waiter then returns 0 at once. Capabilities and data items are replaced under a lock, so
// UnpackInputReport and the accessors are safe against a concurrent Open or Close.

#include "link/HidBackend.h"
#include "link/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorix {

constexpr int kHidInfinite = -1;  // time-out: wait for ever

// One input button caps entry, or one usage of an input value caps entry, and what the last
// UnpackInputReport found for it.
struct InputDataItem {
    bool isButtonData = false;
    uint16_t usagePage = 0;
    uint32_t status = 0;       // last decoder status for this item
    uint8_t reportId = 0;
    bool isSet = false;        // filled from a report at least once
    // Button data: the caps range (a single usage twice) and the usages pressed in the last
    // report, in order. The list never holds more than usageListCapacity entries.
    uint16_t usageMin = 0, usageMax = 0;
    uint32_t usageListCapacity = 0;
    std::vector<uint16_t> usages;
    // Value data.
    uint16_t usage = 0;
    uint32_t rawValue = 0;
    int32_t scaledValue = 0;
};

// Process-wide backend used by channels made without one. Starts as hidraw on the real
// system; the program may put the simulator there. Reset restores hidraw.
std::shared_ptr<HidBackend> DefaultHidBackend();
void SetDefaultHidBackend(std::shared_ptr<HidBackend> backend);
void ResetDefaultHidBackend();

class HidChannel {
public:
    HidChannel();
    explicit HidChannel(std::shared_ptr<HidBackend> backend);
    ~HidChannel();
    HidChannel(const HidChannel&) = delete;
    HidChannel& operator=(const HidChannel&) = delete;

    // Enumeration: every present HID top-level collection. Resets the cursor.
    int Enumerate();
    // The path at the cursor, advancing it; null when the list is empty or exhausted.
    const std::string* NextPath();
    void FreePaths();
    size_t PathCount() const { return paths_.size(); }

    // Closes an open channel first (waking a waiting reader or writer), then opens the
    // collection and loads its capabilities from the report descriptor.
    int Open(const std::string& path, bool read, bool write, bool overlapped, bool shareReadOnly);
    void Close();
    bool IsOpen() const;

    // One report; 1 when a report was transferred, else 0 (time-out, cancel, device gone,
    // closed channel). bytesOut, when given, receives the byte count (0 on failure).
    // timeoutMs 0 returns at once when nothing is queued; kHidInfinite waits for ever.
    // Input reports come with the report id first; a collection without report ids gets a
    // leading zero byte, so byte 0 is always the id.
    int Read(uint8_t* buffer, size_t length, size_t* bytesOut, int timeoutMs);
    int Write(const uint8_t* buffer, size_t length, size_t* bytesOut, int timeoutMs);
    // Wakes a Read or Write waiting on another thread (it returns 0); the channel stays open.
    // With nobody waiting, the next Read or Write returns 0 at once. Either way the cancel is
    // then used up: later reads and writes work again.
    void Cancel();

    // Decodes one input report into the input data items whose report id equals its first
    // byte. False when a value item cannot be decoded; true when every item was visited.
    bool UnpackInputReport(const uint8_t* report, size_t length);

    // Capability data; empty while closed.
    HidCaps Caps() const;
    HidAttributes Attributes() const;
    std::vector<InputDataItem> InputDataItems() const;
    std::vector<HidButtonCaps> InputButtonCaps() const;
    std::vector<HidValueCaps> InputValueCaps() const;
    // The first usage of the first input data item (the device's event code), 0 when none.
    uint16_t FirstInputUsage() const;

    std::string DevicePath() const;
    unsigned InterfaceNumber() const;   // "&mi_" of the path, 0 if absent
    unsigned CollectionNumber() const;  // "&col" of the path, 0 if absent
    HidOpenFlags Flags() const;
    // Why the last Open failed (for one debug line); empty after a successful Open.
    std::string LastError() const;

private:
    std::shared_ptr<HidBackend> Backend() const;
    void CloseLocked(std::shared_ptr<HidDeviceHandle>& released);
    std::shared_ptr<HidDeviceHandle> Handle(bool* prependId = nullptr) const;

    std::shared_ptr<HidBackend> backend_;  // null: the default backend
    std::vector<std::string> paths_;
    size_t cursor_ = 0;

    mutable std::mutex mutex_;
    std::shared_ptr<HidDeviceHandle> handle_;
    HidOpenFlags flags_;
    std::string path_;
    std::string lastError_;
    HidAttributes attributes_;
    HidCollectionInfo collection_;
    HidCaps caps_;
    std::vector<InputDataItem> inputItems_;
    unsigned interface_ = 0;
    unsigned collectionNumber_ = 0;
};

}  // namespace quorix
