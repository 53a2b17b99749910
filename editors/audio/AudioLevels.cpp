/*
 * Cuts each spectrum into band levels and hands them to the devices due to get them.
 * AudioLevelTargets runs Update under its own lock, together with the targets the UI thread
 * publishes, so a delivery and a change of targets never overlap.
 */
#include "editors/audio/AudioLevels.h"

#include <algorithm>
#include <cstdlib>

#include "devices/ZentraUSBDevice.h"

namespace quorix {

namespace {

// Band b sums bins 5b to 5b+3 and skips bin 5b+4, so band 2 takes bins 10–13. With an old level of
// 40 and a sum of 80, the new level is (40 + 80) / 4 = 30.
template <size_t N>
void UpdateBands(std::array<uint32_t, N>& levels, const std::array<uint32_t, kSpectrumBins>& flux) {
    for (size_t band = 0; band < N; ++band) {
        const size_t first = 5 * band;
        const uint32_t sum = flux[first] + flux[first + 1] + flux[first + 2] + flux[first + 3];
        levels[band] = (levels[band] + sum) / 4;
    }
}

}  // namespace

AudioLevels::Due AudioLevels::Update(const Spectrum& spectrum, int keyboardSlots, int mouseSlots) {
    // Capped: with no device of a kind the count would otherwise grow for ever.
    keyboardCount_ = std::min(keyboardCount_ + 1, 3);
    mouseCount_ = std::min(mouseCount_ + 1, 3);
    for (size_t i = 0; i < kSpectrumBins; ++i) flux_[i] = uint32_t(std::abs(spectrum[i] - previous_[i]));
    previous_ = spectrum;
    Due due;
    for (int s = 0; s < keyboardSlots; ++s) {
        UpdateBands(keyboard_, flux_);
        // The count goes 1, 2, 3 over successive spectra, so the third spectrum is due and resets
        // it. With no slots of a kind the count rests at 3, so the first spectrum after such a
        // device appears is due at once.
        if (keyboardCount_ > 2) {
            due.keyboard = true;
            keyboardCount_ = 0;
        }
    }
    for (int s = 0; s < mouseSlots; ++s) {
        UpdateBands(mouse_, flux_);
        if (mouseCount_ > 2) {
            due.mouse = true;
            mouseCount_ = 0;
        }
    }
    return due;
}

void AudioLevelTargets::Publish(const View& view) {
    std::lock_guard guard(lock_);
    view_ = view;
}

AudioLevelTargets::View AudioLevelTargets::Current() const {
    std::lock_guard guard(lock_);
    return view_;
}

void AudioLevelTargets::Deliver(AudioLevels& levels, const Spectrum& spectrum) {
    std::lock_guard guard(lock_);
    const AudioLevels::Due due = levels.Update(spectrum, view_.keyboardSlots, view_.mouseSlots);
    if (due.keyboard && view_.keyboard) {
        // block_ is shared by both kinds: the levels are copied in first, then the rest of the 500
        // values is zeroed, so the mouse's block carries no leftover keyboard bands.
        std::copy(levels.Keyboard().begin(), levels.Keyboard().end(), block_.begin());
        std::fill(block_.begin() + kKeyboardAudioBands, block_.end(), 0u);
        view_.keyboard->OnAudioLevels(block_.data(), kAudioLevelBlock);
        ++keyboardDeliveries_;
    }
    if (due.mouse && view_.mouse) {
        std::copy(levels.Mouse().begin(), levels.Mouse().end(), block_.begin());
        std::fill(block_.begin() + kMouseAudioBands, block_.end(), 0u);
        view_.mouse->OnAudioLevels(block_.data(), kAudioLevelBlock);
        ++mouseDeliveries_;
    }
}

uint64_t AudioLevelTargets::KeyboardDeliveries() const {
    std::lock_guard guard(lock_);
    return keyboardDeliveries_;
}

uint64_t AudioLevelTargets::MouseDeliveries() const {
    std::lock_guard guard(lock_);
    return mouseDeliveries_;
}

}  // namespace quorix
