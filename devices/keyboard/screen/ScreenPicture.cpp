#include "devices/keyboard/screen/ScreenPicture.h"

#include "devices/keyboard/screen/ScreenCodec.h"
#include "platform/DebugSink.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix {

namespace {

// Largest picture file read whole (a 64-megapixel BMP is 256 MB; anything that size is
// refused by its header before decoding anyway).
constexpr size_t kMaxPictureFileBytes = size_t(320) << 20;

uint32_t Be16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
uint32_t Be32(const std::string& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
uint32_t Le16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

bool PeekJpegSize(const std::string& b, unsigned& width, unsigned& height) {
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xFF) return false;
        const uint8_t marker = uint8_t(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const uint32_t length = Be16(b, at + 2);
        if (length < 2) return false;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (at + 9 > b.size()) return false;
            height = Be16(b, at + 5);
            width = Be16(b, at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// ---- the picture/video module ----------------------------------------------------------

constexpr const char* kCodecFile = "libquorix_screen_codec.so";

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Where the module may lie: next to the program, in the installed library folder, and (for a
// program or test run from the build tree) where the build put it. Absolute paths only.
std::vector<std::string> CodecCandidates() {
    std::vector<std::string> paths;
    const std::string folder = ExecutableFolder();
    if (folder.empty() || folder[0] != '/') return paths;
    paths.push_back(folder + "/" + kCodecFile);
#ifdef QUORIX_SCREEN_CODEC_INSTALLED
    paths.push_back(folder + "/" QUORIX_SCREEN_CODEC_INSTALLED);
#endif
#if defined(QUORIX_SCREEN_CODEC_BUILT) && defined(QUORIX_BUILD_DIR)
    const std::string build = QUORIX_BUILD_DIR;
    if (folder.compare(0, build.size(), build) == 0 && (folder.size() == build.size() || folder[build.size()] == '/'))
        paths.push_back(QUORIX_SCREEN_CODEC_BUILT);
#endif
    return paths;
}

const ScreenCodec* OpenCodec(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why += path + ": missing; ";
        return nullptr;
    }
    // Anyone else who may change the file could run code in this program.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        why += path + ": not a regular file, or writable by its group or others; ";
        return nullptr;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        why += path + ": " + (error ? error : "not loadable") + "; ";
        return nullptr;
    }
    using Entry = const ScreenCodec* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "QuorixScreenCodec"));
    const ScreenCodec* codec = entry ? entry() : nullptr;
    if (!codec || codec->abi != kScreenCodecAbi) {
        why += path + ": not this build's module; ";
        ::dlclose(handle);
        return nullptr;
    }
    return codec;  // stays loaded for the rest of the run (FFmpeg keeps threads and state)
}

// The module, loaded on first use; null (and said once) when it cannot be.
const ScreenCodec* Codec() {
    static std::once_flag once;
    static const ScreenCodec* codec = nullptr;
    std::call_once(once, [] {
        std::string why;
        for (const std::string& path : CodecCandidates())
            if ((codec = OpenCodec(path, why))) return;
        DebugOutput("picture/video module not loaded: " + (why.empty() ? std::string("no program folder") : why));
    });
    return codec;
}

// ---- conversions -------------------------------------------------------------------------

// The frame's colours as BGR rows (no padding).
std::vector<uint8_t> FrameToBgr(const ScreenFrame& frame, ScreenCodecPicture& view) {
    std::vector<uint8_t> bgr(size_t(frame.width) * frame.height * 3);
    for (unsigned y = 0; y < frame.height; ++y) {
        uint8_t* row = bgr.data() + size_t(y) * frame.width * 3;
        for (unsigned x = 0; x < frame.width; ++x) {
            const ScreenPixel& p = frame.At(x, y);
            row[3 * x] = p.blue;
            row[3 * x + 1] = p.green;
            row[3 * x + 2] = p.red;
        }
    }
    view = {bgr.data(), frame.width, frame.height, size_t(frame.width) * 3};
    return bgr;
}

// An uncompressed 24- or 32-bit BMP with the plain 40-byte header (what ScreenBmpBytes writes,
// so every stored frame) decoded here, as the module would (the fourth byte is ignored):
// showing the stored frames needs no module. False for any other BMP, left to the module.
bool DecodePlainBmp(const std::string& b, bool turn, ScreenFrame& frame) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = Le32(b, 10);
    const int32_t w = int32_t(Le32(b, 18)), h = int32_t(Le32(b, 22));
    const uint32_t bits = Le16(b, 28);
    if (Le32(b, 14) != 40 || Le16(b, 26) != 1 || Le32(b, 30) != 0 || (bits != 24 && bits != 32)) return false;
    if (w <= 0 || h == 0 || h == INT32_MIN || offset < 54) return false;
    const unsigned width = unsigned(w), height = unsigned(h < 0 ? -h : h);
    const size_t bytesPerPixel = bits / 8;
    const size_t rowBytes = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
    if (offset > b.size() || (b.size() - offset) / rowBytes < height) return false;
    std::vector<uint8_t> bgr(size_t(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned source = h < 0 ? y : height - 1 - y;  // positive height: rows from the bottom
        const auto* in = reinterpret_cast<const uint8_t*>(b.data()) + offset + size_t(source) * rowBytes;
        uint8_t* out = bgr.data() + size_t(y) * width * 3;
        for (unsigned x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    ConvertPicture(bgr.data(), width, height, size_t(width) * 3, turn, frame);
    return true;
}

// The extension of the name part, with its dot, lower-case; empty when there is none.
std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return {};  // ".name" is a name
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// A descriptor of a regular file opened for reading; -1 for anything else.
int OpenRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only the containers the page imports reach FFmpeg: a GIF ("GIF87a", "GIF89a"), an AVI
// ("RIFF" ... "AVI ") or an MP4 ("ftyp" at byte 4). Anything else (a playlist, a concat list,
// a text) is refused before FFmpeg could follow it or wait on it (a playlist is reloaded until
// the open time-out, 30 s).
bool IsVideoContainer(int fd) {
    unsigned char head[12] = {};
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) return false;
    auto at = [&](size_t offset, const char* text) {
        for (size_t i = 0; text[i]; ++i)
            if (head[offset + i] != static_cast<unsigned char>(text[i])) return false;
        return true;
    };
    return at(0, "GIF87a") || at(0, "GIF89a") || (at(0, "RIFF") && at(8, "AVI ")) || at(4, "ftyp");
}

}  // namespace

const char* ScreenFileStatusText(ScreenFileStatus status) {
    switch (status) {
    case ScreenFileStatus::Ok: return "ok";
    case ScreenFileStatus::Unreadable: return "unreadable";
    case ScreenFileStatus::TooLarge: return "too large";
    case ScreenFileStatus::NoFrames: return "no frames";
    case ScreenFileStatus::OverBudget: return "over budget";
    case ScreenFileStatus::UnknownExtension: return "unknown extension";
    case ScreenFileStatus::WriteFailed: return "write failed";
    }
    return "?";
}

bool PeekPictureSize(const std::string& b, unsigned& width, unsigned& height) {
    width = height = 0;
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0 && b.compare(12, 4, "IHDR") == 0) {
        width = Be32(b, 16);
        height = Be32(b, 20);
    } else if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
        if (!PeekJpegSize(b, width, height)) return false;
    } else if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        const uint32_t header = Le32(b, 14);
        if (header == 12) {
            width = Le16(b, 18);
            height = Le16(b, 20);
        } else {
            const int32_t w = int32_t(Le32(b, 18)), h = int32_t(Le32(b, 22));
            if (w <= 0 || h == 0 || h == INT32_MIN) return false;
            width = unsigned(w);
            height = unsigned(h < 0 ? -h : h);
        }
    } else {
        return false;
    }
    return width > 0 && height > 0;
}

