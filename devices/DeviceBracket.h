#pragma once
// The configuration bracket of a device: 0x01, the body, 0x02. One bracket at a time per
// device (the lock is recursive, so a body may call a writer that brackets again).
//
// The close is always sent, also after a failed 0x01 or a failed body: a device must never be
// left in its configuration state. A close that got no good answer is sent again before the
// next 0x01. The result is the first failing one (the body's before the close's).

#include "link/DeviceLink.h"

#include <functional>
#include <mutex>

namespace quorix {

class DeviceBracket {
public:
    // before: runs before every command of the bracket (the receiver's link query); a result
    // other than 1 stops the bracket at once with that result and nothing more is sent.
    using Before = std::function<int()>;

    template <typename Body>
    int Run(DeviceLink& link, Body&& body, const Before& before = {}) {
        std::lock_guard lock(lock_);
        auto ready = [&] { return before ? before() : int(kResultOk); };
        if (closeLost_ && ready() == kResultOk && link.EndConfiguration() == kResultOk) closeLost_ = false;
        int result = ready();
        if (result != kResultOk) return result;  // nothing opened
        result = link.BeginConfiguration();
        if (result == kResultOk) result = body();
        // An opened bracket is closed whatever failed on the way.
        const int query = ready();
        const int end = link.EndConfiguration();
        closeLost_ = end != kResultOk;
        if (result != kResultOk) return result;
        return query != kResultOk ? query : end;
    }

private:
    std::recursive_mutex lock_;
    bool closeLost_ = false;  // lock_
};

}  // namespace quorix
