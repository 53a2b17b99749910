/*
 * Converts a device's kept areas to and from a text memory file and handles its files on disk.
 * EncodeMemoryFile writes a comment header, a model line naming the wired product, a format line,
 * then one "name: hex bytes" line per kept area in kKeptAreas order. DecodeMemoryFile reads the
 * same shape back into that order, checking the model, format, names and duplicates but not sizes;
 * Firmware::LoadKept checks sizes. WriteFileAtomic creates the folder before an atomic write, and
 * SetAsideDamaged renames a file out of the way under a timestamped name.
 */
#include "sim/SimMemoryFile.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateDir.h"
#include "sim/SimFirmware.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix::simfw {

namespace {

constexpr std::string_view kFirstLine = "# Quorix simulator memory: one line per area, bytes in hex";
constexpr std::string_view kFormat = "1";

// Each model maps to one wired product, so the file name and the model line agree. The last return
// covers values outside the enumeration.
SimProduct WiredProduct(SimModel model) {
    switch (model) {
    case SimModel::Keyboard: return SimProduct::KeyboardWired;
    case SimModel::Mouse: return SimProduct::MouseWired;
    case SimModel::Mouse3325: return SimProduct::Mouse3325Wired;
    case SimModel::MousePad: return SimProduct::MousePad;
    case SimModel::Headset: return SimProduct::Headset;
    case SimModel::KeyboardNoScreen: return SimProduct::KeyboardNoScreenWired;
    }
    return SimProduct::KeyboardWired;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "01 02 ff": two digits per byte, one space between bytes.
bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.empty()) return true;
    // n bytes take 3n - 1 characters: "01 02 ff" is 8 characters, and (8 + 1) % 3 == 0 gives 3
    // bytes.
    if ((text.size() + 1) % 3 != 0) return false;
    out.reserve((text.size() + 1) / 3);
    for (size_t i = 0; i < text.size(); i += 3) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        // The separator test is skipped for the final pair, which has no space after it.
        if (hi < 0 || lo < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) return false;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

// Local time down to milliseconds, each field separated by underscores and zero-padded, for names
// that sort by time.
std::string TimeId() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a symbolic link counts as existing even when its target does not.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string MemoryFileName(SimModel model) { return std::string(SimProductName(WiredProduct(model))) + ".txt"; }

std::string EncodeMemoryFile(SimModel model, const std::vector<std::vector<uint8_t>>& areas) {
    static const char kDigits[] = "0123456789abcdef";
    // Three characters per byte, plus a margin per line for the area name, and 256 for the header
    // lines.
    size_t total = 256;
    for (const auto& a : areas) total += 3 * a.size() + 16;
    std::string text;
    text.reserve(total);
    text += kFirstLine;
    text += "\nmodel: ";
    text += SimProductName(WiredProduct(model));
    text += "\nformat: ";
    text += kFormat;
    text += '\n';
    // Each byte is written as " xx", so a line reads "name: 01 02". The decoder strips exactly
    // that one space after the colon, and an empty area becomes a bare "name:".
    for (size_t i = 0; i < areas.size() && i < size_t(kKeptAreaCount); ++i) {
        if (kKeptAreas[i] == SimArea::Audio && areas[i].empty()) continue;  // no audio chip
        text += KeptAreaName(kKeptAreas[i]);
        text += ':';
        // A full screen is megabytes: fill the bytes in place rather than append each one.
        size_t at = text.size();
        text.resize(at + 3 * areas[i].size());
        for (uint8_t b : areas[i]) {
            text[at++] = ' ';
            text[at++] = kDigits[b >> 4];
            text[at++] = kDigits[b & 15];
        }
        text += '\n';
    }
    return text;
}

bool DecodeMemoryFile(std::string_view text, SimModel model, std::vector<std::vector<uint8_t>>& areas,
                      std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Output starts empty, so a missing audio line leaves an empty audio area, which LoadKept
    // treats as keeping factory values.
    areas.assign(size_t(kKeptAreaCount), {});
    std::vector<bool> seen(size_t(kKeptAreaCount), false);
    bool haveModel = false, haveFormat = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Every line, the last included, must end in a newline; a file cut off mid-line is
        // refused.
        if (end == std::string_view::npos) return fail("the last line is cut off");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        // Blank lines and lines starting with '#' are skipped, the header line among them.
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("line " + std::to_string(lineNumber) + " has no name");
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        if (!value.empty()) {
            if (value[0] != ' ') return fail("line " + std::to_string(lineNumber) + ": no space after the colon");
            value.remove_prefix(1);
        }
        if (name == "model") {
            if (value != SimProductName(WiredProduct(model))) return fail("the file is for \"" + std::string(value) + "\"");
            haveModel = true;
            continue;
        }
        if (name == "format") {
            if (value != kFormat) return fail("unknown format \"" + std::string(value) + "\"");
            haveFormat = true;
            continue;
        }
        int index = -1;
        for (int i = 0; i < kKeptAreaCount; ++i)
            if (name == KeptAreaName(kKeptAreas[i])) index = i;
        if (index < 0) return fail("unknown area \"" + std::string(name) + "\"");
        if (seen[size_t(index)]) return fail("area \"" + std::string(name) + "\" twice");
        seen[size_t(index)] = true;
        if (!ParseHex(value, areas[size_t(index)])) return fail("area \"" + std::string(name) + "\" is not spaced hex");
    }
    // Only the audio line may be absent.
    if (!haveModel || !haveFormat) return fail("no model or format line");
    for (int i = 0; i < kKeptAreaCount; ++i)
        if (!seen[size_t(i)] && kKeptAreas[i] != SimArea::Audio) return fail(std::string("area \"") + KeptAreaName(kKeptAreas[i]) + "\" missing");
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* why) {
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash. A bare file name falls back to ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    if (!MakeFolders(folder)) {
        if (why) *why = std::string("folder: ") + std::strerror(errno);
        return false;
    }
    return WriteFileAtomically(path, bytes, why);
}

std::string SetAsideDamaged(const std::string& path) {
    std::string aside = path + ".damaged-" + TimeId();
    // Up to 999 retries, each with a fresh time and a counter suffix. If no free name is found or
    // the rename fails, an empty string is returned and the file stays where it was.
    for (int n = 1; Exists(aside) && n < 1000; ++n) aside = path + ".damaged-" + TimeId() + "-" + std::to_string(n);
    if (Exists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) return {};
    return aside;
}

}  // namespace quorix::simfw
