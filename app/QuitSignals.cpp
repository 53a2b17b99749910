/*
 * Block masks the quit signals so none of them is delivered the usual way. Start opens a signalfd
 * for the same set and an eventfd, and its thread waits on both. Stop writes the eventfd, joins
 * the thread and closes both descriptors.
 */
#include "app/QuitSignals.h"

#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quorix {

namespace {
sigset_t QuitSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}
}  // namespace

void QuitSignals::Block() {
    sigset_t set = QuitSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool QuitSignals::Start(std::function<void()> onQuit) {
    if (thread_.joinable()) return true;
    sigset_t set = QuitSet();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd_ < 0 || stopFd_ < 0) {
        // Stop closes whichever descriptor did open and leaves both at -1.
        Stop();
        return false;
    }
    thread_ = std::thread([this, onQuit = std::move(onQuit)] {
        for (;;) {
            pollfd fds[2] = {{stopFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
            // A failed poll, such as an interrupted one, simply waits again.
            if (::poll(fds, 2, -1) < 0) continue;
            // A stop request wins over any pending signals.
            if (fds[0].revents) return;
            signalfd_siginfo info;
            // Drains every queued signal; because the descriptor is non-blocking, the loop ends
            // when none is left.
            while (::read(signalFd_, &info, sizeof(info)) == sizeof(info))
                if (onQuit) onQuit();
        }
    });
    return true;
}

void QuitSignals::Stop() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof(one));
        thread_.join();
    }
    if (signalFd_ >= 0) ::close(signalFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    signalFd_ = stopFd_ = -1;
}

}  // namespace quorix
