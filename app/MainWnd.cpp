#include "app/MainWnd.h"

#include <cstdio>

#include "app/AppName.h"
#include "app/AudioFile.h"
#include "app/DiscoveryThread.h"
#include "app/Folders.h"
#include "app/LanguageSetting.h"
#include "app/RegisteredMessages.h"
#include "app/WorkToolReply.h"
#include "devices/ZentraUSBDevice.h"
#include "link/Discovery.h"
#include "platform/DebugSink.h"
#include "ui/Application.h"
#include "ui/ControlFactory.h"
#include "ui/Menu.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// The hook messages carry the address of an in-process record in lParam. A copy from the
// bus comes from another process, so it never carries one.
bool CarriesRecordAddress(uint32_t id) { return id >= WM_HOOK_KEY_SINGLEKEY_MSG && id <= WM_HOOK_MOU_MSMACRO_MSG; }

constexpr const char* kTrayIconFile = "device/logo.svg";
constexpr const char* kTrayToolTip = "Q100-RGB-PRO";
constexpr const char* kTrayMenuFile = "menu.xml";
constexpr const char* kStartLanguageFile = "lan_cn.xml";

}  // namespace

CMainWnd::CMainWnd(MessageBus bus) : bus_(std::move(bus)), devices_(m_pm, this) {}

CMainWnd::~CMainWnd() {
    TearDown();
    if (endpoint_) endpoint_->Close();
}

CControlUI* CMainWnd::CreateControl(std::string_view className) {
    if (CControlUI* control = CreateDeviceManagerControl(className)) return control;
    return nullptr;
}

void CMainWnd::InitWindow() {
    DebugOutput("InitWindow");
    window_ = GetHWND();
    CResourceManager::GetInstance().SetTextQueryInterface(this);
    CResourceManager::GetInstance().LoadLanguage(kStartLanguageFile);
    devices_.SetMainWindow(GetHWND());
    endpoint_ = std::make_unique<BusEndpoint>(bus_.Directory(), GetTitle(), MainWindowBusAcceptList(),
                                              [this](const BusMessage& m) { return OnBusMessage(m); });
    if (!bus_.Usable() || !endpoint_->Open()) DebugOutput("the main window is not reachable on the message bus");
    tray_.CreateTrayIcon(GetHWND(), kTrayIconFile, kTrayToolTip);
}

void CMainWnd::ApplyLanguage() {
    const int32_t index = ReadLanguageIndex();
    const std::vector<LanguageEntry> entries = ReadLanguageConfig(GetDefaultDataFolder() + "Language.config");
    if (index < 0 || size_t(index) >= entries.size() || entries[size_t(index)].file.empty()) return;
    CResourceManager& resources = CResourceManager::GetInstance();
    resources.SetLanguage(entries[size_t(index)].name);
    if (resources.LoadLanguage(entries[size_t(index)].file)) resources.ReloadText();
}

void CMainWnd::OnWindowInit() {
    // Tell light-control peers that this program now drives the lighting.
    BusMessage lightState;
    lightState.name = RegisteredMessageName(UWM_LIGHT_CONTROL_STATE_MSG);
    lightState.wParam = 1;
    lightState.lParam = 1;
    bus_.Broadcast(lightState);
    ApplyLanguage();
    devices_.SetFolders(GetDefaultDataFolder(), GetUserDataFolder());
    devices_.SetWakeHandler([this] { Wake(); });
    devices_.CopySlotTable();
    devices_.CreateInitialEntries();
    devices_.UpdatePlaceholder();
    screenSize_ = CUiApplication::GetScreenSize();
    // Hidden until the first discovery pass is over; the pass posts the instance message.
    ShowWindow(false);
    if (startWorkers_) {
        DiscoveryTarget target{GetHWND(), &devices_.Slots(), &devices_.SlotsLock(), UWM_INSTANCE_MSG};
        workers_.Start(kDiscoverySlot, [target](SlotStopEvent& stop) { RunDiscoveryThread(target, stop); });
        workers_.Start(kLightSyncSlot, [](SlotStopEvent& stop) { RunLightSyncThread(stop); });
    }
    if (CControlUI* root = m_pm.GetRoot()) m_pm.SetTimer(root, kInitTimerId, 100);
    LoadAudioFile(GetDefaultDataFolder(), GetUserDataFolder());  // seeds the user's AudioFile.json
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == "windowinit") return OnWindowInit();
    if (msg.sType == "timer" && msg.wParam == kInitTimerId && msg.pSender == m_pm.GetRoot()) {
        m_pm.KillTimer(msg.pSender, kInitTimerId);  // once
        msg.pSender->Invalidate();
        return;
    }
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (msg.sType == "click") {
        if (name == "closebtn" || name == "nodevice_ok_btn") return HideToTray();
        if (name == "minbtn") return Minimize();
        if (name == "device_select_prev") return devices_.SelectPrevious();
        if (name == "device_select_next") return devices_.SelectNext();
    }
    if ((msg.sType == "selectchanged" || msg.sType == "click") && name == "device_select")
        return devices_.OnItemSelected(msg.pSender);
}

