/*
 * Drives a pad's lighting on top of CZentraBasicDevice. It reads the device's settings record for
 * the active on-board profile, keeps it as a PadImage, merges the user's light setting into it,
 * writes it back, and renders the on-screen LEDs from that image. Reads run on the I/O paths
 * (ConnectionIo, DeviceChangedIo) into a locked handover slot, which TakeBackRecord later consumes
 * into the image. imageRead_ tells the write paths whether the image holds the device's own bytes.
 * Writes are wrapped in begin/end configuration by Bracket, and the render methods take mode,
 * speed and colours from the image.
 */
#include "devices/pad/PadLightDevice.h"

#include "devices/keyboard/effects/KeyboardEffectTables.h"

#include <algorithm>

namespace quorix {

using namespace pad_record;

namespace {

// Events with this code only cycle eventCounter_ through 0-3 and are not passed to the base class.
constexpr uint16_t kEventCounterCode = 0x404;
constexpr unsigned kRunningSpectrumStep = 12;  // spectrum entries between neighbouring LEDs
// The index offset between neighbouring LEDs in RenderDevice1, counted in spectrum entries or
// half-breath entries.
constexpr unsigned kFlowStep = 7;
constexpr int kPairCount = 7;
constexpr int kMirroredMarquee = 8;  // LED 0 and the seven pairs

// The intensity goes into the fourth channel, capped at 255.
LedColour Entry(RgbColour c, unsigned intensity) { return {c.red, c.green, c.blue, uint8_t(std::min(intensity, 255u))}; }
RgbColour OwnColour(const LightSetting& s) { return {s.red, s.green, s.blue}; }

}  // namespace

CPadLightDevice::CPadLightDevice(const char* keyLightContainer, std::shared_ptr<HidBackend> backend)
    : CZentraBasicDevice(false, keyLightContainer, std::move(backend)) {}

// ---- the record ----

CPadLightDevice::RecordRead CPadLightDevice::ReadRecord() {
    // Two reads: first the active profile byte at address 0, then that profile's record at active
    // × stride. If the first read fails, the function returns before the second and the bytes stay
    // untouched.
    DeviceLink& link = CommandLink();
    RecordRead read;
    if (!link.IsOpen()) return read;
    uint8_t active = 0;
    read.result = link.ReadSettings(0, &active, 1);
    if (read.result != kResultOk) return read;
    // An active byte above kPadMaxProfile reads as profile 0.
    read.active = active <= kPadMaxProfile ? active : 0;
    read.result = link.ReadSettings(uint16_t(read.active * kPadRecordStride), read.bytes.data(), read.bytes.size());
    return read;
}

int CPadLightDevice::ReadRecordIntoHandover() {
    CommandLink().SetLightStreamSuspended(false);
    const RecordRead read = ReadRecord();
    // The result, failed or not, replaces any earlier read that was never taken back.
    std::lock_guard lock(handoverLock_);
    handover_ = read;
    return read.result;
}

int CPadLightDevice::TakeBackRecord(bool keepLight) {
    std::optional<RecordRead> read;
    {
        std::lock_guard lock(handoverLock_);
        // The swap empties the slot, so each read is consumed at most once; a second call without
        // a new read returns kResultNoReply.
        read.swap(handover_);
    }
    if (!read) return kResultNoReply;
    if (read->result != kResultOk) {
        // Clearing imageRead_ makes the next write read the record first.
        imageRead_ = false;
        return read->result;
    }
    // The mode codes are needed to turn the device's mode code into an index.
    if (lightModeValues_.empty()) LoadLightNames();
    PadImage image = PadImageFromDevice(read->active, read->bytes.data(), lightModeValues_);
    // With keepLight, the current light setting overrides the lighting the device reported;
    // otherwise the device's lighting stays.
    if (keepLight) PutLightIntoImage(image, GetLightSetting());
    PutImage(image);
    imageRead_ = true;
    return kResultOk;
}

void CPadLightDevice::PutImage(const PadImage& image) {
    {
        std::lock_guard lock(imageLock_);
        image_ = image;
    }
    RefreshUnseenFrames();  // a light thread resting on a still frame draws the new look
}

PadImage CPadLightDevice::Image() const {
    std::lock_guard lock(imageLock_);
    return image_;
}

int CPadLightDevice::ConnectionIo() {
    const int info = CZentraBasicDevice::ConnectionIo();
    // A device that does not answer costs one time-out here, not one per read.
    if (info == kResultNoReply) return info;
    // After any answer, including an info error, the record is still read; the info error takes
    // precedence over the record's result.
    const int record = ReadRecordIntoHandover();
    return info != kResultOk ? info : record;
}

int CPadLightDevice::DeviceChangedIo() { return ReadRecordIntoHandover(); }

// The ioResult is not needed: a failed read reaches TakeBackRecord through the handover slot.
void CPadLightDevice::FinishDeviceChanged(int /*ioResult*/) { TakeBackRecord(false); }

int CPadLightDevice::ReadActiveSettings() {
    ReadRecordIntoHandover();
    return TakeBackRecord(false);
}

void CPadLightDevice::ConnectedProfileSteps() {
    // The record read during ConnectionIo is consumed before the profile loads.
    TakeBackRecord(false);
    LoadProfile();
    AfterConnectedProfile();
    RefreshPage();
    if (!IsProfileLoaded()) {
        // No profile (no data folder): a spectrum cycle rather than dark LEDs.
        LightSetting setting;
        // CurrentLightMode maps mode 1 to RenderSpectrum.
        setting.mode = 1;
        setting.brightness = 5;
        setting.speed = 2;
        setting.direction = 1;
        SetLightSetting(setting);
        PadImage image = Image();
        PutLightIntoImage(image, setting);
        PutImage(image);
    }
}

int CPadLightDevice::WriteSettings(int profile, int, int, int, int) {
    if (!CommandLink().IsOpen()) return kResultNoReply;
    // Without the device's record, the write first reads it and merges the current light, so bytes
    // only the device knows survive. A failed read returns its result and nothing is written.
    if (!imageRead_) {
        ReadRecordIntoHandover();
        if (const int r = TakeBackRecord(true); r != kResultOk) return r;
    }
    return SendSettingsBytes(profile, BuildSettingsBytes(profile));
}

std::function<int()> CPadLightDevice::MakeSettingsWrite(int profile, int a1, int a2, int a3, int a4) {
    // Once the image has been read, the base class's job is used.
    if (imageRead_) return CZentraBasicDevice::MakeSettingsWrite(profile, a1, a2, a3, a4);
    // The record keeps bytes only the device knows: the job reads them first, into its own
    // copy, and builds the record there from the light taken now.
    return [this, profile, light = GetLightSetting(), modes = lightModeValues_] {
        if (!CommandLink().IsOpen()) return int(kResultNoReply);
        const RecordRead read = ReadRecord();
        if (read.result != kResultOk) return read.result;
        PadImage image = PadImageFromDevice(read.active, read.bytes.data(), modes);
        PutLightIntoImage(image, light);
        return SendSettingsBytes(profile, PadDeviceBytes(image, modes));
    };
}

std::vector<uint8_t> CPadLightDevice::BuildSettingsBytes(int, int, int, int, int) {
    // The empty result makes SendSettingsBytes return kResultRecordNotRead.
    if (!imageRead_) return {};
    return PadDeviceBytes(Image(), lightModeValues_);
}

int CPadLightDevice::SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    if (bytes.size() != size_t(kPadRecordBytes)) return kResultRecordNotRead;
    // An out-of-range profile is clamped, so -1 writes profile 0.
    profile = std::clamp(profile, 0, kPadMaxProfile);
    return Bracket([&] { return link.WriteSettings(uint16_t(profile * kPadRecordStride), bytes.data(), bytes.size()); });
}

