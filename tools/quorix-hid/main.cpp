// quorix-hid: diagnostics for the HID side of the program.
//
//   quorix-hid list [--json] [--sysfs DIR]   every HID collection the discovery pass sees,
//                                            and which supported-device row it matches or why not
//   quorix-hid descriptor FILE [--json]      the collections and reports of a report descriptor
//                                            (FILE: raw bytes, or hex text with '#' comments)
#include "link/DeviceSlot.h"
#include "link/ReportDescriptor.h"
#include "link/hidraw/HidrawBackend.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorix;

namespace {

// Prints to stderr; misuse returns this 2, while main returns 0 for an explicit help request.
int Usage() {
    std::fprintf(stderr,
                 "usage: quorix-hid list [--json] [--sysfs DIR]\n"
                 "       quorix-hid descriptor FILE [--json]\n");
    return 2;
}

// Pads with zeros to at least digits hex digits but never truncates: Hex(0x2a, 4) gives "0x002a"
// and Hex(0x12345, 4) gives "0x12345"; 16 bytes fit "0x", eight digits and the terminator.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Values outside the listed kinds fall back to "device".
const char* KindName(uint16_t kind) {
    switch (DeviceKind(kind)) {
    case DeviceKind::KeyboardWired: return "wired keyboard";
    case DeviceKind::MouseWired: return "wired mouse";
    case DeviceKind::MousePad: return "mouse pad";
    case DeviceKind::MouseReceiver: return "mouse receiver";
    case DeviceKind::Headset: return "headset";
    case DeviceKind::KeyboardReceiver: return "keyboard receiver";
    }
    return "device";
}

// row stays -1 unless the entry matched a table row with the right usage; text holds either the
// reason or the description of the match.
struct Verdict {
    int row = -1;
    std::string text;
};

// Which supported-device row an entry matches, or the first reason it does not.
Verdict Judge(const HidrawEntry& e) {
    Verdict v;
    if (!e.error.empty()) {
        v.text = e.error;
        return v;
    }
    const std::vector<DeviceSlot>& table = SupportedDeviceTable();
    bool vendor = false, product = false, iface = false;
    // One pass records how far any row gets (vendor, then product, then interface), so the message
    // names the first stage that no row passes; rows with vendor 0 never count.
    for (const DeviceSlot& s : table) {
        if (s.vendorId != e.vendorId || s.vendorId == 0) continue;
        vendor = true;
        if (s.productId != e.productId) continue;
        product = true;
        if (int(s.interfaceNumber) == e.interfaceNumber) iface = true;
    }
    // A negative interface number is looked up as 0, and the collection index counts only when the
    // device exposes several: an entry with collectionCount 1 and collection 2 is looked up as
    // collection 0.
    const uint16_t interfaceNumber = e.interfaceNumber < 0 ? 0 : uint16_t(e.interfaceNumber);
    const uint16_t collection = e.collectionCount > 1 ? uint16_t(e.collection) : 0;
    if (!vendor) {
        v.text = "vendor " + Hex(e.vendorId, 4) + " is not a supported vendor";
    } else if (!product) {
        v.text = "product " + Hex(e.productId, 4) + " is not a supported product";
    } else if (!iface) {
        v.text = "interface " + std::to_string(e.interfaceNumber) + " is not used (commands and notifications are on interface 1)";
    } else {
        // Vendor, product and interface already matched some row, so a miss here means the
        // collection number selects no row.
        const int row = FindSupportedRow(e.vendorId, e.productId, interfaceNumber, collection);
        if (row < 0) {
            v.text = "collection " + std::to_string(collection) + " is not used";
        } else if (table[size_t(row)].usagePage != e.usagePage || table[size_t(row)].usage != e.usage) {
            v.text = "collection " + std::to_string(collection) + " has usage page " + Hex(e.usagePage, 4) + " usage " +
                     Hex(e.usage, 2) + ", expected " + Hex(table[size_t(row)].usagePage, 4) + " / " +
                     Hex(table[size_t(row)].usage, 2);
        } else {
            v.row = row;
            const DeviceSlot& s = table[size_t(row)];
            v.text = std::string("row ") + std::to_string(row) + ": " + KindName(s.kind) +
                     (s.Role() == CollectionRole::Command ? ", command collection" : ", notification collection");
            // access checks the node with the process's real user and group; errno then gives the
            // reason, such as permission denied, while the row still counts as supported.
            if (::access(e.node.c_str(), R_OK | W_OK) != 0)
                v.text += "; but " + e.node + " cannot be opened for reading and writing (" + std::strerror(errno) +
                          "): install the udev rule and plug the device in again";
        }
    }
    return v;
}

void PrintJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // Two-space indentation instead of the writer's default.
    builder["indentation"] = "  ";
    std::cout << Json::writeString(builder, value) << "\n";
}

