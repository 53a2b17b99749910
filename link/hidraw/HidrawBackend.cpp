/*
 * Lists Linux hidraw nodes from sysfs as one path per top-level collection of each node's report
 * descriptor, and opens them as HidDeviceHandle objects. Enumeration reads each node's uevent,
 * interface and device attributes and descriptor. It caches the entries per node by the text of
 * its device link, and reuses a whole list while an inotify watch on the node directory stays
 * quiet. A handle reads with poll and an eventfd-based cancel, dropping input reports whose id
 * belongs to another collection. It hands writes to a per-handle writer thread, so a time-out or
 * cancel can return while the kernel still holds the write.
 */
#include "link/hidraw/HidrawBackend.h"

#include "link/PathParser.h"
#include "link/ReportDescriptor.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorix {

namespace {

// Reason for the last failed Open on this thread; Open clears it on success and LastOpenError
// returns it.
thread_local std::string tlsOpenError;

// Reads a file into `out`. Only a failed open returns false; a read error or end of file ends the
// loop with what was gathered. The size check comes before each read, so a file longer than
// `limit` yields more than `limit` bytes (up to one buffer past it) instead of being cut, and a
// caller that bounds the length still sees it as too long.
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buffer[4096];
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

// Parses leading hex digits, so a sysfs value such as "0100" followed by a newline gives 0x100. It
// is false when no digit was read or the value overflowed unsigned long.
bool ParseHexNumber(const std::string& text, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 16);
    return end != text.c_str() && errno == 0;
}

// "0003:320F:511B.0007" -> bus, vendor, product.
bool ParseInstanceName(const std::string& name, uint16_t& bus, uint16_t& vendor, uint16_t& product) {
    // %x stops at the first non-hex character, so a trailing ".0007" is ignored; each value is cut
    // to 16 bits.
    unsigned b = 0, v = 0, p = 0;
    if (std::sscanf(name.c_str(), "%x:%x:%x", &b, &v, &p) != 3) return false;
    bus = uint16_t(b);
    vendor = uint16_t(v);
    product = uint16_t(p);
    return true;
}

// Empty when the link cannot be read. The link text is returned as it stands, not resolved, and
// ListEntries compares it to tell whether a node's cached entries still apply.
std::string ReadLink(const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Number of a name "hidraw" followed by digits: "hidraw12" gives 12. A bare "hidraw", any
// non-digit or another prefix gives -1. The 1000000 check stops accumulation before the int can
// overflow.
int HidrawNumber(const std::string& name) {
    if (name.rfind("hidraw", 0) != 0 || name.size() == 6) return -1;
    int n = 0;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 1000000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Builds the path of one collection: the node, then vid and pid in four hex digits, then mi with
// the low byte of the interface number when it is known, then col in hex when the node has more
// than one collection. Example: node /dev/hidraw3, vendor 0x320f, product 0x511b, interface 1,
// collection 2 of 3 gives /dev/hidraw3&vid_320f&pid_511b&mi_01&col02. Everything from the first
// '&' is what HidrawNodeOfPath strips off.
std::string MakePath(const std::string& node, uint16_t vendor, uint16_t product, int interfaceNumber,
                     unsigned collection, unsigned collectionCount) {
    char keys[64];
    std::snprintf(keys, sizeof keys, "&vid_%04x&pid_%04x", vendor, product);
    std::string path = node + keys;
    if (interfaceNumber >= 0) {
        std::snprintf(keys, sizeof keys, "&mi_%02x", unsigned(interfaceNumber) & 0xFF);
        path += keys;
    }
    if (collectionCount > 1) {
        std::snprintf(keys, sizeof keys, "&col%02x", collection);
        path += keys;
    }
    return path;
}

// A negative time-out means no limit; otherwise the end is fixed once at construction, so every
// retry inside one call shares one budget.
struct Deadline {
    explicit Deadline(int timeoutMs)
        : infinite(timeoutMs < 0),
          at(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0))) {}
    // Milliseconds left for poll: -1 for no limit, never below 0. Rounding up keeps poll from
    // ending before the deadline: with 0.3 ms left it waits 1 ms instead of polling with 0 and
    // reporting a time-out early.
    int RemainingMs() const {
        if (infinite) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now()).count();
        return int(std::max<long long>(0, left));
    }
    bool infinite;
    std::chrono::steady_clock::time_point at;
};

// Adds 1 to the eventfd counter; a failed write is ignored, and several signals before a Drain add
// up to one wake-up.
void Signal(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
}

