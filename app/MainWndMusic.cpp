// The main window's music lighting: the capture is enabled at initialisation (timer 1011) and
// holds a stream only while a connected keyboard shows the music mode (checked every second,
// timer 1071); the capture thread gives the levels straight to the device of the selected
// page (AudioLevelTargets, published here); outside band values come over the bus; the
// music-style window and "AudioFile.json".

#include <algorithm>
#include <cstring>

#include "app/AboutWnd.h"
#include "app/AppName.h"
#include "app/Folders.h"
#include "app/MainWnd.h"
#include "app/MusicWnd.h"
#include "devices/ZentraKeyboardDevice.h"
#include "editors/audio/AudioManager.h"
#include "platform/DebugSink.h"
#include "ui/Controls.h"

namespace quorix {

namespace {

constexpr int kMusicMode = 21;
constexpr const char* kMusicNoticeName = "music_capture_notice";
constexpr const char* kMusicNoticeText = "kb_music_capture_unavailable_text";

bool IsKeyboardKind(int kind) {
    return kind == int(DeviceKind::KeyboardWired) || kind == int(DeviceKind::KeyboardReceiver);
}
bool IsMouseKind(int kind) { return kind == int(DeviceKind::MouseWired) || kind == int(DeviceKind::MouseReceiver); }

bool ShowsMusicMode(CZentraUSBDevice* device) {
    auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(device);
    return keyboard && keyboard->CommandLink().IsOpen() && keyboard->EffectiveLightSetting().mode == kMusicMode;
}

// The keyboard picture's line that says no sound comes (shown or hidden).
void ShowMusicNotice(CZentraUSBDevice& device, bool show) {
    CControlUI* notice = device.FindControl(kMusicNoticeName);
    if (!notice && show) {
        auto* picture = dynamic_cast<CContainerUI*>(device.FindControl("keyboard_device_key_light"));
        if (!picture) return;
        auto* text = new CTextUI;
        text->SetName(kMusicNoticeName);
        text->ApplyAttributeList("float=\"true\" pos=\"10,24,650,44\" textcolor=\"#FFFFD060\"");
        text->SetText(kMusicNoticeText);
        if (!picture->Add(text)) {
            delete text;
            return;
        }
        notice = text;
    }
    if (notice && notice->IsVisible() != show) notice->SetVisible(show);
}

}  // namespace

void CMainWnd::StartMusicCapture() {
    CAudioRecorImpl& recor = CAudioRecorImpl::Instance();
    if (!musicBackendSet_) {
        musicBackendSet_ = true;
        if (!recor.Manager().HasBackendFactory())
            recor.Manager().SetBackendFactory([] { return MakeDefaultCaptureBackend(std::string(kApplicationName)); });
    }
    recor.Operation(kAudioRecorGuard, kAudioRecorSetTarget, GetHWND());
    recor.Operation(kAudioRecorGuard, kAudioRecorStart, 0);
    WatchMusicCapture();
}

void CMainWnd::WatchMusicCapture() {
    PublishAudioTargets();
    CAudioManager& audio = CAudioRecorImpl::Instance().Manager();
    std::vector<CZentraUSBDevice*> musical;
    for (CZentraUSBDevice* d : devices_.Keyboards())
        if (ShowsMusicMode(d)) musical.push_back(d);
    audio.SetWanted(!musical.empty());
    std::string reason;
    const bool missing = audio.SoundMissing(CAudioManager::Clock::now(), &reason);
    if (missing && !musicNoticeShown_) DebugOutput("music lighting: no sound: " + reason);
    musicNoticeShown_ = missing;
    for (CZentraUSBDevice* d : devices_.Keyboards())
        ShowMusicNotice(*d, missing && std::find(musical.begin(), musical.end(), d) != musical.end());
    const bool idle = musical.empty() && !devices_.IsWindowSeen();
    if (CControlUI* root = m_pm.GetRoot()) m_pm.SetTimer(root, kMusicWatchTimerId, idle ? kMusicWatchUnseenMs : kMusicWatchMs);
}

void CMainWnd::PublishAudioTargets() {
    AudioLevelTargets::View view;
    {
        std::lock_guard lock(devices_.SlotsLock());
        for (const DeviceSlot& slot : devices_.Slots()) {
            if (!slot.connected) continue;
            if (IsKeyboardKind(slot.kind)) ++view.keyboardSlots;
            if (IsMouseKind(slot.kind)) ++view.mouseSlots;
        }
    }
    CZentraUSBDevice* current = tornDown_ ? nullptr : devices_.GetCurrentDevice();
    if (current && current->CommandLink().IsOpen()) {
        if (IsKeyboardKind(current->GetKind())) view.keyboard = current;
        if (IsMouseKind(current->GetKind())) view.mouse = current;
    }
    AudioLevelTargets& targets = CAudioRecorImpl::Instance().Manager().Targets();
    if (targets.Current() != view) targets.Publish(view);
}

void CMainWnd::StopMusicCapture() {
    // Before the devices go: no level reaches a device after this.
    CAudioRecorImpl& recor = CAudioRecorImpl::Instance();
    recor.Manager().SetWanted(false);
    recor.Manager().Targets().Publish({});
    if (recor.Target() == GetHWND()) recor.Operation(kAudioRecorGuard, kAudioRecorSetTarget, kNoWindow);
}

int64_t CMainWnd::TakeAudioBands(const BusMessage& message) {
    const std::optional<AudioBandValues> values = AudioBandsFromCopyData(message.wParam, message.data.data(), message.data.size());
    if (!values) return 0;
    const WindowHandle window = window_;
    if (window == kNoWindow) return 0;
    bool post;
    {
        std::lock_guard lock(bandsLock_);
        post = !pendingBands_.has_value();
        pendingBands_ = *values;  // the newest wins while one waits
    }
    if (post) PostMessage(window, kMsgAudioBands, 0, 0);
    return 1;
}

bool CMainWnd::HandleMusicMessage(unsigned msg, WParam wParam, LParam, LResult& result) {
    if (msg == kMsgAudioCopyData) {
        // The capture's start and stop notices carry nothing; spectra never come this way.
        result = wParam == kAudioNoticeStart || wParam == kAudioNoticeStop ? 1 : 0;
        return true;
    }
    if (msg != kMsgAudioBands) return false;
    std::optional<std::array<uint32_t, 6>> values;
    {
        std::lock_guard lock(bandsLock_);
        values.swap(pendingBands_);
    }
    result = 0;
    if (!values) return true;
    for (CZentraUSBDevice* d : devices_.Keyboards()) {
        d->OnAudioBands(values->data(), int(values->size()));
        result = 1;
        break;  // the first keyboard only
    }
    return true;
}

void CMainWnd::OpenMusicWindow() {
    MusicStyleSet styles = audioFile_.styles;
    if (ShowMusicWindow(GetHWND(), dpi_, styles, musicWindow_) == 1) SaveMusicStyles(audioFile_, styles);
}

}  // namespace quorix
