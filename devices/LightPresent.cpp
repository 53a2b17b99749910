// Presenting the LED frame: on the page's LED buttons (only what changed, only while the page
// can be seen) and into the buffer a kind sends to its device.

#include "devices/ZentraUSBDevice.h"

#include "ui/OnScreen.h"

namespace quorix {
namespace {

constexpr unsigned kDisplayFrameMs = 16;   // about 60 pictures a second
constexpr unsigned kReceiverFrameMs = 50;  // the receiver takes no more
constexpr unsigned kUnseenLookMs = 500;    // nobody watches: only look whether that changed

}  // namespace

bool CZentraUSBDevice::UpdateFramesWanted() {
    const bool seen = !IsHiddenOnScreen(this);
    framesWanted_.store(seen || StreamsFrames(), std::memory_order_relaxed);
    return seen;
}

unsigned CZentraUSBDevice::PresentIntervalMs() const {
    if (!FramesWanted()) return kUnseenLookMs;
    return commandLink_.IsReceiver() ? kReceiverFrameMs : kDisplayFrameMs;
}

void CZentraUSBDevice::PresentFrame() {
    if (!hostLightControl_) return;
    const bool seen = UpdateFramesWanted();
    bool changed = presentBuffer_.empty();
    for (int i = 0; i < ledCount_; ++i) {
        const uint32_t packed = frame_[size_t(i)].load(std::memory_order_relaxed);
        if (packed == shownFrame_[size_t(i)] && !presentBuffer_.empty()) continue;
        changed = true;
        shownFrame_[size_t(i)] = packed;
    }
    if (seen) {
        // Only buttons whose colour changed repaint; the look is cheap.
        for (int i = 0; i < ledCount_ && size_t(i) < ledButtons_.size(); ++i) {
            CControlUI* button = ledButtons_[size_t(i)];
            if (!button || !button->IsVisible()) continue;
            const UiColor colour = LedButtonColour(LedColour::FromPacked(shownFrame_[size_t(i)]));
            if (button->GetBkColor() != colour) button->SetBkColor(colour);
        }
    }
    if (!changed) return;
    presentBuffer_.clear();
    for (int i = 0; i < ledCount_ && i < kMaxLedCount; ++i) {  // no LED index 170 in the device's buffer
        const LedColour e = LedColour::FromPacked(shownFrame_[size_t(i)]);
        presentBuffer_.push_back(uint8_t(e.red * e.intensity / 255));
        presentBuffer_.push_back(uint8_t(e.green * e.intensity / 255));
        presentBuffer_.push_back(uint8_t(e.blue * e.intensity / 255));
    }
}

}  // namespace quorix
