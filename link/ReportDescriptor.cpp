/*
 * Parses a HID report descriptor into top-level collections and decodes reports against them,
 * returning kHidpStatus codes. Parser walks the items once, with global and local items updating
 * its state. Each Input, Output or Feature item becomes an HidMainItem placed at the running bit
 * offset of its (type, report id), and gets button or value caps with data indexes. A Collection
 * at depth 0 opens a new HidCollectionInfo, and report bit lengths are filled in after the walk.
 * HidGetUsages, HidGetUsageValue and HidGetScaledUsageValue find fields through the caps and read
 * them with ExtractBits.
 */
#include "link/ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <utility>

namespace quorix {

const char* HidReportTypeName(HidReportType type) {
    switch (type) {
    case HidReportType::Input: return "input";
    case HidReportType::Output: return "output";
    case HidReportType::Feature: return "feature";
    }
    return "?";
}

namespace {

// This is the item type held in bits 2 and 3 of a short item's prefix byte.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

struct GlobalState {
    uint16_t usagePage = 0;
    int64_t logicalMin = 0;
    // Both forms of each maximum are kept, and Field picks the signed one only when the minimum is
    // negative. For example, a one-byte maximum of 0xFF means 255 with a minimum of 0, but -1 with
    // a minimum of -1.
    uint32_t logicalMaxRaw = 0;
    int64_t logicalMaxSigned = 0;
    int64_t physicalMin = 0;
    uint32_t physicalMaxRaw = 0;
    int64_t physicalMaxSigned = 0;
    uint32_t unit = 0;
    int8_t unitExponent = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// Holds the usages gathered since the last main item. haveMin keeps a Usage Minimum until its
// Usage Maximum arrives.
struct LocalState {
    std::vector<HidUsageSpan> usages;
    bool haveMin = false;
    uint16_t minPage = 0;
    uint16_t min = 0;
    void Clear() {
        usages.clear();
        haveMin = false;
    }
};

// Sign-extends by the item's data size in bytes, so 0x80 in one byte gives -128. A zero-size item
// gives 0.
int64_t SignExtend(uint32_t raw, unsigned bytes) {
    switch (bytes) {
    case 1: return static_cast<int8_t>(raw);
    case 2: return static_cast<int16_t>(raw);
    case 4: return static_cast<int32_t>(raw);
    default: return 0;
    }
}

class Parser {
public:
    Parser(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool Run(HidDescriptorInfo& out, std::string& error) {
        if (length_ > kHidMaxDescriptorLength) return Fail(error, "descriptor longer than 4096 bytes", 0);
        size_t i = 0;
        while (i < length_) {
            const size_t at = i;
            const uint8_t prefix = data_[i];
            // A long item has a size byte and a tag byte after its prefix, so it occupies 3 plus
            // the size byte's value.
            if (prefix == 0xFE) {  // long item: skipped
                if (length_ - i < 3) return Fail(error, "truncated long item", at);
                const size_t total = 3 + size_t(data_[i + 1]);
                if (length_ - i < total) return Fail(error, "truncated long item", at);
                i += total;
                continue;
            }
            // Example: prefix 0x75 has size code 1 (one byte), type (0x75 >> 2) & 3 = 1 (global)
            // and tag 7 (Report Size). Size code 3 means four data bytes.
            static constexpr unsigned kSizes[4] = {0, 1, 2, 4};
            const unsigned size = kSizes[prefix & 3];
            if (length_ - i - 1 < size) return Fail(error, "truncated item", at);
            uint32_t value = 0;
            // Item data is little-endian.
            for (unsigned b = 0; b < size; ++b) value |= uint32_t(data_[i + 1 + b]) << (8 * b);
            i += 1 + size;
            const uint8_t type = (prefix >> 2) & 3;
            const uint8_t tag = prefix >> 4;
            bool ok = true;
            if (type == kMain)
                ok = Main(tag, value, at, error);
            else if (type == kGlobal)
                ok = Global(tag, value, size, at, error);
            else if (type == kLocal)
                Local(tag, value, size);
            // Reserved item types carry nothing we use.
            if (!ok) return false;
        }
        if (depth_ != 0) return Fail(error, "collection not closed at the end", length_);
        // Final report lengths.
        for (HidCollectionInfo& c : collections_)
            for (HidReportInfo& r : c.reports) r.bits = reportBits_[{uint8_t(r.type), r.id}];
        out.collections = std::move(collections_);
        return true;
    }

private:
    bool Fail(std::string& error, const char* what, size_t at) {
        error = std::string(what) + " at offset " + std::to_string(at);
        return false;
    }

    bool Main(uint8_t tag, uint32_t value, size_t at, std::string& error) {
        switch (tag) {
        case 0x8: return Field(HidReportType::Input, value, at, error);
        case 0x9: return Field(HidReportType::Output, value, at, error);
        case 0xB: return Field(HidReportType::Feature, value, at, error);
        case 0xA: {  // Collection
            if (depth_ >= kHidMaxCollectionDepth) return Fail(error, "collections nested too deep", at);
            // A depth-0 Collection starts a new top-level collection, numbered from 1. Its page
            // and usage come from the first local usage.
            if (depth_ == 0) {
                HidCollectionInfo c;
                c.number = unsigned(collections_.size() + 1);
                c.collectionType = uint8_t(value);
                if (!locals_.usages.empty()) {
                    c.usagePage = locals_.usages.front().page;
                    c.usage = locals_.usages.front().min;
                }
                c.linkCollectionNodes = 1;
                collections_.push_back(std::move(c));
                // Link node 0 is the top-level collection itself.
                linkStack_.assign(1, 0);
            } else {
                HidCollectionInfo& c = collections_.back();
                // A nested collection becomes the next link node, and its index is pushed for the
                // items inside it. The node count saturates at 0xFFFF.
                if (c.linkCollectionNodes < 0xFFFF) ++c.linkCollectionNodes;
                linkStack_.push_back(uint16_t(c.linkCollectionNodes - 1));
            }
            ++depth_;
            locals_.Clear();
            return true;
        }
        case 0xC:  // End Collection
            if (depth_ == 0) return Fail(error, "end collection without collection", at);
            --depth_;
            // Local state is cleared after every main item, whatever its kind.
            if (!linkStack_.empty()) linkStack_.pop_back();
            locals_.Clear();
            return true;
        default:  // reserved main items
            locals_.Clear();
            return true;
        }
    }

    bool Field(HidReportType type, uint32_t flags, size_t at, std::string& error) {
        const GlobalState& g = global_;
        if (g.reportSize > kHidMaxReportSize) return Fail(error, "report size too large", at);
        if (g.reportCount > kHidMaxReportCount) return Fail(error, "report count too large", at);
        // Each (type, id) pair has its own running bit offset. For example, an 8-bit field and
        // then eight 1-bit fields under Input id 1 land at offsets 0 and 8, leaving id 1 with 16
        // bits.
        uint32_t& bits = reportBits_[{uint8_t(type), g.reportId}];
        const uint32_t offset = bits;
        const uint64_t end = uint64_t(offset) + uint64_t(g.reportSize) * g.reportCount;
        if (end > uint64_t(kHidMaxReportBytes) * 8) return Fail(error, "report longer than 16384 bytes", at);
        bits = uint32_t(end);
        if (depth_ == 0) {  // outside every collection: takes room in the report, belongs to no one
            locals_.Clear();
            return true;
        }
        HidCollectionInfo& c = collections_.back();
        // A single non-zero report id inside the collection makes the whole collection use ids.
        if (g.reportId != 0) c.usesReportIds = true;
        if (!c.FindReport(type, g.reportId)) {
            HidReportInfo r;
            r.type = type;
            r.id = g.reportId;
            c.reports.push_back(r);
        }

        HidMainItem item;
        item.type = type;
        item.reportId = g.reportId;
        item.flags = uint16_t(flags);
        item.bitOffset = offset;
        item.reportSize = uint16_t(g.reportSize);
        item.reportCount = uint16_t(g.reportCount);
        item.logicalMin = g.logicalMin;
        item.logicalMax = g.logicalMin < 0 ? g.logicalMaxSigned : int64_t(g.logicalMaxRaw);
        item.physicalMin = g.physicalMin;
        item.physicalMax = g.physicalMin < 0 ? g.physicalMaxSigned : int64_t(g.physicalMaxRaw);
        item.unit = g.unit;
        item.unitExponent = g.unitExponent;
        item.linkCollection = linkStack_.empty() ? 0 : linkStack_.back();
        item.usages = std::move(locals_.usages);
        // With no usages, the item gets one span for usage 0 on the current page, so usages and
        // usageEnds are never empty.
        if (item.usages.empty()) item.usages.push_back({g.usagePage, 0, 0, false});
        uint32_t total = 0;
        for (const HidUsageSpan& s : item.usages) {
            // usageEnds holds running totals. For example, spans 0x01 and 0x04..0x06 give {1, 4}.
            total += uint32_t(s.max - s.min) + 1;
            item.usageEnds.push_back(total);
        }
        locals_.Clear();

        // index is the item's position in c.items. Each caps entry keeps it so later lookups reach
        // the main item.
        const uint32_t index = uint32_t(c.items.size());
        if (item.HasCaps() && !AddCaps(c, item, index)) return Fail(error, "too many data items", at);
        c.items.push_back(std::move(item));
        return true;
    }

    // Data indexes count per collection and report type, as the class driver numbers them.
    bool AddCaps(HidCollectionInfo& c, const HidMainItem& item, uint32_t index) {
        const size_t t = size_t(item.type);
        // Data indexes restart at 0 for each (collection, report type).
        uint32_t& next = nextDataIndex_[{c.number, uint8_t(t)}];
        // The bound counts what HidChannel builds from the caps: one data item per button
        // caps entry, one per value usage.
        auto take = [&](uint32_t count, uint16_t& first, uint16_t& last, uint32_t dataItems) {
            // dataItems_ counts across all collections of the descriptor, and the parse fails once
            // it passes kHidMaxDataItems.
            dataItems_ += dataItems;
            first = uint16_t(next);
            last = uint16_t(next + count - 1);
            next += count;
            return dataItems_ <= kHidMaxDataItems;
        };
        if (item.IsButton()) {
            for (const HidUsageSpan& s : item.usages) {
                HidButtonCaps b;
                b.usagePage = s.page;
                b.reportId = item.reportId;
                b.bitField = item.flags;
                b.linkCollection = item.linkCollection;
                b.isRange = s.isRange;
                b.isAbsolute = item.IsAbsolute();
                b.usageMin = s.min;
                b.usageMax = s.max;
                b.item = index;
                // A button span takes one data index per usage, but counts as a single data item.
                if (!take(uint32_t(s.max - s.min) + 1, b.dataIndexMin, b.dataIndexMax, 1)) return false;
                c.buttonCaps[t].push_back(b);
            }
            return true;
        }
        // Values: the fields take the usages in order; a range gives one usage per field.
        uint32_t field = 0;
        for (const HidUsageSpan& s : item.usages) {
            if (field >= item.reportCount) break;
            const uint32_t n = std::min<uint32_t>(uint32_t(s.max - s.min) + 1, item.reportCount - field);
            HidValueCaps v;
            v.usagePage = s.page;
            v.reportId = item.reportId;
            v.bitField = item.flags;
            v.linkCollection = item.linkCollection;
            v.isRange = s.isRange;
            v.isAbsolute = item.IsAbsolute();
            v.hasNull = item.HasNull();
            v.bitSize = item.reportSize;
            v.reportCount = uint16_t(n);
            v.logicalMin = item.logicalMin;
            v.logicalMax = item.logicalMax;
            v.physicalMin = item.physicalMin;
            v.physicalMax = item.physicalMax;
            v.units = item.unit;
            v.unitExponent = item.unitExponent;
            v.usageMin = s.min;
            v.usageMax = uint16_t(s.min + n - 1);
            v.bitOffset = item.bitOffset + field * item.reportSize;
            v.item = index;
            if (!take(n, v.dataIndexMin, v.dataIndexMax, n)) return false;
            c.valueCaps[t].push_back(v);
            field += n;
        }
        // Fields beyond the usages repeat the last usage: a single usage becomes a value array.
        HidValueCaps& last = c.valueCaps[t].back();
        if (field < item.reportCount && !last.isRange) last.reportCount = uint16_t(last.reportCount + item.reportCount - field);
        return true;
    }

    bool Global(uint8_t tag, uint32_t value, unsigned size, size_t at, std::string& error) {
        GlobalState& g = global_;
        switch (tag) {
        case 0x0: g.usagePage = uint16_t(value); break;
        case 0x1: g.logicalMin = SignExtend(value, size); break;
        case 0x2: g.logicalMaxRaw = value; g.logicalMaxSigned = SignExtend(value, size); break;
        case 0x3: g.physicalMin = SignExtend(value, size); break;
        case 0x4: g.physicalMaxRaw = value; g.physicalMaxSigned = SignExtend(value, size); break;
        // Values up to 15 are read as a 4-bit two's-complement number, so 0x0E gives -2. Larger
        // values are sign-extended by the item's size.
        case 0x5: g.unitExponent = int8_t(value <= 15 ? ((value & 8) ? int(value) - 16 : int(value)) : int(SignExtend(value, size))); break;
        case 0x6: g.unit = value; break;
        case 0x7: g.reportSize = value; break;
        case 0x8:
            // Report id 0 is refused, and so is any id that does not fit in one byte.
            if (value == 0 || value > 255) return Fail(error, "invalid report id", at);
            g.reportId = uint8_t(value);
            break;
        case 0x9: g.reportCount = value; break;
        case 0xA:
            if (stack_.size() >= kHidMaxGlobalStackDepth) return Fail(error, "global stack overflow", at);
            stack_.push_back(g);
            break;
        case 0xB:
            if (stack_.empty()) return Fail(error, "global stack underflow", at);
            g = stack_.back();
            stack_.pop_back();
            break;
        default: break;
        }
        return true;
    }

    void Local(uint8_t tag, uint32_t value, unsigned size) {
        // A four-byte usage carries its own page in the high half.
        const uint16_t page = size == 4 ? uint16_t(value >> 16) : global_.usagePage;
        const uint16_t id = uint16_t(value);
        switch (tag) {
        case 0x0: locals_.usages.push_back({page, id, id, false}); break;
        case 0x1:
            locals_.haveMin = true;
            locals_.minPage = page;
            locals_.min = id;
            break;
        case 0x2:
            if (locals_.haveMin) {
                // A reversed pair is put in order. A Usage Maximum without a preceding Usage
                // Minimum is ignored.
                locals_.usages.push_back({locals_.minPage, std::min(locals_.min, id), std::max(locals_.min, id), true});
                locals_.haveMin = false;
            }
            break;
        default: break;  // designators, strings, delimiters
        }
    }

    const uint8_t* data_;
    size_t length_;
    GlobalState global_;
    std::vector<GlobalState> stack_;
    LocalState locals_;
    unsigned depth_ = 0;
    std::vector<uint16_t> linkStack_;
    std::vector<HidCollectionInfo> collections_;
    std::map<std::pair<uint8_t, uint8_t>, uint32_t> reportBits_;  // (type, id) -> bits
    std::map<std::pair<unsigned, uint8_t>, uint32_t> nextDataIndex_;
    uint32_t dataItems_ = 0;
};

// Reads `size` (1..32) bits at bit `bit` of `data`, little-endian bit order.
uint32_t ExtractBits(const uint8_t* data, uint32_t bit, unsigned size) {
    uint64_t v = 0;
    const uint32_t first = bit / 8;
    const uint32_t last = (bit + size - 1) / 8;
    for (uint32_t b = last + 1; b-- > first;) v = (v << 8) | data[b];
    v >>= bit % 8;
    return uint32_t(size >= 32 ? v : v & ((uint64_t(1) << size) - 1));
}

int64_t ToSigned(uint32_t raw, unsigned size, bool isSigned) {
    if (!isSigned || size == 0 || size >= 64) return raw;
    // For example, raw 0xFF with size 8, signed, gives -1.
    if (size < 32 && (raw & (uint32_t(1) << (size - 1)))) return int64_t(raw) - (int64_t(1) << size);
    if (size == 32) return int32_t(raw);
    return raw;
}

// The report id and the data of a report; false when the report is too short for the id.
struct ReportView {
    uint8_t id = 0;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
};

// Byte 0 is always skipped, and it is read as the id only when the collection uses ids. So every
// report passed in carries a leading id byte.
bool View(const HidCollectionInfo& c, const uint8_t* report, size_t length, ReportView& v) {
    if (!report || length < 1) return false;
    v.id = c.usesReportIds ? report[0] : 0;
    v.data = report + 1;
    v.dataLength = length - 1;
    return true;
}

bool LongEnough(const HidCollectionInfo& c, HidReportType type, const ReportView& v) {
    const HidReportInfo* r = c.FindReport(type, v.id);
    // The data after the id must cover the report's bits rounded up to whole bytes; for example,
    // 12 bits need 2 bytes.
    return r && v.dataLength >= (r->bits + 7) / 8;
}

bool UsageAt(const HidMainItem& item, uint64_t index, uint16_t& page, uint16_t& usage) {
    if (item.usageEnds.empty() || index >= item.usageEnds.back()) return false;
    // Finds the span that contains index. For example, with usageEnds {1, 4}, index 2 gives span
    // 1, start 1, and the span's first usage plus 1.
    const size_t k = size_t(std::upper_bound(item.usageEnds.begin(), item.usageEnds.end(), uint32_t(index)) - item.usageEnds.begin());
    const uint32_t start = k == 0 ? 0 : item.usageEnds[k - 1];
    page = item.usages[k].page;
    usage = uint16_t(item.usages[k].min + (index - start));
    return true;
}

}  // namespace

bool ParseReportDescriptor(const uint8_t* data, size_t length, HidDescriptorInfo& out, std::string* error) {
    // out is cleared both before the walk and on failure, so a failed parse never leaves partial
    // collections.
    out.collections.clear();
    std::string reason;
    // Null data is parsed as an empty descriptor, which succeeds with no collections.
    Parser parser(data, data ? length : 0);
    if (parser.Run(out, reason)) return true;
    out.collections.clear();
    if (error) *error = reason;
    return false;
}

const HidReportInfo* HidCollectionInfo::FindReport(HidReportType type, uint8_t id) const {
    for (const HidReportInfo& r : reports)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

std::vector<uint8_t> HidCollectionInfo::ReportIds(HidReportType type) const {
    std::vector<uint8_t> ids;
    for (const HidReportInfo& r : reports)
        if (r.type == type && r.id != 0) ids.push_back(r.id);
    return ids;
}

HidCaps HidCollectionInfo::Caps() const {
    HidCaps caps;
    caps.usage = usage;
    caps.usagePage = usagePage;
    caps.numberLinkCollectionNodes = linkCollectionNodes;
    uint16_t* lengths[3] = {&caps.inputReportByteLength, &caps.outputReportByteLength, &caps.featureReportByteLength};
    for (const HidReportInfo& r : reports) {
        // The +1 counts the id byte that every buffer carries, even without ids. For example, 64
        // bits give 9 bytes.
        const uint32_t bytes = (r.bits + 7) / 8 + 1;
        uint16_t& l = *lengths[size_t(r.type)];
        l = uint16_t(std::max<uint32_t>(l, bytes));
    }
    auto indices = [](const std::vector<HidButtonCaps>& b, const std::vector<HidValueCaps>& v) {
        uint32_t n = 0;
        for (const HidButtonCaps& x : b) n += uint32_t(x.dataIndexMax - x.dataIndexMin) + 1;
        for (const HidValueCaps& x : v) n += uint32_t(x.dataIndexMax - x.dataIndexMin) + 1;
        return uint16_t(n);
    };
    // The caps arrays are indexed 0, 1 and 2 for input, output and feature.
    caps.numberInputButtonCaps = uint16_t(buttonCaps[0].size());
    caps.numberInputValueCaps = uint16_t(valueCaps[0].size());
    caps.numberInputDataIndices = indices(buttonCaps[0], valueCaps[0]);
    caps.numberOutputButtonCaps = uint16_t(buttonCaps[1].size());
    caps.numberOutputValueCaps = uint16_t(valueCaps[1].size());
    caps.numberOutputDataIndices = indices(buttonCaps[1], valueCaps[1]);
    caps.numberFeatureButtonCaps = uint16_t(buttonCaps[2].size());
    caps.numberFeatureValueCaps = uint16_t(valueCaps[2].size());
    caps.numberFeatureDataIndices = indices(buttonCaps[2], valueCaps[2]);
    return caps;
}

uint32_t HidMaxUsageListLength(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage) {
    // Every button item that can name a usage of the page contributes its fields.
    uint32_t n = 0;
    // One main item can yield several button caps on the same page. Since its caps are pushed one
    // after another, lastItem counts each item's fields only once.
    uint32_t lastItem = UINT32_MAX;
    for (const HidButtonCaps& b : c.buttonCaps[size_t(type)]) {
        if (b.usagePage != usagePage || b.item == lastItem) continue;
        lastItem = b.item;
        n += c.items[b.item].reportCount;
    }
    return n;
}

uint32_t HidGetUsages(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage,
                      const uint8_t* report, size_t length, std::vector<uint16_t>& usages) {
    usages.clear();
    ReportView v;
    // The checks run in order: unknown page, then wrong report id, then short report.
    if (!View(c, report, length, v)) return kHidpStatusInvalidReportLength;
    bool anyPage = false, anyId = false;
    for (const HidButtonCaps& b : c.buttonCaps[size_t(type)]) {
        if (b.usagePage != usagePage) continue;
        anyPage = true;
        if (b.reportId == v.id) anyId = true;
    }
    if (!anyPage) return kHidpStatusUsageNotFound;
    if (!anyId) return kHidpStatusIncompatibleReportId;
    if (!LongEnough(c, type, v)) return kHidpStatusInvalidReportLength;

    for (const HidMainItem& item : c.items) {
        if (item.type != type || item.reportId != v.id || !item.IsButton() || !item.HasCaps()) continue;
        uint16_t page = 0, usage = 0;
        if (item.IsArray()) {
            // In an array, each field holds an index into the item's usage list, offset by
            // logicalMin. Values outside the logical range are skipped, as is usage 0.
            const bool isSigned = item.logicalMin < 0;
            for (uint32_t f = 0; f < item.reportCount; ++f) {
                const int64_t value = ToSigned(ExtractBits(v.data, item.bitOffset + f * item.reportSize, item.reportSize),
                                               item.reportSize, isSigned);
                if (value < item.logicalMin || value > item.logicalMax) continue;
                if (UsageAt(item, uint64_t(value - item.logicalMin), page, usage) && page == usagePage && usage != 0)
                    usages.push_back(usage);
            }
        } else {
            // A variable item has one bit per field, and a set bit names the usage at that
            // position.
            const uint32_t total = item.usageEnds.back();
            for (uint32_t f = 0; f < item.reportCount; ++f) {
                if (!ExtractBits(v.data, item.bitOffset + f, 1)) continue;
                // Fields beyond the usages repeat the last one.
                if (UsageAt(item, std::min(f, total - 1), page, usage) && page == usagePage && usage != 0)
                    usages.push_back(usage);
            }
        }
    }
    return kHidpStatusSuccess;
}

namespace {

// The first caps entry whose page and usage range match and whose report id equals the report's is
// used. A match under another id gives kHidpStatusIncompatibleReportId.
uint32_t FindValue(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage, uint16_t usage,
                   const uint8_t* report, size_t length, const HidValueCaps*& found, ReportView& v) {
    found = nullptr;
    if (!View(c, report, length, v)) return kHidpStatusInvalidReportLength;
    bool anyUsage = false;
    for (const HidValueCaps& caps : c.valueCaps[size_t(type)]) {
        if (caps.usagePage != usagePage || usage < caps.usageMin || usage > caps.usageMax) continue;
        anyUsage = true;
        if (caps.reportId == v.id) {
            found = &caps;
            break;
        }
    }
    if (!anyUsage) return kHidpStatusUsageNotFound;
    if (!found) return kHidpStatusIncompatibleReportId;
    if (!LongEnough(c, type, v)) return kHidpStatusInvalidReportLength;
    return kHidpStatusSuccess;
}

uint32_t FieldOf(const HidValueCaps& caps, uint16_t usage) {
    // Within a range, each usage has its own field. A single-usage caps entry always reads its
    // first field.
    return caps.bitOffset + (caps.isRange ? uint32_t(usage - caps.usageMin) : 0u) * caps.bitSize;
}

}  // namespace

uint32_t HidGetUsageValue(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage, uint16_t usage,
                          const uint8_t* report, size_t length, uint32_t& value) {
    const HidValueCaps* caps = nullptr;
    ReportView v;
    const uint32_t status = FindValue(c, type, usagePage, usage, report, length, caps, v);
    if (status != kHidpStatusSuccess) return status;
    value = ExtractBits(v.data, FieldOf(*caps, usage), caps->bitSize);
    return kHidpStatusSuccess;
}

uint32_t HidGetScaledUsageValue(const HidCollectionInfo& c, HidReportType type, uint16_t usagePage, uint16_t usage,
                                const uint8_t* report, size_t length, int32_t& value) {
    const HidValueCaps* caps = nullptr;
    ReportView v;
    const uint32_t status = FindValue(c, type, usagePage, usage, report, length, caps, v);
    if (status != kHidpStatusSuccess) return status;
    const int64_t lmin = caps->logicalMin, lmax = caps->logicalMax;
    int64_t pmin = caps->physicalMin, pmax = caps->physicalMax;
    if (pmin == 0 && pmax == 0) {  // no physical extent: the logical one stands for it
        pmin = lmin;
        pmax = lmax;
    }
    // An empty or reversed logical extent, or a reversed physical one, cannot be scaled.
    if (lmin >= lmax || pmin > pmax) return kHidpStatusBadLogPhyValues;
    const int64_t raw = ToSigned(ExtractBits(v.data, FieldOf(*caps, usage), caps->bitSize), caps->bitSize, lmin < 0);
    // A value outside the logical range is reported as null when the field has a null state;
    // otherwise it is out of range.
    if (raw < lmin || raw > lmax) return caps->hasNull ? kHidpStatusNull : kHidpStatusValueOutOfRange;
    // The 128-bit product cannot overflow, and the division truncates. For example, logical 0..255
    // and physical 0..1000 with raw 128 give 128000 / 255 = 501.
    const __int128 scaled = __int128(pmin) + __int128(raw - lmin) * (pmax - pmin) / (lmax - lmin);
    value = int32_t(std::clamp<__int128>(scaled, INT32_MIN, INT32_MAX));
    return kHidpStatusSuccess;
}

// Reads text made of two-digit hex bytes separated by blanks or commas, with optional "0x"
// prefixes and '#' comments that run to the end of the line. For example, "0x05, 01 # page" gives
// {0x05, 0x01}.
bool ParseDescriptorText(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    auto hex = [](char ch) {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ',') {
            ++i;
        } else {
            if (ch == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
            // A single digit, a non-hex character, or a "0x" with nothing after it makes the whole
            // text fail, and bytes then holds what was read so far.
            if (i + 1 >= text.size() || hex(text[i]) < 0 || hex(text[i + 1]) < 0) return false;
            if (i + 2 < text.size() && hex(text[i + 2]) >= 0) return false;  // bytes are two digits
            bytes.push_back(uint8_t(hex(text[i]) * 16 + hex(text[i + 1])));
            i += 2;
        }
    }
    return true;
}

}  // namespace quorix