// True when the eventfd had been signalled (it is reset).
bool Drain(int eventFd) {
    // Reading an eventfd that is not in semaphore mode returns its whole count and resets it to 0.
    // With a zero count the non-blocking read fails, so the result is false.
    uint64_t count = 0;
    return ::read(eventFd, &count, sizeof count) == ssize_t(sizeof count);
}

// Non-blocking, so Drain never waits.
int NewEventFd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// The cancel of one handle, one-shot: a Cancel wakes every Read and Write waiting at that
// moment; with none waiting, the next Read or Write takes it and returns 0 at once. Either
// way it is then used up, and the handle works again. Each wait has its own eventfd, so one
// waiter consuming its wake-up cannot hide it from another.
class CancelGate {
public:
    // Only spare eventfds are closed here; those of live waits are returned to the pool or closed
    // by End.
    ~CancelGate() {
        for (int fd : spare_) ::close(fd);
    }

    // One Read or Write, from its start to its end.
    class Wait {
    public:
        // Begin runs in the initializer of fd_, which follows cancelled_ in declaration order, so
        // the flag Begin may set is not overwritten by its default false.
        explicit Wait(CancelGate& gate) : gate_(gate), fd_(gate.Begin(&cancelled_)) {}
        // End runs only for a wait that got an eventfd; a wait that consumed a pending cancel at
        // start has nothing to hand back.
        ~Wait() {
            if (fd_ >= 0) gate_.End(fd_, cancelled_);
        }
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        // Cancelled before it began (result 0), or no eventfd could be made (result -1).
        bool CancelledAtStart() const { return fd_ < 0 && cancelled_; }
        bool Usable() const { return fd_ >= 0; }
        int Fd() const { return fd_; }
        void SetCancelled() { cancelled_ = true; }

    private:
        CancelGate& gate_;
        bool cancelled_ = false;
        int fd_;
    };

    // With no wait in progress, the cancel is kept for the next Read or Write. Otherwise every
    // current wait's eventfd is signalled and nothing is kept here; End keeps it when a wait
    // finished without seeing it.
    void Cancel() {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            pending_ = true;
            return;
        }
        for (int fd : waiting_) Signal(fd);
    }

private:
    // Under the mutex, this either consumes a pending cancel (returns -1 with *cancelled set) or
    // registers an eventfd, reused from the spares when there is one, as a current waiter. A
    // result of -1 with *cancelled false means no eventfd could be made.
    int Begin(bool* cancelled) {
        std::lock_guard lock(mutex_);
        if (pending_) {
            pending_ = false;
            *cancelled = true;
            return -1;
        }
        int fd;
        if (!spare_.empty()) {
            fd = spare_.back();
            spare_.pop_back();
        } else {
            fd = NewEventFd();
            if (fd < 0) return -1;
        }
        waiting_.push_back(fd);
        return fd;
    }
    // Unregisters the wait. Drain also leaves the fd clear for its next use. At most four fds are
    // kept as spares; the rest are closed.
    void End(int fd, bool cancelled) {
        std::lock_guard lock(mutex_);
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), fd));
        // A cancel that came after this wait had its result is kept for the next one.
        if (Drain(fd) && !cancelled) pending_ = true;
        if (spare_.size() < 4)
            spare_.push_back(fd);
        else
            ::close(fd);
    }

    std::mutex mutex_;
    std::vector<int> waiting_;
    std::vector<int> spare_;
    bool pending_ = false;
};

// 1 when `fd` is ready for `events`, 0 on time-out, 2 when `wake` (an eventfd) fired, -1 when
// the node is gone or poll failed.
int WaitFor(int fd, short events, int wake, const Deadline& deadline) {
    // The cancel eventfd is checked first, so a wake-up wins over readiness and over a time-out in
    // the same poll. Revents on `fd` with neither a wanted event nor an error flag loop back and
    // poll again with the time left.
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int r = ::poll(fds, 2, deadline.RemainingMs());
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents) return 2;
        if (r == 0) return 0;
        if (fds[0].revents & events) return 1;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    }
}

// The node's file, shared by the handle and its writer thread, which may outlive the handle
// while the kernel finishes a write the writer was left in.
struct NodeFile {
    // Whether the fd is a socket is read once with fstat; a failed fstat counts as not a socket.
    explicit NodeFile(int fd) : fd(fd) {
        struct stat st {};
        isSocket = ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    }
    // The fd is closed only when the last shared owner lets go, which may be the State of a
    // detached writer thread.
    ~NodeFile() { ::close(fd); }
    NodeFile(const NodeFile&) = delete;
    NodeFile& operator=(const NodeFile&) = delete;
    int fd;
    bool isSocket = false;  // a test's stand-in for the node
};

