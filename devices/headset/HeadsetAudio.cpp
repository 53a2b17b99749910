/*
 * Drives a headset's audio through a property-control library. It picks one playback and one
 * capture device, reads which features each supports, writes zero to properties that cannot be
 * read back, and reads mute, level and voice-changer values into a stage record. Every property
 * access goes through Call, which returns kAudioUnsupported when no library is held. Get, SetInt
 * and SetFloat pass the four-integer extra argument only when a channel pointer is given.
 * ReadAudioState uses the devices stored by SelectAudioDevices, which Init runs after creating the
 * device list.
 */
#include "devices/headset/HeadsetAudio.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quorix {

namespace {

// Single-element arrays, so a fixed channel value can be passed wherever a channel pointer is
// expected.
constexpr int32_t kNoChannel[1] = {-1};
constexpr int32_t kChannelZero[1] = {0};

}  // namespace

// Turns a 0..1 value into a whole level from 0 to 100. For example, 0.2899999917 becomes
// 28.99999917 + 0.001, which floors to 29. NaN and negatives fail the level >= 0 test and give 0,
// and values above 1 clamp to 100.
int LevelFromAudioValue(double value) {
    // A float's 0.29 reads back as 0.2899999917: truncating it would show 28.
    const double level = std::floor(value * 100.0 + 0.001);
    if (!(level >= 0)) return 0;
    return level > 100 ? 100 : int(level);
}

// Accepts only text that is entirely one finite number. Leading whitespace is rejected here
// because strtod would otherwise skip it, and trailing characters, out-of-range results, infinity
// and NaN also give nullopt.
std::optional<double> AudioNumber(const char* text) {
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return std::nullopt;
    // strtod sets errno only on error, so it must be cleared first for the ERANGE test to mean
    // anything.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Same rules as AudioNumber, in base 10: "12abc", " 12" and "" all give nullopt.
std::optional<long> AudioInteger(const char* text) {
    if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) return std::nullopt;
    return v;
}

int CHeadsetAudio::Call(const QuorixAudioDevice& device, const char16_t* property,
                        std::array<char, kAudioValueBuffer>& value, void* extra, int direction) {
    if (!library_) return kAudioUnsupported;
    const int r = library_->PropertyControl(device, property, value.data(), extra, direction);
    // The library may fill the buffer to its end, so forcing the last byte to zero keeps the later
    // string copy in Get inside the buffer.
    value.back() = 0;
    return r;
}

int CHeadsetAudio::Get(bool capture, const char16_t* property, std::string& text, const int32_t* channel) {
    std::array<char, kAudioValueBuffer> value{};
    std::array<int32_t, 4> extra{};
    // The channel goes in the first of four zeroed integers.
    if (channel) extra[0] = *channel;
    const int r = Call(capture ? capture_.device : output_.device, property, value, channel ? extra.data() : nullptr,
                       kAudioGet);
    // On failure text is left as it was, so callers must check the result before reading it.
    if (r == 0) text = value.data();
    return r;
}

int CHeadsetAudio::SetInt(bool capture, const char16_t* property, int32_t v, const int32_t* channel) {
    std::array<char, kAudioValueBuffer> value{};
    // The integer's raw bytes go at the start of an otherwise zeroed buffer.
    std::memcpy(value.data(), &v, sizeof v);
    std::array<int32_t, 4> extra{};
    if (channel) extra[0] = *channel;
    return Call(capture ? capture_.device : output_.device, property, value, channel ? extra.data() : nullptr, kAudioSet);
}

int CHeadsetAudio::SetFloat(bool capture, const char16_t* property, float v, const int32_t* channel) {
    std::array<char, kAudioValueBuffer> value{};
    std::memcpy(value.data(), &v, sizeof v);
    std::array<int32_t, 4> extra{};
    if (channel) extra[0] = *channel;
    return Call(capture ? capture_.device : output_.device, property, value, channel ? extra.data() : nullptr, kAudioSet);
}

