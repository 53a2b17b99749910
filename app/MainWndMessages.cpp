// The main window's messages: the light-control handshake, the game messages, the updater
// status, power events, the upgrade prompt, the window DPI, and synchronised lighting.

#include <algorithm>
#include <unistd.h>

#include "app/AboutWnd.h"
#include "app/Folders.h"
#include "app/MainWnd.h"
#include "app/MainWndScreen.h"
#include "app/MainWndScreenPage.h"
#include "app/MsgWnd.h"
#include "app/RegisteredMessages.h"
#include "app/WindowDpi.h"
#include "app/WorkToolReply.h"
#include "app/commands/ChooseDpi.h"
#include "app/commands/ControlPanel.h"
#include "app/commands/SyncLighting.h"
#include "app/commands/UpgradePrompt.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/hook/DeviceHook.h"
#include "link/Discovery.h"
#include "platform/DebugSink.h"

namespace quorix {

namespace {

bool IsGameMessage(unsigned msg) { return msg == Game_Start || msg == Game_End || msg == Game_Kill || msg == Game_Death; }
bool IsHookMessage(unsigned msg) { return msg >= WM_HOOK_KEY_SINGLEKEY_MSG && msg <= WM_HOOK_MOU_MSMACRO_MSG; }
bool IsMouse(int kind) { return kind == int(DeviceKind::MouseWired) || kind == int(DeviceKind::MouseReceiver); }
bool IsKeyboard(int kind) { return kind == int(DeviceKind::KeyboardWired) || kind == int(DeviceKind::KeyboardReceiver); }

// The light modes a device shows: the keyboard's thirty, and for the other kinds every mode
// of the device's light list (its five synchronised effects while no list was read).
bool DeviceShowsMode(const CZentraUSBDevice& device, uint8_t mode) {
    if (IsKeyboard(device.GetKind())) return mode >= 1 && mode <= 30;
    const std::vector<int>& values = device.LightModeValues();
    if (values.empty()) return SyncEffectOf(device.GetKind(), mode).has_value();
    return std::find(values.begin(), values.end(), int(mode)) != values.end();
}

constexpr const char* kUpgradeMissingText = "upgrade_package_missing_text";
// The host light control job: its key among the coalescing jobs, and its result when the
// state wanted by then needed no command (nothing was asked of the device).
constexpr int kHostLightJobKey = 3;
constexpr int kNothingSent = 2;

}  // namespace

bool CMainWnd::HandleAlways(unsigned msg, WParam wParam, LParam lParam, LResult& result) {
    result = 1;
    switch (msg) {
    // Devices keep arriving and leaving while the window is asleep: links must not go stale.
    case kMsgDeviceArrival:
    case kMsgDeviceRemoval: HandOverDiscovery(msg, wParam); return true;
    case kMsgShowOption: devices_.OnShowOptionMessage(static_cast<int>(wParam), lParam != 0); return true;
    case kMsgDeviceTimerRequest: devices_.OnDeviceTimerRequest(wParam, lParam); return true;
    case kMsgDeviceWorkDone: devices_.OnDeviceWorkDone(wParam); return true;
    case kMsgDeviceWriteFailed:
        writeFailurePosted_ = false;
        Ask(kWriteFailedText, 0);
        return true;
    case kMsgPowerBroadcast: OnPower(wParam); return true;
    case ui_msg::kMenuCommand: OnMenuCommand(lParam); return true;  // frees the record
    case kMsgActivate: m_pm.Relayout(); return true;
    case kMsgMove: return true;  // no attached window follows the main window yet
    case kMsgSysCommand:
        if (wParam == kScMinimize) minimised_ = true;
        if (wParam == kScRestore) minimised_ = false;
        result = 0;
        return false;
    default: break;
    }
    // The keyboard screen page: its pending changes, the upload's progress and its editor.
    if (HandleScreenPageMessage(*this, msg, wParam, lParam)) return true;
    if (msg == UWM_INSTANCE_MSG) {
        OnInstanceMessage(msg, wParam, lParam);
        return true;
    }
    if (msg == UWM_WORKTOOL_QUERY_MSG) {
        result = SendWorkToolReply(bus_, GetTitle()) ? 1 : 0;
        return true;
    }
    if (msg == UWM_UPDATE_STATUS_MSG) {
        // Only the settings window shows an update; without one nothing happens.
        result = settingsWindow_ != kNoWindow && PostMessage(settingsWindow_, msg, wParam, lParam) ? 1 : 0;
        return true;
    }
    if (msg == UWM_LIGHT_CONTROL_REQUEST_MSG) {
        if (wParam != 1 || (lParam != 0 && lParam != 1)) {
            result = 0;
            return true;
        }
        SetLightControl(lParam == 1, false);
        return true;
    }
    return false;
}

bool CMainWnd::HandleAwake(unsigned msg, WParam wParam, LParam lParam, LResult& result) {
    result = 1;
    if (IsGameMessage(msg)) {
        result = OnGameMessage(wParam, lParam);
        return true;
    }
    if (IsHookMessage(msg)) {
        // lParam is the address of the hook's key record; one from another process has none.
        result = lParam != 0 && hookMessages_ ? hookMessages_(msg, wParam, lParam) : 0;
        return true;
    }
    switch (msg) {
    case ui_msg::kTrayIcon: OnTray(lParam); return true;
    case kMsgKeyCapture:
        if (keyCapture_) keyCapture_(wParam != 0);
        return true;
    case kMsgDisplayChange:
        DebugOutput("显示器分辨率发生变化");
        ChooseWindowDpi();
        return true;
    case kDpiChangedMsg:
        DebugOutput("界面 DPI 发生变化");
        dpi_ = AcceptedWindowDpi(static_cast<int>(wParam & 0xFFFF), "MSG_WND DPI SET ERROR");
        m_pm.SetDPI(dpi_);
        CenterWindow();
        return true;
    case kMsgSettingProgress:
        if (CControlUI* c = FindControl("setting_progress")) c->SetVisible(true);
        return true;
    case kMsgOpenSettingsCentred:
        if (openSettings_) openSettings_(true);
        return true;
    case kMsgShowSettings: OpenSettingsWindow(wParam != 0); return true;
    case kMsgClearUpdateBadge:
        if (CControlUI* c = FindControl("setbtn")) c->SetForeImage("");
        return true;
    case kLanguageChangedMsg:
        // The settings window switched the language (wParam: its position in Language.config);
        // the language in effect changes nothing and writes nothing.
        if (!ApplyLanguage(static_cast<int32_t>(wParam), true)) return true;
        // The keyboard's settings record carries the language too.
        if (CZentraUSBDevice* current = devices_.GetCurrentDevice(); current && IsKeyboard(current->GetKind()))
            SubmitDeviceSettings(*current, false);
        for (const auto* list : {&devices_.Keyboards(), &devices_.Mice()})
            for (CZentraUSBDevice* d : *list) d->RefreshPage();
        if (musicWindow_ != kNoWindow) PostMessage(musicWindow_, kLanguageChangedMsg, wParam, 0);
        m_pm.Relayout();
        return true;
    case kMsgUpgradePrompt: OnUpgradePrompt(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam)); return true;
    default: break;
    }
    return false;
}

