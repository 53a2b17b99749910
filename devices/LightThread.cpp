// The light thread: one tick per LightTickMs of elapsed time (1 ms, a keyboard's 2 ms). The
// thread wakes once per picture (33 ms) and draws every frame due since the last wake (the
// current mode's renderer, or the custom effect sequence, then the per-LED light list), so
// the effects keep their speed whatever the wake-up rate. It rests while nobody needs its
// frames.

#include "devices/ZentraUSBDevice.h"
#include "platform/ThreadName.h"

#include "platform/DebugSink.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorix {
namespace {

constexpr int kClosedLinkWaitMs = 100;
constexpr int kSuspendedWaitMs = 250;  // the light-sync thread drives the lighting
constexpr int kRestMaxMs = 60000;      // nobody needs the frames: woken when that changes
constexpr int kLightFrameMs = 33;   // one picture: the page shows at most 30 a second
constexpr unsigned kMaxCatchUpFrames = 250;  // frames drawn at most per wake

// The base light-mode table (light record SelectItem).
struct BaseMode {
    uint8_t mode;
    CZentraUSBDevice::Renderer renderer;
};
const BaseMode kBaseModes[] = {
    {1, &CZentraUSBDevice::RenderSpectrum}, {2, &CZentraUSBDevice::RenderBreathing},
    {3, &CZentraUSBDevice::RenderStatic},   {4, &CZentraUSBDevice::RenderBlink},
    {8, &CZentraUSBDevice::RenderOff},
};

// Custom effect sequence entry modes.
enum SequenceMode : uint8_t { kSeqBreathing = 0, kSeqStatic = 1, kSeqBlink = 2, kSeqWave = 4, kSeqSpectrum = 5 };

LightSetting FromFrame(const LightEffectFrame& f) {
    LightSetting s;
    s.mode = f.mode;
    CopyEffectFields(s, f);
    return s;
}

}  // namespace

CZentraUSBDevice::LightMode CZentraUSBDevice::CurrentLightMode() const {
    const LightSetting s = GetLightSetting();
    LightMode m;
    m.threshold = SpeedTicks(s.speed);
    for (const BaseMode& b : kBaseModes)
        if (b.mode == s.mode) m.renderer = b.renderer;
    return m;
}

void CZentraUSBDevice::LightTick(unsigned ticks, uint32_t elapsedMs) {
    engineMs_.fetch_add(elapsedMs, std::memory_order_relaxed);
    const LightMode mode = CurrentLightMode();
    // Every frame due in the elapsed time is drawn, so an effect runs at its speed however
    // seldom the thread wakes; after a long stall the backlog is dropped.
    if (mode.renderer) {
        const unsigned period = std::max(mode.threshold, 1u);
        tickCount_ += ticks;
        for (unsigned frames = 0; tickCount_ >= period && frames < kMaxCatchUpFrames; ++frames) {
            (this->*mode.renderer)();
            tickCount_ -= period;
            StepLedLightList();
        }
        if (tickCount_ >= period) tickCount_ %= period;
    } else {
        for (unsigned t = 0; t < std::min(ticks, kMaxCatchUpFrames); ++t)
            if (PlayEffectSequence(1, mode.threshold)) StepLedLightList();
    }
}

void CZentraUSBDevice::AdvanceLight(uint32_t elapsedMs) {
    const unsigned tickMs = std::max(LightTickMs(), 1u);
    tickSpareMs_ += elapsedMs;
    const unsigned ticks = tickSpareMs_ / tickMs;
    tickSpareMs_ %= tickMs;
    LightTick(ticks, elapsedMs);
}

bool CZentraUSBDevice::PlayEffectSequence(unsigned ticks, unsigned offThreshold) {
    LightEffectFrame entry;
    bool empty = false, draw = false;
    {
        std::lock_guard lock(deviceLock_);
        if (sequence_.empty()) {
            empty = true;
            sequenceTicks_ = 0;
        } else {
            const uint32_t now = EngineTimeMs();
            const uint32_t duration = uint32_t(std::max(sequence_[size_t(sequencePosition_)].time, 0));
            if (now - sequenceStartMs_ >= duration) {
                sequencePosition_ = (sequencePosition_ + 1) % int(sequence_.size());
                sequenceStartMs_ = now;
                sequenceTicks_ = 0;
            }
            entry = sequence_[size_t(sequencePosition_)];
            sequenceTicks_ += ticks;
            if (sequenceTicks_ >= EffectTicks(entry.speed)) {
                draw = true;
                sequenceTicks_ = 0;
            }
        }
    }
    if (empty) {
        tickCount_ += ticks;
        if (tickCount_ < offThreshold) return false;
        tickCount_ = 0;
        RenderOff();
        return true;
    }
    if (!draw) return false;
    const LightSetting s = FromFrame(entry);
    switch (entry.mode) {
    case kSeqBreathing: DrawBreathing(s); break;
    case kSeqStatic: DrawStatic(s); break;
    case kSeqBlink: DrawBlink(s, false); break;
    case kSeqWave: DrawWave(s); break;
    case kSeqSpectrum: DrawSpectrum(s); break;
    default: RenderOff(); break;
    }
    return true;
}

