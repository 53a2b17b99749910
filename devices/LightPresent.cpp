// Presenting the LED frame: on the page's LED buttons (only what changed, only while the page
// can be seen) and into the buffer a kind sends to its device.

#include "devices/ZentraUSBDevice.h"

#include "ui/OnScreen.h"

#include <chrono>

namespace quorix {
namespace {

constexpr unsigned kPictureFrameMs = 33;   // at most 30 pictures a second
constexpr unsigned kReceiverFrameMs = 50;  // the receiver takes no more
constexpr unsigned kUnseenLookMs = 500;    // nobody watches: only look whether that changed

// The time to the next multiple of `period` on the process's clock, at least half a period
// away: every device's tick of one pace falls on the same moments, so their pictures are
// painted in one pass and the UI thread wakes once for all of them.
unsigned ToNextBoundary(unsigned period) {
    using namespace std::chrono;
    const auto now = uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    unsigned ms = period - unsigned(now % period);
    if (ms * 2 < period) ms += period;
    return ms;
}

}  // namespace

bool CZentraUSBDevice::UpdateFramesWanted() {
    const bool seen = !IsHiddenOnScreen(this);
    SetFramesWanted(seen || StreamsFrames());
    if (seen && !pageSeen_) {
        pageSeen_ = true;
        TNotifyUI shown;
        shown.sType = "pageshown";
        shown.pSender = this;
        const std::vector<INotifyUI*> handlers = pageHandlers_;
        for (INotifyUI* h : handlers) h->Notify(shown);
    }
    pageSeen_ = seen;
    return seen;
}

void CZentraUSBDevice::SetFramesWanted(bool wanted) {
    // Only a change wakes the thread: it looks at the flag before it rests.
    if (wanted && !framesWanted_.exchange(true, std::memory_order_relaxed)) framesWake_.Set();
    if (!wanted) framesWanted_.store(false, std::memory_order_relaxed);
}

unsigned CZentraUSBDevice::PresentIntervalMs() const {
    if (!FramesWanted()) return ToNextBoundary(kUnseenLookMs);
    return ToNextBoundary(commandLink_.IsReceiver() ? kReceiverFrameMs : kPictureFrameMs);
}

void CZentraUSBDevice::PresentFrame() {
    const bool seen = UpdateFramesWanted();
    if (!hostLightControl_) return;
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
