#include "platform/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/BusWire.h"

namespace quorix {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& directory, const std::string& name) {
    Release();
    if (directory.empty() || name.empty()) return Result::Failed;
    std::string path = directory;
    if (path.back() != '/') path.push_back('/');
    // Appended piece by piece: "." + std::string&& trips GCC 12's -Wrestrict at -O3 (GCC bug 105651).
    path += '.';
    path += EscapeBusTitle(name);
    path += ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::HeldElsewhere : Result::Failed;
    }
    // The pid is only a hint for people looking at the folder; the flock is the lock.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    return Result::Acquired;
}

void SingleInstanceLock::Release() {
    // The file stays: removing it would let a third start lock a different inode.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace quorix
