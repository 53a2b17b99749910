/*
 * Provides an IAudioLibrary for a USB headset through the ALSA mixer of its sound card.
 * ChooseAudioLibrary prefers LoadAudioLibrary, and otherwise finds the card whose usbid matches in
 * procRoot, opens its mixer and wraps it. The wrapper exposes one playback and one capture device
 * and maps property names onto the "Mic" and "Sidetone" mixer controls through the IAlsaMixer
 * interface, which tests can replace. Answers go into the caller's buffer as NUL-terminated text.
 */
#include "platform/audio/AlsaAudioLibrary.h"

#include "platform/DebugSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>

#ifdef QUORIX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace quorix {

namespace {

constexpr int32_t kPlaybackType = 1, kCaptureType = 2;
constexpr const char* kMic = "Mic";
constexpr const char* kSidetone = "Sidetone";
constexpr const char* kNoFeatures = "0,0,0,0,0,0,0";

// Non-ASCII code units become '?', so they can never match the ASCII property names compared
// below.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// Writes at most 1023 bytes plus a NUL, so the caller's value buffer must hold at least 1024
// bytes.
void Answer(void* value, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), 1023);
    std::memcpy(value, text.data(), n);
    static_cast<char*>(value)[n] = 0;
}

class AlsaAudioLibrary : public IAudioLibrary {
public:
    explicit AlsaAudioLibrary(std::unique_ptr<IAlsaMixer> mixer) : mixer_(std::move(mixer)) {}

    int32_t ConfLibInit() override { return mixer_ ? 0 : kAudioUnsupported; }
    int32_t CreateDeviceList() override { return 0; }
    // Each flow has exactly one device; any other flow value is refused.
    int32_t GetDeviceCount(int32_t flow, int32_t* count) override {
        if (!count || (flow != kAudioFlowPlayback && flow != kAudioFlowCapture)) return kAudioUnsupported;
        *count = 1;
        return 0;
    }
    int32_t GetDeviceById(int32_t flow, int32_t index, QuorixAudioDevice* record) override {
        // Only index 0 exists. The record is filled from the flow and carries kPlaybackType or
        // kCaptureType, which PropertyControl later checks through device.type.
        if (!record || index != 0 || (flow != kAudioFlowPlayback && flow != kAudioFlowCapture)) return kAudioUnsupported;
        *record = {flow + 1, flow == kAudioFlowPlayback ? kPlaybackType : kCaptureType, 0, 1};
        return 0;
    }
    int32_t PropertyControl(QuorixAudioDevice device, const std::u16string& property, void* value, void*,
                            int32_t direction) override {
        if (!mixer_ || !value) return kAudioUnsupported;
        const std::string p = Narrow(property);
        // The feature query is answered for any device, but only as a get.
        if (p == "GetSupportFeature") {
            if (direction != kAudioGet) return kAudioUnsupported;
            Answer(value, kNoFeatures);
            return 0;
        }
        if (device.type != kCaptureType) return kAudioUnsupported;
        if (p == "MuteControl") return Switch(kMic, true, value, direction);
        if (p == "VolumeScalarControl") return Level(kMic, true, value, direction);
        // The monitor path is Sidetone when the card has a Sidetone volume in either direction,
        // and otherwise Mic. Its capture side is used only when Sidetone has a capture volume but
        // no playback volume; without Sidetone, the playback side of Mic is used.
        const bool sidetone = mixer_->HasVolume(kSidetone, false) || mixer_->HasVolume(kSidetone, true);
        const std::string monitor = sidetone ? kSidetone : kMic;
        const bool monitorCapture = sidetone && !mixer_->HasVolume(kSidetone, false);
        if (p == "AAMuteControl") return Switch(monitor, monitorCapture, value, direction);
        if (p == "AAVolumeScalarControl") return Level(monitor, monitorCapture, value, direction);
        if (p == "GetAAMaxVol") {
            long v = 0, min = 0, max = 0;
            if (direction != kAudioGet || !mixer_->GetVolume(monitor, monitorCapture, v, min, max)) return kAudioUnsupported;
            // Reports the raw mixer maximum of the monitor control as decimal text, not the 0..1
            // scale that Level uses.
            Answer(value, std::to_string(max));
            return 0;
        }
        return kAudioUnsupported;
    }

private:
    int Switch(const std::string& control, bool capture, void* value, int direction) {
        if (direction == kAudioGet) {
            bool on = false;
            if (!mixer_->GetSwitch(control, capture, on)) return kAudioUnsupported;
            // The mixer switch means "on", the property means "muted", so an on switch answers
            // "0".
            Answer(value, on ? "0" : "1");  // the property tells "muted"
            return 0;
        }
        int32_t muted = 0;
        std::memcpy(&muted, value, sizeof muted);
        // For a set, value holds an int32; any non-zero value mutes, which turns the mixer switch
        // off.
        return mixer_->SetSwitch(control, capture, muted == 0) ? 0 : kAudioUnsupported;
    }
    int Level(const std::string& control, bool capture, void* value, int direction) {
        long v = 0, min = 0, max = 0;
        // A range with max <= min is refused in both directions, which also prevents dividing by
        // zero below.
        if (!mixer_->GetVolume(control, capture, v, min, max) || max <= min) return kAudioUnsupported;
        if (direction == kAudioGet) {
            char text[32];
            // For min 0, max 31 and v 16, this answers "0.516129".
            std::snprintf(text, sizeof text, "%.6f", double(v - min) / double(max - min));
            Answer(value, text);
            return 0;
        }
        float level = 0;
        std::memcpy(&level, value, sizeof level);
        if (!std::isfinite(level)) return kAudioUnsupported;
        // NaN and infinity are refused; other values are clamped to 0..1. For a 0..31 range, 0.5
        // maps to lround(15.5) = 16.
        level = std::clamp(level, 0.0f, 1.0f);
        return mixer_->SetVolume(control, capture, min + std::lround(double(level) * double(max - min))) ? 0
                                                                                                       : kAudioUnsupported;
    }

