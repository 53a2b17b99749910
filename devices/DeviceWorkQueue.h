#pragma once
// One work queue per device (CZentraUSBDevice::WorkQueue()). Every exchange with the device
// runs here: the editors' writes (light record, custom colours, system settings, keys and
// macros, profile switch/reset/delete/import), the app's polls (power, presence) and its
// connection work (connect, device changed, cable/receiver switch, resume, game messages).
// One job at a time, in submission order, each from the opening of its configuration
// bracket to its close, so no two writers interleave and the UI thread never waits.
//
// Rules for callers:
// - A job carries bytes built on the UI thread at the moment of the change, never a
//   document or a control. Its `run` sends them (and may read the device); it must not touch
//   a profile document, a control or anything else the UI thread owns.
// - A job names the profile it belongs to (`profileId`; empty: not tied to a profile).
//   When it comes up while another profile is the current one it is dropped, not applied
//   to the other. The UI thread calls SetCurrentProfile at every switch, reset and delete.
// - Settings and Poll jobs coalesce: one submitted while an older one of the same kind and
//   key still waits takes its place (newest wins; the older is reported dropped). Keys,
//   Macros, Colours, Screen, Connection and Other jobs never coalesce.
// - Every submitted job gets exactly one result, delivered on the UI thread by
//   DeliverResults, in the order the jobs finished: its `done` is called there (show the
//   message, update the page). A command result of 1 is success; anything else (0 "no
//   reply" included) is a failure and must be shown. Dropped jobs report kWorkDropped with
//   `dropped` set (nothing was sent).
// - Results are event driven: when a job finishes, the notifier (set by the device) is
//   called once on the worker; the device posts kMsgDeviceWorkDone to its main window, whose
//   handler calls DeliverResults. No timer polls the queue.
// - Nothing waits on the UI thread: to act after the device work queued so far (exit,
//   a switch that must follow a write), use WhenDone, whose function runs on the UI thread
//   once every job submitted before it has finished.
// - Shutdown (the device's destructor, via ReleasePage) drops what waits, wakes the running
//   job with the caller's wake function and joins the worker: no worker outlives the device.
//
// Threads: Submit, SetCurrentProfile, DeliverResults, WhenDone, ForgetOwner and Shutdown on
// the UI thread (Submit is safe from any thread); `run` on the worker only.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorix {

// Private window message: a device's work queue has results. wParam = the CZentraUSBDevice*
// (check it against the device list before use), lParam 0. The handler calls
// device->WorkQueue().DeliverResults() on the UI thread.
inline constexpr unsigned kMsgDeviceWorkDone = 0x0D21;

// The result of a job that never ran: replaced by a newer one of its key, its profile is no
// longer the current one, or the queue shut down.
inline constexpr int kWorkDropped = -500;

enum class WorkKind : int {
    Settings,    // the settings record (coalesces by key)
    Keys,        // key table
    Macros,      // macro area
    Colours,     // custom per-key colours
    Screen,      // screen data, frames
    Poll,        // power, receiver presence (coalesces by key)
    Connection,  // connection sequence, device changed, cable/receiver switch, resume, game messages
    Other,
};
const char* WorkKindName(WorkKind kind);

struct WorkResult {
    WorkKind kind = WorkKind::Other;
    int key = 0;
    std::string profileId;
    int result = 0;        // command result; 1 success; kWorkDropped when it never ran
    bool dropped = false;  // nothing was sent
    uint64_t serial = 0;   // Submit's return value
};

struct WorkJob {
    WorkKind kind = WorkKind::Other;
    int key = 0;                 // with kind, what coalesces (Settings, Poll); free for the others
    std::string profileId;       // the profile the bytes belong to; empty: none
    std::vector<uint8_t> bytes;  // built on the UI thread; handed to run
    // Worker: the device I/O. Returns a command result (1 success).
    std::function<int(const std::vector<uint8_t>& bytes)> run;
    // UI thread: the result (may be empty).
    std::function<void(const WorkResult&)> done;
    // Whose `done` this is: ForgetOwner(owner) drops it (an editor that goes away).
    const void* owner = nullptr;
};

class CDeviceWorkQueue {
public:
    CDeviceWorkQueue() = default;
    ~CDeviceWorkQueue();  // Shutdown
    CDeviceWorkQueue(const CDeviceWorkQueue&) = delete;
    CDeviceWorkQueue& operator=(const CDeviceWorkQueue&) = delete;

    // Queues a job; returns its serial (> 0), or 0 when it was refused (no run, or after
    // Shutdown; no result then). The worker thread starts with the first job.
    uint64_t Submit(WorkJob job);
    // Shorthand for a job with no bytes of its own (polls, connection work).
    uint64_t Submit(WorkKind kind, int key, std::function<int()> run,
                    std::function<void(const WorkResult&)> done = {}, const void* owner = nullptr);

    // The device's current profile (UI thread, at every switch/reset/delete). Waiting jobs of
    // other profiles will be dropped when they come up.
    void SetCurrentProfile(std::string profileId);
    std::string CurrentProfile() const;

    // Called on the worker once when results start waiting (again after each DeliverResults).
    void SetNotifier(std::function<void()> notifier);
    // UI thread: calls `done` of every finished job (and due WhenDone functions) in order.
    // Returns the number of results delivered. Safe to call when nothing waits.
    int DeliverResults();
    // UI thread: fn runs (through DeliverResults) once every job submitted so far has
    // finished or been dropped. Runs at once when the queue is idle with nothing to deliver.
    void WhenDone(std::function<void()> fn, const void* owner = nullptr);
    // Forgets the `done` and WhenDone functions of owner (its jobs still run).
    void ForgetOwner(const void* owner);

    // Nothing waits and nothing runs (results may still wait for delivery).
    bool Idle() const;
    // True on the worker thread (inside a job).
    bool OnWorker() const;
    // Drops the waiting jobs (no results), calls wake (may be empty; e.g. cancels the
    // link's read) when a job runs, and joins the worker. Afterwards Submit refuses.
    void Shutdown(const std::function<void()>& wake = {});
    bool IsShutDown() const;
    // Blocks until idle or guardMs passed (tests and benchmarks only). True when idle.
    bool WaitIdle(int guardMs = 10000) const;

    // Counters.
    uint64_t Submitted() const;
    uint64_t Started() const;
    uint64_t Replaced() const;  // jobs that a newer one of the same kind and key replaced
    uint64_t Dropped() const;   // jobs of a profile that was no longer current
    int MostRunningAtOnce() const;  // never above 1

private:
    void Run();
    void Finish(WorkResult result, std::function<void(const WorkResult&)> done, const void* owner);  // lock held
    void NotifyLocked(std::unique_lock<std::mutex>& lock);

    struct Pending {
        uint64_t serial = 0;
        WorkJob job;
        bool barrier = false;  // a WhenDone marker
        std::function<void()> after;
    };
    struct Finished {
        WorkResult result;
        std::function<void(const WorkResult&)> done;
        std::function<void()> after;  // a WhenDone function
        const void* owner = nullptr;
        bool marker = false;  // a WhenDone marker
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Pending> pending_;
    std::vector<Finished> finished_;
    std::function<void()> notifier_;
    std::string currentProfile_;
    std::thread thread_;
    std::thread::id workerId_;
    bool running_ = false;
    bool stopping_ = false;
    bool notified_ = false;
    bool delivering_ = false;
    int runningNow_ = 0;
    int mostRunning_ = 0;
    uint64_t nextSerial_ = 1;
    uint64_t submitted_ = 0, started_ = 0, replaced_ = 0, dropped_ = 0;
};

}  // namespace quorix
