#pragma once
// A simulated input hook backend for tests: events are injected by the test and reported
// from the backend's own reader thread, as a real device reader would. It can refuse to
// start and it keeps track of its grab.

#include "editors/hook/HookBackend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace quorix {

class SimHookBackend : public HookBackend {
public:
    struct Event {
        enum Kind { Key, Button, Idle } kind = Key;
        int code = 0;  // Linux key code, or the HookButton number
        bool down = true;
        int x = 0, y = 0;
        // The program window the click reached (0: told as by a backend that cannot know)
        // and the point in it.
        uintptr_t window = 0;
        int windowX = 0, windowY = 0;
    };

    ~SimHookBackend() override;
    std::string Name() const override { return "simulated"; }
    bool Start(HookBackendSink* sink, bool keyboard, bool mouse) override;
    void Stop() override;
    void ReleaseGrab() override;
    bool HasGrab() const override;

    // The next Start fails (the keyboard part is refused).
    void SetRefuse(bool refuse) { refuse_ = refuse; }
    bool IsRunning() const;
    // Grabs while the keyboard is captured, like the X11 and evdev backends.
    int GrabCount() const;     // grabs taken so far
    int ReleaseCount() const;  // grabs let go so far

    // From the test: queued for the reader thread. Dropped when not running.
    void Inject(const Event& event);
    void PressKey(int linuxCode) { Inject({Event::Key, linuxCode, true}); }
    void ReleaseKey(int linuxCode) { Inject({Event::Key, linuxCode, false}); }
    void Button(HookButton b, bool down, int x = 0, int y = 0) { Inject({Event::Button, int(b), down, x, y}); }
    void ButtonInWindow(HookButton b, bool down, uintptr_t window, int windowX, int windowY) {
        Inject({Event::Button, int(b), down, 0, 0, window, windowX, windowY});
    }
    void Idle() { Inject({Event::Idle}); }
    // Blocks until the reader thread has reported every injected event.
    void Flush();
    // How many key events the reader was told to swallow.
    int SwallowedCount() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Event> queue_;
    bool running_ = false;
    bool stopping_ = false;
    bool busy_ = false;
    bool refuse_ = false;
    bool grabbed_ = false;
    int grabs_ = 0, releases_ = 0, swallowed_ = 0;
    HookBackendSink* sink_ = nullptr;
    std::thread thread_;
};

}  // namespace quorix
