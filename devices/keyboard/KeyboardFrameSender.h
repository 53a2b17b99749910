#pragma once
// Streams host-rendered light frames (command 0x12) from a thread of its own, so that the UI
// thread, which renders the frames every few milliseconds, never waits for the device.
//
// Only the newest frame matters: a frame submitted while an older one waits replaces it, and
// a frame equal to the last one the device shows is not sent again. After a failed frame the
// sender rests 200 ms; frames submitted meanwhile replace each other.
//
// What the device shows: a frame counts as shown only when every packet reached the device.
// The link skips a light packet while another exchange runs (and calls the write a success);
// such a frame is sent again after a short rest unless a newer one came. Invalidate forgets
// the frame shown, for whatever may have changed the device's picture behind the sender's
// back: every configuration write (the keyboard calls it after each 0x01 ... 0x02) and a
// resume from sleep (the application calls FrameSender().Invalidate()).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorix {

class DeviceLink;

class CKeyboardFrameSender {
public:
    // send: writes one frame, returns a command result (1 success). Default: 0x12 on link.
    explicit CKeyboardFrameSender(DeviceLink& link);
    ~CKeyboardFrameSender();
    CKeyboardFrameSender(const CKeyboardFrameSender&) = delete;
    CKeyboardFrameSender& operator=(const CKeyboardFrameSender&) = delete;

    void Start();
    void Stop();  // waits for the frame being sent (bounded by the link's time-outs)
    bool IsRunning() const;

    // Never blocks on the device.
    void Submit(std::vector<uint8_t> frame);
    // Sends the frame on the calling thread when the sender's thread has nothing to do (a
    // thread that draws and sends anyway saves the hand-over wake-up); otherwise as Submit.
    // May wait for the device (and rest after a failure): never from the UI thread.
    void SendHere(std::vector<uint8_t> frame);
    // Forget the frame the device shows: the next one is sent even when equal. A frame on its
    // way at the call does not count as shown either. E.g. after a settings write, a resume,
    // a reconnection, or when the device left the host-driven mode.
    void Invalidate();

    struct Stats {
        uint64_t submitted = 0;
        uint64_t sent = 0;        // frames the device took
        uint64_t failed = 0;      // frames whose write failed
        uint64_t replaced = 0;    // frames replaced by a newer one before they were sent
        uint64_t unchanged = 0;   // frames equal to the last one sent
        uint64_t dropped = 0;     // frames of which the link skipped a packet (sent again)
    };
    Stats GetStats() const;
    // Blocks until nothing waits to be sent (tests, benchmarks). False after guardMs.
    bool WaitIdle(int guardMs) const;
    // Replaces how a frame is written (tests). Before Start.
    void SetSendFunction(std::function<int(const std::vector<uint8_t>&)> send) { send_ = std::move(send); }
    // Replaces the 200 ms rest after a failed frame (tests, benchmarks). Before Start.
    void SetFailureRestMs(int ms) { failureRestMs_ = ms; }
    // Replaces how the sender learns of skipped packets: a count that grows with each one
    // (tests). Default: the link's DroppedLightPackets. Before Start.
    void SetDropCounter(std::function<uint64_t()> count) { dropCount_ = std::move(count); }

private:
    void Run();
    // Sends one frame and books the outcome; the lock is let go while the device is written.
    void SendLocked(std::unique_lock<std::mutex>& lock, std::vector<uint8_t> frame);

    DeviceLink& link_;
    std::function<int(const std::vector<uint8_t>&)> send_;
    std::function<uint64_t()> dropCount_;
    int failureRestMs_ = 200;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;  // the thread: a frame waits, or stop
    mutable std::condition_variable idle_;  // WaitIdle: nothing waits or is on its way
    std::thread thread_;
    bool running_ = false;
    bool stop_ = false;
    bool pending_ = false;
    bool sending_ = false;
    bool resting_ = false;  // after a failed or cut frame, before the next may go
    std::vector<uint8_t> next_;
    std::vector<uint8_t> last_;  // the frame the device shows; empty: not known
    uint64_t generation_ = 0;    // raised by Invalidate
    Stats stats_;
};

}  // namespace quorix
