#pragma once
// Tells the main window when the system is about to sleep and when it has woken, from
// logind's PrepareForSleep signal on the system bus. While it watches it holds a "delay"
// sleep inhibitor, so the window can turn the lighting off before the system sleeps; the
// inhibitor is released once the window has done so and taken again after the resume.
// Without a system bus (containers, tests) it watches nothing.

#include <memory>

#include "ui/UiTypes.h"

namespace quorix {

class SleepMonitor {
public:
    // Sends the window the power messages (0x0218: wParam 4 suspend, 0x12 resume).
    explicit SleepMonitor(WindowHandle window);
    ~SleepMonitor();
    SleepMonitor(const SleepMonitor&) = delete;
    SleepMonitor& operator=(const SleepMonitor&) = delete;

    bool Watching() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorix
