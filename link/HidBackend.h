#pragma once
// The seam between HidChannel and the operating system. Two backends implement it:
// hidraw (real devices through /sys/class/hidraw and /dev/hidrawN) and the in-process
// simulator in sim/. HidChannel does everything else (capabilities from the report
// descriptor, pending flags, the path parsers) the same way for both.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorix {

struct HidOpenFlags {
    bool read = true;
    bool write = false;
    bool overlapped = true;
    bool shareReadOnly = false;
};

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// One opened top-level collection.
class HidDeviceHandle {
public:
    virtual ~HidDeviceHandle() = default;

    virtual HidAttributes Attributes() const = 0;
    // The whole report descriptor of the node and the 1-based number of the opened
    // top-level collection in it; HidChannel derives the capabilities from these.
    virtual std::vector<uint8_t> ReportDescriptor() const = 0;
    virtual unsigned CollectionNumber() const = 0;

    // Reads one input report of this collection (report id first when the collection
    // uses ids). Returns the byte count, 0 on time-out or Cancel, -1 when the device is
    // gone. timeoutMs < 0 waits for ever; 0 returns at once when nothing is queued.
    virtual int Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Writes one output report. Same results as Read.
    virtual int Write(const uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Wakes a Read or Write waiting on another thread; it returns 0. Callable from any thread.
    virtual void Cancel() = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Every present HID top-level collection, as paths that carry "vid_", "pid_",
    // "&mi_" and "&col" keys. An empty list is not a failure.
    virtual bool Enumerate(std::vector<std::string>& paths) = 0;
    // Null when the path cannot be opened.
    virtual std::unique_ptr<HidDeviceHandle> Open(const std::string& path, const HidOpenFlags& flags) = 0;
    // The presence probe: true while the path still names a present device.
    virtual bool Exists(const std::string& path) = 0;
    // Why the last Open on the calling thread returned null, for a debug line or the
    // diagnostics tool; empty when the backend does not say.
    virtual std::string LastOpenError() const { return {}; }

    // Plug and unplug notice, so that a discovery thread can sleep until something changes:
    // a file descriptor that polls readable once a device may have come or gone, or -1 when
    // the backend cannot tell (the caller then passes at its own pace). DrainChangeNotice
    // takes what is pending; the next change makes the descriptor readable again. The
    // descriptor belongs to the backend and lives as long as it.
    virtual int ChangeNoticeFd() { return -1; }
    virtual void DrainChangeNotice() {}
};

}  // namespace quorix
