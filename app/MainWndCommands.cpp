// The main window's dispatch of control notifications: the table decides, the window
// carries out its own commands, and the rest goes to the current device object, whose page
// handlers (the editors) take it from there.

#include <cstdlib>

#include "app/Folders.h"
#include "app/MainWnd.h"
#include "app/MsgWnd.h"
#include "app/SkinFrame.h"
#include "app/commands/ControlPanel.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/hook/DeviceHook.h"
#include "platform/DebugSink.h"
#include "ui/Controls.h"

namespace quorix {

namespace {

// Both the wired and the receiver keyboard kinds count; ForwardToDevice uses this so that
// KeyboardDevice routes never reach a mouse, pad or headset.
bool IsKeyboard(const CZentraUSBDevice& device) {
    const auto kind = static_cast<DeviceKind>(device.GetKind());
    return kind == DeviceKind::KeyboardWired || kind == DeviceKind::KeyboardReceiver;
}

constexpr const char* kNoControlPanelText = "control_panel_missing_text";
constexpr const char* kProfileCombo = "device_profile_combo";

}  // namespace

// The table is keyed on the notification type and the sender's name, and pairs it lacks are
// dropped. For WindowThenDevice the device sees the notification only when the window's part
// returned true, so a cancelled restore of defaults stops there.
void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == "windowinit") return OnWindowInit();
    if (msg.sType == "timer") {
        // Window timers are set on the root control, so a timer notification from any other sender
        // is dropped and never reaches OnWindowTimer.
        if (msg.pSender && msg.pSender == m_pm.GetRoot()) OnWindowTimer(static_cast<unsigned>(msg.wParam));
        return;
    }
    // A notification without a sender is looked up under an empty name.
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    DebugOutput(msg.sType);
    DebugOutput(name);
    const CommandEntry* entry = FindCommand(msg.sType, name);
    if (!entry) return;
    switch (entry->route) {
    case CommandRoute::Window: RunWindowCommand(*entry, msg); break;
    case CommandRoute::Device:
    case CommandRoute::KeyboardDevice: ForwardToDevice(entry->route, msg); break;
    case CommandRoute::WindowThenDevice:
        if (RunWindowCommand(*entry, msg)) ForwardToDevice(CommandRoute::Device, msg);
        break;
    }
    // This runs after every matched entry, including one whose command changed nothing.
    PublishAudioTargets();  // the selected page may have changed: it gets the music levels
}

// Without a current device the notification goes nowhere; for KeyboardDevice it also needs a wired
// or receiver keyboard.
void CMainWnd::ForwardToDevice(CommandRoute route, TNotifyUI& msg) {
    CZentraUSBDevice* device = devices_.GetCurrentDevice();
    if (!device) return;
    if (route == CommandRoute::KeyboardDevice && !IsKeyboard(*device)) return;
    device->Notify(msg);
}

// Only RestoreDefaults can return false: with no current device, or when its question is
// cancelled. Every other command returns true and lets a WindowThenDevice entry go on.
bool CMainWnd::RunWindowCommand(const CommandEntry& entry, TNotifyUI& msg) {
    switch (entry.command) {
    case WindowCommand::None: break;
    case WindowCommand::HideToTray:
        CloseChildWindows();
        HideToTray();
        break;
    case WindowCommand::HideWindow: ShowWindow(false); break;
    case WindowCommand::Minimize:
        minimised_ = true;
        Minimize();
        break;
    case WindowCommand::Maximize: Maximize(); break;
    case WindowCommand::Restore:
        minimised_ = false;
        Restore();
        break;
    case WindowCommand::OpenSkin: OpenSkinWindow(msg.pSender); break;
    case WindowCommand::OpenSettings:
        if (openSettings_) openSettings_(false);
        break;
    case WindowCommand::ToggleLightControl: SetLightControl(!lightControl_, true); break;
    case WindowCommand::SyncLighting: StartSyncLighting(); break;
    case WindowCommand::SelectPrevious: devices_.SelectPrevious(); break;
    case WindowCommand::SelectNext: devices_.SelectNext(); break;
    case WindowCommand::RestoreDefaults: return RestoreDefaults();
    case WindowCommand::ControlPanel:
        OpenControlPanel(SplitControlName(msg.pSender ? msg.pSender->GetName() : std::string()).index);
        break;
    case WindowCommand::SelectDevice: devices_.OnItemSelected(msg.pSender); break;
    case WindowCommand::PageTab: OnPageTab(entry.arg, msg); break;
    // Killing and setting the timer again restarts the 400 ms wait, so quick successive selections
    // reach the profile combo once, 400 ms after the last one, through OnWindowTimer.
    case WindowCommand::ProfileTimer:
        if (CControlUI* root = m_pm.GetRoot()) {
            m_pm.KillTimer(root, kProfileTimerId);
            m_pm.SetTimer(root, kProfileTimerId, kProfileSwitchDelayMs);
        }
        break;
    // entry.arg holds a letter. For letter R and a slider value of 128, the control
    // "R_light_label" reads "R 128". Nothing is shown if the sender is not a slider or the label
    // is missing.
    case WindowCommand::ColourLabel: {
        auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
        const char letter = static_cast<char>(entry.arg);
        CControlUI* label = FindControl(std::string(1, letter) + "_light_label");
        if (slider && label) label->SetText(std::string(1, letter) + " " + std::to_string(slider->GetValue()));
        break;
    }
    // SendMessage returns only after kMsgKeyCapture is handled; its wParam becomes the key-capture
    // handler's on flag.
    case WindowCommand::StartKeyCapture: SendMessage(GetHWND(), kMsgKeyCapture, 1, 0); break;
    case WindowCommand::StopKeyCapture: SendMessage(GetHWND(), kMsgKeyCapture, 0, 0); break;
    case WindowCommand::ChooseDpi: ChooseWindowDpi(); break;
    case WindowCommand::OpenMusic: OpenMusicWindow(); break;
    }
    return true;
}

