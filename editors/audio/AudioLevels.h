#pragma once
// From spectra to the band levels the lighting takes. The flux is how much each bin changed
// since the last spectrum; a band's level carries a quarter of the old level into the new
// one, so a steady sound fades and a change lights up. Keyboards get 25 bands, mice 10, each
// from four bins of every five; every third spectrum the device of the selected page gets
// its kind's levels.

#include <array>
#include <cstdint>
#include <mutex>

#include "editors/audio/AudioFft.h"

namespace quorix {

class CZentraUSBDevice;

inline constexpr int kKeyboardAudioBands = 25;
inline constexpr int kMouseAudioBands = 10;
// Levels go to a device as a block of this many values (the levels first, zeros after).
inline constexpr int kAudioLevelBlock = 500;

class AudioLevels {
public:
    struct Due {
        bool keyboard = false;
        bool mouse = false;
    };

    // One spectrum. The levels of a kind are updated once per connected slot of that kind
    // (a keyboard's command and consumer collections both count); Due says which kind's
    // levels are to be given now.
    Due Update(const Spectrum& spectrum, int keyboardSlots, int mouseSlots);

    const std::array<uint32_t, kKeyboardAudioBands>& Keyboard() const { return keyboard_; }
    const std::array<uint32_t, kMouseAudioBands>& Mouse() const { return mouse_; }

private:
    Spectrum previous_{};
    std::array<uint32_t, kSpectrumBins> flux_{};
    std::array<uint32_t, kKeyboardAudioBands> keyboard_{};
    std::array<uint32_t, kMouseAudioBands> mouse_{};
    int keyboardCount_ = 0;
    int mouseCount_ = 0;
};

// Who gets levels, as the UI thread last published it. The capture thread delivers under the
// lock, so once Publish returns no delivery reaches a device that was taken out.
class AudioLevelTargets {
public:
    struct View {
        int keyboardSlots = 0;  // connected slots of keyboard kind
        int mouseSlots = 0;
        CZentraUSBDevice* keyboard = nullptr;  // the keyboard of the selected page, if connected
        CZentraUSBDevice* mouse = nullptr;     // the mouse of the selected page, if connected
        bool operator==(const View&) const = default;
    };

    void Publish(const View& view);
    View Current() const;
    // Capture thread: one spectrum into the levels, and the due deliveries made.
    void Deliver(AudioLevels& levels, const Spectrum& spectrum);
    // Deliveries made so far (keyboard, mouse).
    uint64_t KeyboardDeliveries() const;
    uint64_t MouseDeliveries() const;

private:
    mutable std::mutex lock_;
    View view_;
    uint64_t keyboardDeliveries_ = 0, mouseDeliveries_ = 0;
    std::array<uint32_t, kAudioLevelBlock> block_{};
};

}  // namespace quorix