// The kernel completes a hidraw write only when its USB transfer is done (or fails after the
// USB layer's own time-out, seconds), whatever O_NONBLOCK says, and poll() always reports a
// hidraw node writable. So writes run on a writer thread of the handle, and Write waits for
// it within its time-out (and the cancel): a write that does not finish in time returns 0
// and is left to the writer. A write still queued when it is given up is dropped; one the
// kernel already holds completes later, and the next Write first waits, within its own
// time-out, for the writer to be free.
class NodeWriter {
public:
    // The thread is not started here but by the first Write; `write` is the call that performs one
    // report write on the node's fd.
    NodeWriter(std::shared_ptr<NodeFile> file, std::function<ssize_t(int, const uint8_t*, size_t)> write)
        : state_(std::make_shared<State>()) {
        state_->file = std::move(file);
        state_->write = std::move(write);
    }
    // Stops the writer: `stop` plus the give-up eventfd wake it from its condition wait or from
    // its poll for POLLOUT. A writer outside write(2) is joined. One inside it is detached and
    // keeps State, and through it the NodeFile, alive until write(2) returns and it sees `stop`.
    ~NodeWriter() {
        if (!thread_.joinable()) return;
        bool inKernel;
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            inKernel = state_->inWrite;
            Signal(state_->giveUpFd);
        }
        state_->wake.notify_one();
        if (inKernel)
            thread_.detach();  // it ends when the kernel gives the write back
        else
            thread_.join();
    }
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;

    // Byte count, 0 on time-out or cancel (`wait` fired), -1 when the node is gone.
    int Write(const uint8_t* buffer, size_t length, const Deadline& deadline, CancelGate::Wait& wait) {
        {
            // Writes are serialized per handle: a second caller waits, within its own deadline,
            // for the first Write call to return, and gets 0 if it does not.
            std::unique_lock lock(serialMutex_);
            const auto free = [this] { return !writing_; };
            if (deadline.infinite)
                serialFree_.wait(lock, free);
            else if (!serialFree_.wait_until(lock, deadline.at, free))
                return 0;
            writing_ = true;
        }
        // Clears writing_ on every return below and wakes one waiting Write.
        const struct Release {
            NodeWriter* w;
            ~Release() {
                std::lock_guard lock(w->serialMutex_);
                w->writing_ = false;
                w->serialFree_.notify_one();
            }
        } release{this};
        // Start fails when either eventfd could not be made or the thread cannot be created, and
        // the Write then returns -1.
        if (!Start()) return -1;
        State& s = *state_;
        // An earlier write given up while the kernel held it may still be running.
        for (;;) {
            {
                std::lock_guard lock(s.mutex);
                if (!s.busy) break;
            }
            // A time-out or a cancel here returns 0 before the new report is queued, so that
            // report is never sent; a doneFd signal is drained and `busy` checked again.
            const int r = WaitFor(s.doneFd, POLLIN, wait.Fd(), deadline);
            if (r == 2) wait.SetCancelled();
            if (r != 1) return r == 2 ? 0 : r;
            Drain(s.doneFd);
        }
        uint64_t id;
        {
            // Queues the job under the mutex with a fresh id. Clearing giveUpFd keeps a leftover
            // signal from making the writer's POLLOUT wait return at once. Clearing doneFd keeps
            // an earlier job's completion from waking the wait below.
            std::lock_guard lock(s.mutex);
            s.job.assign(buffer, buffer + length);
            id = ++s.jobId;
            s.busy = true;
            Drain(s.giveUpFd);
            Drain(s.doneFd);
        }
        s.wake.notify_one();
        for (;;) {
            // The result is checked under the mutex after every wake-up, so a job that finished
            // just as the deadline or the cancel arrived still returns its byte count.
            const int r = WaitFor(s.doneFd, POLLIN, wait.Fd(), deadline);
            std::lock_guard lock(s.mutex);
            if (s.doneId == id) return s.result;
            if (r == 1) {
                Drain(s.doneFd);
                continue;
            }
            if (r == 2) wait.SetCancelled();
            // Given up: the writer drops the report if the node has not taken it yet.
            s.givenUpId = id;
            Signal(s.giveUpFd);
            return r == 2 ? 0 : r;
        }
    }

