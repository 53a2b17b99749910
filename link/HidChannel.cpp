/*
 * Implements HidChannel on top of a HidBackend. Enumerate fills a path list that NextPath walks.
 * Open gets a handle from the backend, parses its report descriptor, and keeps the chosen
 * top-level collection's caps and input data items. Read, Write and Cancel go through the handle.
 * Everything Open and Close replace sits under mutex_. I/O copies the handle's shared_ptr under
 * the lock and then waits without holding it, so a concurrent Close just cancels the wait. The
 * default backend is a function-local static guarded by its own mutex.
 */
#include "link/HidChannel.h"

#include "link/PathParser.h"
#include "link/hidraw/HidrawBackend.h"

#include <algorithm>
#include <map>
#include <utility>

namespace quorix {

namespace {

std::mutex& DefaultMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<HidBackend>& DefaultSlot() {
    static std::shared_ptr<HidBackend> backend;
    return backend;
}

// Builds one item per input button caps entry and one item per usage of each input value caps
// range. For example, a value caps covering usages 0x30 to 0x32 gives three items. Button items
// get their list capacity from HidMaxUsageListLength for their page.
std::vector<InputDataItem> BuildInputItems(const HidCollectionInfo& c) {
    std::vector<InputDataItem> items;
    for (const HidButtonCaps& b : c.buttonCaps[size_t(HidReportType::Input)]) {
        InputDataItem item;
        item.isButtonData = true;
        item.usagePage = b.usagePage;
        item.reportId = b.reportId;
        item.usageMin = b.usageMin;
        item.usageMax = b.usageMax;
        item.usageListCapacity = HidMaxUsageListLength(c, HidReportType::Input, b.usagePage);
        items.push_back(std::move(item));
    }
    for (const HidValueCaps& v : c.valueCaps[size_t(HidReportType::Input)]) {
        // The counter is 32 bits wide, so a range that ends at 0xFFFF still terminates.
        for (uint32_t u = v.usageMin; u <= v.usageMax; ++u) {
            InputDataItem item;
            item.usagePage = v.usagePage;
            item.reportId = v.reportId;
            item.usage = uint16_t(u);
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace

std::shared_ptr<HidBackend> DefaultHidBackend() {
    std::lock_guard lock(DefaultMutex());
    std::shared_ptr<HidBackend>& slot = DefaultSlot();
    // A hidraw backend is created on first request, and again after a reset has stored null.
    if (!slot) slot = std::make_shared<HidrawBackend>();
    return slot;
}

void SetDefaultHidBackend(std::shared_ptr<HidBackend> backend) {
    std::lock_guard lock(DefaultMutex());
    DefaultSlot() = std::move(backend);
}

// After this, the next DefaultHidBackend call builds a fresh hidraw backend.
void ResetDefaultHidBackend() { SetDefaultHidBackend(nullptr); }

HidChannel::HidChannel() = default;

HidChannel::HidChannel(std::shared_ptr<HidBackend> backend) : backend_(std::move(backend)) {}

HidChannel::~HidChannel() {
    Close();
    FreePaths();
}

// The backend is resolved on each call, so a channel without its own backend follows later
// SetDefaultHidBackend calls.
std::shared_ptr<HidBackend> HidChannel::Backend() const { return backend_ ? backend_ : DefaultHidBackend(); }

// The cursor restarts at the first path either way. On failure, the list is left empty and 0 is
// returned.
int HidChannel::Enumerate() {
    cursor_ = 0;
    paths_.clear();
    std::shared_ptr<HidBackend> backend = Backend();
    if (!backend || !backend->Enumerate(paths_)) {
        paths_.clear();
        return 0;
    }
    return 1;
}

const std::string* HidChannel::NextPath() {
    if (cursor_ >= paths_.size()) return nullptr;
    return &paths_[cursor_++];
}

void HidChannel::FreePaths() {
    paths_.clear();
    paths_.shrink_to_fit();
    cursor_ = 0;
}

// Moves the handle out so the caller can cancel it after dropping the lock. It empties attributes,
// caps and items so the accessors report nothing. path_, flags_, interface_ and collectionNumber_
// are left as they were.
void HidChannel::CloseLocked(std::shared_ptr<HidDeviceHandle>& released) {
    released = std::move(handle_);
    handle_.reset();
    attributes_ = {};
    collection_ = {};
    caps_ = {};
    inputItems_.clear();
}

int HidChannel::Open(const std::string& path, bool read, bool write, bool overlapped, bool shareReadOnly) {
    HidOpenFlags flags;
    flags.read = read;
    flags.write = write;
    flags.overlapped = overlapped;
    flags.shareReadOnly = shareReadOnly;
    std::shared_ptr<HidDeviceHandle> old;
    {
        std::lock_guard lock(mutex_);
        flags_ = flags;
        path_ = path;
        // The new flags and path are recorded even when the open below fails.
        CloseLocked(old);
    }
    if (old) old->Cancel();  // a reader or writer still holding it returns 0
    old.reset();

    // Records the reason and returns 0. The handle stays null because the old one was already
    // released.
    auto fail = [&](std::string why) {
        std::lock_guard lock(mutex_);
        lastError_ = std::move(why);
        return 0;
    };
    std::shared_ptr<HidBackend> backend = Backend();
    if (!backend) return fail("no HID backend");
    std::unique_ptr<HidDeviceHandle> opened = backend->Open(path, flags);
    if (!opened) {
        std::string why = backend->LastOpenError();
        return fail(why.empty() ? "cannot open " + path : why);
    }
    const std::vector<uint8_t> descriptor = opened->ReportDescriptor();
    HidDescriptorInfo info;
    std::string why;
    if (!ParseReportDescriptor(descriptor.data(), descriptor.size(), info, &why))
        return fail("report descriptor rejected: " + why);
    const unsigned number = opened->CollectionNumber();
    // The backend's collection number is 1-based. Zero, or a number past the parsed collections,
    // is refused before number - 1 is used as an index.
    if (number < 1 || number > info.collections.size())
        return fail("no top-level collection " + std::to_string(number) + " in the report descriptor");

    // Everything is installed under one lock, so the accessors never see the new handle with the
    // old capabilities.
    std::lock_guard lock(mutex_);
    lastError_.clear();
    handle_ = std::shared_ptr<HidDeviceHandle>(std::move(opened));
    attributes_ = handle_->Attributes();
    collection_ = std::move(info.collections[number - 1]);
    caps_ = collection_.Caps();
    inputItems_ = BuildInputItems(collection_);
    // These two numbers come from the path text, not from the device.
    interface_ = ParseInterfaceNumber(path);
    collectionNumber_ = ParseCollectionNumber(path);
    return 1;
}

void HidChannel::Close() {
    std::shared_ptr<HidDeviceHandle> old;
    {
        std::lock_guard lock(mutex_);
        CloseLocked(old);
    }
    if (old) old->Cancel();
}

bool HidChannel::IsOpen() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

std::shared_ptr<HidDeviceHandle> HidChannel::Handle(bool* prependId) const {
    std::lock_guard lock(mutex_);
    // When the collection has no report ids, Read must supply the leading id byte itself.
    if (prependId) *prependId = !collection_.usesReportIds;
    return handle_;
}

// Without report ids, byte 0 is set to 0, the report is read into the rest of the buffer, and the
// count includes that byte. For example, a 7-byte report gives *bytesOut 8.
int HidChannel::Read(uint8_t* buffer, size_t length, size_t* bytesOut, int timeoutMs) {
    if (bytesOut) *bytesOut = 0;
    bool prependId = false;
    std::shared_ptr<HidDeviceHandle> handle = Handle(&prependId);
    if (!handle || !buffer || length == 0) return 0;
    int n;
    if (prependId) {
        buffer[0] = 0;
        n = handle->Read(buffer + 1, length - 1, timeoutMs);
        if (n > 0) ++n;
    } else {
        n = handle->Read(buffer, length, timeoutMs);
    }
    // Time-out and cancel (0) and device gone (-1) all end up as 0 here.
    if (n <= 0) return 0;
    if (bytesOut) *bytesOut = size_t(n);
    return 1;
}

void HidChannel::Cancel() {
    // This acts only on the current handle; with the channel closed it does nothing.
    if (std::shared_ptr<HidDeviceHandle> handle = Handle()) handle->Cancel();
}

int HidChannel::Write(const uint8_t* buffer, size_t length, size_t* bytesOut, int timeoutMs) {
    if (bytesOut) *bytesOut = 0;
    std::shared_ptr<HidDeviceHandle> handle = Handle();
    if (!handle || !buffer || length == 0) return 0;
    // The buffer goes to the backend as given; no id byte is added or removed.
    const int n = handle->Write(buffer, length, timeoutMs);
    if (n <= 0) return 0;
    if (bytesOut) *bytesOut = size_t(n);
    return 1;
}

// Items are matched on report[0], and the decoders always skip byte 0. So for a collection without
// ids, the report must carry the leading zero byte that Read adds.
bool HidChannel::UnpackInputReport(const uint8_t* report, size_t length) {
    if (!report || length == 0) return false;
    std::lock_guard lock(mutex_);
    // Each page is decoded once per report, however many items share it.
    std::map<uint16_t, std::pair<uint32_t, std::vector<uint16_t>>> pages;
    for (InputDataItem& item : inputItems_) {
        if (item.reportId != report[0]) continue;
        if (item.isButtonData) {
            // The cached pair holds the decoder status and the page's full usage list. Each button
            // item keeps only the usages within its own range, up to its capacity.
            auto found = pages.find(item.usagePage);
            if (found == pages.end()) {
                std::pair<uint32_t, std::vector<uint16_t>> decoded;
                decoded.first = HidGetUsages(collection_, HidReportType::Input, item.usagePage, report, length, decoded.second);
                found = pages.emplace(item.usagePage, std::move(decoded)).first;
            }
            item.status = found->second.first;
            item.usages.clear();
            for (uint16_t u : found->second.second) {
                if (item.usages.size() >= item.usageListCapacity) break;
                if (u >= item.usageMin && u <= item.usageMax) item.usages.push_back(u);
            }
        } else {
            uint32_t raw = 0;
            item.status = HidGetUsageValue(collection_, HidReportType::Input, item.usagePage, item.usage, report, length, raw);
            // A value item that fails stops the walk at once. This item keeps its old values and
            // isSet state, and later items keep the previous report's data.
            if (item.status != kHidpStatusSuccess) return false;
            item.rawValue = raw;
            int32_t scaled = 0;
            // The scaled status replaces the raw one. A scaled failure, such as null or out of
            // range, still leaves the new raw value and marks the item set.
            item.status = HidGetScaledUsageValue(collection_, HidReportType::Input, item.usagePage, item.usage, report, length, scaled);
            item.scaledValue = scaled;
        }
        item.isSet = true;
    }
    return true;
}

HidCaps HidChannel::Caps() const {
    std::lock_guard lock(mutex_);
    return caps_;
}

HidAttributes HidChannel::Attributes() const {
    std::lock_guard lock(mutex_);
    return attributes_;
}

std::vector<InputDataItem> HidChannel::InputDataItems() const {
    std::lock_guard lock(mutex_);
    return inputItems_;
}

std::vector<HidButtonCaps> HidChannel::InputButtonCaps() const {
    std::lock_guard lock(mutex_);
    return collection_.buttonCaps[size_t(HidReportType::Input)];
}

std::vector<HidValueCaps> HidChannel::InputValueCaps() const {
    std::lock_guard lock(mutex_);
    return collection_.valueCaps[size_t(HidReportType::Input)];
}

uint16_t HidChannel::FirstInputUsage() const {
    std::lock_guard lock(mutex_);
    // This reads the last unpacked report, so it stays 0 until UnpackInputReport has put a usage
    // into the first item, and that item must be button data.
    if (inputItems_.empty() || !inputItems_[0].isButtonData || inputItems_[0].usages.empty()) return 0;
    return inputItems_[0].usages[0];
}

std::string HidChannel::DevicePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

unsigned HidChannel::InterfaceNumber() const {
    std::lock_guard lock(mutex_);
    return interface_;
}

unsigned HidChannel::CollectionNumber() const {
    std::lock_guard lock(mutex_);
    return collectionNumber_;
}

HidOpenFlags HidChannel::Flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

std::string HidChannel::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace quorix