int CPadLightDevice::Bracket(const std::function<int()>& body) {
    std::lock_guard lock(bracketLock_);
    DeviceLink& link = CommandLink();
    // An end-configuration that failed last time is retried first; closeLost_ is cleared only when
    // that retry succeeds.
    if (closeLost_ && link.EndConfiguration() == kResultOk) closeLost_ = false;
    int result = link.BeginConfiguration();
    // The body runs only after a successful begin, but the end is always sent.
    if (result == kResultOk) result = body();
    const int end = link.EndConfiguration();
    closeLost_ = end != kResultOk;
    // An error from begin or the body wins over an error from the end.
    return result != kResultOk ? result : end;
}

void CPadLightDevice::ApplyLightSettings() {
    CZentraBasicDevice::ApplyLightSettings();
    PadImage image = Image();
    // The applied setting is also merged into the image, because the render methods read the
    // image.
    PutLightIntoImage(image, GetLightSetting());
    PutImage(image);
}

void CPadLightDevice::OnSyncEvent(int channel, uint16_t code) {
    if (code == kEventCounterCode) {
        int v = eventCounter_.load();
        // Compare-exchange increments modulo 4 without losing a concurrent increment, so 3 wraps
        // to 0.
        while (!eventCounter_.compare_exchange_weak(v, (v + 1) % 4)) {}
        return;
    }
    CZentraBasicDevice::OnSyncEvent(channel, code);
}