void CMainWnd::OnWindowTimer(unsigned id) {
    CControlUI* root = m_pm.GetRoot();
    if (root) m_pm.KillTimer(root, id);  // every window timer runs once
    switch (id) {
    case kInitTimerId:
        ChooseWindowDpi();
        StartMusicCapture();
        if (root) root->Invalidate();
        break;
    case kTrayMenuTimerId: ShowTrayMenu(); break;
    case kProfileTimerId:
        // The selection reaches the profile control now, once the user has settled.
        if (CZentraUSBDevice* device = devices_.GetCurrentDevice()) {
            if (CControlUI* combo = device->FindControl("device_profile_combo")) {
                TNotifyUI msg{"itemselect", combo, 0, 0};
                device->Notify(msg);
            }
        }
        break;
    case kGameTimerId: RestoreGameLighting(); break;
    case kMusicWatchTimerId: WatchMusicCapture(); break;
    default: break;
    }
}

// ---- light control ----------------------------------------------------------------------

void CMainWnd::SetLightControl(bool on, bool broadcast) {
    lightControl_ = on;
    if (CControlUI* button = FindControl("control_light_status")) button->SetText(on ? kLightControlOnText : kLightControlOffText);
    if (broadcast) {
        BusMessage state;
        state.name = RegisteredMessageName(UWM_LIGHT_CONTROL_STATE_MSG);
        state.wParam = 1;
        state.lParam = on ? 1 : 0;
        bus_.Broadcast(state);
    }
    ApplyHostLightControl(on, broadcast);  // the user clicked: a failure is told
}

