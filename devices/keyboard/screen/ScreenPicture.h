#pragma once
// Pictures and videos in and out of screen frames. The decoding and encoding is OpenCV's, in
// the picture/video module (ScreenCodec.h) loaded on the first call that needs it; the
// program's own stored frames (plain BMPs) are read without it.
//
// Every path is a UTF-8 name of a local file. Pictures are read whole as bytes and decoded
// from memory; videos are opened through the descriptor of a file we opened ourselves, so a
// name holding "%" or ":" is always that file, never a numbered sequence or a URL.

#include "devices/keyboard/screen/ScreenModel.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorix {

enum class ScreenFileStatus {
    Ok,
    Unreadable,        // no such regular file, or it cannot be read or decoded
    TooLarge,          // more than 64 megapixels (refused before decoding)
    NoFrames,          // a video that opens but gives no frame
    OverBudget,        // a video with more frames than the budget leaves room for
    UnknownExtension,  // an export name whose extension no writer takes
    WriteFailed,       // the export could not be written; an old file stays as it was
};

const char* ScreenFileStatusText(ScreenFileStatus status);

// The width and height a PNG, JPEG or BMP header declares. False for anything else.
bool PeekPictureSize(const std::string& bytes, unsigned& width, unsigned& height);

// Decodes a picture file into `frame` (ConvertPicture: turned when `turn`, scaled to the
// frame's size, flag 1). `frame` is left as it was on any failure.
ScreenFileStatus LoadScreenPicture(const std::string& path, bool turn, ScreenFrame& frame);

struct ScreenVideoRead {
    ScreenFileStatus status = ScreenFileStatus::Unreadable;
    unsigned framesRead = 0;  // frames decoded (at most room + 1)
    double framesPerSecond = 0;  // as the file declares it; 0 when it does not
};

// Decodes the frames of a video or animated GIF, at most `room` of them: each becomes a copy
// of `blank` with the picture converted into it. Decoding stops at room + 1 frames; a video
// that has more than `room` gives OverBudget and `frames` stays empty.
ScreenVideoRead LoadScreenVideo(const std::string& path, bool turn, const ScreenFrame& blank, unsigned room,
                                std::vector<ScreenFrame>& frames);

// Writes the frame as a picture, the format chosen by the extension (".png" added when the
// name has none). `written` receives the name used.
ScreenFileStatus ExportScreenPicture(const ScreenFrame& frame, std::string path, std::string* written = nullptr);

// Writes the frames as an AVI (XVID) at 1000 / intervalMs frames per second (".avi" added
// when the name has none; another extension is refused). The file appears whole or not at all.
ScreenFileStatus ExportScreenVideo(const std::vector<ScreenFrame>& frames, std::string path, unsigned intervalMs,
                                   std::string* written = nullptr);

}  // namespace quorix