private:
    // Everything the writer thread touches, held in a shared_ptr so a detached writer can keep
    // using it after the NodeWriter is gone. The ids tie results to jobs: a job is done when
    // doneId equals its id, and givenUpId names the one job the writer is to skip.
    struct State {
        std::shared_ptr<NodeFile> file;
        std::function<ssize_t(int, const uint8_t*, size_t)> write;
        std::mutex mutex;
        std::condition_variable wake;
        int doneFd = NewEventFd();    // a job finished
        int giveUpFd = NewEventFd();  // the caller gave up its job, or the writer is to stop
        bool stop = false;
        bool busy = false;     // a job is with the writer
        bool inWrite = false;  // the writer is inside write(2)
        std::vector<uint8_t> job;
        uint64_t jobId = 0, doneId = 0, givenUpId = 0;
        int result = 0;
        ~State() {
            if (doneFd >= 0) ::close(doneFd);
            if (giveUpFd >= 0) ::close(giveUpFd);
        }
    };

    // Starts the thread once; later calls find it joinable.
    bool Start() {
        if (thread_.joinable()) return true;
        if (state_->doneFd < 0 || state_->giveUpFd < 0) return false;
        try {
            thread_ = std::thread(Run, state_);
        } catch (...) {
            return false;
        }
        return true;
    }

    static void Run(std::shared_ptr<State> state) {
        State& s = *state;
        std::unique_lock lock(s.mutex);
        for (;;) {
            // Sleeps until stopped or until a job is queued that is not done yet (busy, with
            // doneId behind jobId).
            s.wake.wait(lock, [&] { return s.stop || (s.busy && s.doneId != s.jobId); });
            if (s.stop) return;
            const uint64_t id = s.jobId;
            // Copied under the mutex, so the write works on its own bytes while the mutex is
            // released.
            const std::vector<uint8_t> report = s.job;
            int result = 0;
            for (;;) {
                if (s.stop || s.givenUpId == id) break;  // not sent: nobody waits for it
                s.inWrite = true;
                lock.unlock();
                const ssize_t n = s.write(s.file->fd, report.data(), report.size());
                // errno is saved before relocking, so the mutex calls cannot change what is
                // checked below.
                const int error = errno;
                lock.lock();
                s.inWrite = false;
                if (n >= 0) {
                    result = int(n);
                    break;
                }
                // EINTR retries the write; EAGAIN falls through to a poll; anything else ends the
                // job with -1.
                if (error == EINTR) continue;
                if (error != EAGAIN) {
                    result = -1;
                    break;
                }
                // The node takes no more for now: wait until it does or the job is given up.
                lock.unlock();
                pollfd fds[2] = {{s.file->fd, POLLOUT, 0}, {s.giveUpFd, POLLIN, 0}};
                // No time-out: the poll ends when the node takes data, reports an error, or
                // giveUpFd is signalled by a give-up or by stop. Afterwards the loop checks stop
                // and givenUpId again before retrying.
                const int r = ::poll(fds, 2, -1);
                // The node counts as gone only when poll reports an error flag without POLLOUT; a
                // failed or interrupted poll just retries the write.
                const bool gone = r > 0 && !(fds[0].revents & POLLOUT) && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL));
                lock.lock();
                if (gone) {
                    result = -1;
                    break;
                }
            }
            // A skipped job finishes with result 0. doneId is set before the signal, so the
            // waiting Write finds its result when it relocks.
            s.result = result;
            s.doneId = id;
            s.busy = false;
            Signal(s.doneFd);
        }
    }

    std::shared_ptr<State> state_;
    // One Write at a time per handle.
    std::mutex serialMutex_;
    std::condition_variable serialFree_;
    // True from the moment a Write passes the serial wait until Release clears it.
    bool writing_ = false;
    // Started by the first Write; joined or detached by the destructor.
    std::thread thread_;
};

// Used when no write function is configured.
ssize_t WriteToNode(const NodeFile& file, int fd, const uint8_t* buffer, size_t length) {
    // A socket standing in for the node must not raise SIGPIPE when its peer is gone.
    if (file.isSocket) return ::send(fd, buffer, length, MSG_NOSIGNAL);
    return ::write(fd, buffer, length);
}