void CMainWnd::ApplyHostLightControl(bool on, bool userAsked) {
    hostLightWanted_->store(on);
    // The headset too: its LEDs stream the host's frames only while host light control is on.
    for (const auto* list : {&devices_.Keyboards(), &devices_.Mice(), &devices_.MousePads(), &devices_.Headsets()})
        for (CZentraUSBDevice* d : *list) SetDeviceHostLight(*d, on, userAsked);
}

void CMainWnd::SetDeviceHostLight(CZentraUSBDevice& device, bool on, bool userAsked) {
    // Only switching it on for a wired keyboard sends anything (0x1C): that goes on the
    // keyboard's queue, and applies what is wanted when it comes up, not what was wanted then.
    device.SetHostLightControl(on);  // the flag alone: nothing is sent here
    if (!on || device.GetKind() != int(DeviceKind::KeyboardWired) || !device.CommandLink().IsOpen()) return;
    auto run = [&device, wanted = hostLightWanted_] {
        return wanted->load() ? device.SendHostLightControl() : kNothingSent;
    };
    auto done = [this, &device, userAsked](const WorkResult& r) {
        if (r.result != kNothingSent) ReportDeviceResult(device, r, userAsked);
    };
    // Only the newest wanted state matters: a newer request takes the place of one that waits.
    device.WorkQueue().Submit(WorkKind::Poll, kHostLightJobKey, std::move(run), std::move(done), this);
}

// ---- power --------------------------------------------------------------------------------

void CMainWnd::OnPower(WParam event) {
    if (event == kPowerSuspend) {
        awake_ = false;
        ApplyHostLightControl(false, false);
    } else if (event == kPowerResumeAutomatic) {
        awake_ = true;
        devices_.ResetPollBackoff();
        ApplyHostLightControl(lightControl_, false);
        // The devices may have lost what they were told while the system slept.
        ReapplyAllDevices();
    }
}

void CMainWnd::ReapplyAllDevices() {
    for (CZentraUSBDevice* d : AllDevices()) ReapplyDevice(*d);
}

void CMainWnd::ReapplyDevice(CZentraUSBDevice& device) {
    // Before its first connection the object holds no settings of the device's own: a write
    // then would replace the device's settings with an empty record.
    if (!device.CommandLink().IsOpen() || !device.HasConnected()) return;
    SetDeviceHostLight(device, awake_ && lightControl_, false);
    device.ApplyLightSettings();
    SubmitDeviceSettings(device, false);
}

uint64_t CMainWnd::SubmitDeviceSettings(CZentraUSBDevice& device, bool userAsked) {
    auto done = [this, &device, userAsked](const WorkResult& r) { ReportDeviceResult(device, r, userAsked); };
    if (IsMouse(device.GetKind())) return device.SubmitSettingsWrite(0, std::move(done), this, 0, 1, screenSize_.cx, screenSize_.cy);
    return device.SubmitSettingsWrite(0, std::move(done), this);
}

void CMainWnd::ReportDeviceResult(CZentraUSBDevice& device, const WorkResult& result, bool userAsked) {
    if (result.dropped) return;  // replaced by a newer write, or its profile went: nothing was sent
    const bool ok = result.result == kResultOk;
    devices_.ShowAnswering(&device, ok);
    if (ok || !userAsked || writeFailurePosted_) return;
    // Told once, after the delivery of results: a modal message must not run inside it.
    writeFailurePosted_ = PostMessage(GetHWND(), kMsgDeviceWriteFailed, 0, 0);
}

// ---- games ----------------------------------------------------------------------------------

