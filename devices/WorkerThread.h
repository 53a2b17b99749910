#pragma once
// A stoppable worker: one std::thread and a manual-reset stop event. Stopping sets the
// event, optionally wakes a blocking call (the caller's wake function, e.g. a channel
// Cancel), waits a bounded time for the body to return and writes one of four fixed
// debug texts.
//
// A body that does not return within the wait cannot be killed safely on this platform;
// the time-out text is written and the thread is detached (its shared state stays alive),
// unless it was set to be joined after the time-out: a body that uses an object dying after
// Stop (a device's threads) must never outlive it, so Stop then waits for it to end. Bodies
// must therefore test the stop event at least once per wait, and their blocking calls must
// be woken by the wake function or end within their own time-out.

#include <functional>
#include <memory>

namespace quorix {

// The four texts a stop writes.
inline constexpr const char* kStopTextEnded = "线程退出：：对象处于激发状态\n";
inline constexpr const char* kStopTextAbandoned = "线程退出：：对象处于激发状态，但其中有未释放的Mutex 对象\n";
inline constexpr const char* kStopTextTimeout = "线程退出：：对象处于非激发状态，超时\n";
inline constexpr const char* kStopTextError = "线程退出：：错误\n";

// A manual-reset event: Set wakes every waiter and stays set until Reset.
class StopEvent {
public:
    StopEvent();
    void Set();
    void Reset();
    bool IsSet() const;
    // True when set within timeoutMs (0: a test only).
    bool Wait(int timeoutMs) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class WorkerThread {
public:
    enum class StopResult { NotRunning, Ended, Abandoned, TimedOut, Error };

    WorkerThread();
    ~WorkerThread();  // stops with the default wait
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts body on a new thread with a fresh (reset) stop event. False when one runs.
    bool Start(std::function<void(const StopEvent&)> body);
    bool IsRunning() const;

    // Sets the stop event, calls wake (may be empty), waits up to waitMs for the body to
    // return, writes one text (not when nothing ran) and joins or, on time-out, detaches.
    StopResult Stop(int waitMs = 1000, const std::function<void()>& wake = {});

    const StopEvent& Event() const { return event_; }

    // After a missed wait, Stop joins the body instead of detaching it.
    void SetJoinAfterTimeout(bool on) { joinAfterTimeout_ = on; }

private:
    struct Run;
    std::shared_ptr<Run> run_;
    StopEvent event_;
    bool joinAfterTimeout_ = false;
};

}  // namespace quorix