ScreenFileStatus LoadScreenPicture(const std::string& path, bool turn, ScreenFrame& frame) {
    std::string bytes;
    if (ReadRegularFile(path, bytes, kMaxPictureFileBytes) != FileReadStatus::Ok) return ScreenFileStatus::Unreadable;
    unsigned width = 0, height = 0;
    if (!PeekPictureSize(bytes, width, height)) return ScreenFileStatus::Unreadable;
    if (uint64_t(width) * height > kMaxScreenPicturePixels) return ScreenFileStatus::TooLarge;
    ScreenFrame out = frame;
    if (!DecodePlainBmp(bytes, turn, out)) {
        const ScreenCodec* codec = Codec();
        if (!codec) return ScreenFileStatus::Unreadable;
        bool converted = false;
        const bool decoded = codec->decodePicture(bytes, [&](const ScreenCodecPicture& p) {
            ConvertPicture(p.data, p.width, p.height, p.stride, turn, out);
            converted = true;
        });
        if (!decoded || !converted) return ScreenFileStatus::Unreadable;
    }
    frame = std::move(out);
    return ScreenFileStatus::Ok;
}

ScreenVideoRead LoadScreenVideo(const std::string& path, bool turn, const ScreenFrame& blank, unsigned room,
                                std::vector<ScreenFrame>& frames) {
    ScreenVideoRead r;
    frames.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return r;
    const ScreenCodec* codec = IsVideoContainer(fd) ? Codec() : nullptr;
    if (!codec) {
        ::close(fd);
        return r;
    }
    // FFmpeg opens the descriptor's own name: nothing of the user's name is interpreted.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    std::vector<ScreenFrame> read;
    ScreenCodecResult result = ScreenCodecResult::Failed;
    try {
        result = codec->readVideo(name, kMaxScreenPicturePixels, r.framesPerSecond, [&](const ScreenCodecPicture& p) {
            ++r.framesRead;
            if (r.framesRead > room || !p.data) return false;
            ScreenFrame f = blank;
            ConvertPicture(p.data, p.width, p.height, p.stride, turn, f);
            read.push_back(std::move(f));
            return true;
        });
    } catch (...) {
        result = ScreenCodecResult::Failed;
    }
    ::close(fd);
    if (result == ScreenCodecResult::TooLarge) {
        r.status = ScreenFileStatus::TooLarge;
    } else if (result != ScreenCodecResult::Ok) {
        r.status = ScreenFileStatus::Unreadable;
    } else if (r.framesRead > room) {
        r.status = ScreenFileStatus::OverBudget;
    } else if (read.empty()) {
        r.status = ScreenFileStatus::NoFrames;
    } else {
        r.status = ScreenFileStatus::Ok;
        frames = std::move(read);
    }
    return r;
}