int64_t CMainWnd::OnBusMessage(const BusMessage& message) {
    const uint32_t id = RegisterWindowMessage(message.name);
    const WindowHandle window = window_;
    if (id == 0 || window == kNoWindow) return 0;
    const LParam lParam = CarriesRecordAddress(id) ? 0 : static_cast<LParam>(message.lParam);
    const WParam wParam = static_cast<WParam>(message.wParam);
    if (message.wantsReply) return SendMessage(window, id, wParam, lParam);
    return PostMessage(window, id, wParam, lParam) ? 1 : 0;
}

void CMainWnd::OnInstanceMessage(unsigned msg, WParam wParam, LParam lParam) {
    char text[96];
    std::snprintf(text, sizeof(text), "软件标示 %d，%xd%xd", static_cast<int>(msg), static_cast<unsigned>(wParam),
                  static_cast<unsigned>(lParam));
    DebugOutput(text);
    Wake();
}

void CMainWnd::Wake() {
    devices_.UpdatePlaceholder();
    devices_.SetPollingPause(false);
    ShowWindow(true);
    BringToFront();
}

void CMainWnd::HideToTray() {
    ShowWindow(false);
    devices_.SetPollingPause(true);
}

void CMainWnd::OnTray(LParam event) {
    if (event == ui_msg::kTrayLeftClick || event == ui_msg::kTrayDoubleClick) {
        if (IsWindowVisible() && !IsMinimized()) HideToTray();
        else Wake();
    } else if (event == ui_msg::kTrayRightClick) {
        const UiRect rc = GetWindowRect();
        CMenuWnd::Show(GetHWND(), kTrayMenuFile, rc.right - 160, rc.top + 40);
    }
}

void CMainWnd::OnMenuCommand(LParam lParam) {
    std::unique_ptr<MenuCmd> cmd(reinterpret_cast<MenuCmd*>(lParam));
    if (!cmd) return;
    if (cmd->szName == "exit") Close(0);
    else if (cmd->szName == "show") Wake();
}

void CMainWnd::TearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    workers_.StopAll();
    devices_.CloseAll();
    devices_.Forget();
    tray_.DeleteTrayIcon();
}

LResult CMainWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    handled = true;
    switch (msg) {
    case kMsgDeviceArrival: devices_.OnArrival(wParam); return 1;
    case kMsgDeviceRemoval: devices_.OnRemoval(wParam); return 1;
    case kMsgShowOption: devices_.OnShowOptionMessage(static_cast<int>(wParam), lParam != 0); return 1;
    case kMsgDeviceTimerRequest: devices_.OnDeviceTimerRequest(wParam, lParam); return 1;
    case ui_msg::kTrayIcon: OnTray(lParam); return 1;
    case ui_msg::kMenuCommand: OnMenuCommand(lParam); return 1;
    default: break;
    }
    if (msg == UWM_INSTANCE_MSG) {
        OnInstanceMessage(msg, wParam, lParam);
        return 1;
    }
    if (msg == UWM_WORKTOOL_QUERY_MSG) return SendWorkToolReply(bus_, GetTitle()) ? 1 : 0;
    handled = false;
    if (msg == ui_msg::kDestroy) {
        DebugOutput("退出测试");
        ShowWindow(false);
        window_ = kNoWindow;
        if (endpoint_) endpoint_->Close();
        TearDown();
        CUiApplication::PostQuitMessage(0);
    }
    return 0;
}

}  // namespace quorix
