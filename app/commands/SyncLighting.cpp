/*
 * Translates between each device kind's effect codes and the shared synchronised effect, renders
 * one colour per step, and runs the thread that writes that colour to every device whose light
 * stream is suspended. The window writes devices and settings into LightSyncShared under lock_,
 * and the thread reads them at each turn. The thread counts 2 ms ticks, lets the renderer decide
 * when a step is due, and presents the result. Rest and Wake use their own mutex and condition
 * variable, so an idle thread sleeps until it is woken.
 */
#include "app/commands/SyncLighting.h"

#include <chrono>
#include <cstring>

#include "devices/LightTables.h"
#include "platform/DebugSink.h"

namespace quorix {

namespace {

// Effect codes by column (keyboard, mouse, pad/headset) and synchronised effect.
constexpr uint8_t kEffectCodes[3][kSyncEffectCount] = {
    {2, 1, 23, 3, 20},
    {2, 3, 4, 1, 9},
    {2, 3, 4, 1, 8},
};

// Gives the row of kEffectCodes; any value outside the listed kinds gives -1.
int ColumnOf(int kind) {
    switch (static_cast<DeviceKind>(kind)) {
    case DeviceKind::KeyboardWired:
    case DeviceKind::KeyboardReceiver: return 0;
    case DeviceKind::MouseWired:
    case DeviceKind::MouseReceiver: return 1;
    case DeviceKind::MousePad:
    case DeviceKind::Headset: return 2;
    }
    return -1;
}

constexpr int kBlinkSpectrumStep = 14;
constexpr int kBreathingColourStep = 16;
constexpr int kIdleSleepMs = 60000;  // a safety look: Wake starts the work

// Clamps intensity to 255 before it is narrowed into the fourth byte.
LedColour Lit(RgbColour c, unsigned intensity) {
    return {c.red, c.green, c.blue, static_cast<uint8_t>(intensity > 255 ? 255 : intensity)};
}

}  // namespace

// An out-of-range speed falls back to the slowest entry, e.g. speed 7 gives 28 ticks.
unsigned SyncSpeedTicks(unsigned speed) { return speed < kSyncSpeedTicks.size() ? kSyncSpeedTicks[speed] : kSyncSpeedTicks[0]; }

std::optional<uint8_t> EffectCodeFor(int deviceKind, SyncEffect effect) {
    const int column = ColumnOf(deviceKind);
    const int type = static_cast<int>(effect);
    // The type is bounds-checked because a SyncEffect cast from a stored byte may hold any value.
    if (column < 0 || type < 0 || type >= kSyncEffectCount) return std::nullopt;
    return kEffectCodes[column][type];
}

// Codes within a row are distinct, so the inverse is unique: code 4 is Blink for a mouse but
// nothing for a keyboard.
std::optional<SyncEffect> SyncEffectOf(int deviceKind, uint8_t effectCode) {
    const int column = ColumnOf(deviceKind);
    if (column < 0) return std::nullopt;
    for (int type = 0; type < kSyncEffectCount; ++type)
        if (kEffectCodes[column][type] == effectCode) return static_cast<SyncEffect>(type);
    return std::nullopt;
}

std::optional<SyncLightSettings> SyncSettingsFrom(int deviceKind, const LightSetting& record) {
    const auto effect = SyncEffectOf(deviceKind, record.mode);
    if (!effect) return std::nullopt;
    SyncLightSettings s;
    s.type = static_cast<uint8_t>(*effect);
    CopyEffectFields(s, record);
    return s;
}

// An unmapped type returns record untouched, mode included.
LightSetting ApplySyncSettings(int deviceKind, LightSetting record, const SyncLightSettings& sync) {
    const auto code = EffectCodeFor(deviceKind, static_cast<SyncEffect>(sync.type));
    if (!code) return record;
    record.mode = *code;
    CopyEffectFields(record, sync);
    return record;
}

// ---- renderer ----------------------------------------------------------------------------

bool SyncLightRenderer::Tick(const SyncLightSettings& s, unsigned ticks, uint32_t nowMs, LedColour& out) {
    // Ticks beyond the threshold are dropped by the reset; at speed 2 (18 ticks of 2 ms) a step
    // comes about every 36 ms.
    count_ += ticks;
    if (count_ < SyncSpeedTicks(s.speed)) return false;
    count_ = 0;
    out = Step(s, nowMs);
    return true;
}

LedColour SyncLightRenderer::Step(const SyncLightSettings& s, uint32_t nowMs) {
    const RgbColour fixed{s.red, s.green, s.blue};
    const unsigned brightness = BrightnessOf(s.brightness);
    switch (static_cast<SyncEffect>(s.type)) {
    case SyncEffect::Breathing: {
        // phase_ indexes BreathingTable; in multicolour mode the colour advances only while phase_
        // is 0 or 1, once per breath.
        phase_ = StepPhase(s.direction, kBreathingLength, phase_, 1);
        if (s.multiColor && phase_ < 2) {
            colourStep_ += kBreathingColourStep;
            if (colourStep_ >= unsigned(kSpectrumCycle)) colourStep_ = 0;
        }
        const RgbColour c = s.multiColor ? SpectrumTable()[colourStep_] : fixed;
        return Lit(c, brightness * BreathingTable()[phase_] / 256);
    }
    case SyncEffect::Static: return Lit(fixed, brightness);
    case SyncEffect::Blink: {
        // Blink toggles on elapsed milliseconds rather than ticks, e.g. speed 0 waits 28 * 200 =
        // 5600 ms; the unsigned difference survives clock wraparound, and toggles are seen only
        // when Tick calls Step.
        if (nowMs - blinkTimeMs_ >= SyncSpeedTicks(s.speed) * 200u) {
            blinkTimeMs_ = nowMs;
            blinkOn_ = !blinkOn_;
            spectrumPosition_ += kBlinkSpectrumStep;
            if (spectrumPosition_ >= unsigned(kSpectrumCycle)) spectrumPosition_ = 0;
        }
        if (!blinkOn_) return {};
        return Lit(s.multiColor ? SpectrumTable()[spectrumPosition_] : fixed, brightness);
    }
    case SyncEffect::Spectrum:
        colourStep_ = StepPhase(1, kSpectrumCycle, colourStep_, 1);
        return Lit(SpectrumTable()[colourStep_], brightness);
    case SyncEffect::Off: break;
    }
    // Off and any unknown type give an all-zero colour.
    return {};
}

// ---- shared state ------------------------------------------------------------------------

void LightSyncShared::SetDevices(std::vector<CZentraUSBDevice*> devices) {
    // The vector is built outside the lock; the swap waits for any AnySynchronised or Present in
    // progress, so the old pointers are unused once this returns.
    auto snapshot = std::make_shared<const std::vector<CZentraUSBDevice*>>(std::move(devices));
    std::lock_guard lock(lock_);
    devices_ = std::move(snapshot);
}

void LightSyncShared::Forget() { SetDevices({}); }

void LightSyncShared::SetSettings(const SyncLightSettings& settings) {
    std::lock_guard lock(lock_);
    settings_ = settings;
}

void LightSyncShared::Rest(int timeoutMs) {
    std::unique_lock lock(wakeLock_);
    // The predicate catches a Wake sent before the wait; clearing woken_ afterwards consumes each
    // wake once.
    wakeCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken_; });
    woken_ = false;
}

