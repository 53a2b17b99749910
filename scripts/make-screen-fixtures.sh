#!/usr/bin/env bash
# Makes the small videos the keyboard screen tests import: three 32 x 16 frames, solid red,
# green and blue, as an animated GIF (ImageMagick) and an MP4 (MPEG-4 part 2, through
# OpenCV's FFmpeg writer). Run once; the files are committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../tests/devices/data/screen"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

convert -size 32x16 xc:'#FF0000' xc:'#00FF00' xc:'#0000FF' -set delay 10 -loop 0 "$out/three.gif"

cat > "$work/mp4.cpp" <<'CPP'
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
int main(int, char** argv) {
    cv::VideoWriter w(argv[1], cv::CAP_FFMPEG, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 10, cv::Size(32, 16));
    if (!w.isOpened()) return 1;
    const cv::Scalar colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // blue, green, red order
    for (const cv::Scalar& c : colours) w.write(cv::Mat(16, 32, CV_8UC3, c));
    return 0;
}
CPP
g++ -std=c++17 -I/usr/include/opencv4 "$work/mp4.cpp" -o "$work/mp4" -lopencv_videoio -lopencv_core
"$work/mp4" "$out/three.mp4"
ls -l "$out"
