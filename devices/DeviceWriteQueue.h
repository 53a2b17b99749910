#pragma once
// Runs a page's device work (the lighting editor's store, save and write; the keyboard's
// system settings) on one worker thread, so the UI thread never waits on a device.
//
// - At most one job runs at a time.
// - Jobs are coalesced by key: a job submitted while an older one of the same key still
//   waits replaces it (the newest value wins); different keys run in submission order.
// - Submit never waits for a running job: it only takes a lock the worker holds for a few
//   instructions, never while a job runs.
// - Results are collected by the UI thread with TakeResults.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorix {

class CDeviceWriteQueue {
public:
    using Job = std::function<int()>;  // runs on the worker; returns a command result (1 = success)

    struct Result {
        int key = 0;
        int result = 0;
    };

    CDeviceWriteQueue() = default;
    ~CDeviceWriteQueue();  // Shutdown
    CDeviceWriteQueue(const CDeviceWriteQueue&) = delete;
    CDeviceWriteQueue& operator=(const CDeviceWriteQueue&) = delete;

    // Queues job under key (replacing a waiting job of that key). Ignored after Shutdown.
    void Submit(int key, Job job);
    // Nothing waits and nothing runs.
    bool Idle() const;
    // Finished jobs since the last call, in the order they finished.
    std::vector<Result> TakeResults();
    // Drops the waiting jobs and waits for the running one to end. Afterwards Submit does
    // nothing.
    void Shutdown();
    // Blocks until idle or guardMs passed (tests and benchmarks only). True when idle.
    bool WaitIdle(int guardMs = 10000) const;

    // Counters.
    uint64_t Submitted() const;
    uint64_t Started() const;
    uint64_t Replaced() const;     // jobs that a newer one of the same key replaced
    int MostRunningAtOnce() const;  // never above 1

private:
    void Run();

    struct Pending {
        int key;
        Job job;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Pending> pending_;
    std::vector<Result> results_;
    std::thread thread_;
    bool running_ = false;   // a job runs
    bool stopping_ = false;
    int runningNow_ = 0;
    int mostRunning_ = 0;
    uint64_t submitted_ = 0, started_ = 0, replaced_ = 0;
};

}  // namespace quorix