class HidrawHandle : public HidDeviceHandle {
public:
    // Input report ids to accept come as a bitset indexed by the first byte of a read report. A
    // false filterIds, for a collection that uses no ids, accepts every report.
    HidrawHandle(int fd, HidAttributes attributes, std::vector<uint8_t> descriptor, unsigned collection,
                 bool filterIds, std::bitset<256> inputIds,
                 const std::function<ssize_t(int, const uint8_t*, size_t)>& writeNode)
        : file_(std::make_shared<NodeFile>(fd)), attributes_(attributes), descriptor_(std::move(descriptor)),
          collection_(collection), filterIds_(filterIds), inputIds_(inputIds),
          writer_(file_, writeNode ? writeNode : [file = file_.get()](int f, const uint8_t* b, size_t n) {
              // The raw pointer stays valid as long as the writer's State, which holds a
              // shared_ptr to the same NodeFile; file_ is initialized before writer_ by
              // declaration order.
              return WriteToNode(*file, f, b, n);
          }) {
        // Reads poll first and must never block after a report of another collection.
        const int flags = ::fcntl(fd, F_GETFL);
        // Open passes O_NONBLOCK to the opener, but this sets it on whatever fd the opener
        // returned.
        if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }

    HidAttributes Attributes() const override { return attributes_; }
    std::vector<uint8_t> ReportDescriptor() const override { return descriptor_; }
    unsigned CollectionNumber() const override { return collection_; }

    // Returns the byte count; 0 on time-out, on cancel or for a zero-length buffer; -1 when the
    // node is gone or no eventfd could be made.
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        CancelGate::Wait wait(cancel_);
        if (wait.CancelledAtStart()) return 0;
        if (!wait.Usable()) return -1;
        // A zero-length buffer still reads into a one-byte spare, so a report is consumed and
        // filtered, and 0 is returned.
        uint8_t spare = 0;
        uint8_t* target = length ? buffer : &spare;
        const size_t capacity = length ? length : 1;
        const Deadline deadline(timeoutMs);
        for (;;) {
            const int ready = WaitFor(file_->fd, POLLIN, wait.Fd(), deadline);
            if (ready == 2) wait.SetCancelled();
            if (ready != 1) return ready == 2 ? 0 : ready;
            const ssize_t n = ::read(file_->fd, target, capacity);
            if (n < 0) {
                // EAGAIN after poll said readable (the report was already taken) polls again with
                // the time left.
                if (errno == EAGAIN || errno == EINTR) continue;
                return -1;
            }
            if (n == 0) return -1;  // end of file: the node is gone
            // Reports of the node's other collections are not ours.
            if (filterIds_ && !inputIds_.test(target[0])) continue;
            return length ? int(n) : 0;
        }
    }

    // A pending cancel is consumed and gives 0 even for a null or empty buffer, which otherwise
    // gives -1.
    int Write(const uint8_t* buffer, size_t length, int timeoutMs) override {
        CancelGate::Wait wait(cancel_);
        if (wait.CancelledAtStart()) return 0;
        if (!wait.Usable() || !buffer || length == 0) return -1;
        return writer_.Write(buffer, length, Deadline(timeoutMs), wait);
    }

    // Reaches the waits of Read and Write alike, since both take their Wait from the same gate.
    void Cancel() override { cancel_.Cancel(); }

private:
    std::shared_ptr<NodeFile> file_;
    HidAttributes attributes_;
    std::vector<uint8_t> descriptor_;
    unsigned collection_;
    bool filterIds_;
    std::bitset<256> inputIds_;
    CancelGate cancel_;
    NodeWriter writer_;  // last: stopped before the rest goes
};

}  // namespace

// What sysfs says about one hidraw node. interfaceNumber stays -1 when no interface number could
// be read, and `error` is set when the descriptor could not be read.
struct HidrawBackend::NodeInfo {
    std::string name;
    std::string instance;
    std::string productName;
    uint16_t bus = 0, vendorId = 0, productId = 0, version = 0;
    int interfaceNumber = -1;
    std::vector<uint8_t> descriptor;
    std::string error;
};

// The node part of a path: everything before the first '&', or the whole path when it has none.
std::string HidrawNodeOfPath(const std::string& path) { return path.substr(0, path.find('&')); }

