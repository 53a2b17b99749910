#include "devices/keyboard/screen/ScreenPicture.h"

#include "platform/DebugSink.h"
#include "platform/AtomicFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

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

// The frame's colours as an 8-bit BGR matrix.
cv::Mat FrameToMat(const ScreenFrame& frame) {
    cv::Mat mat(int(frame.height), int(frame.width), CV_8UC3);
    for (unsigned y = 0; y < frame.height; ++y) {
        uint8_t* row = mat.ptr<uint8_t>(int(y));
        for (unsigned x = 0; x < frame.width; ++x) {
            const ScreenPixel& p = frame.At(x, y);
            row[3 * x] = p.blue;
            row[3 * x + 1] = p.green;
            row[3 * x + 2] = p.red;
        }
    }
    return mat;
}

// Converts a decoded matrix (any channel count) into the frame.
bool MatToFrame(const cv::Mat& decoded, bool turn, ScreenFrame& frame) {
    if (decoded.empty() || decoded.depth() != CV_8U) return false;
    cv::Mat bgr;
    if (decoded.channels() == 3)
        bgr = decoded;
    else if (decoded.channels() == 1)
        cv::cvtColor(decoded, bgr, cv::COLOR_GRAY2BGR);
    else if (decoded.channels() == 4)
        cv::cvtColor(decoded, bgr, cv::COLOR_BGRA2BGR);
    else
        return false;
    ConvertPicture(bgr.ptr<uint8_t>(0), unsigned(bgr.cols), unsigned(bgr.rows), bgr.step[0], turn, frame);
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
    try {
        const cv::Mat raw(1, int(bytes.size()), CV_8UC1, bytes.data());
        const cv::Mat decoded = cv::imdecode(raw, cv::IMREAD_COLOR);
        ScreenFrame out = frame;
        if (!MatToFrame(decoded, turn, out)) return ScreenFileStatus::Unreadable;
        frame = std::move(out);
        return ScreenFileStatus::Ok;
    } catch (...) {
        return ScreenFileStatus::Unreadable;
    }
}

ScreenVideoRead LoadScreenVideo(const std::string& path, bool turn, const ScreenFrame& blank, unsigned room,
                                std::vector<ScreenFrame>& frames) {
    ScreenVideoRead r;
    frames.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return r;
    if (!IsVideoContainer(fd)) {
        ::close(fd);
        return r;
    }
    // FFmpeg opens the descriptor's own name: nothing of the user's name is interpreted.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    try {
        cv::VideoCapture capture;
        if (!capture.open(name, cv::CAP_FFMPEG)) {
            ::close(fd);
            return r;
        }
        const double w = capture.get(cv::CAP_PROP_FRAME_WIDTH), h = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
        r.framesPerSecond = std::max(capture.get(cv::CAP_PROP_FPS), 0.0);
        if (w * h > double(kMaxScreenPicturePixels)) {
            ::close(fd);
            r.status = ScreenFileStatus::TooLarge;
            return r;
        }
        cv::Mat picture;
        std::vector<ScreenFrame> read;
        while (r.framesRead <= room && capture.read(picture)) {
            ++r.framesRead;
            if (r.framesRead > room) break;
            ScreenFrame f = blank;
            if (!MatToFrame(picture, turn, f)) break;
            read.push_back(std::move(f));
        }
        capture.release();
        ::close(fd);
        if (r.framesRead > room) {
            r.status = ScreenFileStatus::OverBudget;
        } else if (read.empty()) {
            r.status = ScreenFileStatus::NoFrames;
        } else {
            r.status = ScreenFileStatus::Ok;
            frames = std::move(read);
        }
        return r;
    } catch (...) {
        ::close(fd);
        frames.clear();
        r.status = ScreenFileStatus::Unreadable;
        return r;
    }
}

ScreenFileStatus ExportScreenPicture(const ScreenFrame& frame, std::string path, std::string* written) {
    if (Extension(path).empty()) path += ".png";
    if (written) *written = path;
    if (frame.width == 0 || frame.height == 0) return ScreenFileStatus::WriteFailed;
    const std::string ext = Extension(path);
    std::vector<uint8_t> bytes;
    try {
        if (!cv::haveImageWriter(ext)) return ScreenFileStatus::UnknownExtension;
        if (!cv::imencode(ext, FrameToMat(frame), bytes)) return ScreenFileStatus::WriteFailed;
    } catch (...) {
        return ScreenFileStatus::UnknownExtension;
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
    try {
        cv::VideoWriter writer;
        ok = writer.open(temp.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), fps,
                         cv::Size(int(frames[0].width), int(frames[0].height)), true);
        if (ok) {
            for (const ScreenFrame& f : frames) {
                if (f.width != frames[0].width || f.height != frames[0].height) {
                    ok = false;
                    break;
                }
                writer.write(FrameToMat(f));
            }
            writer.release();
        }
    } catch (...) {
        ok = false;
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
