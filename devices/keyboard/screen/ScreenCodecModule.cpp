// The picture/video module: OpenCV behind the ScreenCodec table. Built as its own shared
// module (devices/CMakeLists.txt), never linked into the program; ScreenPicture.cpp loads it.

#include "devices/keyboard/screen/ScreenCodec.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace quorix {

namespace {

// Any 8-bit decoded matrix as BGR; false for other depths or channel counts.
bool ToBgr(const cv::Mat& decoded, cv::Mat& bgr) {
    if (decoded.empty() || decoded.depth() != CV_8U) return false;
    // A 3-channel result is assigned as is, so bgr shares the decoded buffer. Grey and BGRA are
    // converted into a new BGR buffer.
    if (decoded.channels() == 3)
        bgr = decoded;
    else if (decoded.channels() == 1)
        cv::cvtColor(decoded, bgr, cv::COLOR_GRAY2BGR);
    else if (decoded.channels() == 4)
        cv::cvtColor(decoded, bgr, cv::COLOR_BGRA2BGR);
    else
        return false;
    return true;
}

ScreenCodecPicture View(const cv::Mat& bgr) {
    // The view points at row 0, with step[0] as the stride, so padded rows are described
    // correctly. It lives only as long as bgr.
    return {bgr.ptr<uint8_t>(0), unsigned(bgr.cols), unsigned(bgr.rows), bgr.step[0]};
}

// A matrix over the caller's pixels (no copy).
cv::Mat Wrap(const ScreenCodecPicture& p) {
    // cv::Mat takes a non-const pointer. imencode and VideoWriter::write take the matrix as input
    // only.
    return cv::Mat(int(p.height), int(p.width), CV_8UC3, const_cast<uint8_t*>(p.data), p.stride);
}

bool DecodePicture(const std::string& bytes, const std::function<void(const ScreenCodecPicture&)>& take) {
    try {
        // A 1 x N byte matrix over the string, as imdecode expects. bgr is local, so the view
        // handed to take is valid only during that call.
        const cv::Mat raw(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
        cv::Mat bgr;
        if (!ToBgr(cv::imdecode(raw, cv::IMREAD_COLOR), bgr)) return false;
        take(View(bgr));
        return true;
    } catch (...) {
        return false;
    }
}

ScreenCodecResult ReadVideo(const std::string& name, uint64_t maxPixels, double& framesPerSecond,
                            const std::function<bool(const ScreenCodecPicture&)>& take) {
    try {
        cv::VideoCapture capture;
        if (!capture.open(name, cv::CAP_FFMPEG)) return ScreenCodecResult::Failed;
        const double w = capture.get(cv::CAP_PROP_FRAME_WIDTH), h = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
        // A negative frame rate reported by the capture is passed on as 0.
        framesPerSecond = std::max(capture.get(cv::CAP_PROP_FPS), 0.0);
        // The size check uses the width and height the file declares, before any frame is read.
        if (w * h > double(maxPixels)) return ScreenCodecResult::TooLarge;
        cv::Mat picture, bgr;
        while (capture.read(picture)) {
            // A frame that is not 8-bit reaches take as an empty picture with null data. A false
            // from take ends reading but still returns Ok.
            if (!take(ToBgr(picture, bgr) ? View(bgr) : ScreenCodecPicture{})) break;
        }
        capture.release();
        return ScreenCodecResult::Ok;
    } catch (...) {
        return ScreenCodecResult::Failed;
    }
}

ScreenCodecResult EncodePicture(const std::string& extension, const ScreenCodecPicture& picture,
                                std::vector<uint8_t>& bytes) {
    try {
        if (!cv::haveImageWriter(extension)) return ScreenCodecResult::UnknownExtension;
        return cv::imencode(extension, Wrap(picture), bytes) ? ScreenCodecResult::Ok : ScreenCodecResult::Failed;
    } catch (...) {
        // Any exception while encoding, including one from an extension OpenCV rejects, is
        // reported as UnknownExtension.
        return ScreenCodecResult::UnknownExtension;
    }
}

bool WriteVideo(const std::string& path, double framesPerSecond, unsigned width, unsigned height, size_t count,
                const std::function<ScreenCodecPicture(size_t)>& frame) {
    try {
        cv::VideoWriter writer;
        // Opens an FFmpeg writer with the XVID code and colour frames of the given size; an open
        // failure returns false before frame(0) is asked for.
        if (!writer.open(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), framesPerSecond,
                         cv::Size(int(width), int(height)), true))
            return false;
        bool ok = true;
        for (size_t i = 0; i < count; ++i) {
            const ScreenCodecPicture p = frame(i);
            // A null picture or one of another size stops the write. The frames written so far
            // stay in the file, but the result is false.
            if (!p.data || p.width != width || p.height != height) {
                ok = false;
                break;
            }
            writer.write(Wrap(p));
        }
        writer.release();
        return ok;
    } catch (...) {
        return false;
    }
}

// One static table; the exported function returns its address, so it stays valid while the module
// is loaded.
const ScreenCodec kCodec{kScreenCodecAbi, DecodePicture, ReadVideo, EncodePicture, WriteVideo};

}  // namespace

}  // namespace quorix

extern "C" __attribute__((visibility("default"))) const quorix::ScreenCodec* QuorixScreenCodec() {
    return &quorix::kCodec;
}