ScreenFileStatus ExportScreenPicture(const ScreenFrame& frame, std::string path, std::string* written) {
    if (Extension(path).empty()) path += ".png";
    if (written) *written = path;
    if (frame.width == 0 || frame.height == 0) return ScreenFileStatus::WriteFailed;
    const ScreenCodec* codec = Codec();
    if (!codec) return ScreenFileStatus::WriteFailed;
    ScreenCodecPicture view;
    const std::vector<uint8_t> bgr = FrameToBgr(frame, view);
    std::vector<uint8_t> bytes;
    switch (codec->encodePicture(Extension(path), view, bytes)) {
    case ScreenCodecResult::Ok: break;
    case ScreenCodecResult::UnknownExtension: return ScreenFileStatus::UnknownExtension;
    default: return ScreenFileStatus::WriteFailed;
    }
    std::string error;
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             &error)) {
        DebugOutput("screen picture export failed: " + error);
        return ScreenFileStatus::WriteFailed;
    }
    return ScreenFileStatus::Ok;
}

ScreenFileStatus ExportScreenVideo(const std::vector<ScreenFrame>& frames, std::string path, unsigned intervalMs,
                                   std::string* written) {
    const std::string ext = Extension(path);
    if (ext.empty()) path += ".avi";
    if (written) *written = path;
    if (!ext.empty() && ext != ".avi") return ScreenFileStatus::UnknownExtension;
    if (frames.empty() || frames[0].width == 0 || frames[0].height == 0) return ScreenFileStatus::WriteFailed;

    // The encoder writes a plain name of ours beside the target, renamed over it at the end:
    // the user's name is never parsed as a pattern or URL, and a failed export leaves an old
    // file as it was.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return ScreenFileStatus::WriteFailed;
    const std::filesystem::path temp =
        target.parent_path() /
        (".quorix-video-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".avi");
    const double fps = 1000.0 / double(std::max(intervalMs, 1u));
    bool ok = false;
    if (const ScreenCodec* codec = Codec()) {
        std::vector<uint8_t> bgr;  // the frame being written
        try {
            ok = codec->writeVideo(temp.string(), fps, frames[0].width, frames[0].height, frames.size(),
                                   [&](size_t i) {
                                       ScreenCodecPicture view;
                                       bgr = FrameToBgr(frames[i], view);
                                       return view;
                                   });
        } catch (...) {
            ok = false;
        }
    }
    if (ok) {
        struct stat st {};
        ok = ::stat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    }
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::filesystem::remove(temp, ec);
        DebugOutput("screen video export failed");
        return ScreenFileStatus::WriteFailed;
    }
    return ScreenFileStatus::Ok;
}

}  // namespace quorix