    std::unique_ptr<IAlsaMixer> mixer_;
};

#ifdef QUORIX_HAVE_ALSA
class AlsaMixer : public IAlsaMixer {
public:
    explicit AlsaMixer(snd_mixer_t* mixer) : mixer_(mixer) {}
    // The wrapper owns the snd_mixer_t that OpenAlsaMixer opened and closes it when destroyed.
    ~AlsaMixer() override { snd_mixer_close(mixer_); }

    bool GetSwitch(const std::string& control, bool capture, bool& on) override {
        snd_mixer_elem_t* e = Find(control);
        if (!e) return false;
        int v = 0;
        // Reads only the front-left channel, while SetSwitch and SetVolume change all channels.
        if (capture) {
            if (!snd_mixer_selem_has_capture_switch(e) ||
                snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
                return false;
        } else if (!snd_mixer_selem_has_playback_switch(e) ||
                   snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0) {
            return false;
        }
        on = v != 0;
        return true;
    }
    bool SetSwitch(const std::string& control, bool capture, bool on) override {
        snd_mixer_elem_t* e = Find(control);
        if (!e) return false;
        if (capture) return snd_mixer_selem_has_capture_switch(e) && snd_mixer_selem_set_capture_switch_all(e, on) >= 0;
        return snd_mixer_selem_has_playback_switch(e) && snd_mixer_selem_set_playback_switch_all(e, on) >= 0;
    }
    bool GetVolume(const std::string& control, bool capture, long& value, long& min, long& max) override {
        snd_mixer_elem_t* e = Find(control);
        if (!e || !HasVolumeOf(e, capture)) return false;
        if (capture)
            return snd_mixer_selem_get_capture_volume_range(e, &min, &max) >= 0 &&
                   snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &value) >= 0;
        return snd_mixer_selem_get_playback_volume_range(e, &min, &max) >= 0 &&
               snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &value) >= 0;
    }
    bool SetVolume(const std::string& control, bool capture, long value) override {
        snd_mixer_elem_t* e = Find(control);
        if (!e || !HasVolumeOf(e, capture)) return false;
        return (capture ? snd_mixer_selem_set_capture_volume_all(e, value) : snd_mixer_selem_set_playback_volume_all(e, value)) >= 0;
    }
    bool HasVolume(const std::string& control, bool capture) override {
        snd_mixer_elem_t* e = Find(control);
        return e && HasVolumeOf(e, capture);
    }

