// The keyboard screen: per-frame costs of the device format and of turning a decoded
// 1920 x 1080 picture into a 240 x 135 frame, and a whole upload against the simulated
// keyboard at USB timing compared with its floor (two reports of 1 ms per 0x21 packet plus
// the 500 ms pause after the first one).

#include "devices/keyboard/screen/ScreenFrameList.h"
#include "devices/keyboard/screen/ScreenModel.h"
#include "devices/keyboard/screen/ScreenPicture.h"
#include "devices/keyboard/screen/ScreenUpload.h"
#include "link/DeviceLink.h"
#include "sim/SimBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace quorix {
namespace {

ScreenFrame Gradient(unsigned w, unsigned h) {
    ScreenFrame f(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) f.At(x, y) = ScreenPixel{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 1};
    return f;
}

void BM_ScreenDeviceFormatPerFrame(benchmark::State& state) {
    const ScreenFrame frame = Gradient(240, 135);
    std::vector<uint8_t> out;
    out.reserve(PaddedFrameBytes(240, 135));
    for (auto _ : state) {
        out.clear();
        AppendDeviceFrame(frame, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScreenDeviceFormatPerFrame);

// A decoded 1920 x 1080 picture (as the decoder hands it over) into a frame; arg 1: rotated.
void BM_ScreenPictureToFrame1080p(benchmark::State& state) {
    const unsigned w = 1920, h = 1080;
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 7);
    const bool turn = state.range(0) != 0;
    ScreenFrame frame(turn ? 135 : 240, turn ? 240 : 135);
    for (auto _ : state) {
        ConvertPicture(bgr.data(), w, h, size_t(w) * 3, turn, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_ScreenPictureToFrame1080p)->Arg(0)->Arg(1);

// The same from a PNG file: reading, decoding and converting.
void BM_ScreenPictureFile1080p(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "quorix-screen-bench.png").string();
    if (ExportScreenPicture(Gradient(1920, 1080), path) != ScreenFileStatus::Ok) {
        state.SkipWithError("could not write the picture");
        return;
    }
    ScreenFrame frame(240, 135);
    for (auto _ : state) {
        if (LoadScreenPicture(path, false, frame) != ScreenFileStatus::Ok) state.SkipWithError("could not read");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ScreenPictureFile1080p)->Unit(benchmark::kMillisecond);

// A whole upload (0x01 to 0x02) of `frames` 240 x 135 frames at USB timing, with the real
// 500 ms pause. Counters: the floor and time / floor.
void BM_ScreenUploadUsb(benchmark::State& state) {
    const unsigned frames = unsigned(state.range(0));
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::KeyboardWired);
    sim->SetTrafficLimit(0);
    DeviceLink link(sim);
    link.ChannelA().Open(SimBackend::CommandPath(SimProduct::KeyboardWired), true, true, true, false);
    link.SetConnectionType(1);
    link.SetOpen(true);
    sim->SetTiming(SimProduct::KeyboardWired, SimTiming::Usb);
    ScreenUploadJob job;
    job.data = DeviceFrames(std::vector<ScreenFrame>(frames, Gradient(240, 135)));
    job.frameCount = frames;
    const double packets = double((job.data.size() + 55) / 56);
    const double floorMs = packets * 2 + 500;
    // What one single-report command really takes on this machine (the simulator's 1 ms
    // waits overshoot on a loaded system): the floor measured the same way.
    uint8_t status[64];
    const auto baselineStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) link.ReadStatus(0, 6, status);
    const double commandMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - baselineStart).count() / 100;
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ScreenUploadResult r = UploadScreenFrames(link, job);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!r.Ok()) state.SkipWithError("upload failed");
    }
    state.counters["packets"] = packets;
    state.counters["floor_ms"] = floorMs;
    state.counters["ms"] = ms;
    state.counters["x_floor"] = ms / floorMs;
    state.counters["command_ms"] = commandMs;
    state.counters["x_measured_floor"] = ms / (packets * commandMs + 500);
}
BENCHMARK(BM_ScreenUploadUsb)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorix
