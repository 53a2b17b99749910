// Any bytes as a report descriptor; every collection found is decoded against a report made
// of the same bytes.
#include "link/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HidDescriptorInfo info;
    std::string error;
    // Inputs the parser rejects end here, so only accepted descriptors reach the collection
    // queries below.
    if (!ParseReportDescriptor(data, size, info, &error)) return 0;
    std::vector<uint16_t> usages;
    for (const HidCollectionInfo& c : info.collections) {
        (void)c.Caps();
        for (const HidReportInfo& r : c.reports) {
            // One byte more than r.Bytes() leaves room for the report id at index 0; the input
            // bytes repeat cyclically, so with size 3 the report reads data[0], data[1], data[2],
            // data[0] and so on.
            std::vector<uint8_t> report(r.Bytes() + 1, 0);
            for (size_t i = 0; i < report.size(); ++i) report[i] = size ? data[i % size] : 0;
            // The id overwrites the first byte, so each query sees a report carrying this report's
            // own id.
            report[0] = r.id;
            for (int t = 0; t < 3; ++t) {
                const HidReportType type = HidReportType(t);
                for (const HidButtonCaps& b : c.buttonCaps[t]) {
                    (void)HidMaxUsageListLength(c, type, b.usagePage);
                    (void)HidGetUsages(c, type, b.usagePage, report.data(), report.size(), usages);
                }
                // The raw read asks for usageMax and the scaled read asks for usageMin, so both
                // ends of each value range are decoded.
                for (const HidValueCaps& v : c.valueCaps[t]) {
                    uint32_t raw = 0;
                    int32_t scaled = 0;
                    (void)HidGetUsageValue(c, type, v.usagePage, v.usageMax, report.data(), report.size(), raw);
                    (void)HidGetScaledUsageValue(c, type, v.usagePage, v.usageMin, report.data(), report.size(), scaled);
                }
            }
        }
    }
    return 0;
}