// Without a configured opener, nodes are opened with open(2). Node changes are watched in
// nodeWatchDir, or devRoot when it is empty. A value of "-" turns watching off, and so does a
// failed watch; every enumeration then lists afresh.
HidrawBackend::HidrawBackend(HidrawConfig config) : config_(std::move(config)) {
    if (!config_.openNode)
        config_.openNode = [](const std::string& node, int flags) { return ::open(node.c_str(), flags); };
    const std::string watched = config_.nodeWatchDir.empty() ? config_.devRoot : config_.nodeWatchDir;
    if (watched == "-") return;
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    auto watch = [&](uint32_t events) {
        int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && ::inotify_add_watch(fd, watched.c_str(), events) < 0) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    };
    watchFd_ = watch(mask);
    // noticeFd_ gets the same events plus attribute changes of the entries. It is made only when
    // watchFd_ exists, is emptied by DrainChangeNotice, and is never read by the list cache.
    if (watchFd_ >= 0) noticeFd_ = watch(mask | IN_ATTRIB);
}

HidrawBackend::~HidrawBackend() {
    if (watchFd_ >= 0) ::close(watchFd_);
    if (noticeFd_ >= 0) ::close(noticeFd_);
}

// Discards every queued event of noticeFd_ until the non-blocking read reports none or fails.
void HidrawBackend::DrainChangeNotice() {
    if (noticeFd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(noticeFd_, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
}

// A cached list is reused only when it was taken after the last event's settle second ended and is
// under five seconds old. Each read that returns events, end of file or an error moves
// settleUntil_ to one second after this call. Example: an event read at t=10 sets settleUntil_ to
// 11; lists taken at 10 or 10.5 are never reused, and one taken at 12 is reused until 17.
bool HidrawBackend::LastListStillHolds() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kSettle = std::chrono::seconds(1);
    constexpr auto kListAnyway = std::chrono::seconds(5);
    if (watchFd_ < 0) return false;
    const Clock::time_point now = Clock::now();
    // Any event (or an overflow, or a read error) counts as a change.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watchFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        settleUntil_ = now + kSettle;
        if (n <= 0) break;
    }
    return haveList_ && now >= settleUntil_ && listedAt_ >= settleUntil_ && now - listedAt_ < kListAnyway;
}

std::string HidrawBackend::ClassDir(const std::string& name) const {
    return config_.sysfsRoot + "/class/hidraw/" + name;
}

// Returns false only when the device link cannot be resolved; an attribute that cannot be read
// keeps its default. The instance is the name of the directory the link resolves to.
// bInterfaceNumber is read from its parent, and bcdDevice from the parent above that.
bool HidrawBackend::ReadNode(const std::string& name, NodeInfo& info) const {
    std::error_code ec;
    const fs::path device = fs::canonical(ClassDir(name) + "/device", ec);
    if (ec) return false;
    info.name = name;
    info.instance = device.filename().string();
    std::string text;
    bool haveIds = false;
    if (ReadWholeFile((device / "uevent").string(), text, 8192)) {
        size_t start = 0;
        // Each uevent line is checked for HID_ID (bus, vendor and product in hex) and HID_NAME; a
        // later line of either kind overrides an earlier one.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            unsigned bus = 0, vendor = 0, product = 0;
            if (line.rfind("HID_ID=", 0) == 0 && std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                info.bus = uint16_t(bus);
                info.vendorId = uint16_t(vendor);
                info.productId = uint16_t(product);
                haveIds = true;
            } else if (line.rfind("HID_NAME=", 0) == 0) {
                info.productName = line.substr(9);
            }
            start = end + 1;
        }
    }
    // Without a usable HID_ID line the ids come from the instance name; if that fails too they
    // stay 0.
    if (!haveIds) ParseInstanceName(info.instance, info.bus, info.vendorId, info.productId);
    unsigned long number = 0;
    if (ReadWholeFile((device.parent_path() / "bInterfaceNumber").string(), text, 64) && ParseHexNumber(text, number))
        info.interfaceNumber = int(number & 0xFF);
    if (ReadWholeFile((device.parent_path().parent_path() / "bcdDevice").string(), text, 64) && ParseHexNumber(text, number))
        info.version = uint16_t(number);
    // An unreadable descriptor still gives true: ReadEntries turns the recorded error into an
    // ignored entry, and Open turns it into a failure.
    if (!ReadWholeFile((device / "report_descriptor").string(), text, kHidMaxDescriptorLength))
        info.error = "report descriptor unreadable";
    else
        info.descriptor.assign(text.begin(), text.end());
    return true;
}

