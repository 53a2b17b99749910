#pragma once
// The period of a device poll (power status, receiver presence) that backs off while the
// device does not answer: after a poll without a reply the next one waits twice as long as
// the last, up to a ceiling; an answer, or an event that says the device may be back
// (arrival, device change, resume), brings the normal period back.

#include <algorithm>

namespace quorix {

inline constexpr unsigned kPollBackoffCeilingMs = 60000;

class PollBackoff {
public:
    explicit PollBackoff(unsigned periodMs = 0) : period_(periodMs), next_(periodMs) {}

    // The wait before the next poll, given how the last one went.
    unsigned After(bool answered) {
        next_ = answered ? period_ : std::min(std::max(next_, period_) * 2, std::max(kPollBackoffCeilingMs, period_));
        return next_;
    }
    // Back to the normal period.
    void Reset() { next_ = period_; }
    unsigned Next() const { return next_; }
    unsigned Period() const { return period_; }
    bool BackingOff() const { return next_ > period_; }

private:
    unsigned period_;
    unsigned next_;
};

}  // namespace quorix
