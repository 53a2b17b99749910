#pragma once
// The hidraw backend: HID devices through /sys/class/hidraw and /dev/hidrawN.
//
// Enumeration reads, for each hidrawN, the HID device's uevent (bus, vendor and product id),
// the interface number of its USB parent (bInterfaceNumber) and its report descriptor, and
// gives one entry per top-level collection, numbered from 1 in descriptor order:
//     /dev/hidraw3&vid_320f&pid_511b&mi_01&col04
// "&mi_" is left out for a device that has no USB interface parent, "&col" for a descriptor
// with a single top-level collection (as the class driver of the other desktop systems
// names such devices). Nothing is opened during enumeration, so it needs no permission.
//
// An opened entry reads only the input reports of its collection's report ids: the command
// and the notification collections of a device share one node. Waits use poll() on the node
// and an eventfd per wait that Cancel() signals. A cancel is one-shot: it wakes the reads and
// writes waiting at that moment, or, with none waiting, makes the next one return 0; after
// that the handle works again.
//
// The kernel completes a hidraw write only when its USB transfer is done (or after the USB
// layer's own time-out of seconds), whatever O_NONBLOCK says. So each handle writes on a
// writer thread of its own, started at the first Write, and Write waits for it within its
// time-out and the cancel: a report the node has not taken when the time-out ends is
// dropped; one the kernel holds completes later, and the next Write waits (within its own
// time-out) for the writer to be free. A handle destroyed while the kernel holds a write
// leaves its writer to end on its own when the kernel gives the write back.
//
// The discovery pass enumerates every 100 ms, and listing sysfs costs a readlink per node
// (about 0.2 ms a pass with 30 nodes). So the backend watches the folder where the nodes
// come and go (inotify on /dev): while nothing was created or removed there, Enumerate
// hands back the last list and Exists answers from it. After a change it lists sysfs on
// every call for a second (the kernel's node and its sysfs entries do not appear or vanish
// at the same instant), and it lists anyway every few seconds. Without the watch it lists
// every time.
//
// A second watch on the same folder is the change notice the discovery thread sleeps on
// (ChangeNoticeFd). It also hears attribute changes, since udev grants access to a new node
// a moment after the kernel made it. sysfs itself sends no inotify events for what the
// kernel adds, so the node folder is the only place to watch.
//
// Tests point the backend at a fake sysfs tree and let a socket pair stand in for the node.

#include "link/HidBackend.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorix {

struct HidrawConfig {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    // Where the nodes are created and removed, watched for changes (empty: devRoot).
    // "-": no watch, sysfs is listed on every Enumerate.
    std::string nodeWatchDir;
    // Opens a device node with open(2) flags; returns a file descriptor or -1 with errno set.
    // Default: ::open. Tests return one end of a socket pair.
    std::function<int(const std::string& node, int flags)> openNode;
    // Writes one report to an opened node as write(2) does (byte count, or -1 with errno set;
    // EAGAIN: the node takes no more for now). Default: write(2), send(2) for a socket. Runs
    // on the handle's writer thread. Tests make it hold a report as the kernel does while a
    // USB transfer hangs.
    std::function<ssize_t(int fd, const uint8_t* report, size_t length)> writeNode;
};

// One top-level collection of one hidraw node, as enumeration sees it.
struct HidrawEntry {
    std::string path;            // the path Open takes
    std::string node;            // /dev/hidrawN
    std::string name;            // hidrawN
    std::string instance;        // the HID device's sysfs name, e.g. 0003:320F:511B.0007
    std::string productName;     // HID_NAME of the uevent
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = -1;    // -1: no USB interface parent
    unsigned collection = 0;     // 1-based; 0 for a node whose descriptor was rejected
    unsigned collectionCount = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::string error;           // why the node yields no collection (descriptor rejected or unreadable)
};

class HidrawBackend : public HidBackend {
public:
    explicit HidrawBackend(HidrawConfig config = {});
    ~HidrawBackend() override;
    HidrawBackend(const HidrawBackend&) = delete;
    HidrawBackend& operator=(const HidrawBackend&) = delete;

    bool Enumerate(std::vector<std::string>& paths) override;
    std::unique_ptr<HidDeviceHandle> Open(const std::string& path, const HidOpenFlags& flags) override;
    bool Exists(const std::string& path) override;
    std::string LastOpenError() const override;
    int ChangeNoticeFd() override { return noticeFd_; }
    void DrainChangeNotice() override;

    // Every node with its collections; a node whose descriptor cannot be used gives one
    // entry with collection 0 and the reason in `error`. False when sysfs cannot be listed.
    bool EnumerateEntries(std::vector<HidrawEntry>& entries);

    const HidrawConfig& Config() const { return config_; }

private:
    struct NodeInfo;
    bool ReadNode(const std::string& name, NodeInfo& info) const;
    bool ReadEntries(const std::string& name, std::vector<HidrawEntry>& entries);
    std::string ClassDir(const std::string& name) const;
    bool ListEntries(std::vector<HidrawEntry>& entries);
    // True while no node came or went since the last listing (and that listing is recent).
    bool LastListStillHolds();

    HidrawConfig config_;
    std::mutex mutex_;
    // The entries of each node by the target of its "device" link, which names the HID
    // device instance: an unchanged link means an unchanged device, so a pass reads no file.
    struct Cached {
        std::string link;
        std::vector<HidrawEntry> entries;
    };
    std::map<std::string, Cached> cache_;  // by hidrawN
    std::map<std::string, std::string> instances_;  // path -> HID device instance seen by Enumerate
    std::set<std::string> reported_;                // instances whose rejection was already traced

    // The node watch (see the top of this file); under listMutex_.
    std::mutex listMutex_;
    int watchFd_ = -1;
    int noticeFd_ = -1;  // the change notice; read only by DrainChangeNotice
    bool haveList_ = false;
    std::vector<HidrawEntry> lastList_;
    std::chrono::steady_clock::time_point listedAt_{};
    std::chrono::steady_clock::time_point settleUntil_{};  // list on every call until then
};

// The node part of a hidraw path ("/dev/hidraw3" of "/dev/hidraw3&vid_...").
std::string HidrawNodeOfPath(const std::string& path);

}  // namespace quorix
