/*
 * Runs device jobs one at a time, in submission order, on a worker thread started with the first
 * queued job. Settings and Poll jobs replace a waiting job of the same kind and key, and a job
 * tagged with a profile other than the current one is dropped unrun. Each outcome goes to
 * finished_; the notifier is called once per undelivered batch, and DeliverResults runs the done
 * functions on the caller's thread. WhenDone markers travel the same path, so they run after every
 * earlier result.
 */
#include "devices/DeviceWorkQueue.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>

namespace quorix {

const char* WorkKindName(WorkKind kind) {
    switch (kind) {
        case WorkKind::Settings: return "settings";
        case WorkKind::Keys: return "keys";
        case WorkKind::Macros: return "macros";
        case WorkKind::Colours: return "colours";
        case WorkKind::Screen: return "screen";
        case WorkKind::Poll: return "poll";
        case WorkKind::Connection: return "connection";
        case WorkKind::Other: return "other";
    }
    return "?";
}

namespace {
// Only these two kinds replace a waiting twin; every other job queues on its own.
bool Coalesces(WorkKind kind) { return kind == WorkKind::Settings || kind == WorkKind::Poll; }
}  // namespace

CDeviceWorkQueue::~CDeviceWorkQueue() { Shutdown(); }

uint64_t CDeviceWorkQueue::Submit(WorkJob job) {
    std::unique_lock lock(mutex_);
    // Nothing is queued and 0 is returned once shutdown has begun or when there is no run
    // function.
    if (stopping_ || !job.run) return 0;
    ++submitted_;
    const uint64_t serial = nextSerial_++;
    if (Coalesces(job.kind)) {
        // Only waiting jobs match; a job already running is not in pending_ and still runs.
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return !p.barrier && p.job.kind == job.kind && p.job.key == job.key;
        });
        if (it != pending_.end()) {
            // The newer job takes the older one's place; the older reports dropped.
            ++replaced_;
            // The slot keeps its queue position but takes the new serial. For example, Settings
            // key 2 waits as serial 5 and is resubmitted as 9: it runs as 9 where 5 stood, and 5
            // is reported dropped.
            Pending old = std::move(*it);
            it->serial = serial;
            it->job = std::move(job);
            Finish({old.job.kind, old.job.key, std::move(old.job.profileId), kWorkDropped, true, old.serial},
                   std::move(old.job.done), old.job.owner);
            NotifyLocked(lock);
            return serial;
        }
    }
    pending_.push_back({serial, std::move(job), false, {}});
    // Started lazily; the replacement path never needs this, since a waiting job already implies a
    // worker.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return serial;
}

uint64_t CDeviceWorkQueue::Submit(WorkKind kind, int key, std::function<int()> run,
                                  std::function<void(const WorkResult&)> done, const void* owner) {
    WorkJob job;
    job.kind = kind;
    job.key = key;
    // Adapts a run that ignores bytes; an empty run stays empty, and Submit rejects it.
    if (run) job.run = [run = std::move(run)](const std::vector<uint8_t>&) { return run(); };
    job.done = std::move(done);
    job.owner = owner;
    return Submit(std::move(job));
}

void CDeviceWorkQueue::SetCurrentProfile(std::string profileId) {
    std::lock_guard lock(mutex_);
    currentProfile_ = std::move(profileId);
}

std::string CDeviceWorkQueue::CurrentProfile() const {
    std::lock_guard lock(mutex_);
    return currentProfile_;
}

void CDeviceWorkQueue::SetNotifier(std::function<void()> notifier) {
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notifier);
}

// The batch is swapped out under the lock and run without it, so done functions may submit or
// wait. Clearing notified_ lets the next result call the notifier again. delivering_ refuses a
// nested call, so results are never delivered out of order. Markers run but are not counted.
int CDeviceWorkQueue::DeliverResults() {
    std::vector<Finished> batch;
    {
        std::lock_guard lock(mutex_);
        if (delivering_) return 0;  // a done function that delivers again
        batch.swap(finished_);
        notified_ = false;
        delivering_ = !batch.empty();
    }
    int count = 0;
    for (Finished& f : batch) {
        if (f.marker) {
            if (f.after) f.after();
            continue;
        }
        ++count;
        if (f.done) f.done(f.result);
    }
    std::lock_guard lock(mutex_);
    delivering_ = false;
    return count;
}