// ---- light engine ----

LightSetting CPadLightDevice::ImageSetting() const {
    LightSetting s = GetLightSetting();
    const PadImage image = Image();
    // These fields come from the image; direction and the other fields stay as in the light
    // setting.
    s.mode = image[kMode];
    s.brightness = image[kBrightness];
    s.speed = image[kSpeed];
    s.multiColor = image[kMultiColor];
    s.red = image[kRed];
    s.green = image[kGreen];
    s.blue = image[kBlue];
    return s;
}

CZentraUSBDevice::LightMode CPadLightDevice::CurrentLightMode() const {
    const PadImage image = Image();
    LightMode m;
    m.threshold = SpeedTicks(image[kSpeed]);
    switch (image[kMode]) {
    case 0: m.renderer = &CZentraUSBDevice::RenderDevice1; break;
    case 1: m.renderer = &CZentraUSBDevice::RenderSpectrum; break;
    case 2: m.renderer = &CZentraUSBDevice::RenderBreathing; break;
    case 3: m.renderer = &CZentraUSBDevice::RenderStatic; break;
    case 4: m.renderer = &CZentraUSBDevice::RenderBlink; break;
    case 6: m.renderer = &CZentraUSBDevice::RenderDevice3; break;
    case 7: m.renderer = &CZentraUSBDevice::RenderDevice2; break;
    case 8: m.renderer = &CZentraUSBDevice::RenderOff; break;
    default: break;  // 5 and 9 on: the custom effect sequence
    }
    return m;
}

void CPadLightDevice::RenderBreathing() { DrawBreathing(ImageSetting()); }
void CPadLightDevice::RenderStatic() { DrawStatic(ImageSetting()); }
void CPadLightDevice::RenderSpectrum() { DrawSpectrum(ImageSetting()); }
void CPadLightDevice::RenderBlink() { DrawBlink(ImageSetting(), false); }

void CPadLightDevice::MarkPressedLeds() {
    // Covers only the first min(ledCount_, kMarqueeLength) LEDs; each marked marquee slot lights
    // its LED at full intensity.
    for (int i = 0; i < std::min(ledCount_, kMarqueeLength); ++i)
        if (marquee_[size_t(i)]) keyIntensity_[size_t(i)] = 255;
}

// Returns 0 in either direction.
int CPadLightDevice::MarqueeHead(bool /*forwards*/) const { return 0; }

void CPadLightDevice::SeedMarquee(int head) {
    // Only an all-zero marquee is seeded, so a running marquee never gets a second head; head is
    // clamped into range.
    if (std::all_of(marquee_.begin(), marquee_.end(), [](uint8_t b) { return b == 0; }))
        marquee_[size_t(std::clamp(head, 0, kMarqueeLength - 1))] = 1;
}

