#pragma once
// The main window's 20 worker slots: a manual-reset stop event and a thread each. Slot 0
// runs device discovery, slot 8 the light-sync thread; slots 7 and 19 are the screen upload
// workers. Stopping sets every event and waits a bounded time for each thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorix {

constexpr size_t kWorkerSlotCount = 20;
constexpr size_t kDiscoverySlot = 0;
constexpr size_t kLightSyncSlot = 8;
constexpr int kWorkerStopWaitMs = 1000;

// A manual-reset event: once set, every wait returns at once until it is reset.
class SlotStopEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is set (now or within timeoutMs).
    bool Wait(int timeoutMs) const;
    // For a thread that sleeps on something else (poll on file descriptors): called by Set,
    // under the event's lock, so once it is replaced by an empty one it is never called again.
    void SetWaker(std::function<void()> waker);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
    std::function<void()> waker_;
};

class WorkerSlots {
public:
    WorkerSlots();
    ~WorkerSlots();  // StopAll

    SlotStopEvent& Stop(size_t slot) { return *slots_[slot]->stop; }
    // Runs body(stopEvent) on a new thread in the slot; false when the slot is busy. The
    // thread shares ownership of its stop event, so a thread detached after missing its
    // stop wait never touches a freed event; whatever else body uses it must own too.
    bool Start(size_t slot, std::function<void(SlotStopEvent&)> body);
    bool IsRunning(size_t slot) const;

    // Sets all stop events, then waits up to waitMs for each slot's thread and prints one of
    // the fixed texts per slot. A thread that does not end in time is left to end by itself
    // (detached); it only ever waits on its stop event and on the window, which is gone.
    void StopAll(int waitMs = kWorkerStopWaitMs);

private:
    struct Slot {
        std::shared_ptr<SlotStopEvent> stop = std::make_shared<SlotStopEvent>();
        std::thread thread;
        std::shared_ptr<SlotStopEvent> done;
    };
    std::array<std::unique_ptr<Slot>, kWorkerSlotCount> slots_;
};

}  // namespace quorix
