#pragma once
// The headset's side of the audio configuration library: which devices it talks to, their
// feature items, the defaults it brings the chip to and the values it reads back. All calls
// run on the UI thread. Without a library every call fails and nothing is reached.
//
// Buffers: each value buffer is zeroed before a call and its last byte is 0 after it, so a
// library that fills the whole buffer never makes the program read past it. A get counts only
// when its whole text is a number.

#include "platform/audio/AudioLibrary.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

inline constexpr int kAudioValueBuffer = 1024;
inline constexpr int kAudioFeatureBuffer = 2048;
inline constexpr int kAudioFeatureItems = 7;
inline constexpr int32_t kVoiceChangerFeatureBit = 0x20000;

struct AudioDeviceRecord {
    QuorixAudioDevice device{};
    int32_t feature0 = 0, feature4 = 0, feature6 = 0;
};

// The level a read-back value stands for: floor(value × 100 + 0.001), clamped to 0–100.
int LevelFromAudioValue(double value);
// Whole text a decimal number (integer or real), with nothing else around it.
std::optional<double> AudioNumber(const char* text);
std::optional<long> AudioInteger(const char* text);

class CHeadsetAudio {
public:
    void SetLibrary(std::shared_ptr<IAudioLibrary> library) { library_ = std::move(library); }
    IAudioLibrary* Library() const { return library_.get(); }
    bool HasLibrary() const { return library_ != nullptr; }

    // The set-up at page creation: ConfLibInit (false and the message text when it fails),
    // CreateDeviceList, the device count of playback, then SelectAudioDevices and
    // ApplyAudioDefaults. Returns the messages to show (empty: none).
    std::vector<std::string> Init();
    // The first usable playback device of type 1, else 12, else 7, else 4; the first capture
    // device of type 2; then the feature items of both. Messages to show.
    std::vector<std::string> SelectAudioDevices();
    // "UpdateAPOAvailable failed!" when the list has fewer than seven numbers.
    std::vector<std::string> ReadSupportFeatures(AudioDeviceRecord& record);
    void ApplyAudioDefaults();
    // The library's values into the settings (fields whose get fails stay).
    void ReadAudioState(HeadsetSystemSetStages& s, bool& micMuted, bool& monitorMuted);
    bool VoiceChangerAvailable() const { return (capture_.feature0 & kVoiceChangerFeatureBit) != 0; }

    // One property on the capture (true) or output device. The extra argument: a channel, or
    // none. 0 on success.
    int Get(bool capture, const char16_t* property, std::string& text, const int32_t* channel = nullptr);
    int SetInt(bool capture, const char16_t* property, int32_t value, const int32_t* channel = nullptr);
    int SetFloat(bool capture, const char16_t* property, float value, const int32_t* channel = nullptr);

    const AudioDeviceRecord& Output() const { return output_; }
    const AudioDeviceRecord& Capture() const { return capture_; }

private:
    int Call(const QuorixAudioDevice& device, const char16_t* property, std::array<char, kAudioValueBuffer>& value,
             void* extra, int direction);

    std::shared_ptr<IAudioLibrary> library_;
    AudioDeviceRecord output_, capture_;
};

}  // namespace quorix