void CZentraUSBDevice::StepLedLightList() {
    std::lock_guard lock(effectLock_);
    const uint32_t now = EngineTimeMs();
    const size_t n = std::min(ledList_.size(), size_t(ledCount_));
    for (size_t i = 0; i < n; ++i) {
        const LightSetting& s = ledList_[i];
        if (!s.present) continue;
        LedEffectCounters& c = ledCounters_[i];
        unsigned intensity = BrightnessOf(s.brightness);
        switch (s.mode) {
        case 0: {  // breathing
            unsigned phase = c.phase + s.speed + 4u;
            if (phase >= unsigned(kBreathingLength)) {
                phase -= kBreathingLength;
                c.hue = c.hue >= kSpectrumCycle - 1 ? 0 : uint8_t(c.hue + 1);
            }
            c.phase = uint8_t(phase);
            intensity = BreathingTable()[c.phase] * intensity / 256;
            break;
        }
        case 2:  // blink
            if (now - c.toggleTime >= SpeedTicks(s.speed) * 200u) {
                c.toggleTime = now;
                c.on = !c.on;
                c.hue = uint8_t((c.hue + 14) % kSpectrumCycle);
            }
            if (!c.on) intensity = 0;
            break;
        case 3:  // spectrum cycle
            if (++c.counter >= SpeedTicks(s.speed)) {
                c.counter = 0;
                c.hue = uint8_t((c.hue + 1) % kSpectrumCycle);
            }
            break;
        default:
            continue;
        }
        const RgbColour colour = s.multiColor ? SpectrumTable()[c.hue] : RgbColour{s.red, s.green, s.blue};
        if (s.mode == 2 && !c.on) SetLedColour(int(i), {});
        else SetLedColour(int(i), {colour.red, colour.green, colour.blue, uint8_t(intensity)});
    }
}

bool CZentraUSBDevice::StartLightThread() {
    if (lightThread_.IsRunning()) StopLightThread();
    return lightThread_.Start([this](const StopEvent& stop) {
        NameThisThread("quorix-light");
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        long long spareUs = 0;  // carried so that the engine clock does not drift
        int waitMs = kLightFrameMs;
        while (!stop.Wait(waitMs)) {
            if (!commandLink_.IsOpen()) {
                waitMs = kClosedLinkWaitMs;
                last = Clock::now();
                continue;
            }
            // The light-sync thread drives the lighting: look again now and then, and start
            // again from now, as the device animates its own lighting meanwhile.
            if (commandLink_.LightStreamSuspended()) {
                waitMs = kSuspendedWaitMs;
                last = Clock::now();
                continue;
            }
            // Nobody needs the frames (the page is not seen and the device does not take
            // them): sleep until SetFramesWanted or the stop wakes us. The wake is reset
            // before the last look, so a change in between is never missed.
            if (!FramesWanted()) {
                framesWake_.Reset();
                if (!FramesWanted() && !stop.IsSet()) framesWake_.Wait(kRestMaxMs);
                waitMs = 0;
                last = Clock::now();
                continue;
            }
            // A device that takes the frames gets them from here, at its own pace: one thread
            // wakes per frame, and nothing waits for the window.
            const bool sends = SendsFramesItself();
            waitMs = sends ? int(StreamIntervalMs()) : kLightFrameMs;
            const auto now = Clock::now();
            spareUs += std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
            last = now;
            const long long ms = spareUs / 1000;
            spareUs %= 1000;
            if (ms > 0) AdvanceLight(uint32_t(ms));
            if (!sends) continue;
            StreamFrame();
            if (StillFrames() && !IsWindowSeen()) {
                // The device shows it until something changes: rest until told.
                framesWake_.Reset();
                if (StillFrames() && !IsWindowSeen() && !stop.IsSet()) framesWake_.Wait(kRestMaxMs);
                waitMs = 0;
                last = Clock::now();
            }
        }
        DebugOutput(LightThreadExitText());
    });
}

void CZentraUSBDevice::SetWindowSeen(bool seen) {
    windowSeen_.store(seen, std::memory_order_relaxed);
    // Nobody presents while unseen, so nobody would notice the page leave sight: the first
    // present after the window comes back tells the page's editors ("pageshown").
    if (!seen) pageSeen_ = false;
    RefreshUnseenFrames();
    if (seen) framesWake_.Set();  // a resting thread goes back to the display pace
}

void CZentraUSBDevice::RefreshUnseenFrames() {
    if (IsWindowSeen()) return;  // the UI timer looks
    const bool streams = StreamsFrames();
    SetFramesWanted(streams);
    framesWake_.Set();  // a still frame may have changed
    // Presented by the UI timer, which does not run for an unseen window: start it.
    if (streams && !SendsFramesItself() && commandLink_.IsOpen()) RequestUiTimer(kTimerPresentFrame, PresentIntervalMs());
}

WorkerThread::StopResult CZentraUSBDevice::StopLightThread() {
    return lightThread_.Stop(1000, [this] { framesWake_.Set(); });
}

void CZentraUSBDevice::StopAllThreads() {
    StopLightThread();
    StopSyncThread(0);
    StopSyncThread(1);
}

}  // namespace quorix