std::vector<std::string> CHeadsetAudio::Init() {
    std::vector<std::string> messages;
    if (!library_) return messages;
    // A failed library start is only reported, and setup carries on.
    if (library_->ConfLibInit() != 0) messages.push_back("ConfLibInit called failed!");
    library_->CreateDeviceList();
    int32_t count = 0;
    // With no playback device, or when the count cannot be read, no device is selected and no
    // defaults are written.
    if (library_->GetDeviceCount(kAudioFlowPlayback, &count) != 0 || count <= 0) return messages;
    for (std::string& m : SelectAudioDevices()) messages.push_back(std::move(m));
    ApplyAudioDefaults();
    return messages;
}

std::vector<std::string> CHeadsetAudio::SelectAudioDevices() {
    // Both records are cleared first, so a flow with no matching device keeps an empty record.
    output_ = {};
    capture_ = {};
    if (!library_) return {};
    int32_t n = 0;
    if (library_->GetDeviceCount(kAudioFlowPlayback, &n) != 0) n = 0;
    bool found = false;
    // Preference order: the whole list is searched for type 1 first, then 12, 7 and 4. The first
    // device of that type whose state is 1 wins.
    for (int32_t type : {1, 12, 7, 4}) {
        for (int32_t i = 0; i < n && !found; ++i) {
            QuorixAudioDevice d{};
            library_->GetDeviceById(kAudioFlowPlayback, i, &d);
            if (d.type == type && d.state == 1) {
                output_.device = d;
                found = true;
            }
        }
        if (found) break;
    }
    // The count is reused, and a failed count counts as no capture devices. The first capture
    // device of type 2 is taken, whatever its state.
    if (library_->GetDeviceCount(kAudioFlowCapture, &n) != 0) n = 0;
    for (int32_t i = 0; i < n; ++i) {
        QuorixAudioDevice d{};
        library_->GetDeviceById(kAudioFlowCapture, i, &d);
        if (d.type == 2) {
            capture_.device = d;
            break;
        }
    }
    // Capture messages come before output messages.
    std::vector<std::string> messages = ReadSupportFeatures(capture_);
    for (std::string& m : ReadSupportFeatures(output_)) messages.push_back(std::move(m));
    return messages;
}

std::vector<std::string> CHeadsetAudio::ReadSupportFeatures(AudioDeviceRecord& record) {
    if (!library_ || record.device.type < 1) return {};
    std::array<char, kAudioFeatureBuffer> buffer{};
    const int r = library_->PropertyControl(record.device, u"GetSupportFeature", buffer.data(), nullptr, kAudioGet);
    buffer.back() = 0;
    if (r != 0) return {};
    std::vector<long> items;
    bool numeric = true;
    const std::string text = buffer.data();
    size_t at = 0;
    // Using <= lets the piece after the last comma be read. Empty pieces are skipped and not
    // counted, so "3,,5" yields {3, 5}. The loop ends when at passes the text size.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string piece = text.substr(at, comma - at);
        if (!piece.empty()) {
            const auto v = AudioInteger(piece.c_str());
            if (!v) numeric = false;
            else items.push_back(*v);
        }
        at = comma + 1;
    }
    // A piece that is not a number makes the list unusable, as too few pieces do.
    if (!numeric || items.size() < size_t(kAudioFeatureItems)) return {"UpdateAPOAvailable failed!"};
    // Only items 0, 4 and 6 are kept, truncated to 32 bits. This relies on kAudioFeatureItems
    // being at least 7.
    record.feature0 = int32_t(items[0]);
    record.feature4 = int32_t(items[4]);
    record.feature6 = int32_t(items[6]);
    return {};
}

