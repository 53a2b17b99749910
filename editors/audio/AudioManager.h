#pragma once
// The music lighting's capture: a backend records what the computer plays; on the capture
// thread each 10 ms packet becomes a spectrum and the band levels, and the newest levels go
// straight to the device of the selected page (OnAudioLevels is thread-safe). Nothing waits
// for the UI thread and the UI thread is never woken per packet.
//
// A stream is held only while the capture is enabled (CAudioRecorImpl) and wanted (a
// connected keyboard shows the music mode); the main window re-checks that once a second.
// Start returns at once; stop waits at most 1000 ms and leaves a late capture thread to end by
// itself (it owns what it uses). Every method here is for the UI thread.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editors/audio/AudioCaptureBackend.h"
#include "editors/audio/AudioLevels.h"
#include "ui/UiTypes.h"

namespace quorix {

class AudioPipeline;

inline constexpr int kCaptureStopWaitMs = 1000;
// How long a wanted capture may go without sound before the keyboard picture says so.
inline constexpr int kNoSoundNoticeMs = 2000;

class CAudioManager {
public:
    using BackendFactory = std::function<std::unique_ptr<AudioCaptureBackend>()>;
    using Clock = std::chrono::steady_clock;

    explicit CAudioManager(BackendFactory factory = {});
    ~CAudioManager();

    void SetBackendFactory(BackendFactory factory);
    bool HasBackendFactory() const { return bool(factory_); }
    // Allowed to capture at all (start / stop commands).
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    // A stream is wanted (a connected keyboard in the music mode). Starts or stops the backend.
    void SetWanted(bool wanted);
    bool Capturing() const;
    // Stops whatever runs (the program ends, or devices are about to go).
    void Stop();

    AudioLevelTargets& Targets() { return *targets_; }
    // While capturing: no sound has come for kNoSoundNoticeMs (since the start or the last
    // bytes). `reason` gets what the backend last reported.
    bool SoundMissing(Clock::time_point now, std::string* reason = nullptr) const;
    uint64_t Spectra() const;
    uint64_t Packets() const { return Spectra(); }
    // The sink the backend reports to (tests feed a backend they made themselves through it).
    std::shared_ptr<AudioCaptureSink> Sink() const;

private:
    void Apply();

    BackendFactory factory_;
    std::shared_ptr<AudioLevelTargets> targets_;
    std::shared_ptr<AudioPipeline> pipeline_;
    std::unique_ptr<AudioCaptureBackend> backend_;
    std::shared_ptr<AudioCaptureSink> gate_;  // what the running backend reports to
    Clock::time_point startedAt_{};
    bool enabled_ = false;
    bool wanted_ = false;
};

// The guard value callers pass to CAudioRecorImpl::Operation.
inline constexpr uint32_t kAudioRecorGuard = 0x1A2B3C4D;
// Commands.
inline constexpr int kAudioRecorSetTarget = 0;
inline constexpr int kAudioRecorStart = 1;
inline constexpr int kAudioRecorStop = 2;
// The notices the target window gets (message kMsgAudioCopyData, wParam the dwData; they
// carry no payload).
inline constexpr unsigned kMsgAudioCopyData = 0x004A;
inline constexpr uintptr_t kAudioNoticeStart = 4;
inline constexpr uintptr_t kAudioNoticeStop = 3;
// Outside band values from the message bus (copy data 2): whole 32-bit little-endian values,
// at most six (the rest of a longer payload is cut), the ones not sent 0; nothing for another
// dwData or less than one value.
inline constexpr uint64_t kAudioBandsCopyDataId = 2;
inline constexpr size_t kAudioBandValues = 6;
using AudioBandValues = std::array<uint32_t, kAudioBandValues>;
std::optional<AudioBandValues> AudioBandsFromCopyData(uint64_t dwData, const uint8_t* data, size_t size);

// Process-wide control of the capture, as the main window uses it. Calls with another guard
// value are ignored.
class CAudioRecorImpl {
public:
    static CAudioRecorImpl& Instance();
    // Tests: stops the capture and forgets the target and the factory.
    static void ResetInstance();

    // 0: value is the target window; 1: start (the target gets notice 4 first; the debug text
    // "1123123dadwe" on success); 2: stop (notice 3 first). 1 when done, 0 otherwise.
    int Operation(uint32_t guard, int command, uintptr_t value);
    CAudioManager& Manager() { return *manager_; }
    WindowHandle Target() const { return target_; }

private:
    CAudioRecorImpl();
    std::unique_ptr<CAudioManager> manager_;
    WindowHandle target_ = kNoWindow;
};

// The backend the program uses: libpulse unless QUORIX_AUDIO_CAPTURE=none (or the build has
// no libpulse).
std::unique_ptr<AudioCaptureBackend> MakeDefaultCaptureBackend(const std::string& appName);

}  // namespace quorix
