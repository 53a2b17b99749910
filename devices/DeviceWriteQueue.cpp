/*
 * Runs submitted jobs one at a time on a single worker thread, which the first accepted Submit
 * starts. Submit and the UI-side readers share one mutex and condition variable with the worker.
 * Submit appends a job to pending_ or replaces a waiting one of the same key. Run takes the front
 * job, runs it unlocked and appends its result to results_, which TakeResults swaps out. Shutdown
 * blocks new work, clears the queue and joins.
 */
#include "devices/DeviceWriteQueue.h"

#include <algorithm>
#include <chrono>

namespace quorix {

CDeviceWriteQueue::~CDeviceWriteQueue() { Shutdown(); }

void CDeviceWriteQueue::Submit(int key, Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_ || !job) return;
    ++submitted_;
    // A waiting job of the same key is replaced in place and keeps the older job's turn.
    // Submitting key 1 (A), key 2 (B), then key 1 (C) leaves [1:C, 2:B], with submitted_ at 3 and
    // replaced_ at 1.
    auto it = std::find_if(pending_.begin(), pending_.end(), [key](const Pending& p) { return p.key == key; });
    if (it != pending_.end()) {
        it->job = std::move(job);
        ++replaced_;
    } else {
        pending_.push_back({key, std::move(job)});
    }
    // The check runs under the lock, so two concurrent first Submits start only one worker.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
}

bool CDeviceWriteQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return pending_.empty() && !running_;
}

std::vector<CDeviceWriteQueue::Result> CDeviceWriteQueue::TakeResults() {
    std::lock_guard lock(mutex_);
    std::vector<Result> out;
    out.swap(results_);
    return out;
}

void CDeviceWriteQueue::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

bool CDeviceWriteQueue::WaitIdle(int guardMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(guardMs),
                             [this] { return pending_.empty() && !running_; });
}

uint64_t CDeviceWriteQueue::Submitted() const {
    std::lock_guard lock(mutex_);
    return submitted_;
}
uint64_t CDeviceWriteQueue::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}
uint64_t CDeviceWriteQueue::Replaced() const {
    std::lock_guard lock(mutex_);
    return replaced_;
}
int CDeviceWriteQueue::MostRunningAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostRunning_;
}

void CDeviceWriteQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Submit and Shutdown both wake this wait. Once stopping_ is set, the loop ends even if
        // jobs are still waiting.
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) break;
        Pending next = std::move(pending_.front());
        pending_.erase(pending_.begin());
        running_ = true;
        ++started_;
        mostRunning_ = std::max(mostRunning_, ++runningNow_);
        // The lock is released while the job runs, so Submit, Idle and the counters never wait on
        // device I/O.
        lock.unlock();
        const int result = next.job();
        next.job = nullptr;  // release what the job holds before reporting idle
        lock.lock();
        --runningNow_;
        running_ = false;
        results_.push_back({next.key, result});
        changed_.notify_all();
    }
    running_ = false;
    changed_.notify_all();
}

}  // namespace quorix
