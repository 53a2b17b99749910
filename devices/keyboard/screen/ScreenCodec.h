#pragma once
// What the picture/video module (libquorix_screen_codec.so, the only OpenCV user) offers.
// OpenCV, FFmpeg and the codecs they pull in cost some 15 MB of private memory from the
// moment they are mapped, so the program loads the module on the first import or export
// (ScreenPicture.cpp), not at start. Both sides are built together from this tree: the
// table may pass C++ types; kScreenCodecAbi changes with any change to it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorix {

inline constexpr unsigned kScreenCodecAbi = 1;

// A decoded picture in blue, green, red order: `height` rows of width * 3 bytes, `stride`
// bytes apart. Valid only during the call it is handed to; data is null for a picture the
// module could not turn into 8-bit colour.
struct ScreenCodecPicture {
    const uint8_t* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    size_t stride = 0;
};

enum class ScreenCodecResult { Ok, Failed, TooLarge, UnknownExtension };

struct ScreenCodec {
    unsigned abi = kScreenCodecAbi;
    // Decodes picture bytes; `take` receives the picture (false: nothing decoded).
    bool (*decodePicture)(const std::string& bytes, const std::function<void(const ScreenCodecPicture&)>& take);
    // Reads the video that `name` opens (FFmpeg only), handing each frame to `take` until it
    // returns false or the video ends. `framesPerSecond` gets what the file declares (or 0).
    // TooLarge, before any frame, when a frame has more than `maxPixels` pixels.
    ScreenCodecResult (*readVideo)(const std::string& name, uint64_t maxPixels, double& framesPerSecond,
                                   const std::function<bool(const ScreenCodecPicture&)>& take);
    // Encodes one picture in the format of `extension` (".png", with its dot, lower-case).
    ScreenCodecResult (*encodePicture)(const std::string& extension, const ScreenCodecPicture& picture,
                                       std::vector<uint8_t>& bytes);
    // Writes `count` frames of width x height as an AVI (XVID) to `path`; `frame(i)` gives each
    // (a frame of another size ends the write as failed).
    bool (*writeVideo)(const std::string& path, double framesPerSecond, unsigned width, unsigned height,
                       size_t count, const std::function<ScreenCodecPicture(size_t)>& frame);
};

}  // namespace quorix

// The module's one exported symbol.
extern "C" const quorix::ScreenCodec* QuorixScreenCodec();
