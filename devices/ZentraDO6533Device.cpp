/*
 * Drives a headset: page notifications become audio operations, the audio settings and custom
 * equaliser rows are kept in a profile, and the LED image is turned into reports. PageHandler maps
 * control names and event types to the device's methods. Each audio operation sends a value
 * through audio_, updates settings_, writes the profile through StoreSettings, Save or
 * SaveProfile, and shows a status key. Custom equaliser names live in the voice panel's list, in
 * customEqNames_ and in the profile, and the editing methods keep all three in step. LED colours
 * become RGB planes that go to the frame sender, and SendLedFrame paces each frame and splits it
 * into reports.
 */
#include "devices/ZentraDO6533Device.h"

#include "devices/headset/HeadsetPanels.h"
#include "devices/keyboard/KeyboardFrameSender.h"
#include "platform/DebugSink.h"
#include "profiles/DefaultTables.h"
#include "profiles/ProfileData.h"
#include "ui/Container.h"
#include "ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

namespace quorix {

namespace {

constexpr int kBands = kEqBandCount;
constexpr int32_t kNoChannel = -1;
constexpr int32_t kChannelZero = 0;
constexpr uint8_t kPlaneLimit = 247;
constexpr int kLedWriteTimeoutMs = 100;
constexpr const char* kAudioFailed = "hs_audio_failed_text";
constexpr const char* kAudioStored = "hs_audio_stored_text";
constexpr const char* kEqFull = "hs_eq_full_text";
constexpr const char* kNameExists = "message_text_5";

const char16_t* BandProperty(int band) {
    static const char16_t* const kNames[] = {u"EQ_Slider1", u"EQ_Slider2", u"EQ_Slider3", u"EQ_Slider4",
                                              u"EQ_Slider5", u"EQ_Slider6", u"EQ_Slider7", u"EQ_Slider8",
                                              u"EQ_Slider9", u"EQ_Slider10"};
    // A band out of range is clamped to the first or last name, so band 12 gives EQ_Slider10.
    return kNames[std::clamp(band, 0, kBands - 1)];
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The headset's wave curve is the keyboard family's half breath.
constexpr uint8_t kWaveCurve[48] = {22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
                                    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
                                    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
// Indexes 0 to 47 read the table forward and 48 to 95 read it backward (k 50 gives entry 45), so
// the 96 steps rise and then fall.
uint8_t WaveCurve(unsigned k) { return kWaveCurve[k < 48 ? k : 95 - k]; }

// Function-local statics exist from first use, whatever the order of static initialisation; the
// provider is only read or written under this lock.
std::mutex& ProviderLock() {
    static std::mutex lock;
    return lock;
}

CZentraDO6533Device::AudioLibraryProvider& Provider() {
    static CZentraDO6533Device::AudioLibraryProvider provider;
    return provider;
}

}  // namespace

void CZentraDO6533Device::SetAudioLibraryProvider(AudioLibraryProvider provider) {
    std::lock_guard lock(ProviderLock());
    Provider() = std::move(provider);
}

uint8_t HeadsetPlaneValue(uint8_t colour, uint8_t intensity) {
    // Scales the colour by intensity/256 and caps the result: colour 255 at intensity 255 gives
    // 254, capped to 247; colour 100 at intensity 128 gives 50.
    return uint8_t(std::min<unsigned>((unsigned(colour) * intensity) >> 8, kPlaneLimit));
}

// Builds 12 reports, one for each colour, code and half. The first half carries LEDs 0 to 6 and
// the second carries LEDs 7 to 12, from byte 4 on. Planes are LED-major (led*3+colour), and a
// planes vector that is too short gives zeros.
std::vector<std::array<uint8_t, kHeadsetLedReportBytes>> HeadsetLedReports(const std::vector<uint8_t>& planes) {
    static constexpr uint8_t kFirstHalf[3] = {0xAA, 0xAB, 0xAC};
    static constexpr uint8_t kSecondHalf[3] = {0xAD, 0xAE, 0xAF};
    std::vector<std::array<uint8_t, kHeadsetLedReportBytes>> reports;
    auto plane = [&](int colour, int led) -> uint8_t {
        const size_t at = size_t(led) * 3 + size_t(colour);
        return at < planes.size() ? planes[at] : 0;
    };
    for (int colour = 0; colour < 3; ++colour)
        for (uint8_t code : {uint8_t(0x22), uint8_t(0x44)})
            for (int half = 0; half < 2; ++half) {
                std::array<uint8_t, kHeadsetLedReportBytes> r{};  // fresh: no value of the report before
                r[0] = 0xFF;
                r[1] = code;
                r[2] = half == 0 ? kFirstHalf[colour] : kSecondHalf[colour];
                const int first = half == 0 ? 0 : 7, count = half == 0 ? 7 : 6;
                for (int i = 0; i < count; ++i) r[size_t(4 + i)] = plane(colour, first + i);
                reports.push_back(r);
            }
    return reports;
}

// The page's audio notifications to the headset's operations.
class CZentraDO6533Device::PageHandler : public INotifyUI {
public:
    explicit PageHandler(CZentraDO6533Device& d) : d_(d) {}
    void Notify(TNotifyUI& msg) override {
        if (!msg.pSender) return;
        const std::string name = msg.pSender->GetName();
        auto index = [&](std::string_view prefix) {
            // Returns the number after the prefix, or -1 when the prefix is missing, nothing
            // follows it or a non-digit does; "magic_option_3" gives 3. Parsing also stops with -1
            // once the value passes 1000.
            if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return -1;
            int n = 0;
            for (size_t i = prefix.size(); i < name.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 1000) return -1;
                n = n * 10 + (name[i] - '0');
            }
            return n;
        };
        auto selected = [&] {
            auto* option = dynamic_cast<COptionUI*>(msg.pSender);
            return option && option->IsSelected();
        };
        if (msg.sType == "selectchanged") {
            if (name == "6533_MicIn_option") return d_.ToggleMicMute();
            if (name == "6533_MicMoniter_option") return d_.ToggleMonitorMute();
            if (name == "magic_enable_option") return d_.ToggleVoiceChanger();
            // A numbered option acts only when it is now selected, so its deselection event does
            // nothing.
            if (int n = index("6533_eq_option_"); n >= 0 && selected()) return d_.SelectEqPreset(n);
            if (int n = index("magic_option_"); n >= 0 && selected()) return d_.SelectVoiceEffect(n);
        } else if (msg.sType == "valuechanged") {
            if (name == "6533_MicIn_slider") return d_.SetMicLevel();
            if (name == "6533_MicMoniter_slider") return d_.SetMonitorLevel();
            if (int n = index("6533_eq_hz_slider_"); n >= 0) return d_.SetEqBand(n);
        } else if (msg.sType == "itemselect") {
            if (name == "custom_eq_name_combo") return d_.ApplyCustomEq();
        } else if (msg.sType == "click") {
            if (name == "hs_EQ_btn_save") {
                // 0 means the name is already in the list, compared without case; a -1 result
                // either has shown its own status or changed nothing.
                if (d_.SaveCustomEq() == 0) d_.ShowMessage(kNameExists);
                return;
            }
            if (name == "hs_EQ_btn_delete") return d_.DeleteCustomEq();
        }
    }

private:
    CZentraDO6533Device& d_;
};

CZentraDO6533Device::CZentraDO6533Device(std::shared_ptr<HidBackend> backend)
    : CPadLightDevice("do6533_device_key_light", std::move(backend)),
      pageHandler_(std::make_unique<PageHandler>(*this)),
      frameSender_(std::make_unique<CKeyboardFrameSender>(CommandLink())) {
    profile_ = std::make_unique<CDo6533Profiledata>();
    // Frames submitted to the sender are sent through SendLedFrame, which paces them and splits
    // them into reports.
    frameSender_->SetSendFunction([this](const std::vector<uint8_t>& planes) { return SendLedFrame(planes); });
}

CZentraDO6533Device::~CZentraDO6533Device() {
    ReleasePage();
    frameSender_->Stop();
    StopAllThreads();
}

IVoicePanel* CZentraDO6533Device::VoicePanel() const {
    // FindControl is non-const, hence the cast. A missing control, or one of another type, gives
    // null, and callers test for it.
    return dynamic_cast<IVoicePanel*>(const_cast<CZentraDO6533Device*>(this)->FindControl("Voice6533ControlItem"));
}

IMagicPanel* CZentraDO6533Device::MagicPanel() const {
    return dynamic_cast<IMagicPanel*>(const_cast<CZentraDO6533Device*>(this)->FindControl("MagicControlItem"));
}

// ---- page ----

void CZentraDO6533Device::InitPage() {
    // The handler is registered before the base page is set up. A library comes from the global
    // provider only when none is set, and the provider is copied under its lock and called outside
    // it.
    AddPageHandler(pageHandler_.get());
    CPadLightDevice::InitPage();
    if (!audio_.HasLibrary()) {
        AudioLibraryProvider provider;
        {
            std::lock_guard lock(ProviderLock());
            provider = Provider();
        }
        if (provider) audio_.SetLibrary(provider(*this));
    }
    // Init returns message keys, and each one is shown through ShowMessage.
    for (const std::string& m : audio_.Init()) ShowMessage(m);
}

void CZentraDO6533Device::BuildPage() {
    CPadLightDevice::BuildPage();
    PageItem("Voice6533ControlItem", "Voice6533Control", "voice_control_layout");
    PageItem("MagicControlItem", "MagicControl", "magic_control_layout");
    if (IVoicePanel* v = VoicePanel()) v->SetDeviceKind(kind_);
    if (IMagicPanel* m = MagicPanel()) m->SetDeviceKind(kind_);
}

void CZentraDO6533Device::SetPageType(int type) {
    pageType_ = type;
    // Lighting, equaliser and microphone, voice changer, virtual surround.
    int tab = 0;
    // Page types 6, 7 and 8 select tabs 1 to 3; any other type shows tab 0.
    if (type == 6) tab = 1;
    else if (type == 7) tab = 2;
    else if (type == 8) tab = 3;
    if (auto* t = dynamic_cast<CTabLayoutUI*>(FindControl("device_function_switch"))) t->SelectItem(tab);
}

void CZentraDO6533Device::TakeProfileValues() {
    CPadLightDevice::TakeProfileValues();
    auto* profile = ProfileAs<CDo6533Profiledata>();
    if (!profile) return;
    settings_ = profile->GetSystemSetStages();
    // With the custom type the values come from the selected custom row, otherwise from the
    // preset's stored values. The resize pads or cuts them to kBands entries.
    eqValues_ = settings_.eqType == kCustomEqType ? CustomValues(settings_.customEqSelectIndex)
                                                  : profile->GetEqValues(settings_.eqType);
    eqValues_.resize(size_t(kBands), 0);
    customEqNames_ = profile->GetCustomEqNames();
}

void CZentraDO6533Device::LoadProfile() { CPadLightDevice::LoadProfile(); }

bool CZentraDO6533Device::ReloadProfile() { return CPadLightDevice::ReloadProfile(); }

void CZentraDO6533Device::ReadAudioState() { audio_.ReadAudioState(settings_, micMuted_, monitorMuted_); }

void CZentraDO6533Device::RefreshPage() {
    CPadLightDevice::RefreshPage();
    if (IMagicPanel* m = MagicPanel()) {
        m->ShowMagicEnable(settings_.magicEnable != 0);
        m->ShowMagicType(settings_.magicType);
    }
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    v->SetMicInOption(settings_.micInSelect != 0);
    v->SetMicInLevel(settings_.micInValue);
    v->SetMicMoniterOption(settings_.micMonitorSelect != 0);
    v->SetMicMoniterLevel(settings_.micMonitorValue);
    v->ShowEqPreset(settings_.eqType);
    v->ClearCustomEqNames();
    for (const std::string& name : customEqNames_) v->AddCustomEqName(name);
    // An index past the list, such as 3 with two names, selects nothing (-1).
    v->SelectCustomEq(settings_.customEqSelectIndex < int(customEqNames_.size()) ? settings_.customEqSelectIndex : -1);
    v->SetCustomEqEnabled(settings_.eqType == kCustomEqType);
    ShowEqValues();
}

void CZentraDO6533Device::FinishConnection(int ioResult) {
    frameSender_->Invalidate();  // the first frame after a connection always goes
    frameSender_->Start();
    CPadLightDevice::FinishConnection(ioResult);
}

// ---- helpers ----

void CZentraDO6533Device::ShowStatus(const std::string& key) {
    if (IVoicePanel* v = VoicePanel()) v->ShowStatus(key);
}

void CZentraDO6533Device::ShowMessage(const std::string& key) {
    // The installed message callback is used when there is one, otherwise the panel's status line.
    if (showMessage_) showMessage_(key);
    else ShowStatus(key);
}

void CZentraDO6533Device::Save() {
    // Save only writes the profile; StoreSettings also copies settings_ into the profile first.
    if (!SaveProfile()) ShowStatus(kAudioFailed);
}

bool CZentraDO6533Device::StoreSettings() {
    if (auto* p = ProfileAs<CDo6533Profiledata>()) p->SetSystemSetStages(settings_);
    if (SaveProfile()) return true;
    ShowStatus(kAudioFailed);
    return false;
}

std::vector<int> CZentraDO6533Device::CustomValues(int index) {
    auto* p = ProfileAs<CDo6533Profiledata>();
    std::vector<int> values;
    if (p && index >= 0 && index < int(p->GetCustomEqNames().size())) values = p->GetCustomEqValues(index);
    values.resize(size_t(kBands), 0);  // ten bands always, zeros for a missing row
    return values;
}

void CZentraDO6533Device::ShowEqValues() {
    if (IVoicePanel* v = VoicePanel())
        for (int b = 0; b < kBands; ++b) v->SetEqSliderValue(b, eqValues_[size_t(b)]);
}

bool CZentraDO6533Device::SendEqualiser() {
    bool ok = audio_.SetInt(false, u"Enable_EQ_GFX", 1) == 0;
    // Every band is sent even after a failure, because the send comes before && ok. ok ends true
    // only when the enable flag and all the bands returned 0.
    for (int b = 0; b < kBands; ++b) ok = audio_.SetInt(false, BandProperty(b), eqValues_[size_t(b)]) == 0 && ok;
    return ok;
}

int CZentraDO6533Device::SendLevel(const char16_t* property, int level, const int32_t* channel) {
    // The level is sent as level/100, so 75 becomes 0.75.
    return audio_.SetFloat(true, property, float(level) / 100.0f, channel);
}

// ---- the audio operations ----

void CZentraDO6533Device::SelectEqPreset(int n) {
    // Presets run from 1 to kCustomEqType. The last one applies the selected custom row instead of
    // a table row, and preset n uses table row n-1.
    if (n <= 0 || n > kCustomEqType) return;
    IVoicePanel* v = VoicePanel();
    if (n == kCustomEqType) {
        settings_.eqType = kCustomEqType;
        if (v) {
            v->ShowEqPreset(kCustomEqType);
            v->SetCustomEqEnabled(true);
        }
        ApplyCustomEq();
        Save();
        return;
    }
    const auto& row = EqPresetTable()[size_t(n - 1)];
    eqValues_.assign(row.begin(), row.end());
    ShowEqValues();
    const bool sent = SendEqualiser();
    settings_.eqType = n;
    if (v) {
        v->ShowEqPreset(n);
        v->SetCustomEqEnabled(false);
    }
    auto* p = ProfileAs<CDo6533Profiledata>();
    if (p) {
        p->SetSystemSetStages(settings_);
        p->SetEqValues(n, eqValues_);
    }
    // A failed save shows the failure key. Otherwise an empty status is shown, or kAudioStored
    // when the device send failed but the profile was written.
    if (!SaveProfile()) return ShowStatus(kAudioFailed);
    ShowStatus(sent ? "" : kAudioStored);
}

void CZentraDO6533Device::SetEqBand(int band) {
    if (band < 0 || band >= kBands) return;
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    // Moving a band while a preset is shown switches to the custom type with no row selected.
    if (settings_.eqType != kCustomEqType) {
        settings_.eqType = kCustomEqType;
        v->ShowEqPreset(kCustomEqType);
        v->SelectCustomEq(-1);
        v->SetCustomEqEnabled(true);
    }
    // Nothing is stored here: the bands reach the profile with SaveCustomEq.
    const bool sent = audio_.SetInt(false, BandProperty(band), v->GetEqSliderValue(band)) == 0;
    ShowStatus(sent ? "" : kAudioStored);
}

void CZentraDO6533Device::ApplyCustomEq() {
    IVoicePanel* v = VoicePanel();
    const int i = v ? v->GetCustomEqSelection() : -1;
    // With no panel or no selected row, nothing changes.
    if (i < 0) return;
    eqValues_ = CustomValues(i);
    ShowEqValues();
    const bool sent = SendEqualiser();
    settings_.customEqSelectIndex = i;
    // Status is shown only when storing succeeded; on failure StoreSettings has already shown its
    // own key.
    if (StoreSettings()) ShowStatus(sent ? "" : kAudioStored);
}

int CZentraDO6533Device::SaveCustomEq() {
    IVoicePanel* v = VoicePanel();
    if (!v) return -1;
    auto* p = ProfileAs<CDo6533Profiledata>();
    const std::string name = v->GetCustomEqNameText();
    auto sliders = [&] {
        std::vector<int> values;
        for (int b = 0; b < kBands; ++b) values.push_back(v->GetEqSliderValue(b));
        return values;
    };
    // An empty name overwrites the selected row with the slider values; with no selection it
    // returns -1 and stores nothing.
    if (name.empty()) {
        const int i = v->GetCustomEqSelection();
        if (i < 0) return -1;
        eqValues_ = sliders();
        settings_.customEqSelectIndex = i;
        if (p) {
            p->SetSystemSetStages(settings_);
            p->SetCustomEqValues(i, eqValues_);
        }
        Save();
        return 1;
    }
    // A full list shows kEqFull and returns -1 before any name is compared.
    if (v->GetCustomEqCount() >= kMaxCustomEqs) {
        ShowStatus(kEqFull);
        return -1;
    }
    for (int i = 0; i < v->GetCustomEqCount(); ++i)
        if (Lower(v->GetCustomEqName(i)) == Lower(name)) return 0;
    v->AddCustomEqName(name);
    customEqNames_.push_back(name);
    eqValues_ = sliders();
    // The new row goes last: with two names already present it takes index 2.
    settings_.customEqSelectIndex = int(customEqNames_.size()) - 1;
    v->SelectCustomEq(settings_.customEqSelectIndex);
    if (p) {
        p->SetSystemSetStages(settings_);
        p->SetCustomEqValues(settings_.customEqSelectIndex, eqValues_);
        p->SetCustomEqNames(customEqNames_);
    }
    Save();
    return 1;
}

void CZentraDO6533Device::DeleteCustomEq() {
    IVoicePanel* v = VoicePanel();
    const int i = v ? v->GetCustomEqSelection() : -1;
    if (i < 0) return;
    auto* p = ProfileAs<CDo6533Profiledata>();
    // The values follow their names: every later row moves up by one.
    if (p) {
        const int stored = int(p->GetCustomEqNames().size());
        // Deleting row 1 of 4 copies rows 2 and 3 into 1 and 2; the last stored row keeps its old
        // values.
        for (int j = i; j + 1 < stored; ++j) p->SetCustomEqValues(j, CustomValues(j + 1));
    }
    v->RemoveCustomEq(i);
    const int n = v->GetCustomEqCount();
    // customEqNames_ is rebuilt from the panel's list after the removal, and that list is then
    // written to the profile.
    customEqNames_.clear();
    // With no rows left the device falls back to preset 1 and its stored values; otherwise row 0
    // is selected and applied to the sliders.
    if (n == 0) {
        v->ShowEqPreset(1);
        settings_.eqType = 1;
        if (p) {
            p->SetSystemSetStages(settings_);
            eqValues_ = p->GetEqValues(1);
        }
        eqValues_.resize(size_t(kBands), 0);
        ShowEqValues();
        v->SetCustomEqEnabled(false);
        if (p) p->SetCustomEqNames(customEqNames_);
    } else {
        for (int j = 0; j < n; ++j) customEqNames_.push_back(v->GetCustomEqName(j));
        settings_.customEqSelectIndex = 0;
        v->SelectCustomEq(0);
        if (p) {
            p->SetCustomEqNames(customEqNames_);
            p->SetSystemSetStages(settings_);
        }
        eqValues_ = CustomValues(0);
        ShowEqValues();
    }
    Save();
}

void CZentraDO6533Device::SetMicLevel() {
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    const int level = v->GetMicInLevel();
    // A failed send puts the slider back to the stored level and stores nothing.
    if (SendLevel(u"VolumeScalarControl", level, &kNoChannel) != 0) {
        v->SetMicInLevel(settings_.micInValue);
        return ShowStatus(kAudioFailed);
    }
    settings_.micInValue = level;
    if (StoreSettings()) ShowStatus("");
}

void CZentraDO6533Device::SetMonitorLevel() {
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    const int level = v->GetMicMoniterLevel();
    if (SendLevel(u"AAVolumeScalarControl", level, &kChannelZero) != 0) {
        v->SetMicMoniterLevel(settings_.micMonitorValue);
        return ShowStatus(kAudioFailed);
    }
    settings_.micMonitorValue = level;
    if (StoreSettings()) ShowStatus("");
}

void CZentraDO6533Device::ToggleMicMute() {
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    const bool on = v->GetMicInOption();  // the option's new state, not the cached flag
    // The device control is a mute flag, so an enabled option sends 0; on failure the option is
    // flipped back and nothing is stored.
    if (audio_.SetInt(true, u"MuteControl", on ? 0 : 1) != 0) {
        v->SetMicInOption(!on);
        return ShowStatus(kAudioFailed);
    }
    micMuted_ = !on;
    settings_.micInSelect = on ? 1 : 0;
    if (StoreSettings()) ShowStatus("");
}

void CZentraDO6533Device::ToggleMonitorMute() {
    IVoicePanel* v = VoicePanel();
    if (!v) return;
    const bool on = v->GetMicMoniterOption();
    if (audio_.SetInt(true, u"AAMuteControl", on ? 0 : 1) != 0) {
        v->SetMicMoniterOption(!on);
        return ShowStatus(kAudioFailed);
    }
    monitorMuted_ = !on;
    settings_.micMonitorSelect = on ? 1 : 0;
    if (StoreSettings()) ShowStatus("");
}

void CZentraDO6533Device::ToggleVoiceChanger() {
    IMagicPanel* m = MagicPanel();
    if (!m) return;
    const bool on = m->IsMagicEnabled();
    m->SetMagicLayoutEnabled(on);
    // Enabling also sends echo off, and sent stays true only if every send returned 0. The
    // settings are stored even when a send failed.
    bool sent = audio_.SetInt(true, u"Enable_MAGICVOICE", on ? 1 : 0) == 0;
    if (on) sent = audio_.SetInt(true, u"Enable_MICECHO", 0) == 0 && sent;
    settings_.magicEnable = on ? 1 : 0;
    if (StoreSettings()) ShowStatus(sent ? "" : kAudioStored);
}

void CZentraDO6533Device::SelectVoiceEffect(int n) {
    // Effects 1 to 4 are sent as device selections 0 to 3.
    if (n <= 0 || n > 4) return;
    const bool sent = audio_.SetInt(true, u"MagicVoice_Selection", n - 1) == 0;
    settings_.magicType = n;
    if (IMagicPanel* m = MagicPanel()) m->ShowMagicType(n);
    if (StoreSettings()) ShowStatus(sent ? "" : kAudioStored);
}

// ---- LED frames ----

std::vector<uint8_t> CZentraDO6533Device::FramePlanes() const {
    // LED i fills entries 3i to 3i+2; LEDs past ledCount_ stay 0.
    std::vector<uint8_t> planes(size_t(kHeadsetLedCount) * 3);
    for (int i = 0; i < kHeadsetLedCount && i < ledCount_; ++i) {
        const LedColour e = GetLedColour(i);
        planes[size_t(i) * 3] = HeadsetPlaneValue(e.red, e.intensity);
        planes[size_t(i) * 3 + 1] = HeadsetPlaneValue(e.green, e.intensity);
        planes[size_t(i) * 3 + 2] = HeadsetPlaneValue(e.blue, e.intensity);
    }
    return planes;
}

void CZentraDO6533Device::PresentFrame() {
    CPadLightDevice::PresentFrame();
    if (!GetHostLightControl() || !CommandLink().IsOpen()) return;
    std::vector<uint8_t> planes = FramePlanes();
    // planes_ keeps a copy of the latest frame, since the vector itself is moved to the sender.
    planes_ = planes;
    // The running light thread sends what it draws (StreamFrame); without it, this does.
    if (!IsLightThreadRunning()) frameSender_->Submit(std::move(planes));  // never waits for the device
}

void CZentraDO6533Device::StreamFrame() {
    if (GetHostLightControl() && CommandLink().IsOpen()) frameSender_->SendHere(FramePlanes());
}

bool CZentraDO6533Device::StillFrames() const {
    const uint8_t mode = ImageSetting().mode;
    return mode == 3 || mode == 8;  // static, off
}

int CZentraDO6533Device::SendLedFrame(const std::vector<uint8_t>& planes) {
    // At most 30 frames a second: the link takes about 1,000 reports a second, 12 per frame.
    using namespace std::chrono;
    // At 30 frames a second the gap is 33,333 microseconds; a call that comes sooner after the
    // last frame sleeps until the gap has passed.
    const auto next = lastLedFrame_ + microseconds(1000000 / kHeadsetMaxFramesPerSecond);
    if (steady_clock::now() < next) std::this_thread::sleep_until(next);
    // The time is taken after the sleep, so pacing counts from the start of each send.
    lastLedFrame_ = steady_clock::now();
    HidChannel& channel = CommandLink().ChannelA();
    int result = kResultOk;
    for (const auto& report : HeadsetLedReports(planes)) {
        size_t written = 0;
        // A failed write does not stop the rest of the frame, but any failure makes the result
        // kResultNoReply.
        if (channel.Write(report.data(), report.size(), &written, kLedWriteTimeoutMs) != 1) result = kResultNoReply;
    }
    return result;
}

void CZentraDO6533Device::RenderDevice1() {
    const LightSetting s = ImageSetting();
    const unsigned b = BrightnessOf(s.brightness);
    // In multi-colour mode neighbouring LEDs take spectrum entries 16 apart, wrapping at
    // kSpectrumCycle, all at brightness b.
    if (s.multiColor) {
        phase_ = StepPhase(s.direction, kSpectrumCycle, phase_, 1);
        unsigned h = (phase_ + 1) % kSpectrumCycle;
        for (int i = 0; i < ledCount_; ++i, h = (h + 16) % kSpectrumCycle)
            SetLedColour(i, {SpectrumTable()[h].red, SpectrumTable()[h].green, SpectrumTable()[h].blue, uint8_t(b)});
        return;
    }
    // In single-colour mode the phase wraps into 96 curve steps, and each LED sits 10 steps
    // further along. Brightness is scaled by WaveCurve/256, so b 200 at k 0 gives 200*22/256 = 17.
    phase_ = StepPhase(s.direction, 96, phase_, 3);
    unsigned k = phase_ % 96;
    for (int i = 0; i < ledCount_; ++i, k = (k + 10) % 96)
        SetLedColour(i, {s.red, s.green, s.blue, uint8_t(b * WaveCurve(k) / 256)});
}

}  // namespace quorix