int List(bool json, const std::string& sysfs) {
    HidrawConfig config;
    // An empty --sysfs keeps the configuration's default root.
    if (!sysfs.empty()) config.sysfsRoot = sysfs;
    HidrawBackend backend(config);
    std::vector<HidrawEntry> entries;
    // Only a failed enumeration exits with 1; zero entries are reported as a normal result below.
    if (!backend.EnumerateEntries(entries)) {
        std::fprintf(stderr, "quorix-hid: cannot list %s/class/hidraw\n", config.sysfsRoot.c_str());
        return 1;
    }
    if (json) {
        // JSON output always has the interfaces array, empty when nothing was found, and row is
        // null for entries that are not supported.
        Json::Value out(Json::objectValue);
        out["interfaces"] = Json::Value(Json::arrayValue);
        for (const HidrawEntry& e : entries) {
            const Verdict v = Judge(e);
            Json::Value item(Json::objectValue);
            item["path"] = e.path;
            item["node"] = e.node;
            item["name"] = e.productName;
            item["vendor_id"] = e.vendorId;
            item["product_id"] = e.productId;
            item["interface"] = e.interfaceNumber;
            item["collection"] = e.collection;
            item["usage_page"] = e.usagePage;
            item["usage"] = e.usage;
            item["row"] = v.row >= 0 ? Json::Value(v.row) : Json::Value();
            item["supported"] = v.row >= 0;
            item["reason"] = v.text;
            out["interfaces"].append(item);
        }
        PrintJson(out);
        return 0;
    }
    if (entries.empty()) {
        std::printf("No HID interfaces found under %s/class/hidraw.\n", config.sysfsRoot.c_str());
        return 0;
    }
    for (const HidrawEntry& e : entries) {
        const Verdict v = Judge(e);
        // Falls back to the device node when the sysfs path is empty.
        std::printf("%s\n", e.path.empty() ? e.node.c_str() : e.path.c_str());
        std::printf("  %s  vendor %s  product %s  interface %d  collection %u  usage page %s  usage %s\n",
                    e.productName.c_str(), Hex(e.vendorId, 4).c_str(), Hex(e.productId, 4).c_str(), e.interfaceNumber,
                    e.collection, Hex(e.usagePage, 4).c_str(), Hex(e.usage, 2).c_str());
        std::printf("  %s %s\n", v.row >= 0 ? "supported:" : "not used:", v.text.c_str());
    }
    return 0;
}

bool ReadDescriptorFile(const std::string& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string raw = buffer.str();
    // Files larger than 64 times the descriptor maximum are refused as unreadable, before any
    // parsing.
    if (raw.size() > 64 * kHidMaxDescriptorLength) return false;
    // Hex text when it reads as such; raw bytes otherwise.
    if (!raw.empty() && ParseDescriptorText(raw, bytes)) return true;
    bytes.assign(raw.begin(), raw.end());
    return true;
}

int Descriptor(const std::string& file, bool json) {
    std::vector<uint8_t> bytes;
    if (!ReadDescriptorFile(file, bytes)) {
        std::fprintf(stderr, "quorix-hid: cannot read %s\n", file.c_str());
        return 1;
    }
    HidDescriptorInfo info;
    std::string error;
    // Errors go to stderr with exit code 1; stdout carries only successful output.
    if (!ParseReportDescriptor(bytes.data(), bytes.size(), info, &error)) {
        std::fprintf(stderr, "quorix-hid: descriptor rejected: %s\n", error.c_str());
        return 1;
    }
    if (json) {
        Json::Value out(Json::objectValue);
        out["collections"] = Json::Value(Json::arrayValue);
        for (const HidCollectionInfo& c : info.collections) {
            const HidCaps caps = c.Caps();
            Json::Value col(Json::objectValue);
            col["number"] = c.number;
            col["usage_page"] = c.usagePage;
            col["usage"] = c.usage;
            col["input_button_caps"] = caps.numberInputButtonCaps;
            col["input_value_caps"] = caps.numberInputValueCaps;
            col["reports"] = Json::Value(Json::arrayValue);
            for (const HidReportInfo& r : c.reports) {
                Json::Value report(Json::objectValue);
                report["id"] = r.id;
                report["type"] = HidReportTypeName(r.type);
                report["bytes"] = r.Bytes();
                col["reports"].append(report);
            }
            out["collections"].append(col);
        }
        PrintJson(out);
        return 0;
    }
    std::printf("%zu bytes, %zu top-level collection(s)\n", bytes.size(), info.collections.size());
    for (const HidCollectionInfo& c : info.collections) {
        const HidCaps caps = c.Caps();
        std::printf("collection %u: usage page %s, usage %s; input caps %u button, %u value\n", c.number,
                    Hex(c.usagePage, 4).c_str(), Hex(c.usage, 2).c_str(), caps.numberInputButtonCaps,
                    caps.numberInputValueCaps);
        for (const HidReportInfo& r : c.reports)
            std::printf("  %-7s report id %3u: %u bytes%s\n", HidReportTypeName(r.type), r.id, r.Bytes(),
                        r.id ? " (with the id byte)" : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    std::string sysfs, command, file;
    // Flags may appear anywhere; the first other word is the command, the second the file, and a
    // third is a usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--sysfs" && i + 1 < args.size()) {
            sysfs = args[++i];
        } else if (args[i] == "-h" || args[i] == "--help") {
            // Help is not an error, so the usage text goes out but the exit code is 0.
            Usage();
            return 0;
        } else if (command.empty()) {
            command = args[i];
        } else if (file.empty()) {
            file = args[i];
        } else {
            return Usage();
        }
    }
    // list must have no file and descriptor must have one; any other combination, including no
    // command at all, prints usage and returns 2.
    if (command == "list" && file.empty()) return List(json, sysfs);
    if (command == "descriptor" && !file.empty()) return Descriptor(file, json);
    return Usage();
}
