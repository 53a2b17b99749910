/*
 * Runs the music lighting's capture: the UI thread decides when, and the capture thread does the
 * work. CAudioManager starts a backend only when it is both enabled and wanted, and hands it a
 * SinkGate that forwards to the long-lived AudioPipeline. The pipeline packs bytes into packets
 * and turns each packet into a spectrum and levels for AudioLevelTargets. Stop closes the gate
 * after the backend's bounded wait. CAudioRecorImpl is the process-wide command entry that flips
 * the enabled flag.
 */
#include "editors/audio/AudioManager.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "editors/audio/AudioPackets.h"
#include "platform/DebugSink.h"
#include "ui/WindowMessages.h"

namespace quorix {

// The capture thread's work: bytes to packets, packets to spectra, spectra to levels, and
// the levels to the targets. Everything it touches is its own or under a lock.
class AudioPipeline : public AudioCaptureSink {
public:
    // The packetizer's callback captures this, so a pipeline must not be copied or moved; the
    // manager holds it in a shared_ptr for its whole life.
    explicit AudioPipeline(std::shared_ptr<AudioLevelTargets> targets)
        : targets_(std::move(targets)), packets_([this](const PcmPacketizer::Packet& p) { OnPacket(p); }) {}

    // lock_ is held for the whole call, so the packets, spectra and deliveries made from one chunk
    // all happen inside it. The pipeline lock is therefore always taken before the targets lock.
    void OnCaptureData(const uint8_t* bytes, size_t count) override {
        std::lock_guard guard(lock_);
        lastData_ = CAudioManager::Clock::now();
        hadData_ = true;
        if (bytes) packets_.AddBytes(bytes, count);
        else packets_.AddHole(count);
    }
    void OnCaptureRestart() override {
        std::lock_guard guard(lock_);
        packets_.Reset();
    }
    void OnCaptureStatus(CaptureStatus status, const std::string& detail) override {
        std::lock_guard guard(lock_);
        status_ = status;
        detail_ = detail;
    }

    // Called before each start so that the status and hadData_ of an earlier run are not read as
    // this one's. lastData_ is left as it is, which is why SoundMissing compares it with the start
    // time.
    void MarkStart() {
        std::lock_guard guard(lock_);
        hadData_ = false;
        status_ = CaptureStatus::Connecting;
        detail_.clear();
    }
    // Time of the last bytes (nullopt: none since the start), the status and its detail.
    bool LastData(CAudioManager::Clock::time_point& at, CaptureStatus& status, std::string& detail) const {
        std::lock_guard guard(lock_);
        at = lastData_;
        status = status_;
        detail = detail_;
        return hadData_;
    }
    uint64_t Spectra() const { return spectra_.load(std::memory_order_relaxed); }

private:
    // Runs from inside AddBytes or AddHole, hence under lock_. work_ and spectrum_ are reused, so
    // nothing is allocated per packet.
    void OnPacket(const PcmPacketizer::Packet& packet) {
        ComputeSpectrum(packet.data(), packet.size(), work_, spectrum_);
        targets_->Deliver(levels_, spectrum_);
        spectra_.fetch_add(1, std::memory_order_relaxed);
    }

    std::shared_ptr<AudioLevelTargets> targets_;
    mutable std::mutex lock_;  // one report at a time; the UI thread reads the times
    PcmPacketizer packets_;
    FftBuffer work_{};
    Spectrum spectrum_{};
    AudioLevels levels_;
    std::atomic<uint64_t> spectra_{0};
    CAudioManager::Clock::time_point lastData_{};
    bool hadData_ = false;
    CaptureStatus status_ = CaptureStatus::Connecting;
    std::string detail_;
};

namespace {

// What a backend reports to: passes on to the pipeline until closed. A backend thread left
// running after a missed stop wait reaches nothing once the gate is closed.
class SinkGate : public AudioCaptureSink {
public:
    explicit SinkGate(std::shared_ptr<AudioPipeline> pipeline) : pipeline_(std::move(pipeline)) {}
    // Dropping the pipeline makes every later report a no-op. A detached backend thread that still
    // holds the gate keeps only the gate alive.
    void Close() {
        std::lock_guard guard(lock_);
        pipeline_.reset();
    }
    void OnCaptureData(const uint8_t* bytes, size_t count) override {
        std::lock_guard guard(lock_);
        if (pipeline_) pipeline_->OnCaptureData(bytes, count);
    }
    void OnCaptureRestart() override {
        std::lock_guard guard(lock_);
        if (pipeline_) pipeline_->OnCaptureRestart();
    }
    void OnCaptureStatus(CaptureStatus status, const std::string& detail) override {
        std::lock_guard guard(lock_);
        if (pipeline_) pipeline_->OnCaptureStatus(status, detail);
    }

private:
    std::mutex lock_;
    std::shared_ptr<AudioPipeline> pipeline_;
};

}  // namespace

CAudioManager::CAudioManager(BackendFactory factory)
    : factory_(std::move(factory)),
      targets_(std::make_shared<AudioLevelTargets>()),
      pipeline_(std::make_shared<AudioPipeline>(targets_)) {}

CAudioManager::~CAudioManager() { Stop(); }

void CAudioManager::SetBackendFactory(BackendFactory factory) {
    Stop();
    factory_ = std::move(factory);
    Apply();
}

void CAudioManager::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Apply();
}