// Serves the cached list while LastListStillHolds, and lists afresh otherwise. listedAt_ is the
// time before listing, so an event that arrives during a listing keeps that list from being
// reused. A failed listing drops the cache.
bool HidrawBackend::EnumerateEntries(std::vector<HidrawEntry>& entries) {
    std::lock_guard list(listMutex_);
    if (LastListStillHolds()) {
        entries = lastList_;
        return true;
    }
    const auto started = std::chrono::steady_clock::now();
    if (!ListEntries(entries)) {
        haveList_ = false;
        return false;
    }
    lastList_ = entries;
    haveList_ = true;
    listedAt_ = started;
    return true;
}

bool HidrawBackend::ListEntries(std::vector<HidrawEntry>& entries) {
    entries.clear();
    std::vector<std::pair<int, std::string>> names;
    std::error_code ec;
    fs::directory_iterator it(config_.sysfsRoot + "/class/hidraw", ec);
    if (ec) return ec == std::errc::no_such_file_or_directory;  // no hidraw at all: nothing present
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        const int number = HidrawNumber(name);
        if (number >= 0) names.emplace_back(number, name);
    }
    // Sorting the (number, name) pairs orders nodes by number, so hidraw2 comes before hidraw10.
    std::sort(names.begin(), names.end());

    // New maps replace the old ones at the end, so nodes no longer present drop out of the cache
    // and of instances_.
    std::map<std::string, std::string> instances;
    std::map<std::string, Cached> cache;
    for (const auto& [number, name] : names) {
        const std::string link = ReadLink(ClassDir(name) + "/device");
        if (link.empty()) continue;  // vanished while we looked
        std::vector<HidrawEntry> nodeEntries;
        {
            std::lock_guard lock(mutex_);
            auto hit = cache_.find(name);
            // A node's cached entries are reused only while its device link text is unchanged;
            // sysfs itself is read outside mutex_.
            if (hit != cache_.end() && hit->second.link == link) nodeEntries = hit->second.entries;
        }
        // ReadEntries never succeeds with an empty list, so an empty list here means a cache miss;
        // a node it cannot read is left out.
        if (nodeEntries.empty() && !ReadEntries(name, nodeEntries)) continue;
        for (const HidrawEntry& e : nodeEntries) {
            // Entries without a path, those of ignored nodes, go into the list but not into
            // instances_.
            if (!e.path.empty()) instances[e.path] = e.instance;
            entries.push_back(e);
        }
        cache[name] = Cached{link, std::move(nodeEntries)};
    }
    std::lock_guard lock(mutex_);
    instances_ = std::move(instances);
    cache_ = std::move(cache);
    return true;
}

// Gives one entry per top-level collection or, when the node is rejected, one entry with `error`
// set and no path. The reason is logged once per instance for the life of the backend.
bool HidrawBackend::ReadEntries(const std::string& name, std::vector<HidrawEntry>& entries) {
    NodeInfo node;
    if (!ReadNode(name, node)) return false;
    HidrawEntry base;
    base.node = config_.devRoot + "/" + name;
    base.name = name;
    base.instance = node.instance;
    base.productName = node.productName;
    base.bus = node.bus;
    base.vendorId = node.vendorId;
    base.productId = node.productId;
    base.interfaceNumber = node.interfaceNumber;

    HidDescriptorInfo info;
    std::string why = node.error;
    // Vendor and product 0 is the headset row's placeholder, never a real device's ids.
    if (why.empty() && node.vendorId == 0 && node.productId == 0) why = "vendor and product 0";
    if (why.empty() && !ParseReportDescriptor(node.descriptor.data(), node.descriptor.size(), info, &why))
        why = "report descriptor rejected: " + why;
    if (why.empty() && info.collections.empty()) why = "report descriptor has no top-level collection";
    if (!why.empty()) {
        base.error = why;
        entries.push_back(base);
        std::lock_guard lock(mutex_);
        if (reported_.insert(node.instance).second)
            DebugOutput("HID device ignored: " + base.node + " (" + node.instance + "): " + why);
        return true;
    }
    base.collectionCount = unsigned(info.collections.size());
    for (const HidCollectionInfo& c : info.collections) {
        HidrawEntry e = base;
        e.collection = c.number;
        e.usagePage = c.usagePage;
        e.usage = c.usage;
        e.path = MakePath(e.node, e.vendorId, e.productId, e.interfaceNumber, c.number, base.collectionCount);
        entries.push_back(std::move(e));
    }
    return true;
}

// Paths of entries with errors are left out.
bool HidrawBackend::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    std::vector<HidrawEntry> entries;
    if (!EnumerateEntries(entries)) return false;
    for (HidrawEntry& e : entries)
        if (!e.path.empty()) paths.push_back(std::move(e.path));
    return true;
}