void LightSyncShared::Wake() {
    {
        std::lock_guard lock(wakeLock_);
        woken_ = true;
    }
    wakeCv_.notify_all();
}

SyncLightSettings LightSyncShared::Settings() const {
    std::lock_guard lock(lock_);
    return settings_;
}

bool LightSyncShared::AnySynchronised() const {
    std::lock_guard lock(lock_);
    for (CZentraUSBDevice* d : *devices_)
        if (d->CommandLink().IsOpen() && d->CommandLink().LightStreamSuspended()) return true;
    return false;
}

// Devices that are closed or not suspended are skipped and not counted.
int LightSyncShared::Present(LedColour colour) const {
    std::lock_guard lock(lock_);
    int written = 0;
    for (CZentraUSBDevice* d : *devices_) {
        if (!d->CommandLink().IsOpen() || !d->CommandLink().LightStreamSuspended()) continue;
        for (int i = 0; i < d->GetLedCount(); ++i) d->SetLedColour(i, colour);
        ++written;
    }
    return written;
}

// AnySynchronised and Present each take lock_ separately, so the device set may change between the
// check and the write.
int RunLightSyncTurn(LightSyncShared& shared, SyncLightRenderer& renderer, unsigned ticks, uint32_t nowMs) {
    if (!shared.AnySynchronised()) return 0;
    LedColour colour;
    if (!renderer.Tick(shared.Settings(), ticks, nowMs, colour)) return 0;
    return shared.Present(colour);
}

// Example: last 100, now 105 gives 2 ticks and last 104, carrying 1 ms; unsigned subtraction keeps
// this right across wraparound.
unsigned CountLightSyncTicks(uint32_t& last, uint32_t now) {
    // Whole ticks of a longer stall are counted and the rest carried, so the speed an effect
    // shows does not depend on how often the thread wakes.
    if (now - last <= 1) return 0;
    const unsigned ticks = (now - last) / 2;
    last += ticks * 2;
    return ticks;
}

void RunLightSyncThread(std::shared_ptr<LightSyncShared> shared, SlotStopEvent& stop) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nowMs = [&] {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    SyncLightRenderer renderer;
    uint32_t last = nowMs();
    // The waker lets a stop break Rest; it is cleared before the thread returns.
    stop.SetWaker([shared] { shared->Wake(); });
    while (!stop.Wait(1)) {
        if (!shared->AnySynchronised()) {
            shared->Rest(kIdleSleepMs);
            // Rest may have ended because of the stop's waker, so the stop is checked before more
            // work.
            if (stop.IsSet()) break;
            // Restarting the count here keeps a long rest from turning into a burst of ticks.
            last = nowMs();
            continue;
        }
        const uint32_t now = nowMs();
        const unsigned ticks = CountLightSyncTicks(last, now);
        if (ticks == 0) continue;
        LedColour colour;
        if (renderer.Tick(shared->Settings(), ticks, now, colour)) shared->Present(colour);
    }
    stop.SetWaker({});
    DebugOutput(kLightSyncThreadExitText);
}

}  // namespace quorix
