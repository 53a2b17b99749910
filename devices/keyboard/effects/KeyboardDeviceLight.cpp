// The keyboard device's light operations: its modes are drawn by the keyboard light engine;
// modes without a picture of their own play the profile's custom effect sequence.

#include "devices/ZentraKeyboardDevice.h"

#include "platform/DebugSink.h"
#include "profiles/ProfileData.h"
#include "ui/Container.h"
#include "ui/Controls.h"

#include <cstdlib>
#include <string>

namespace quorix {
namespace {

constexpr unsigned kScreenColourMode = 22;
constexpr unsigned kCustomColourMode = 19;

// QUORIX_DEBUG_LIGHT_MODE=n shows light mode n whatever the profile says (until the lighting
// editor lets the user choose); -1 when unset or not a number.
int DebugLightMode() {
    static const int mode = [] {
        const char* v = std::getenv("QUORIX_DEBUG_LIGHT_MODE");
        if (!v || !*v) return -1;
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end || n < 0 || n > 255) return -1;
        DebugOutput("QUORIX_DEBUG_LIGHT_MODE: light mode " + std::to_string(n));
        return int(n);
    }();
    return mode;
}

}  // namespace

LightSetting CZentraKeyboardDevice::EffectiveLightSetting() const {
    LightSetting s = GetLightSetting();
    const int debugMode = DebugLightMode();
    if (debugMode >= 0) {
        s.mode = uint8_t(debugMode);
        if (s.brightness == 0) s.brightness = 5;
    }
    return s;
}

CZentraUSBDevice::LightMode CZentraKeyboardDevice::CurrentLightMode() const {
    const LightSetting s = EffectiveLightSetting();
    LightMode m;
    m.threshold = kbfx::ModeThreshold(s.mode, s.speed);
    if (CKeyboardLightEngine::DrawsMode(s.mode)) m.renderer = static_cast<Renderer>(&CZentraKeyboardDevice::RenderEngineFrame);
    return m;
}

bool CZentraKeyboardDevice::StreamsFrames() const { return IsHostDrivenMode(EffectiveLightSetting().mode); }

void CZentraKeyboardDevice::RenderBreathing() { DrawEngineFrame(2); }
void CZentraKeyboardDevice::RenderStatic() { DrawEngineFrame(1); }
void CZentraKeyboardDevice::RenderEngineFrame() { DrawEngineFrame(-1); }

void CZentraKeyboardDevice::DrawEngineFrame(int mode) {
    LightSetting s = EffectiveLightSetting();
    if (mode >= 0) s.mode = uint8_t(mode);
    FeedEngine(s);
    lightEngine_.RenderFrame(s, EngineTimeMs());
    // Only the keys that changed go into the LED frame (most frames of a catch-up change few).
    const auto& frame = lightEngine_.Frame();
    for (int i = 0; i < ledCount_ && i < CKeyboardLightEngine::kKeys; ++i) {
        const KeyLight& k = frame[size_t(i)];
        const uint32_t packed = LedColour{k.red, k.green, k.blue, k.intensity}.Packed();
        if (frame_[size_t(i)].load(std::memory_order_relaxed) != packed) frame_[size_t(i)].store(packed, std::memory_order_relaxed);
    }
}

// Light thread: what the engine needs beside the settings.
void CZentraKeyboardDevice::FeedEngine(const LightSetting& s) {
    if (s.mode == kScreenColourMode) {
        screenCapture_.Start();  // nothing when running or when the screen cannot be captured
        const ScreenColour c = screenCapture_.Colour();
        lightEngine_.SetScreenColour({c.red, c.green, c.blue});
    } else if (screenCapture_.IsRunning()) {
        screenCapture_.Stop();
    }
    if (s.mode == kCustomColourMode) {
        std::vector<CustomLightColor> colours;
        {
            std::lock_guard lock(deviceLock_);
            if (customColours_ != engineCustomColours_) colours = customColours_;
        }
        if (!colours.empty()) {
            std::vector<CustomKeyColour> list;
            list.reserve(colours.size());
            for (const CustomLightColor& c : colours) list.push_back({c.red, c.green, c.blue, c.alpha});
            lightEngine_.SetCustomColourGroups({std::move(list)});
            lightEngine_.SelectCustomGroup(0);
            engineCustomColours_ = std::move(colours);
        }
    }
}