// Opens the collection named by `path`, rereading and reparsing the node's descriptor instead of
// using the list cache. The vid and pid in the path are compared with the node's current ids, but
// a zero value from the path is not compared.
std::unique_ptr<HidDeviceHandle> HidrawBackend::Open(const std::string& path, const HidOpenFlags& flags) {
    auto fail = [](std::string why) -> std::unique_ptr<HidDeviceHandle> {
        tlsOpenError = std::move(why);
        return nullptr;
    };
    const std::string node = HidrawNodeOfPath(path);
    const std::string name = fs::path(node).filename().string();
    NodeInfo info;
    if (HidrawNumber(name) < 0 || !ReadNode(name, info)) return fail("no such hidraw node: " + node);
    if (!info.error.empty()) return fail(info.error);
    const uint16_t vendor = ParseVendorId(path), product = ParseProductId(path);
    if ((vendor && vendor != info.vendorId) || (product && product != info.productId))
        return fail(node + " now belongs to another device");
    HidDescriptorInfo parsed;
    std::string why;
    if (!ParseReportDescriptor(info.descriptor.data(), info.descriptor.size(), parsed, &why))
        return fail("report descriptor rejected: " + why);
    // A path with no collection part, or with 0, means the first collection.
    unsigned collection = ParseCollectionNumber(path);
    if (collection == 0) collection = 1;
    if (collection > parsed.collections.size()) return fail("no top-level collection " + std::to_string(collection));
    const HidCollectionInfo& c = parsed.collections[collection - 1];
    std::bitset<256> ids;
    // Only input ids matter here: Read filters input reports, and only when the collection uses
    // ids.
    for (uint8_t id : c.ReportIds(HidReportType::Input)) ids.set(id);

    // With neither flag set the node is opened read-only.
    int access = O_RDONLY;
    if (flags.read && flags.write)
        access = O_RDWR;
    else if (flags.write)
        access = O_WRONLY;
    const int fd = config_.openNode(node, access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::string text = "cannot open " + node + ": " + std::strerror(error);
        if (error == EACCES || error == EPERM) text += " (is the udev rule installed?)";
        return fail(text);
    }
    HidAttributes attributes;
    attributes.vendorId = info.vendorId;
    attributes.productId = info.productId;
    attributes.versionNumber = info.version;
    hidraw_devinfo devinfo{};
    // Ids from the kernel replace those from sysfs when the ioctl works; the version always comes
    // from bcdDevice.
    if (::ioctl(fd, HIDIOCGRAWINFO, &devinfo) == 0) {
        attributes.vendorId = uint16_t(devinfo.vendor);
        attributes.productId = uint16_t(devinfo.product);
    }
    // Cleared only on success, so after a failed Open, LastOpenError on the same thread gives the
    // reason.
    tlsOpenError.clear();
    return std::make_unique<HidrawHandle>(fd, attributes, std::move(info.descriptor), collection, c.usesReportIds,
                                          ids, config_.writeNode);
}

// Answers from the cached list while it still holds. Otherwise the node's device link must
// resolve. A path seen in the last listing must map to the same instance. Any other path is
// compared by the vendor and product parsed from the instance name, and counts as present when
// that name cannot be parsed.
bool HidrawBackend::Exists(const std::string& path) {
    const std::string name = fs::path(HidrawNodeOfPath(path)).filename().string();
    if (HidrawNumber(name) < 0) return false;
    {
        std::lock_guard list(listMutex_);
        if (LastListStillHolds())
            return std::any_of(lastList_.begin(), lastList_.end(), [&](const HidrawEntry& e) { return e.path == path; });
    }
    std::error_code ec;
    const fs::path device = fs::canonical(ClassDir(name) + "/device", ec);
    if (ec) return false;
    const std::string instance = device.filename().string();
    {
        // A node number taken over by another device (or the same one plugged in again)
        // is not the device we bound.
        std::lock_guard lock(mutex_);
        auto seen = instances_.find(path);
        if (seen != instances_.end()) return seen->second == instance;
    }
    uint16_t bus = 0, vendor = 0, product = 0;
    if (!ParseInstanceName(instance, bus, vendor, product)) return true;
    return vendor == ParseVendorId(path) && product == ParseProductId(path);
}

// Thread-local: it reports only Open calls made on the calling thread.
std::string HidrawBackend::LastOpenError() const { return tlsOpenError; }

}  // namespace quorix
