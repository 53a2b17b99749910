/*
 * Runs worker threads in fixed slots. Each slot has a stop event shared with its thread and a done
 * event the thread sets once its body returns. Start hands a new thread fresh copies of both
 * events. StopAll sets every stop event, then joins each thread whose done event comes within the
 * wait and detaches the rest.
 */
#include "app/WorkerSlots.h"

#include <chrono>
#include <string>

#include "platform/DebugSink.h"

namespace quorix {

void SlotStopEvent::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    cv_.notify_all();
    // The waker runs with the mutex held, so it must not call back into this event.
    if (waker_) waker_();
}

void SlotStopEvent::SetWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void SlotStopEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool SlotStopEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool SlotStopEvent::Wait(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wakeups and returns at once when the event is already set; on
    // timeout the result is set_ as it stands then.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
}

WorkerSlots::WorkerSlots() {
    // Every slot has an object and a stop event from construction on, so Stop(slot) works before
    // any Start.
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
}

WorkerSlots::~WorkerSlots() { StopAll(); }

bool WorkerSlots::Start(size_t slot, std::function<void(SlotStopEvent&)> body) {
    Slot& s = *slots_[slot];
    // A finished but unjoined thread still counts as busy; the slot frees up only after StopAll
    // has joined or detached it.
    if (s.thread.joinable()) return false;
    // A fresh event each run: a detached thread of an earlier run keeps its own.
    s.stop = std::make_shared<SlotStopEvent>();
    s.done = std::make_shared<SlotStopEvent>();
    s.thread = std::thread([stop = s.stop, done = s.done, body = std::move(body)] {
        body(*stop);
        // done is set after body, so IsRunning turns false only once body has returned.
        done->Set();
    });
    return true;
}

bool WorkerSlots::IsRunning(size_t slot) const {
    const Slot& s = *slots_[slot];
    return s.thread.joinable() && !s.done->IsSet();
}

void WorkerSlots::StopAll(int waitMs) {
    bool any = false;
    for (auto& slot : slots_) any = any || slot->thread.joinable();
    // With no thread started, this returns without setting events or printing anything.
    if (!any) return;
    // All events are set before any wait, so threads wind down together. Each slot still gets up
    // to waitMs of its own.
    for (auto& slot : slots_) slot->stop->Set();
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = *slots_[i];
        if (!s.thread.joinable()) {
            // A slot with no thread prints a fixed text followed by its index.
            DebugOutput("错误\n" + std::to_string(i));
            continue;
        }
        if (s.done->Wait(waitMs)) {
            DebugOutput("所有对象处于激发状态\n");
            s.thread.join();
        } else {
            DebugOutput("所有对象处于非激发状态，超时\n");
            s.thread.detach();
        }
    }
}

}  // namespace quorix