void CPadLightDevice::RenderDevice1() {
    const LightSetting s = ImageSetting();
    const unsigned b = BrightnessOf(s.brightness);
    if (s.multiColor) {
        // The phase advances one step per frame, and LED i shows entry phase + 1 + 7i. For
        // example, phase 10 gives LED 0 entry 11 and LED 1 entry 18.
        phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
        unsigned h = (phase_ + 1) % kSpectrumCycle;
        for (int i = 0; i < ledCount_; ++i, h = (h + kFlowStep) % kSpectrumCycle)
            SetLedColour(i, Entry(SpectrumTable()[h], b));
        return;
    }
    // Single colour: the own colour is scaled by b × half-breath entry / 256, with entries 7 apart
    // from LED to LED.
    phase_ = StepPhase(s.direction, kbfx::kHalfBreathLength, phase_, 1);
    unsigned k = (phase_ + 1) % kbfx::kHalfBreathLength;
    for (int i = 0; i < ledCount_; ++i, k = (k + kFlowStep) % kbfx::kHalfBreathLength)
        SetLedColour(i, Entry(OwnColour(s), b * kbfx::HalfBreathTable()[k] / 256));
}

void CPadLightDevice::RenderDevice3() {
    const LightSetting s = ImageSetting();
    phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
    SeedMarquee(MarqueeHead(s.direction != 0));
    // The marquee advances on every second frame only.
    if (++runningFrames_ % 2 == 0) {
        MarkPressedLeds();
        RotateMarquee(s.direction);
    }
    const unsigned b = BrightnessOf(s.brightness);
    for (int i = 0; i < ledCount_; ++i) {
        StepKeyIntensity(i, s.mode);
        // LED colours are spread 12 spectrum entries apart.
        const RgbColour c = s.multiColor ? SpectrumTable()[(phase_ + kRunningSpectrumStep * unsigned(i)) % kSpectrumCycle]
                                         : OwnColour(s);
        SetLedColour(i, Entry(c, b * keyIntensity_[size_t(i)] / 256));
    }
}

void CPadLightDevice::RenderDevice2() {
    const LightSetting s = ImageSetting();
    phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
    // The head is always seeded at byte 0, which is LED 0.
    SeedMarquee(0);
    // Marquee byte 0 is LED 0, byte p (1–7) the pair (p, 15 − p); an LED past the strip is skipped.
    auto leds = [this](int p, auto&& each) {
        if (p < ledCount_) each(p);
        // For example, p = 3 covers LEDs 3 and 12; p = 0 covers LED 0 only, since the p > 0 test
        // keeps LED 15 out.
        if (p > 0 && 15 - p < ledCount_) each(15 - p);
    };
    if (++runningFrames_ % 2 == 0) {
        for (int p = 0; p <= kPairCount; ++p)
            if (marquee_[size_t(p)]) leds(p, [this](int led) { keyIntensity_[size_t(led)] = 255; });
        // Opposite to the running light, over LED 0 and the seven pairs only.
        if (s.direction & 0xFF) std::rotate(marquee_.begin(), marquee_.begin() + 1, marquee_.begin() + kMirroredMarquee);
        else std::rotate(marquee_.begin(), marquee_.begin() + kMirroredMarquee - 1, marquee_.begin() + kMirroredMarquee);
    }
    const unsigned b = BrightnessOf(s.brightness);
    for (int p = 0; p <= kPairCount; ++p) {
        const int first = p;
        // Intensity is stepped on the pair's first LED only and copied to its mirror, so both LEDs
        // fade together.
        if (first >= ledCount_) continue;
        StepKeyIntensity(first, s.mode);
        const unsigned intensity = keyIntensity_[size_t(first)];
        const RgbColour c = s.multiColor ? SpectrumTable()[(phase_ + kRunningSpectrumStep * unsigned(p)) % kSpectrumCycle]
                                         : OwnColour(s);
        leds(p, [&](int led) {
            keyIntensity_[size_t(led)] = uint8_t(intensity);
            SetLedColour(led, Entry(c, b * intensity / 256));
        });
    }
}

}  // namespace quorix