// Leaving the screen page with unsaved frames asks first, unless the sender is
// "Virtual7.1_Op_tab". On cancel the device is put back on the screen page and the notification is
// not forwarded, so screenPageShown_ stays true. On confirm the pending flag is cleared.
void CMainWnd::OnPageTab(int pageType, TNotifyUI& msg) {
    CZentraUSBDevice* device = devices_.GetCurrentDevice();
    if (!device) return;
    const bool leavesScreen = screenPageShown_ && pageType != kScreenPageType;
    const bool asks = msg.pSender && msg.pSender->GetName() != "Virtual7.1_Op_tab";
    if (leavesScreen && screenChangesPending_ && asks) {
        if (Ask("message_text_33", 1) != 1) {
            device->SetPageType(kScreenPageType);
            return;
        }
        screenChangesPending_ = false;
    }
    screenPageShown_ = pageType == kScreenPageType;
    device->SetPageType(pageType);
    device->Notify(msg);  // the profile control follows the page
}

bool CMainWnd::RestoreDefaults() {
    CZentraUSBDevice* device = devices_.GetCurrentDevice();
    if (!device) return false;
    if (Ask("message_text_22", 1) != 1) return false;
    // The reset is done before the profile reload and before any write is queued.
    ResetAudioFile(audioFile_, GetDefaultDataFolder());  // the music styles go back to the factory's
    // The document is the UI thread's: reset here; the bytes go on the device's queue as one
    // job (settings record, then the key table with its macros). Any result but 1 is told.
    device->ReloadProfile();
    auto done = [this, device](const WorkResult& r, const CZentraUSBDevice::ProfileWriteOutcome&) {
        ReportDeviceResult(*device, r, true);
    };
    const UiSize screen = ScreenSize();
    // Mice get extra arguments: 0, 1 and the screen size recorded at initialisation, the same as
    // SubmitDeviceSettings passes for mice. Every other kind uses the short form.
    if (static_cast<DeviceKind>(device->GetKind()) == DeviceKind::MouseWired ||
        static_cast<DeviceKind>(device->GetKind()) == DeviceKind::MouseReceiver)
        device->SubmitProfileWrite(done, this, 0, 1, screen.cx, screen.cy);
    else
        device->SubmitProfileWrite(done, this);
    return true;
}

// An installed messageBox_ answers in place of the modal window, which is opened at the window's
// current dpi_.
int CMainWnd::Ask(const std::string& textKey, int buttons) {
    if (messageBox_) return messageBox_(textKey, buttons);
    return ShowMessageBox(GetHWND(), std::nullopt, textKey, dpi_, true, buttons);
}

// The desktop name is empty when XDG_CURRENT_DESKTOP is unset. The first word of the command is
// looked up on PATH, or on "/usr/bin:/bin" without one. An empty command, a program that is not
// found or a failed start each show the one-button notice.
void CMainWnd::OpenControlPanel(int index) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* path = std::getenv("PATH");
    std::vector<std::string> command = ControlPanelCommand(desktop ? desktop : "", index);
    if (!command.empty()) command[0] = FindProgram(command[0], path ? path : "/usr/bin:/bin");
    if (command.empty() || command[0].empty() || !StartProgram(command))
        Ask(kNoControlPanelText, 0);
}

// Skin frames are closed directly. The about and settings windows are only posted a close, and
// only while their handle is set and still names a window. The stored handles are left as they are
// here.
void CMainWnd::CloseChildWindows() {
    CSkinFrame::CloseOpen();
    if (aboutWindow_ != kNoWindow && IsWindow(aboutWindow_))
        PostMessage(aboutWindow_, ui_msg::kClose, kCloseFromOwner, 0);
    if (settingsWindow_ != kNoWindow && IsWindow(settingsWindow_))
        PostMessage(settingsWindow_, ui_msg::kClose, kCloseFromOwner, 0);
}

}  // namespace quorix
