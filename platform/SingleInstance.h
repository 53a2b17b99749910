#pragma once
// One running instance per user and name: an exclusive flock on a lock file in the user's
// runtime folder. The kernel drops the lock when its holder dies, so a crashed instance
// never blocks the next start.

#include <string>

namespace quorix {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };

    // Claims the lock "<directory>/.<escaped name>.lock".
    Result Acquire(const std::string& directory, const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace quorix
