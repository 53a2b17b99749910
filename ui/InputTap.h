#pragma once
// Keys and mouse buttons as they reach the program's own windows, before any control sees
// them, for the input hook's in-window capture. One tap of each kind at a time; a tap runs
// on the UI thread. Also: running a function on the UI thread later, and hearing when the
// program stops being the active application (hidden, minimised or another window active).

#include <cstdint>
#include <functional>

namespace quorix {

struct RawKeyEvent {
    int linuxCode = 0;  // Linux key code (linux/input-event-codes.h); 0 when unknown
    bool down = true;
    bool autoRepeat = false;
};

struct RawButtonEvent {
    int button = 0;  // 1 left, 2 right, 3 middle, 4 back, 5 forward
    bool down = true;
    int x = 0, y = 0;  // screen coordinates
    // The program window the click reached (0: none) and the point in that window's own
    // coordinates: a Wayland session has no screen coordinates to compare with.
    uintptr_t window = 0;
    int windowX = 0, windowY = 0;
};

// Returns true to swallow the key (no control gets it).
using KeyTap = std::function<bool(const RawKeyEvent&)>;
using ButtonTap = std::function<void(const RawButtonEvent&)>;

// An empty function removes the tap.
void SetKeyTap(KeyTap tap);
void SetButtonTap(ButtonTap tap);

// Queues fn to run on the UI thread. False (fn dropped) when no UI runs.
bool PostToUiThread(std::function<void()> fn);

// Called with false when the program loses the active state and true when it regains it.
using ActiveListener = std::function<void(bool active)>;
void SetApplicationActiveListener(ActiveListener listener);

}  // namespace quorix
