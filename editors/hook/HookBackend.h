#pragma once
// Where the input hook's events come from. A backend reports raw key and button events to
// its sink, from its own reader thread or from the UI thread; the hook turns them into
// records, queues them by value and delivers them on the UI thread.
//
// Backends: in-window capture (our own windows' events through the toolkit; works on every
// session with no permission; the default), X11 (XInput2 raw events with a keyboard grab
// while capturing, only in an X11 session), evdev (only where the user can already read the
// keyboard's event node; never a rule that opens keyboards to every program), and a
// simulated one for tests.

#include "editors/hook/HookRecords.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorix {

class HookBackendSink {
public:
    virtual ~HookBackendSink() = default;
    // A key event by Linux key code. True when the event is to be swallowed (the backends
    // that can hold a key back do so).
    virtual bool OnBackendKey(int linuxCode, bool down) = 0;
    virtual void OnBackendButton(HookButton button, bool down, int x, int y) = 0;
    // The same with the program window the click reached (an opaque id, 0 none) and the
    // point in that window's coordinates, for backends that know them.
    virtual void OnBackendButtonInWindow(HookButton button, bool down, int x, int y, uintptr_t /*window*/,
                                         int /*windowX*/, int /*windowY*/) {
        OnBackendButton(button, down, x, y);
    }
    // Called by reader threads about twice a second: lets the hook release a grab that the
    // UI has not been served by for too long.
    virtual void OnBackendIdle() = 0;
};

class HookBackend {
public:
    virtual ~HookBackend() = default;
    virtual std::string Name() const = 0;
    // Starts reporting keyboard and/or mouse events to sink. False (and nothing started)
    // when the keyboard part was asked for and cannot be had.
    virtual bool Start(HookBackendSink* sink, bool keyboard, bool mouse) = 0;
    // Stops reporting: cancels the reader and joins it. After Stop returns the sink is not
    // called again.
    virtual void Stop() = 0;
    // Lets go of an exclusive grab (events keep arriving where the backend can still see
    // them). Harmless when there is none.
    virtual void ReleaseGrab() = 0;
    virtual bool HasGrab() const { return false; }
};

// The backend for this session: in-window capture unless QUORIX_INPUT_HOOK asks for "x11"
// (only honoured in an X11 session) or "evdev" (only where an event node is readable); a
// backend that cannot be had falls back to in-window capture.
std::unique_ptr<HookBackend> MakeDefaultHookBackend();
std::unique_ptr<HookBackend> MakeInWindowHookBackend();
// Null when the session is not X11 or XInput2 is missing.
std::unique_ptr<HookBackend> MakeX11HookBackend();
// Null when no keyboard event node is readable by this user.
std::unique_ptr<HookBackend> MakeEvdevHookBackend();

}  // namespace quorix
