/*
 * Builds raw 64-byte requests and reads replies for the simulator tests, and parses report
 * descriptors into top-level collections. Request lays out the header, address and data, then
 * stores the checksum from Sum. Exchange writes one request and reads the next report. ChunkedRead
 * and ChunkedWrite repeat it over consecutive addresses and stop at the first bad reply.
 * ReadCollections totals input and output report sizes per report id.
 */
#pragma once
// Helpers for the simulator tests: raw 64-byte requests with their own checksum (not the
// link's code) and a tiny top-level-collection reader for the report descriptors.

#include "sim/SimBackend.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace simtest {

using Report = std::array<uint8_t, 64>;

// Bytes 1 and 2, where the checksum goes, are outside the sum; at most 61 × 255 = 15555, which
// fits in 16 bits.
inline uint16_t Sum(const Report& r) {
    unsigned s = 0;
    for (int i = 3; i < 64; ++i) s += r[i];
    return uint16_t(s);
}

// Byte 0 is 4, byte 3 the command, byte 4 the count, and bytes 5 to 7 the address low byte first
// (0x010010 gives 10 00 01). At most 56 data bytes follow from byte 8, and the checksum is written
// last.
inline Report Request(uint8_t cmd, uint8_t n = 0, unsigned address = 0, const std::vector<uint8_t>& data = {}) {
    Report r{};
    r[0] = 4;
    r[3] = cmd;
    r[4] = n;
    r[5] = uint8_t(address & 0xFF);
    r[6] = uint8_t((address >> 8) & 0xFF);
    r[7] = uint8_t((address >> 16) & 0xFF);
    for (size_t i = 0; i < data.size() && i < 56; ++i) r[8 + i] = data[i];
    uint16_t s = Sum(r);
    r[1] = uint8_t(s & 0xFF);
    r[2] = uint8_t(s >> 8);
    return r;
}

struct Reply {
    int bytes = 0;
    Report r{};
};

inline Reply ReadReply(quorix::HidDeviceHandle& h, int timeoutMs = 1000) {
    Reply out;
    out.bytes = h.Read(out.r.data(), out.r.size(), timeoutMs);
    return out;
}

// Writes a request and reads the next report; bytes <= 0 when nothing came.
inline Reply Exchange(quorix::HidDeviceHandle& h, const Report& req, int timeoutMs = 1000) {
    // A short write returns an empty Reply whose bytes is 0.
    if (h.Write(req.data(), req.size(), 1000) != 64) return {};
    return ReadReply(h, timeoutMs);
}

// Chunked read of `total` bytes starting at `base` with `chunk` bytes per packet.
inline std::vector<uint8_t> ChunkedRead(quorix::HidDeviceHandle& h, uint8_t cmd, size_t total, unsigned base = 0,
                                        size_t chunk = 56, bool* ok = nullptr) {
    std::vector<uint8_t> out;
    if (ok) *ok = true;
    // For total 120 and chunk 56: packets of 56, 56 and 8 bytes at base, base + 56 and base + 112.
    for (size_t pos = 0; pos < total; pos += chunk) {
        size_t n = std::min(chunk, total - pos);
        Reply rep = Exchange(h, Request(cmd, uint8_t(n), unsigned(base + pos)));
        // A short reply, a different command echoed at byte 3, or status 0xFF or 0xFE stops the
        // read with ok false and the data so far.
        if (rep.bytes != 64 || rep.r[3] != cmd || rep.r[7] == 0xFF || rep.r[7] == 0xFE) {
            if (ok) *ok = false;
            return out;
        }
        out.insert(out.end(), rep.r.begin() + 8, rep.r.begin() + 8 + long(n));
    }
    return out;
}

inline bool ChunkedWrite(quorix::HidDeviceHandle& h, uint8_t cmd, const std::vector<uint8_t>& data,
                         unsigned base = 0, size_t chunk = 56) {
    for (size_t pos = 0; pos < data.size(); pos += chunk) {
        size_t n = std::min(chunk, data.size() - pos);
        std::vector<uint8_t> part(data.begin() + long(pos), data.begin() + long(pos + n));
        Reply rep = Exchange(h, Request(cmd, uint8_t(n), unsigned(base + pos), part));
        if (rep.bytes != 64 || rep.r[3] != cmd || rep.r[7] == 0xFF || rep.r[7] == 0xFE) return false;
    }
    return true;
}

// One top-level collection as a tiny reader of the descriptor sees it.
struct Collection {
    unsigned usagePage = 0;
    unsigned usage = 0;
    // report id -> bytes (without the id) of input / output reports
    std::map<unsigned, unsigned> inputBits, outputBits;
};

inline std::vector<Collection> ReadCollections(const std::vector<uint8_t>& d) {
    std::vector<Collection> cols;
    unsigned page = 0, reportSize = 0, reportCount = 0, reportId = 0;
    std::vector<unsigned> usages;
    int depth = 0;
    size_t i = 0;
    while (i < d.size()) {
        uint8_t prefix = d[i];
        // The low two bits give the size (3 means 4 bytes), bits 2 to 3 the type, and the high
        // nibble the tag.
        unsigned size = prefix & 3;
        if (size == 3) size = 4;
        unsigned type = (prefix >> 2) & 3, tag = prefix >> 4;
        unsigned value = 0;
        for (unsigned k = 0; k < size && i + 1 + k < d.size(); ++k) value |= unsigned(d[i + 1 + k]) << (8 * k);
        i += 1 + size;
        if (type == 1) {  // global
            if (tag == 0) page = value;
            else if (tag == 7) reportSize = value;
            else if (tag == 8) reportId = value;
            else if (tag == 9) reportCount = value;
        } else if (type == 2) {  // local
            // A 4-byte usage holds its own page in the high 16 bits.
            if (tag == 0) usages.push_back(size == 4 ? value : (page << 16 | value));
        } else if (type == 0) {  // main
            if (tag == 10) {  // collection
                // Only application collections at depth 0 are recorded, named by the first usage
                // before them.
                if (depth == 0 && value == 1) {
                    Collection c;
                    unsigned u = usages.empty() ? 0 : usages.front();
                    c.usagePage = u >> 16;
                    c.usage = u & 0xFFFF;
                    cols.push_back(c);
                }
                ++depth;
            } else if (tag == 12) {
                --depth;
            } else if ((tag == 8 || tag == 9) && !cols.empty()) {
                auto& m = tag == 8 ? cols.back().inputBits : cols.back().outputBits;
                m[reportId] += reportSize * reportCount;
            }
            usages.clear();
        }
    }
    return cols;
}

}  // namespace simtest
