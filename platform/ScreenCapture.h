#pragma once
// The average colour of the 100 x 100 square at the centre of the screen, sampled off the
// caller's thread at most about 30 times a second. On X11 each sample is one XGetImage on a
// display connection of the capture's own; where the session cannot be captured (Wayland,
// no display) the colour stays black, the reason is kept for the page and written once to
// the debug output, and the capture thread ends instead of retrying.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorix {

struct ScreenColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const ScreenColour&) const = default;
};

class CScreenCapture {
public:
    // One sample: the colour, or nothing with the reason in *why (the capture then stops).
    using Sampler = std::function<std::optional<ScreenColour>(std::string* why)>;
    static constexpr int kSide = 100;            // the square's side in pixels
    static constexpr int kMinIntervalMs = 33;    // at most about 30 samples a second

    // sampler: null for the session's own screen (X11).
    explicit CScreenCapture(Sampler sampler = nullptr, int intervalMs = kMinIntervalMs);
    ~CScreenCapture();
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    // Start sampling (nothing when running, or when the screen was found not capturable).
    void Start();
    // Stop and wait for the thread (at most one sample's time).
    void Stop();
    bool IsRunning() const;
    // The last average colour; black before the first sample and where nothing can be captured.
    ScreenColour Colour() const;
    // Why the screen cannot be captured; empty while it can.
    std::string Unavailable() const;
    uint64_t Samples() const { return samples_.load(std::memory_order_relaxed); }

    // The session's own sampler: X11 when the session offers it.
    static Sampler SessionSampler();
    // The mean of red, green and blue over the pixels of a 32-bit image (0xXXRRGGBB).
    static ScreenColour Average(const uint32_t* pixels, int count);

private:
    void Run();

    Sampler sampler_;
    int intervalMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    bool running_ = false;
    std::string unavailable_;
    std::atomic<uint32_t> colour_{0};
    std::atomic<uint64_t> samples_{0};
};

}  // namespace quorix
