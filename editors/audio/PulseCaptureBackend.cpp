// The libpulse capture backend. One capture thread owns every libpulse object: its own
// main loop, the context and the record stream on the default output's monitor. The UI
// thread only sets the stop flag and wakes that loop. The client never starts a server
// (PA_CONTEXT_NOAUTOSPAWN); without one it tries again once a second. It follows the default
// output: a server change event makes it look up the default sink again and move to that
// sink's monitor.

#include "editors/audio/AudioCaptureBackend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/DebugSink.h"

#ifdef QUORIX_HAVE_PULSE
#include <pthread.h>
#include <pulse/pulseaudio.h>
#endif

namespace quorix {

const char* CaptureStatusText(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::Connecting: return "connecting to the sound server";
    case CaptureStatus::Streaming: return "recording";
    case CaptureStatus::NoServer: return "no sound server";
    case CaptureStatus::ServerLost: return "the sound server went away";
    case CaptureStatus::NoOutput: return "the sound server has no default output";
    case CaptureStatus::Failed: return "the recording stream failed";
    }
    return "";
}

#ifdef QUORIX_HAVE_PULSE

namespace {

constexpr int kRetryMs = 1000;
constexpr uint32_t kFragmentMs = 50;
constexpr const char* kThreadName = "quorix-audio";

// What the UI thread and the capture thread share; the thread keeps it alive.
struct PulseShared {
    std::mutex lock;
    pa_mainloop* loop = nullptr;  // lock; set while the thread's loop exists
    std::atomic<bool> stop{false};
    std::condition_variable wake;  // the retry wait
    bool finished = false;         // lock
    std::condition_variable done;

    void Wake() {
        std::lock_guard guard(lock);
        if (loop) pa_mainloop_wakeup(loop);
        wake.notify_all();
    }
};

// One connection to the server, run on the capture thread until it ends or stop is set.
class PulseSession {
public:
    PulseSession(PulseShared& shared, AudioCaptureSink& sink, const std::string& appName)
        : shared_(shared), sink_(sink), appName_(appName) {}

    // The status the session ended with.
    CaptureStatus Run() {
        pa_mainloop* loop = pa_mainloop_new();
        if (!loop) return CaptureStatus::Failed;
        {
            std::lock_guard guard(shared_.lock);
            shared_.loop = loop;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName_.c_str());
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quorix");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "audio-input-microphone");
        context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop), appName_.c_str(), props);
        pa_proplist_free(props);
        if (context_) {
            pa_context_set_state_callback(context_, &PulseSession::OnContextState, this);
            pa_context_set_subscribe_callback(context_, &PulseSession::OnServerEvent, this);
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) end_ = CaptureStatus::NoServer;
        } else {
            end_ = CaptureStatus::Failed;
        }
        while (!end_ && !shared_.stop.load()) {
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
        CloseStream();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        {
            std::lock_guard guard(shared_.lock);
            shared_.loop = nullptr;
        }
        pa_mainloop_free(loop);
        return end_.value_or(CaptureStatus::ServerLost);
    }

