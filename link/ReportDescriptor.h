#pragma once
// Our own HID report-descriptor parser and report decoder. It splits a descriptor into its
// top-level collections (numbered from 1 in descriptor order), lists the reports of each
// with their byte lengths, and builds button and value capabilities the way the HID class
// driver of the other desktop systems presents them, so that HidChannel can offer the same
// capabilities and usage decoding on every backend.
//
// Hostile input is expected: every descriptor is bounded (length, nesting, global stack,
// report sizes and counts, total data items) and rejected with a reason when it is not
// well formed. Decoding never reads outside the report it is given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

enum class HidReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };
const char* HidReportTypeName(HidReportType type);  // "input", "output", "feature"

// Status codes of the decoder, with the values of the HID parser library they stand for.
constexpr uint32_t kHidpStatusSuccess = 0x00110000;
constexpr uint32_t kHidpStatusNull = 0x80110001;
constexpr uint32_t kHidpStatusInvalidReportType = 0xC0110002;
constexpr uint32_t kHidpStatusInvalidReportLength = 0xC0110003;
constexpr uint32_t kHidpStatusUsageNotFound = 0xC0110004;
constexpr uint32_t kHidpStatusValueOutOfRange = 0xC0110005;
constexpr uint32_t kHidpStatusBadLogPhyValues = 0xC0110006;
constexpr uint32_t kHidpStatusBufferTooSmall = 0xC0110007;
constexpr uint32_t kHidpStatusIncompatibleReportId = 0xC0110010;

// Limits. A descriptor beyond them is rejected.
constexpr size_t kHidMaxDescriptorLength = 4096;
constexpr unsigned kHidMaxCollectionDepth = 32;
constexpr unsigned kHidMaxGlobalStackDepth = 16;
constexpr unsigned kHidMaxReportSize = 256;       // bits per field
constexpr unsigned kHidMaxReportCount = 12288;    // fields per main item
constexpr unsigned kHidMaxReportBytes = 16384;    // data bytes per report, id byte excluded
constexpr unsigned kHidMaxDataItems = 16384;      // button caps + value usages, whole descriptor

// A usage or a usage range on one page.
struct HidUsageSpan {
    uint16_t page = 0;
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;
};

// One Input, Output or Feature main item.
struct HidMainItem {
    HidReportType type = HidReportType::Input;
    uint8_t reportId = 0;
    uint16_t flags = 0;           // the main item's data bits (bit 0 constant, bit 1 variable, ...)
    uint32_t bitOffset = 0;       // first bit of the item in the report data, id byte excluded
    uint16_t reportSize = 0;      // bits per field
    uint16_t reportCount = 0;     // fields
    int64_t logicalMin = 0, logicalMax = 0;
    int64_t physicalMin = 0, physicalMax = 0;
    uint32_t unit = 0;
    int8_t unitExponent = 0;
    uint16_t linkCollection = 0;  // index of the collection node within its top-level collection
    std::vector<HidUsageSpan> usages;
    std::vector<uint32_t> usageEnds;  // running usage counts: usages[k] covers indexes [usageEnds[k-1], usageEnds[k])

    bool IsConstant() const { return flags & 0x01; }
    bool IsArray() const { return !(flags & 0x02); }
    bool IsAbsolute() const { return !(flags & 0x04); }
    bool HasNull() const { return flags & 0x40; }
    // Buttons are array items and one-bit variable items; everything else is a value.
    bool IsButton() const { return IsArray() || reportSize == 1; }
    // Items that yield capabilities: data (not constant) with fields of at most 32 bits.
    bool HasCaps() const { return !IsConstant() && reportCount > 0 && reportSize > 0 && reportSize <= 32; }
};

struct HidButtonCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    uint16_t bitField = 0;
    uint16_t linkCollection = 0;
    bool isRange = false;
    bool isAbsolute = true;
    uint16_t usageMin = 0, usageMax = 0;   // a single usage has min == max
    uint16_t dataIndexMin = 0, dataIndexMax = 0;
    uint32_t item = 0;                     // index into HidCollectionInfo::items
};

struct HidValueCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    uint16_t bitField = 0;
    uint16_t linkCollection = 0;
    bool isRange = false;
    bool isAbsolute = true;
    bool hasNull = false;
    uint16_t bitSize = 0;
    uint16_t reportCount = 0;              // fields covered; a single usage with more than one is a value array
    int64_t logicalMin = 0, logicalMax = 0;
    int64_t physicalMin = 0, physicalMax = 0;
    uint32_t units = 0;
    int8_t unitExponent = 0;
    uint16_t usageMin = 0, usageMax = 0;
    uint16_t dataIndexMin = 0, dataIndexMax = 0;
    uint32_t bitOffset = 0;                // first field of this caps entry
    uint32_t item = 0;
};

struct HidReportInfo {
    HidReportType type = HidReportType::Input;
    uint8_t id = 0;        // 0: the descriptor uses no report ids
    uint32_t bits = 0;     // data bits of the whole report, id byte excluded
    // Bytes on the wire: the data rounded up, plus the id byte when there is one.
    uint32_t Bytes() const { return (bits + 7) / 8 + (id ? 1 : 0); }
};

// The capability summary of one top-level collection.
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    // Longest report of the type plus one byte for the report id (also when the
    // collection uses no ids: the reports are then presented with a leading zero byte).
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberLinkCollectionNodes = 0;
    uint16_t numberInputButtonCaps = 0, numberInputValueCaps = 0, numberInputDataIndices = 0;
    uint16_t numberOutputButtonCaps = 0, numberOutputValueCaps = 0, numberOutputDataIndices = 0;
    uint16_t numberFeatureButtonCaps = 0, numberFeatureValueCaps = 0, numberFeatureDataIndices = 0;
};

struct HidCollectionInfo {
    unsigned number = 0;               // 1-based, descriptor order
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint8_t collectionType = 0;        // 1 = application
    uint16_t linkCollectionNodes = 0;
    bool usesReportIds = false;
    std::vector<HidReportInfo> reports;          // in order of first appearance
    std::vector<HidMainItem> items;
    std::vector<HidButtonCaps> buttonCaps[3];    // by HidReportType
    std::vector<HidValueCaps> valueCaps[3];

    HidCaps Caps() const;
    const HidReportInfo* FindReport(HidReportType type, uint8_t id) const;
    // Report ids of the type used by this collection (empty when it uses no ids).
    std::vector<uint8_t> ReportIds(HidReportType type) const;
};

struct HidDescriptorInfo {
    std::vector<HidCollectionInfo> collections;
};

// Parses a report descriptor. On failure returns false, leaves `out` empty and, when given,
// sets `error` to a short English reason with the byte offset.
bool ParseReportDescriptor(const uint8_t* data, size_t length, HidDescriptorInfo& out, std::string* error = nullptr);

// Decoding of one report of a collection. `report` starts with the report id byte (0 when
// the collection uses no ids). Results are the status codes above.
uint32_t HidMaxUsageListLength(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage);
// All pressed button usages of the page in the report, in caps order (usage 0 never counts).
uint32_t HidGetUsages(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage,
                      const uint8_t* report, size_t length, std::vector<uint16_t>& usages);
uint32_t HidGetUsageValue(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage, uint16_t usage,
                          const uint8_t* report, size_t length, uint32_t& value);
uint32_t HidGetScaledUsageValue(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage, uint16_t usage,
                                const uint8_t* report, size_t length, int32_t& value);

// Reads a descriptor written as hex text: byte pairs separated by blanks or commas, an
// optional "0x" before each, '#' comments to the end of the line. False on anything else.
bool ParseDescriptorText(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace quorix