// UI thread: once mode 22 found that the screen cannot be captured, the keyboard picture says
// why (the keys show black).
void CZentraKeyboardDevice::ShowScreenColourNotice() {
    if (screenNoticeShown_ || EffectiveLightSetting().mode != kScreenColourMode) return;
    const std::string why = ScreenColourUnavailable();
    if (why.empty()) return;
    screenNoticeShown_ = true;
    auto* picture = dynamic_cast<CContainerUI*>(FindControl("keyboard_device_key_light"));
    if (!picture) return;
    auto* notice = new CTextUI;
    notice->SetName("screen_colour_notice");
    notice->ApplyAttributeList("float=\"true\" pos=\"10,4,650,24\" textcolor=\"#FFFFD060\"");
    // The reason went to the debug output once; the page says what it means for the user.
    notice->SetText("kb_screen_colour_unavailable_text");
    if (!picture->Add(notice)) delete notice;
}

void CZentraKeyboardDevice::SelectCustomGroup(int group) {
    CKeyboardProfiledata* p = KeyboardProfile();
    if (!p || group < 0) return;
    std::vector<CustomLightColor> colours = p->GetCustomLightColors(group, kKeyIndexCount);
    std::lock_guard lock(deviceLock_);
    customColours_ = std::move(colours);
}

// After the profile's light settings were applied: the music settings are the profile's,
// and the effects start again only for custom colours. A new mode restarts by itself at its
// first frame; a brightness, speed or colour change goes on from where the effect stands.
void CZentraKeyboardDevice::OnLightSettingsApplied(CKeyboardProfiledata& profile) {
    const AudioLightSetting audio = profile.GetAudioLightInfo();
    const auto words = AudioLightToWords(audio);
    CZentraBasicDevice::SetAudioLightInfo(words[0], words[1], words[2]);
    lightEngine_.SetAudioSettings(audio);
    if (GetLightSetting().mode == kCustomColourMode) RenderDevice1();
}

void CZentraKeyboardDevice::RenderDevice1() { lightEngine_.RequestRestart(); }

void CZentraKeyboardDevice::OnAudioLevels(const uint32_t* levels, int count) { lightEngine_.OnAudioLevels(levels, count); }
void CZentraKeyboardDevice::OnAudioBands(const uint32_t* values, int count) { lightEngine_.OnAudioBands(values, count); }

void CZentraKeyboardDevice::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) {
    CZentraBasicDevice::SetAudioLightInfo(w0, w1, w2);
    const AudioLightSetting audio = AudioSettingsFromWords(w0, w1, w2);
    if (CKeyboardProfiledata* p = KeyboardProfile()) p->SetAudioLightInfo(audio);
    lightEngine_.SetAudioSettings(audio);
}

// The three words carry the nine bytes of the music settings in order, four to a word,
// lowest byte first.
AudioLightSetting CZentraKeyboardDevice::AudioSettingsFromWords(uint32_t w0, uint32_t w1, uint32_t w2) {
    const uint32_t words[3] = {w0, w1, w2};
    auto byte = [&](int i) { return uint8_t(words[i / 4] >> (8 * (i % 4))); };
    AudioLightSetting a;
    a.audioMode = byte(0);
    a.bkRed = byte(1);
    a.bkGreen = byte(2);
    a.bkBlue = byte(3);
    a.fgRed = byte(4);
    a.fgGreen = byte(5);
    a.fgBlue = byte(6);
    a.sevenColor = byte(7);
    a.colorType = byte(8);
    return a;
}

}  // namespace quorix
