#include "editors/hook/SimHookBackend.h"

namespace quorix {

SimHookBackend::~SimHookBackend() { Stop(); }

bool SimHookBackend::Start(HookBackendSink* sink, bool keyboard, bool mouse) {
    Stop();
    if (!sink || (!keyboard && !mouse)) return false;
    std::lock_guard lock(mutex_);
    if (keyboard && refuse_) return false;
    sink_ = sink;
    running_ = true;
    stopping_ = false;
    queue_.clear();
    if (keyboard) {
        grabbed_ = true;
        ++grabs_;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimHookBackend::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    running_ = false;
    queue_.clear();
    sink_ = nullptr;
    if (grabbed_) {
        grabbed_ = false;
        ++releases_;
    }
    cv_.notify_all();
}

void SimHookBackend::ReleaseGrab() {
    std::lock_guard lock(mutex_);
    if (!grabbed_) return;
    grabbed_ = false;
    ++releases_;
}

bool SimHookBackend::HasGrab() const {
    std::lock_guard lock(mutex_);
    return grabbed_;
}

bool SimHookBackend::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int SimHookBackend::GrabCount() const {
    std::lock_guard lock(mutex_);
    return grabs_;
}

int SimHookBackend::ReleaseCount() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

int SimHookBackend::SwallowedCount() const {
    std::lock_guard lock(mutex_);
    return swallowed_;
}

void SimHookBackend::Inject(const Event& event) {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || stopping_) return;
        queue_.push_back(event);
    }
    cv_.notify_all();
}

void SimHookBackend::Flush() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !running_ || stopping_ || (queue_.empty() && !busy_); });
}

void SimHookBackend::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Event e = queue_.front();
        queue_.pop_front();
        busy_ = true;
        HookBackendSink* sink = sink_;
        lock.unlock();
        bool swallow = false;
        if (e.kind == Event::Key) swallow = sink->OnBackendKey(e.code, e.down);
        else if (e.kind == Event::Button)
            sink->OnBackendButtonInWindow(static_cast<HookButton>(e.code), e.down, e.x, e.y, e.window, e.windowX,
                                          e.windowY);
        else sink->OnBackendIdle();
        lock.lock();
        if (swallow) ++swallowed_;
        busy_ = false;
        cv_.notify_all();
    }
}

}  // namespace quorix