private:
    static void OnContextState(pa_context* c, void* self) {
        auto& s = *static_cast<PulseSession*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            s.ready_ = true;
            pa_operation_unref(pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
            s.LookUpDefault();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: s.end_ = s.ready_ ? CaptureStatus::ServerLost : CaptureStatus::NoServer; break;
        default: break;
        }
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
        static_cast<PulseSession*>(self)->LookUpDefault();
    }

    void LookUpDefault() {
        if (pa_operation* op = pa_context_get_server_info(context_, &PulseSession::OnServerInfo, this)) pa_operation_unref(op);
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto& s = *static_cast<PulseSession*>(self);
        const std::string sink = info && info->default_sink_name ? info->default_sink_name : "";
        if (sink.empty()) {
            s.CloseStream();
            s.following_.clear();
            s.sink_.OnCaptureStatus(CaptureStatus::NoOutput, "");
            return;
        }
        if (sink == s.following_ && s.stream_) return;
        s.following_ = sink;
        s.OpenStream(sink + ".monitor");
    }

    void OpenStream(const std::string& source) {
        CloseStream();
        const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 2};
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Music-rhythm lighting");
        stream_ = pa_stream_new_with_proplist(context_, "Music-rhythm lighting", &format, nullptr, props);
        pa_proplist_free(props);
        if (!stream_) {
            end_ = CaptureStatus::Failed;
            return;
        }
        pa_stream_set_read_callback(stream_, &PulseSession::OnRead, this);
        pa_stream_set_state_callback(stream_, &PulseSession::OnStreamState, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &format));
        sink_.OnCaptureRestart();
        if (pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            DebugOutput(std::string("audio capture: the stream was refused: ") + pa_strerror(pa_context_errno(context_)));
            end_ = CaptureStatus::Failed;
        }
    }

    void CloseStream() {
        if (!stream_) return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void OnStreamState(pa_stream* st, void* self) {
        auto& s = *static_cast<PulseSession*>(self);
        switch (pa_stream_get_state(st)) {
        case PA_STREAM_READY: s.sink_.OnCaptureStatus(CaptureStatus::Streaming, pa_stream_get_device_name(st) ? pa_stream_get_device_name(st) : ""); break;
        case PA_STREAM_FAILED:
            // The monitor went away (its sink was removed): a new session finds the default.
            s.end_ = CaptureStatus::Failed;
            break;
        default: break;
        }
    }

    static void OnRead(pa_stream* st, size_t, void* self) {
        auto& s = *static_cast<PulseSession*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(st) > 0) {
            if (pa_stream_peek(st, &data, &bytes) < 0) return;
            if (bytes == 0) return;  // nothing yet
            s.sink_.OnCaptureData(static_cast<const uint8_t*>(data), bytes);  // null data: a hole
            pa_stream_drop(st);
        }
    }

    PulseShared& shared_;
    AudioCaptureSink& sink_;
    const std::string& appName_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string following_;  // the default sink whose monitor is recorded
    bool ready_ = false;
    std::optional<CaptureStatus> end_;
};

void RunCapture(std::shared_ptr<PulseShared> shared, std::shared_ptr<AudioCaptureSink> sink, std::string appName) {
    pthread_setname_np(pthread_self(), kThreadName);
    CaptureStatus last = CaptureStatus::Connecting;
    while (!shared->stop.load()) {
        PulseSession session(*shared, *sink, appName);
        const CaptureStatus end = session.Run();
        if (shared->stop.load()) break;
        if (end != last) DebugOutput(std::string("audio capture: ") + CaptureStatusText(end));
        last = end;
        sink->OnCaptureStatus(end, "");
        std::unique_lock guard(shared->lock);
        shared->wake.wait_for(guard, std::chrono::milliseconds(kRetryMs), [&] { return shared->stop.load(); });
    }
    std::lock_guard guard(shared->lock);
    shared->finished = true;
    shared->done.notify_all();
}

class PulseCaptureBackend : public AudioCaptureBackend {
public:
    explicit PulseCaptureBackend(std::string appName) : appName_(std::move(appName)) {}
    ~PulseCaptureBackend() override { Stop(1000); }

    std::string Name() const override { return "pulse"; }

    bool Start(std::shared_ptr<AudioCaptureSink> sink) override {
        if (thread_.joinable() || !sink) return false;
        shared_ = std::make_shared<PulseShared>();
        sink->OnCaptureStatus(CaptureStatus::Connecting, "");
        try {
            thread_ = std::thread(RunCapture, shared_, std::move(sink), appName_);
        } catch (const std::system_error&) {
            shared_.reset();
            return false;
        }
        return true;
    }

    bool Stop(int waitMs) override {
        if (!thread_.joinable()) return true;
        shared_->stop.store(true);
        shared_->Wake();
        bool ended;
        {
            std::unique_lock guard(shared_->lock);
            ended = shared_->done.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return shared_->finished; });
        }
        if (ended) {
            thread_.join();
        } else {
            DebugOutput("audio capture: the capture thread did not stop in time and was left to end by itself");
            thread_.detach();  // it owns the shared state and the sink
        }
        shared_.reset();
        return ended;
    }

    bool Running() const override { return thread_.joinable(); }

private:
    std::string appName_;
    std::shared_ptr<PulseShared> shared_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioCaptureBackend> MakePulseCaptureBackend(const std::string& appName) {
    return std::make_unique<PulseCaptureBackend>(appName);
}

#else

std::unique_ptr<AudioCaptureBackend> MakePulseCaptureBackend(const std::string&) { return nullptr; }

#endif

}  // namespace quorix