void CDeviceWorkQueue::WhenDone(std::function<void()> fn, const void* owner) {
    if (!fn) return;
    {
        std::unique_lock lock(mutex_);
        // If work is still ahead, a barrier goes behind it. Otherwise, if results are undelivered,
        // a marker goes after them. Otherwise fn runs at once on the calling thread.
        if (!stopping_ && (running_ || !pending_.empty())) {
            Pending marker;
            marker.barrier = true;
            marker.after = std::move(fn);
            marker.job.owner = owner;
            pending_.push_back(std::move(marker));
            changed_.notify_all();
            return;
        }
        if (!finished_.empty()) {  // after the results that still wait for delivery
            finished_.push_back({{}, {}, std::move(fn), owner, true});
            return;
        }
    }
    fn();
}

void CDeviceWorkQueue::ForgetOwner(const void* owner) {
    // Unowned entries carry a null owner, so null is ignored. Jobs still run; only their callbacks
    // are cleared.
    if (!owner) return;
    std::lock_guard lock(mutex_);
    for (Pending& p : pending_)
        if (p.job.owner == owner) {
            p.job.done = nullptr;
            p.after = nullptr;
        }
    for (Finished& f : finished_)
        if (f.owner == owner) {
            f.done = nullptr;
            f.after = nullptr;
        }
}

bool CDeviceWorkQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return pending_.empty() && !running_;
}

bool CDeviceWorkQueue::OnWorker() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && std::this_thread::get_id() == workerId_;
}

void CDeviceWorkQueue::Shutdown(const std::function<void()>& wake) {
    bool busy;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Waiting jobs are discarded with no result. A running job finishes, and only then does
        // wake run, outside the lock.
        pending_.clear();
        busy = running_;
        changed_.notify_all();
    }
    if (busy && wake) wake();
    // A call from the worker itself, such as from within a job, skips the join, since a thread
    // cannot join itself.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

bool CDeviceWorkQueue::IsShutDown() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool CDeviceWorkQueue::WaitIdle(int guardMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(guardMs),
                             [this] { return pending_.empty() && !running_; });
}

uint64_t CDeviceWorkQueue::Submitted() const {
    std::lock_guard lock(mutex_);
    return submitted_;
}
uint64_t CDeviceWorkQueue::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}
uint64_t CDeviceWorkQueue::Replaced() const {
    std::lock_guard lock(mutex_);
    return replaced_;
}
uint64_t CDeviceWorkQueue::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
int CDeviceWorkQueue::MostRunningAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostRunning_;
}

// The caller holds mutex_.
void CDeviceWorkQueue::Finish(WorkResult result, std::function<void(const WorkResult&)> done, const void* owner) {
    finished_.push_back({std::move(result), std::move(done), {}, owner, false});
}

void CDeviceWorkQueue::NotifyLocked(std::unique_lock<std::mutex>& lock) {
    // One notifier call per batch until DeliverResults clears notified_. The lock is released
    // around a copy of the notifier, so the notifier may call back into the queue.
    if (notified_ || finished_.empty() || !notifier_) return;
    notified_ = true;
    std::function<void()> notifier = notifier_;
    lock.unlock();
    notifier();
    lock.lock();
}

void CDeviceWorkQueue::Run() {
    NameThisThread("quorix-work");
    std::unique_lock lock(mutex_);
    workerId_ = std::this_thread::get_id();
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) break;
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        // A barrier reaches the worker only after all earlier jobs have finished, and its marker
        // joins finished_ behind their results.
        if (next.barrier) {
            finished_.push_back({{}, {}, std::move(next.after), next.job.owner, true});
            NotifyLocked(lock);
            changed_.notify_all();
            continue;
        }
        WorkJob& job = next.job;
        // Untagged jobs always run; a tagged one for another profile reports kWorkDropped without
        // running.
        if (!job.profileId.empty() && job.profileId != currentProfile_) {
            ++dropped_;
            Finish({job.kind, job.key, std::move(job.profileId), kWorkDropped, true, next.serial}, std::move(job.done),
                   job.owner);
            NotifyLocked(lock);
            changed_.notify_all();
            continue;
        }
        running_ = true;
        ++started_;
        mostRunning_ = std::max(mostRunning_, ++runningNow_);
        // Unlocked while the job runs, so Submit, WhenDone and the counters stay usable.
        lock.unlock();
        const int result = job.run(job.bytes);
        job.run = nullptr;  // release what the job holds before reporting idle
        lock.lock();
        --runningNow_;
        Finish({job.kind, job.key, std::move(job.profileId), result, false, next.serial}, std::move(job.done),
               job.owner);
        // Idle is reported only after the notifier ran, so a waiter sees the result waiting.
        NotifyLocked(lock);
        running_ = false;
        changed_.notify_all();
    }
    // Reached only on shutdown; clearing running_ and notifying wakes any WaitIdle caller.
    running_ = false;
    changed_.notify_all();
}

}  // namespace quorix
