#include "editors/audio/FakeCaptureBackend.h"

#include <chrono>

namespace quorix {

bool FakeCaptureBackend::Start(std::shared_ptr<AudioCaptureSink> sink) {
    if (shared_->running || shared_->refuse || !sink) return false;
    sink_ = std::move(sink);
    shared_->running = true;
    ++shared_->starts;
    sink_->OnCaptureStatus(CaptureStatus::Streaming, "fake");
    return true;
}

bool FakeCaptureBackend::Stop(int /*waitMs*/) {
    if (loop_.joinable()) {
        loopStop_->store(true);
        loop_.join();
    }
    if (!shared_->running) return true;
    shared_->running = false;
    ++shared_->stops;
    sink_.reset();
    return true;
}

void FakeCaptureBackend::Feed(const uint8_t* bytes, size_t count) {
    if (shared_->running && sink_) sink_->OnCaptureData(bytes, count);
}

void FakeCaptureBackend::Status(CaptureStatus status, const std::string& detail) {
    if (shared_->running && sink_) sink_->OnCaptureStatus(status, detail);
}

void FakeCaptureBackend::FeedLoop(std::vector<uint8_t> bytes) {
    if (!shared_->running || loop_.joinable()) return;
    loopStop_ = std::make_shared<std::atomic<bool>>(false);
    loop_ = std::thread([sink = sink_, stop = loopStop_, bytes = std::move(bytes)] {
        while (!stop->load()) {
            sink->OnCaptureData(bytes.data(), bytes.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

}  // namespace quorix