private:
    static bool HasVolumeOf(snd_mixer_elem_t* e, bool capture) {
        return capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
    }
    snd_mixer_elem_t* Find(const std::string& control) {
        // Pending mixer events are handled first so that values changed outside the program are
        // current before the element is looked up.
        snd_mixer_handle_events(mixer_);
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, control.c_str());
        // Looks up the simple element of that name at index 0; the result is null when the card
        // has no such control.
        return snd_mixer_find_selem(mixer_, id);
    }
    snd_mixer_t* mixer_;
};
#endif

}  // namespace

int FindUsbSoundCard(const std::string& procRoot, uint16_t vendor, uint16_t product) {
    char want[16];
    // Lower-case hex, the form the usbid file is compared in: vendor 0x0a12 and product 0x0001
    // give "0a12:0001".
    std::snprintf(want, sizeof want, "%04x:%04x", vendor, product);
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Accepts "card" followed by one to three digits only, so "cards" and a bare "card" are
        // skipped and std::stoi stays in range.
        if (name.rfind("card", 0) != 0 || name.size() == 4 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos || name.size() > 7)
            continue;
        std::ifstream in(procRoot + "/" + name + "/usbid");
        std::string ids;
        if (!std::getline(in, ids)) continue;
        // Lower-cased because the wanted string is lower-case hex.
        for (char& c : ids) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ids == want) {
            const int n = std::stoi(name.substr(4));
            // When several cards match, the lowest card number wins; -1 means none matched or
            // procRoot could not be opened.
            if (found < 0 || n < found) found = n;
        }
    }
    ::closedir(dir);
    return found;
}

std::unique_ptr<IAlsaMixer> OpenAlsaMixer([[maybe_unused]] int card) {
#ifdef QUORIX_HAVE_ALSA
    snd_mixer_t* mixer = nullptr;
    if (card < 0 || snd_mixer_open(&mixer, 0) < 0) return nullptr;
    const std::string name = "hw:" + std::to_string(card);
    // Attaches to "hw:<card>", registers simple elements and loads them; any failing step closes
    // the mixer and returns null.
    if (snd_mixer_attach(mixer, name.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return std::make_unique<AlsaMixer>(mixer);
#else
    // Without ALSA support in the build, no mixer is ever opened.
    return nullptr;
#endif
}

std::unique_ptr<IAudioLibrary> MakeAlsaAudioLibrary(std::unique_ptr<IAlsaMixer> mixer) {
    return std::make_unique<AlsaAudioLibrary>(std::move(mixer));
}

std::unique_ptr<IAudioLibrary> OpenAlsaAudioLibrary(uint16_t vendor, uint16_t product, const std::string& procRoot) {
    const int card = FindUsbSoundCard(procRoot, vendor, product);
    if (card < 0) return nullptr;
    auto mixer = OpenAlsaMixer(card);
    if (!mixer) return nullptr;
    return MakeAlsaAudioLibrary(std::move(mixer));
}

std::shared_ptr<IAudioLibrary> ChooseAudioLibrary(const std::string& programFolder, uint16_t vendor, uint16_t product,
                                                  const std::string& procRoot) {
    std::string why;
    // A loadable audio library takes precedence; the ALSA mixer is used only when loading fails,
    // and its reason is logged.
    if (auto library = LoadAudioLibrary(programFolder, &why)) return library;
    DebugOutput("audio library: " + why);
    if (auto alsa = OpenAlsaAudioLibrary(vendor, product, procRoot)) return alsa;
    DebugOutput("audio library: no sound card of the headset; its audio settings stay in the profile");
    return nullptr;
}

}  // namespace quorix
