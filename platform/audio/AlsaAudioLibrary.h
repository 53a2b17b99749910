#pragma once
// The built-in audio backend on Linux: the headset's USB sound card through the ALSA mixer.
// Only the card whose /proc/asound/cardN/usbid equals the headset's ids is used. It answers:
//   "MuteControl", "VolumeScalarControl"  the "Mic" capture switch and volume;
//   "AAMuteControl", "AAVolumeScalarControl", "GetAAMaxVol"  the "Sidetone" control, else the
//       "Mic" playback switch and volume (the microphone monitor);
//   "GetSupportFeature"  seven zeros (no voice changer).
// Levels are linear over the control's range (0.0–1.0). Every other property answers
// "unsupported" (non-zero): the equaliser, voice changer, surround and noise reduction stay in
// the profile only, and the defaults the headset brings the chip to never touch the card.

#include "platform/audio/AudioLibrary.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorix {

// The mixer of one card as the backend needs it (the ALSA mixer, or a test's own).
class IAlsaMixer {
public:
    virtual ~IAlsaMixer() = default;
    // False when the control or that part of it is missing.
    virtual bool GetSwitch(const std::string& control, bool capture, bool& on) = 0;
    virtual bool SetSwitch(const std::string& control, bool capture, bool on) = 0;
    virtual bool GetVolume(const std::string& control, bool capture, long& value, long& min, long& max) = 0;
    virtual bool SetVolume(const std::string& control, bool capture, long value) = 0;
    virtual bool HasVolume(const std::string& control, bool capture) = 0;
};

// The card number whose "<procRoot>/cardN/usbid" reads "vvvv:pppp" for these ids; −1 when none.
int FindUsbSoundCard(const std::string& procRoot, uint16_t vendor, uint16_t product);
// The ALSA mixer of card N (null when it cannot be opened).
std::unique_ptr<IAlsaMixer> OpenAlsaMixer(int card);
// The backend over a mixer.
std::unique_ptr<IAudioLibrary> MakeAlsaAudioLibrary(std::unique_ptr<IAlsaMixer> mixer);
// The backend for the headset's card, or null when no card matches.
std::unique_ptr<IAudioLibrary> OpenAlsaAudioLibrary(uint16_t vendor, uint16_t product,
                                                    const std::string& procRoot = "/proc/asound");

// The first that applies: "<programFolder>SDK/<machine>/libaudioconf.so", then the ALSA card of
// the headset's ids; null when neither (the headset then keeps its audio settings in the
// profile only). Refusals and misses go to the debug output.
std::shared_ptr<IAudioLibrary> ChooseAudioLibrary(const std::string& programFolder, uint16_t vendor,
                                                  uint16_t product, const std::string& procRoot = "/proc/asound");

}  // namespace quorix