void CAudioManager::SetWanted(bool wanted) {
    wanted_ = wanted;
    Apply();
}

bool CAudioManager::Capturing() const { return backend_ && backend_->Running(); }

// Both flags must be set; otherwise whatever runs is stopped. A factory that returns null leaves
// nothing running and reports nothing.
void CAudioManager::Apply() {
    const bool run = enabled_ && wanted_;
    if (!run) {
        Stop();
        return;
    }
    if (Capturing() || !factory_) return;
    backend_ = factory_();
    if (!backend_) return;
    // Reset before Start so this run's first reports are not mixed with the last run's status, and
    // startedAt_ is set before any bytes can arrive.
    pipeline_->MarkStart();
    auto gate = std::make_shared<SinkGate>(pipeline_);
    startedAt_ = Clock::now();
    if (!backend_->Start(gate)) {
        DebugOutput("audio capture: the " + backend_->Name() + " capture did not start");
        backend_.reset();
        return;
    }
    gate_ = std::move(gate);
}

void CAudioManager::Stop() {
    if (backend_) {
        backend_->Stop(kCaptureStopWaitMs);
        backend_.reset();
    }
    // gate_ is held as the base sink type, so the cast recovers the SinkGate. Closing it after the
    // bounded stop cuts off a thread that missed the wait.
    if (auto* gate = dynamic_cast<SinkGate*>(gate_.get())) gate->Close();
    gate_.reset();
}

bool CAudioManager::SoundMissing(Clock::time_point now, std::string* reason) const {
    if (!Capturing()) return false;
    Clock::time_point last;
    CaptureStatus status;
    std::string detail;
    const bool had = pipeline_->LastData(last, status, detail);
    // Counts from the later of the start and the last bytes. Started at 0 ms with the last bytes
    // at 500 ms, at 2600 ms the gap is 2100 ms, which is at least 2000, so sound is missing. With
    // no bytes yet, the count runs from the start.
    const Clock::time_point since = had && last > startedAt_ ? last : startedAt_;
    const bool missing = now - since >= std::chrono::milliseconds(kNoSoundNoticeMs);
    if (missing && reason) {
        *reason = status == CaptureStatus::Streaming ? "no sound comes from the recording stream" : CaptureStatusText(status);
        if (!detail.empty()) *reason += " (" + detail + ")";
    }
    return missing;
}

uint64_t CAudioManager::Spectra() const { return pipeline_->Spectra(); }

std::shared_ptr<AudioCaptureSink> CAudioManager::Sink() const { return gate_; }

// ---- CAudioRecorImpl --------------------------------------------------------------------

namespace {
// Created on first use by Instance; ResetInstance destroys it, and the manager's destructor stops
// any capture.
std::unique_ptr<CAudioRecorImpl>& RecorInstance() {
    static std::unique_ptr<CAudioRecorImpl> instance;
    return instance;
}
}  // namespace

CAudioRecorImpl::CAudioRecorImpl() : manager_(std::make_unique<CAudioManager>()) {}

CAudioRecorImpl& CAudioRecorImpl::Instance() {
    auto& instance = RecorInstance();
    if (!instance) instance.reset(new CAudioRecorImpl());
    return *instance;
}

void CAudioRecorImpl::ResetInstance() { RecorInstance().reset(); }

// Any other guard returns 0 and does nothing. The target window is told before the capture is
// switched, and only once a target has been set.
int CAudioRecorImpl::Operation(uint32_t guard, int command, uintptr_t value) {
    if (guard != kAudioRecorGuard) return 0;
    switch (command) {
    case kAudioRecorSetTarget: target_ = WindowHandle(value); return 1;
    case kAudioRecorStart:
        if (target_ != kNoWindow) SendMessage(target_, kMsgAudioCopyData, kAudioNoticeStart, 0);
        manager_->SetEnabled(true);
        DebugOutput("1123123dadwe");
        return 1;
    case kAudioRecorStop:
        if (target_ != kNoWindow) SendMessage(target_, kMsgAudioCopyData, kAudioNoticeStop, 0);
        manager_->SetEnabled(false);
        return 1;
    default: return 0;
    }
}

std::optional<AudioBandValues> AudioBandsFromCopyData(uint64_t dwData, const uint8_t* data, size_t size) {
    if (dwData != kAudioBandsCopyDataId || !data || size < 4) return std::nullopt;
    AudioBandValues values{};
    // Only whole 4-byte values count, at most six. A 10-byte payload gives 2 values: the last 2
    // bytes are ignored and values 2–5 stay 0. The bytes 01 02 00 00 read as 513.
    const size_t count = std::min(size / 4, values.size());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + 4 * i;
        values[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return values;
}

std::unique_ptr<AudioCaptureBackend> MakeDefaultCaptureBackend(const std::string& appName) {
    const char* choice = std::getenv("QUORIX_AUDIO_CAPTURE");
    if (choice && std::string(choice) == "none") return nullptr;
    return MakePulseCaptureBackend(appName);
}

}  // namespace quorix
