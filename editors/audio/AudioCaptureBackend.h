#pragma once
// Where the music lighting's sound comes from. A backend records what the computer plays
// (the default output's monitor) as 16-bit signed little-endian, 2 channels, 48 kHz, and
// reports it to its sink from its own capture thread. Start returns at once; Stop waits a
// bounded time for the thread and detaches one that misses the wait (it owns everything it
// uses, the sink included).
//
// Backends: libpulse (serves PulseAudio and PipeWire's pulse server; never starts a server),
// and a fake for tests that feeds bytes it is given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorix {

enum class CaptureStatus {
    Connecting,  // looking for the sound server
    Streaming,   // a stream is open on the default output's monitor
    NoServer,    // no sound server answers (retried once a second)
    ServerLost,  // the server went away (retried once a second)
    NoOutput,    // the server has no default output to follow
    Failed,      // the stream failed (retried once a second)
};

const char* CaptureStatusText(CaptureStatus status);

class AudioCaptureSink {
public:
    virtual ~AudioCaptureSink() = default;
    // Captured bytes; `bytes` null: a hole of `count` bytes (silence).
    virtual void OnCaptureData(const uint8_t* bytes, size_t count) = 0;
    // A new stream starts (after a reconnect or a change of the default output): a partial
    // packet of the old one is dropped.
    virtual void OnCaptureRestart() = 0;
    virtual void OnCaptureStatus(CaptureStatus status, const std::string& detail) = 0;
};

class AudioCaptureBackend {
public:
    virtual ~AudioCaptureBackend() = default;
    virtual std::string Name() const = 0;
    // Starts the capture thread; false when it cannot (nothing started).
    virtual bool Start(std::shared_ptr<AudioCaptureSink> sink) = 0;
    // Stops the capture thread: waits up to waitMs, then detaches it. True when it ended in time.
    virtual bool Stop(int waitMs) = 0;
    virtual bool Running() const = 0;
};

// The libpulse backend; null when the program was built without libpulse. `appName` names the
// client and the stream, so that the desktop's sound settings show who records.
std::unique_ptr<AudioCaptureBackend> MakePulseCaptureBackend(const std::string& appName);

}  // namespace quorix
