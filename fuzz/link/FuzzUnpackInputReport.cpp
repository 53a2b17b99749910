// Input: a 16-bit little-endian descriptor length, the descriptor, then the report bytes.
// The descriptor is opened as collection 1 of a device through HidChannel and the report
// decoded with UnpackInputReport, as a device sync thread does.
#include "link/HidChannel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quorix;

namespace {

class FuzzHandle : public HidDeviceHandle {
public:
    explicit FuzzHandle(std::vector<uint8_t> descriptor) : descriptor_(std::move(descriptor)) {}
    HidAttributes Attributes() const override { return {}; }
    std::vector<uint8_t> ReportDescriptor() const override { return descriptor_; }
    unsigned CollectionNumber() const override { return 1; }
    int Read(uint8_t*, size_t, int) override { return 0; }
    int Write(const uint8_t*, size_t, int) override { return 0; }
    void Cancel() override {}

private:
    std::vector<uint8_t> descriptor_;
};

class FuzzBackend : public HidBackend {
public:
    std::vector<uint8_t> descriptor;
    bool Enumerate(std::vector<std::string>& paths) override {
        paths.assign(1, "fuzz&vid_0001&pid_0001&mi_00");
        return true;
    }
    std::unique_ptr<HidDeviceHandle> Open(const std::string&, const HidOpenFlags&) override {
        return std::make_unique<FuzzHandle>(descriptor);
    }
    bool Exists(const std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t length = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    auto backend = std::make_shared<FuzzBackend>();
    backend->descriptor.assign(data + 2, data + 2 + length);
    HidChannel channel(backend);
    if (!channel.Open("fuzz&vid_0001&pid_0001&mi_00", true, false, true, false)) return 0;
    const uint8_t* report = data + 2 + length;
    const size_t reportLength = size - 2 - length;
    // The report as it comes, and padded to the collection's longest input report.
    (void)channel.UnpackInputReport(report, reportLength);
    std::vector<uint8_t> padded(report, report + reportLength);
    padded.resize(std::max<size_t>(padded.size(), channel.Caps().inputReportByteLength), 0);
    (void)channel.UnpackInputReport(padded.data(), padded.size());
    (void)channel.FirstInputUsage();
    return 0;
}
