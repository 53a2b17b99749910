#pragma once
// Synchronised lighting: one effect rendered by the light-sync thread (worker slot 8) for
// every device whose link has its light stream suspended. The UI thread picks the effect
// ("deng_same_mode") and publishes it; the thread reads an immutable snapshot of the device
// lists that it shares with the window, never the window's own vectors.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/WorkerSlots.h"
#include "devices/ZentraUSBDevice.h"

namespace quorix {

inline constexpr const char* kLightSyncThreadExitText = "同步灯光线程设定退出";

enum class SyncEffect : uint8_t { Breathing = 0, Static = 1, Blink = 2, Spectrum = 3, Off = 4 };
inline constexpr int kSyncEffectCount = 5;

// The effect fields every synchronised device takes over; nothing else of its record.
struct SyncLightSettings {
    uint8_t type = 0;        // SyncEffect
    uint8_t brightness = 0;  // 0-5
    uint8_t speed = 0;       // 0-4
    uint8_t direction = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SyncLightSettings&) const = default;
};

// Ticks per rendered step by speed 0-4 (the same for every effect).
inline constexpr std::array<unsigned, 5> kSyncSpeedTicks = {28, 23, 18, 13, 7};
unsigned SyncSpeedTicks(unsigned speed);

// The effect code of a device kind (DeviceKind) for a synchronised effect, and back.
// Keyboards: 2, 1, 23, 3, 20; mice: 2, 3, 4, 1, 9; mouse pads and headsets: 2, 3, 4, 1, 8.
// Nothing for a kind without lighting or a code without a synchronised effect.
std::optional<uint8_t> EffectCodeFor(int deviceKind, SyncEffect effect);
std::optional<SyncEffect> SyncEffectOf(int deviceKind, uint8_t effectCode);

// Settings taken from a device's record: nothing when its effect has no synchronised type.
std::optional<SyncLightSettings> SyncSettingsFrom(int deviceKind, const LightSetting& record);
// record with only the effect fields replaced (effect code of deviceKind, brightness, speed,
// direction, multicolour, colour); its custom group, saved modes and the rest stay.
LightSetting ApplySyncSettings(int deviceKind, LightSetting record, const SyncLightSettings& sync);

// The renderer of the synchronised effect (light-sync thread only).
class SyncLightRenderer {
public:
    // Adds elapsed ticks; when the count reaches the speed's threshold, draws one step into
    // out and starts counting from 0. nowMs is the clock of the blink toggles.
    bool Tick(const SyncLightSettings& s, unsigned ticks, uint32_t nowMs, LedColour& out);
    // One step, whatever the count.
    LedColour Step(const SyncLightSettings& s, uint32_t nowMs);

    unsigned Phase() const { return phase_; }
    unsigned ColourStep() const { return colourStep_; }
    bool BlinkOn() const { return blinkOn_; }

private:
    unsigned count_ = 0;
    unsigned phase_ = 0;
    unsigned colourStep_ = 0;
    unsigned spectrumPosition_ = 0;
    bool blinkOn_ = false;
    uint32_t blinkTimeMs_ = 0;
};

// What the window and the light-sync thread share. The window publishes the device snapshot
// and the settings; Forget() (at tear-down, before the devices go) leaves the thread with no
// device at all, even a thread that missed its stop wait and was left to end by itself.
class LightSyncShared {
public:
    void SetDevices(std::vector<CZentraUSBDevice*> devices);
    void Forget();
    void SetSettings(const SyncLightSettings& settings);
    SyncLightSettings Settings() const;

    // True when some device has an open command link and its light stream suspended.
    bool AnySynchronised() const;
    // Writes colour to every LED of every synchronised device; returns how many devices.
    int Present(LedColour colour) const;
    // The thread rests here while nothing is synchronised: until Wake (synchronised lighting
    // started, or the stop) or timeoutMs.
    void Rest(int timeoutMs);
    void Wake();

private:
    mutable std::mutex lock_;  // held while a device is used; Forget waits for it
    std::shared_ptr<const std::vector<CZentraUSBDevice*>> devices_ =
        std::make_shared<const std::vector<CZentraUSBDevice*>>();
    SyncLightSettings settings_;
    std::mutex wakeLock_;  // never held with lock_ or the stop event's lock
    std::condition_variable wakeCv_;
    bool woken_ = false;
};

// One turn of the thread: renders and presents when due. Returns the devices written (0 when
// none is synchronised or no step was due).
int RunLightSyncTurn(LightSyncShared& shared, SyncLightRenderer& renderer, unsigned ticks, uint32_t nowMs);

// The ticks due at nowMs since the last counted one (advanced past them): a tick counts once
// the clock moved on by more than 1 ms, so a precise clock gives one every 2 ms.
unsigned CountLightSyncTicks(uint32_t& last, uint32_t nowMs);

// The thread body (slot 8): rests while nothing is synchronised (woken by Wake and the stop,
// looking again every minute at most), otherwise counts one
// tick per 2 elapsed milliseconds (a tick needs the clock to move on by more than 1 ms),
// testing the stop event with a 1 ms wait at every turn.
void RunLightSyncThread(std::shared_ptr<LightSyncShared> shared, SlotStopEvent& stop);

}  // namespace quorix
