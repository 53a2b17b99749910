#include "app/DiscoveryThread.h"
#include "platform/ThreadName.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "platform/DebugSink.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// What ends a sleep between passes.
enum class Woken { Stop, Change, Time };

// Sleeps on the stop event and the backend's change notice. The stop event reaches the
// poll through an eventfd that its waker counts up.
class DiscoverySleep {
public:
    DiscoverySleep(SlotStopEvent& stop, HidBackend& backend)
        : stop_(stop), backend_(backend), noticeFd_(backend.ChangeNoticeFd()) {
        if (noticeFd_ < 0) return;
        stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (stopFd_ < 0) return;
        stop_.SetWaker([fd = stopFd_] {
            const uint64_t one = 1;
            if (::write(fd, &one, sizeof one) < 0) {
                // Full counter: readable already.
            }
        });
    }
    ~DiscoverySleep() {
        if (stopFd_ < 0) return;
        stop_.SetWaker({});  // never called after this
        ::close(stopFd_);
    }
    DiscoverySleep(const DiscoverySleep&) = delete;
    DiscoverySleep& operator=(const DiscoverySleep&) = delete;

    // False when the backend gives no notice: the caller passes at its own pace.
    bool Sleeps() const { return stopFd_ >= 0; }

    Woken Sleep(int timeoutMs) {
        if (stop_.IsSet()) return Woken::Stop;
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {noticeFd_, POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) n = 0;
        if (stop_.IsSet()) return Woken::Stop;
        if (n > 0 && (fds[1].revents & POLLIN)) {
            backend_.DrainChangeNotice();
            return Woken::Change;
        }
        // An error on the notice is not a change: wait out the sweep rather than spin on it.
        if (n > 0 && fds[1].revents && stop_.Wait(timeoutMs)) return Woken::Stop;
        return Woken::Time;
    }

private:
    SlotStopEvent& stop_;
    HidBackend& backend_;
    int noticeFd_;
    int stopFd_ = -1;
};

}  // namespace

void RunDiscoveryThread(const DiscoveryTarget& target, SlotStopEvent& stop) {
    NameThisThread("quorix-discover");
    using Clock = std::chrono::steady_clock;
    DiscoveryState& state = *target.state;
    const std::shared_ptr<HidBackend> backend = target.backend ? target.backend : DefaultHidBackend();
    std::unique_lock lock(state.lock, std::defer_lock);
    auto handOver = [&](unsigned msg, size_t slot) {
        lock.unlock();
        SendMessage(target.window, msg, slot, 0);
        lock.lock();
    };
    DiscoveryCallbacks callbacks;
    callbacks.arrival = [&](size_t slot) { handOver(kMsgDeviceArrival, slot); };
    callbacks.removal = [&](size_t slot) { handOver(kMsgDeviceRemoval, slot); };
    callbacks.firstPassDone = [&] { PostMessage(target.window, target.wakeMessage, 0, 0); };
    DiscoveryPass pass(state.slots, callbacks, backend);
    DiscoverySleep sleep(stop, *backend);
    // The first passes settle like those after a change: the device list may be in motion.
    Clock::time_point settleUntil = Clock::now() + std::chrono::milliseconds(target.settleMs);
    while (!stop.IsSet()) {
        lock.lock();
        const bool listed = pass.Run();
        lock.unlock();
        if (!listed) break;
        if (!sleep.Sleeps() || Clock::now() < settleUntil) {
            if (stop.Wait(kDiscoveryIntervalMs)) break;
            continue;
        }
        const Woken woken = sleep.Sleep(target.sweepMs);
        if (woken == Woken::Stop) break;
        if (woken == Woken::Change) settleUntil = Clock::now() + std::chrono::milliseconds(target.settleMs);
    }
    DebugOutput(kDiscoveryThreadExitText);
}

}  // namespace quorix
