#include "devices/keyboard/KeyboardFrameSender.h"
#include "platform/ThreadName.h"

#include "link/DeviceLink.h"

#include <chrono>

namespace quorix {

namespace {
// After a frame lost a packet: look again this often until the link is free.
constexpr auto kDroppedRetryWait = std::chrono::milliseconds(5);
}  // namespace

CKeyboardFrameSender::CKeyboardFrameSender(DeviceLink& link) : link_(link) {
    send_ = [this](const std::vector<uint8_t>& frame) { return link_.WriteLightFrame(frame.data(), frame.size()); };
    dropCount_ = [this] { return link_.DroppedLightPackets(); };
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
    idle_.notify_all();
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

void CKeyboardFrameSender::Invalidate() {
    std::lock_guard lock(mutex_);
    last_.clear();
    ++generation_;
}

CKeyboardFrameSender::Stats CKeyboardFrameSender::GetStats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

bool CKeyboardFrameSender::WaitIdle(int guardMs) const {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return !pending_ && !sending_; });
}

void CKeyboardFrameSender::SendHere(std::vector<uint8_t> frame) {
    std::unique_lock lock(mutex_);
    if (!running_ || pending_ || sending_ || resting_) {
        // The thread is at work (or stopped): the frame waits for it as a submitted one.
        lock.unlock();
        Submit(std::move(frame));
        return;
    }
    ++stats_.submitted;
    if (frame == last_) {
        ++stats_.unchanged;
        return;
    }
    SendLocked(lock, std::move(frame));
    // Only a frame that came meanwhile needs the thread: waking it for nothing costs a wake-up.
    if (pending_) wake_.notify_all();
    idle_.notify_all();
}

void CKeyboardFrameSender::SendLocked(std::unique_lock<std::mutex>& lock, std::vector<uint8_t> frame) {
    sending_ = true;
    const uint64_t generation = generation_;
    lock.unlock();
    const uint64_t dropsBefore = dropCount_();
    const int result = send_(frame);
    const bool whole = dropCount_() == dropsBefore;
    lock.lock();
    sending_ = false;
    if (result == 1 && whole) {
        ++stats_.sent;
        // Invalidated while on its way: what the device shows is not known.
        if (generation == generation_) last_ = std::move(frame);
        else last_.clear();
    } else if (result == 1) {
        // A packet was skipped: the frame goes again once the link is free, unless a newer
        // one has come meanwhile.
        ++stats_.dropped;
        last_.clear();
        if (!pending_) {
            next_ = std::move(frame);
            pending_ = true;
        }
        resting_ = true;
        do {
            wake_.wait_for(lock, kDroppedRetryWait, [&] { return stop_; });
        } while (!stop_ && link_.Busy());
        resting_ = false;
    } else {
        ++stats_.failed;
        last_.clear();
        // Rest before the next attempt; a stop ends the rest at once.
        resting_ = true;
        wake_.wait_for(lock, std::chrono::milliseconds(failureRestMs_), [&] { return stop_; });
        resting_ = false;
    }
}

void CKeyboardFrameSender::Run() {
    NameThisThread("quorix-frames");
    std::unique_lock lock(mutex_);
    while (true) {
        // Not while SendHere sends or rests on another thread: one frame at a time.
        wake_.wait(lock, [&] { return stop_ || (pending_ && !sending_ && !resting_); });
        if (stop_) break;
        std::vector<uint8_t> frame = std::move(next_);
        pending_ = false;
        if (frame == last_) {  // a newer frame went back to what the device shows
            ++stats_.unchanged;
            idle_.notify_all();
            continue;
        }
        SendLocked(lock, std::move(frame));
        idle_.notify_all();
        if (stop_) break;
    }
    sending_ = false;
    idle_.notify_all();
}

}  // namespace quorix