LResult CMainWnd::OnGameMessage(WParam wParam, LParam lParam) {
    LResult applied = 0;
    CZentraUSBDevice* device = devices_.GetCurrentDevice();
    const uint8_t mode = static_cast<uint8_t>(lParam & 0xFF);
    if (device && wParam <= 2 && DeviceShowsMode(*device, mode)) {
        // The user's lighting is kept aside before the first game effect and comes back at
        // timer 1066; a game effect on another device first gives the earlier one its own back.
        if (game_ && game_->device != device) RestoreGameLighting();
        if (!game_) game_ = GameSnapshot{device, device->GetLightRecord()};
        device->CommandLink().SetLightStreamSuspended(false);
        LightSetting record = LightSettingFromWords(game_->record);
        record.mode = mode;
        const auto words = LightSettingToWords(record);
        device->SetLightRecord(words[0], words[1], words[2], words[3]);
        device->ApplyLightSettings();
        SubmitDeviceSettings(*device, false);  // never saved: the stored profile keeps the user's record
        applied = 1;
    }
    if (CControlUI* root = m_pm.GetRoot()) {
        m_pm.KillTimer(root, kGameTimerId);
        m_pm.SetTimer(root, kGameTimerId, kGameRestoreMs);
    }
    return applied;
}

void CMainWnd::RestoreGameLighting() {
    if (!game_) return;
    const GameSnapshot snapshot = *game_;
    game_.reset();
    const std::vector<CZentraUSBDevice*> all = AllDevices();
    if (std::find(all.begin(), all.end(), snapshot.device) == all.end()) return;
    CZentraUSBDevice& device = *snapshot.device;
    device.CommandLink().SetLightStreamSuspended(false);
    const auto& w = snapshot.record;
    device.SetLightRecord(w[0], w[1], w[2], w[3]);
    device.SaveProfile();
    device.ApplyLightSettings();
    SubmitDeviceSettings(device, false);
}

// ---- synchronised lighting -------------------------------------------------------------------

void CMainWnd::StartSyncLighting() {
    CZentraUSBDevice* current = devices_.GetCurrentDevice();
    if (!current) return;
    const auto sync = SyncSettingsFrom(current->GetKind(), LightSettingFromWords(current->GetLightRecord()));
    if (!sync) return;  // a mode without a synchronised form: nothing changes
    lightSync_->SetSettings(*sync);
    for (CZentraUSBDevice* d : AllDevices()) {
        if (!d->CommandLink().IsOpen()) continue;
        d->CommandLink().SetLightStreamSuspended(true);
        const LightSetting record = ApplySyncSettings(d->GetKind(), LightSettingFromWords(d->GetLightRecord()), *sync);
        const auto w = LightSettingToWords(record);
        d->SetLightRecord(w[0], w[1], w[2], w[3]);
        d->SaveProfile();
        d->ApplyLightSettings();
        SubmitDeviceSettings(*d, true);
    }
    lightSync_->Wake();  // its thread rests while nothing is synchronised
}

// ---- upgrade prompt ----------------------------------------------------------------------------

void CMainWnd::OnUpgradePrompt(unsigned version, unsigned product) {
    const UpgradeDue due = UpgradeDueFor(version, product);
    if (due == UpgradeDue::No) {
        upgradeNotDue_ = true;
        return;
    }
    if (CControlUI* placeholder = FindControl("No_device_Link")) placeholder->SetVisible(true);
    if (ShowMessageBox(GetHWND(), std::string("tips_text"), "message_text_24", dpi_, true, 1) != 1) {
        // The firmware must be brought up to date first: the program ends (exit code 0).
        Close(0);
        return;
    }
    const std::string package = GetProgramFolder() + "Update/" + UpgradePackageName(due);
    if (::access(package.c_str(), X_OK) != 0 || !StartProgram({package, kUpgradePackageArgument}))
        ShowMessageBox(GetHWND(), std::nullopt, kUpgradeMissingText, dpi_, true, 0);
}

// ---- window DPI --------------------------------------------------------------------------------

void CMainWnd::ChooseWindowDpi() {
    // Its own resize may come back as a size notification: never run inside itself.
    if (choosingDpi_) return;
    choosingDpi_ = true;
    const UiRect monitor = MonitorRectOf(GetWindowRect());
    dpi_ = DpiForMonitor(monitor.Width(), monitor.Height());
    CPaintManagerUI::SetAllDPI(dpi_);
    ResizeClient(m_pm.Scale(kMainWindowWidth), m_pm.Scale(kMainWindowHeight));
    CenterWindow();
    choosingDpi_ = false;
}

}  // namespace quorix
