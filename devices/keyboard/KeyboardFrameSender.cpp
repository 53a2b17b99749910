#include "devices/keyboard/KeyboardFrameSender.h"

#include "link/DeviceLink.h"

#include <chrono>

namespace quorix {

CKeyboardFrameSender::CKeyboardFrameSender(DeviceLink& link) : link_(link) {
    send_ = [this](const std::vector<uint8_t>& frame) { return link_.WriteLightFrame(frame.data(), frame.size()); };
}

CKeyboardFrameSender::~CKeyboardFrameSender() { Stop(); }

void CKeyboardFrameSender::Start() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void CKeyboardFrameSender::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stop_ = true;
        running_ = false;
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

bool CKeyboardFrameSender::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CKeyboardFrameSender::Submit(std::vector<uint8_t> frame) {
    {
        std::lock_guard lock(mutex_);
        ++stats_.submitted;
        if (!pending_ && !sending_ && frame == last_) {
            ++stats_.unchanged;
            return;
        }
        if (pending_) ++stats_.replaced;
        next_ = std::move(frame);
        pending_ = true;
    }
    wake_.notify_all();
}

void CKeyboardFrameSender::ForgetLastFrame() {
    std::lock_guard lock(mutex_);
    last_.clear();
}

CKeyboardFrameSender::Stats CKeyboardFrameSender::GetStats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

bool CKeyboardFrameSender::WaitIdle(int guardMs) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return !pending_ && !sending_; });
}

void CKeyboardFrameSender::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stop_ || pending_; });
        if (stop_) break;
        std::vector<uint8_t> frame = std::move(next_);
        pending_ = false;
        if (frame == last_) {  // a newer frame went back to what the device shows
            ++stats_.unchanged;
            wake_.notify_all();
            continue;
        }
        sending_ = true;
        lock.unlock();
        const int result = send_(frame);
        lock.lock();
        sending_ = false;
        if (result == 1) {
            ++stats_.sent;
            last_ = std::move(frame);
        } else {
            ++stats_.failed;
            last_.clear();
            // Rest before the next attempt; a stop ends the rest at once.
            wake_.wait_for(lock, std::chrono::milliseconds(failureRestMs_), [&] { return stop_; });
        }
        wake_.notify_all();
        if (stop_) break;
    }
    sending_ = false;
    wake_.notify_all();
}

}  // namespace quorix
