/*
 * Runs one discovery pass over the slot list. While any slot is unbound, it enumerates HID paths
 * through the probe channel and pre-matches each path's parsed ids against the supported table.
 * Each candidate is opened to read its real attributes and caps, and the first free matching slot
 * is bound, with arrival called. Then every bound slot whose path the backend no longer finds is
 * freed, and removal is called. reported_ keeps the open-failure trace to one line per path until
 * that path is missing from an enumeration.
 */
#include "link/Discovery.h"

#include "link/PathParser.h"
#include "platform/DebugSink.h"

#include <algorithm>

namespace quorix {

namespace {

// Probe claims only slots that are free in this sense: unbound and with no path.
bool Free(const DeviceSlot& s) { return !s.connected && s.devicePath.empty(); }

}  // namespace

DiscoveryPass::DiscoveryPass(std::vector<DeviceSlot>& slots, DiscoveryCallbacks callbacks,
                             std::shared_ptr<HidBackend> backend)
    : slots_(slots), callbacks_(std::move(callbacks)), backend_(backend), probe_(backend) {}

bool DiscoveryPass::Run() {
    // Once every slot is bound, no path could claim one, so enumeration is skipped. The presence
    // probe below still runs. An empty slot list also counts as all bound.
    const bool allConnected = std::all_of(slots_.begin(), slots_.end(), [](const DeviceSlot& s) { return s.connected; });
    if (!allConnected) {
        if (!probe_.Enumerate()) return false;
        // This copy is taken before probing because Probe inserts into and erases from reported_
        // while the loop runs.
        const std::set<std::string> reportedBefore = reported_;
        std::set<std::string> stillThere;
        while (const std::string* path = probe_.NextPath()) {
            if (reportedBefore.count(*path)) stillThere.insert(*path);
            Probe(*path);
        }
        // A path that comes back after it was gone gets its one trace line again.
        for (const std::string& path : reportedBefore)
            if (!stillThere.count(path)) reported_.erase(path);
        // This is posted only after a pass that enumerated successfully. A pass skipped because
        // all slots were bound does not post it.
        if (!firstPassPosted_) {
            firstPassPosted_ = true;
            if (callbacks_.firstPassDone) callbacks_.firstPassDone();
        }
        probe_.FreePaths();
    }

    // Presence probe.
    std::shared_ptr<HidBackend> backend = backend_ ? backend_ : DefaultHidBackend();
    // This runs on every successful pass, so an unplugged device frees its slot even when
    // enumeration was skipped. The slot is cleared before removal is called with its index.
    for (size_t i = 0; i < slots_.size(); ++i) {
        DeviceSlot& s = slots_[i];
        if (!s.connected || backend->Exists(s.devicePath)) continue;
        s.connected = 0;
        s.devicePath.clear();
        if (callbacks_.removal) callbacks_.removal(i);
    }
    return true;
}

void DiscoveryPass::Probe(const std::string& path) {
    uint16_t vendor = ParseVendorId(path);
    uint16_t product = ParseProductId(path);
    const uint16_t interfaceNumber = ParseInterfaceNumber(path);
    const uint16_t collection = ParseCollectionNumber(path);

    // Pre-match on what the path says.
    if (FindSupportedRow(vendor, product, interfaceNumber, collection) < 0) return;
    // Returns the index of the first free slot matching vendor, product, collection and interface,
    // and, with withUsage, also page and usage; otherwise -1. It captures vendor and product by
    // reference, so once the device attributes overwrite them it compares the device's own ids.
    auto freeSlot = [&](bool withUsage, uint16_t page, uint16_t usage) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            const DeviceSlot& s = slots_[i];
            if (s.vendorId == vendor && s.productId == product && s.collection == collection &&
                s.interfaceNumber == interfaceNumber && (!withUsage || (s.usagePage == page && s.usage == usage)) &&
                Free(s))
                return int(i);
        }
        return -1;
    };
    // When every matching slot is already taken, the path is not opened, so bound devices are not
    // reopened on each pass.
    if (freeSlot(false, 0, 0) < 0) return;

    // The device is opened only to read attributes and capabilities. It is closed again at the end
    // whether or not a slot was claimed.
    if (!probe_.Open(path, true, false, true, false)) {
        if (reported_.insert(path).second) DebugOutput("HID device ignored: " + probe_.LastError());
        return;
    }
    // After a successful open, a later open failure of this path is traced again.
    reported_.erase(path);
    // What the device says counts over what its path says.
    const HidAttributes attributes = probe_.Attributes();
    vendor = attributes.vendorId;
    product = attributes.productId;
    const HidCaps caps = probe_.Caps();

    int slot = -1;
    if (FindSupportedRow(vendor, product, interfaceNumber, collection, caps.usagePage, caps.usage) >= 0)
        slot = freeSlot(true, caps.usagePage, caps.usage);
    if (slot >= 0) {
        slots_[size_t(slot)].connected = 1;
        slots_[size_t(slot)].devicePath = path;
        if (callbacks_.arrival) callbacks_.arrival(size_t(slot));
    }
    probe_.Close();
}

}  // namespace quorix
