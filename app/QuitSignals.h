#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its normal tear-down instead of
// killing it: the signals are blocked in every thread and a watcher thread calls back.

#include <functional>
#include <thread>

namespace quorix {

class QuitSignals {
public:
    // Blocks the signals for the calling thread and every thread it starts later. Call
    // before any thread exists.
    static void Block();

    QuitSignals() = default;
    ~QuitSignals() { Stop(); }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Calls `onQuit` (on the watcher thread) for each signal that arrives.
    bool Start(std::function<void()> onQuit);
    void Stop();

private:
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace quorix
