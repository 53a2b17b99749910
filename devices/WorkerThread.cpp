/*
 * Implements the stop event as a flag, a mutex and a condition variable held through a shared
 * pointer, so every copy of an event shares one state. The worker thread is built on it. Start
 * gives the body a copy of a fresh event and a shared Run record, which the thread marks finished
 * when the body returns; IsRunning reads that mark. Stop sets the event, calls the wake function
 * and waits on the Run's condition for the mark. It then joins, or after a time-out joins or
 * detaches, and finally drops the Run.
 */
#include "devices/WorkerThread.h"

#include "platform/DebugSink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorix {

struct StopEvent::State {
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool set = false;
};

StopEvent::StopEvent() : state_(std::make_shared<State>()) {}

void StopEvent::Set() {
    {
        std::lock_guard lock(state_->mutex);
        // The flag changes under the lock, so a waiter's predicate cannot miss it; the notify
        // follows once the lock is released.
        state_->set = true;
    }
    state_->cv.notify_all();
}

void StopEvent::Reset() {
    std::lock_guard lock(state_->mutex);
    state_->set = false;
}

bool StopEvent::IsSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->set;
}

bool StopEvent::Wait(int timeoutMs) const {
    std::unique_lock lock(state_->mutex);
    // A negative timeout waits until the event is set, with no limit.
    if (timeoutMs < 0) {
        state_->cv.wait(lock, [&] { return state_->set; });
        return true;
    }
    return state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->set; });
}

// One run of a body. Shared with the thread so that a detached thread never touches a
// freed WorkerThread.
struct WorkerThread::Run {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::thread thread;
};

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start(std::function<void(const StopEvent&)> body) {
    if (IsRunning()) return false;
    // A body that returned by itself leaves a joinable thread; it must be joined before the Run is
    // replaced, since destroying a joinable std::thread terminates the program.
    if (run_ && run_->thread.joinable()) run_->thread.join();  // ended on its own
    // A new state rather than Reset, so a detached body from an earlier run, which holds the old
    // event, still sees it set.
    event_ = StopEvent();
    auto run = std::make_shared<Run>();
    StopEvent event = event_;
    run->thread = std::thread([run, event, body = std::move(body)] {
        body(event);
        {
            std::lock_guard lock(run->mutex);
            run->finished = true;
        }
        run->cv.notify_all();
    });
    run_ = std::move(run);
    return true;
}

bool WorkerThread::IsRunning() const {
    if (!run_) return false;
    std::lock_guard lock(run_->mutex);
    return !run_->finished;
}

WorkerThread::StopResult WorkerThread::Stop(int waitMs, const std::function<void()>& wake) {
    if (!run_) return StopResult::NotRunning;
    event_.Set();
    if (wake) wake();
    bool ended;
    {
        std::unique_lock lock(run_->mutex);
        // A negative wait counts as 0, so Stop then only tests whether the body has already
        // finished.
        ended = run_->cv.wait_for(lock, std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs),
                                  [&] { return run_->finished; });
    }
    StopResult result;
    if (ended) {
        if (run_->thread.joinable()) run_->thread.join();
        DebugOutput(kStopTextEnded);
        result = StopResult::Ended;
    } else {
        DebugOutput(kStopTextTimeout);
        // Cannot be killed safely. A body that uses its owner is waited for; any other is left
        // to finish on its own (its state stays alive).
        if (run_->thread.joinable()) {
            if (joinAfterTimeout_) run_->thread.join();
            else run_->thread.detach();
        }
        result = StopResult::TimedOut;
    }
    // Dropping the Run makes IsRunning false even for a detached thread, whose own copy keeps the
    // Run alive.
    run_.reset();
    return result;
}

}  // namespace quorix