void CHeadsetAudio::ApplyAudioDefaults() {
    if (!library_) return;
    // If a property cannot be read, integer 0 is written to it. The text that was read is
    // discarded.
    auto bring = [this](bool capture, const char16_t* property, const int32_t* channel) {
        std::string text;
        if (Get(capture, property, text, channel) != 0) SetInt(capture, property, 0, channel);
    };
    {
        // Virtual surround: three integers as the extra argument, on the get and on the set.
        std::array<char, kAudioValueBuffer> value{};
        std::array<int32_t, 4> extra{4, -1, 0, 0};
        if (Call(output_.device, u"VirtualSurroundEffectControl", value, extra.data(), kAudioGet) != 0) {
            // Clears whatever the failed get left in the buffer, so the set writes zeros.
            value.fill(0);
            Call(output_.device, u"VirtualSurroundEffectControl", value, extra.data(), kAudioSet);
        }
    }
    {
        // Noise reduction: a zeroed extra buffer on the get, none on the set.
        std::array<char, kAudioValueBuffer> value{};
        std::array<char, kAudioValueBuffer> extra{};
        if (Call(capture_.device, u"Enable_ENC_LFX", value, extra.data(), kAudioGet) != 0) SetInt(true, u"Enable_ENC_LFX", 0);
    }
    // Microphone volume uses channel -1. The AA volume calls below use channel 0.
    bring(true, u"VolumeControl", kNoChannel);
    bring(false, u"Enable_EQ_GFX", nullptr);
    static const char16_t* const kBands[] = {u"EQ_Slider1", u"EQ_Slider2", u"EQ_Slider3", u"EQ_Slider4",
                                              u"EQ_Slider5", u"EQ_Slider6", u"EQ_Slider7", u"EQ_Slider8",
                                              u"EQ_Slider9", u"EQ_Slider10"};
    for (const char16_t* band : kBands) bring(false, band, nullptr);
    for (const char16_t* p : {u"Enable_RFX_GFX", u"RFX_ENVIRONMENT", u"RFX_ROOMSIZE"}) bring(false, p, nullptr);
    bring(true, u"MuteControl", nullptr);
    bring(true, u"VolumeScalarControl", kNoChannel);
    bring(true, u"AAVolumeControl", kChannelZero);
    bring(true, u"AAMuteControl", nullptr);
    bring(true, u"AAVolumeScalarControl", kChannelZero);
    bring(true, u"Enable_MAGICVOICE", nullptr);
    bring(true, u"MagicVoice_Selection", nullptr);
}

// Updates only the fields whose read succeeds and whose text parses; every other field keeps the
// caller's value. A select field is 0 when muted and 1 otherwise.
void CHeadsetAudio::ReadAudioState(HeadsetSystemSetStages& s, bool& micMuted, bool& monitorMuted) {
    if (!library_) return;
    std::string text;
    if (Get(true, u"MuteControl", text) == 0)
        if (const auto v = AudioInteger(text.c_str())) {
            micMuted = *v != 0;
            s.micInSelect = micMuted ? 0 : 1;
        }
    if (Get(true, u"VolumeScalarControl", text, kNoChannel) == 0)
        if (const auto v = AudioNumber(text.c_str())) s.micInValue = LevelFromAudioValue(*v);
    // Monitor mute and level are read only when GetAAMaxVol can be read. Its own text is
    // overwritten by the next read.
    if (Get(true, u"GetAAMaxVol", text) == 0) {
        if (Get(true, u"AAMuteControl", text) == 0)
            if (const auto v = AudioInteger(text.c_str())) {
                monitorMuted = *v != 0;
                s.micMonitorSelect = monitorMuted ? 0 : 1;
            }
        if (Get(true, u"AAVolumeScalarControl", text, kChannelZero) == 0)
            if (const auto v = AudioNumber(text.c_str())) s.micMonitorValue = LevelFromAudioValue(*v);
    }
    // magicEnable is read only when VoiceChangerAvailable is true, but the selection is read in
    // either case.
    if (VoiceChangerAvailable() && Get(true, u"Enable_MAGICVOICE", text) == 0)
        if (const auto v = AudioInteger(text.c_str())) s.magicEnable = int32_t(*v);
    if (Get(true, u"MagicVoice_Selection", text) == 0)
        if (const auto v = AudioInteger(text.c_str()); v && *v >= 0 && *v <= 3) s.magicType = int32_t(*v + 1);
}

}  // namespace quorix
