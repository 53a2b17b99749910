#pragma once
// A capture backend for tests: it reports what the test feeds, on the test's thread (Feed)
// or on its own thread (FeedLoop, until stopped), can refuse to start and counts starts.

#include "editors/audio/AudioCaptureBackend.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quorix {

class FakeCaptureBackend : public AudioCaptureBackend {
public:
    struct Shared {
        std::atomic<int> starts{0};
        std::atomic<int> stops{0};
        std::atomic<bool> refuse{false};
        std::atomic<bool> running{false};
        // Bytes the capture thread repeats while running (FeedLoop); empty: it sends nothing.
        std::mutex loopLock;
        std::vector<uint8_t> loopBytes;
    };

    explicit FakeCaptureBackend(std::shared_ptr<Shared> shared = std::make_shared<Shared>()) : shared_(std::move(shared)) {}
    ~FakeCaptureBackend() override { Stop(1000); }

    std::string Name() const override { return "fake"; }
    bool Start(std::shared_ptr<AudioCaptureSink> sink) override;
    bool Stop(int waitMs) override;
    bool Running() const override { return shared_->running; }

    // While started: bytes (null: a hole) to the sink on the caller's thread.
    void Feed(const uint8_t* bytes, size_t count);
    void Status(CaptureStatus status, const std::string& detail);
    // Starts a thread that sends `bytes` to the sink every millisecond until Stop.
    void FeedLoop(std::vector<uint8_t> bytes);
    Shared& State() { return *shared_; }

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<AudioCaptureSink> sink_;
    std::thread loop_;
    std::shared_ptr<std::atomic<bool>> loopStop_;
};

}  // namespace quorix
