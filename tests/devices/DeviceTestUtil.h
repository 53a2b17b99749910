#pragma once
// Helpers for the device tests: a device on a simulator backend, a debug-text capture and a
// tiny page built in code.

#include "devices/ZentraUSBDevice.h"
#include "platform/DebugSink.h"
#include "sim/SimBackend.h"
#include "ui/Container.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorix::devtest {

// Every debug text while alive.
class DebugCapture {
public:
    DebugCapture() {
        DebugSink::Instance().SetCapture([this](std::string_view text) {
            std::lock_guard lock(mutex_);
            texts_.emplace_back(text);
        });
    }
    ~DebugCapture() { DebugSink::Instance().SetCapture({}); }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    // The sink writes one text per line: a text's own final newline is not part of it.
    static std::string Line(std::string text) {
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    int Count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return int(std::count(texts_.begin(), texts_.end(), Line(text)));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A page control of the class the device looks for.
class TestKeyButton : public CButtonUI {
public:
    std::string GetClass() const override { return "DeviceKeyButton"; }
};
class TestSelectPanel : public CHorizontalLayoutUI {
public:
    std::string GetClass() const override { return "SelectPanel"; }
};

inline CControlUI* AddButton(CContainerUI* parent, const std::string& name) {
    auto* b = new TestKeyButton;
    b->SetName(name);
    parent->Add(b);
    return b;
}

// A device of page row `row` whose links use `sim`.
inline std::unique_ptr<CZentraUSBDevice> MakeDevice(const std::shared_ptr<SimBackend>& sim, int row) {
    auto device = std::make_unique<CZentraUSBDevice>(sim);
    EXPECT_TRUE(device->ApplyPageRow(row));
    return device;
}

// Opens the command channel of a product on the device's command link.
inline bool OpenCommandLink(CZentraUSBDevice& device, SimProduct product) {
    DeviceLink& link = device.CommandLink();
    const bool receiver = SimIsReceiver(product);
    HidChannel& ch = receiver ? link.ChannelB() : link.ChannelA();
    if (ch.Open(SimBackend::CommandPath(product), true, true, true, false) != 1) return false;
    link.SetConnectionType(receiver ? 2 : 1);
    link.SetOpen(true);
    return true;
}

inline DeviceSlot SlotOfKind(DeviceKind kind) {
    DeviceSlot slot;
    slot.kind = uint16_t(kind);
    return slot;
}

// Waits (bounded, as a guard against a hang, not as a timing check) until pred holds.
template <typename Pred>
bool WaitFor(Pred pred, int guardMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quorix::devtest
