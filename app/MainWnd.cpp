#include "app/MainWnd.h"

#include <algorithm>
#include <cstdio>

#include "app/AppName.h"
#include "app/AudioFile.h"
#include "app/DiscoveryThread.h"
#include "app/Folders.h"
#include "app/LanguageSetting.h"
#include "app/RegisteredMessages.h"
#include "app/SkinFrame.h"
#include "app/WorkToolReply.h"
#include "app/commands/SleepMonitor.h"
#include "app/commands/SyncLighting.h"
#include "devices/ZentraDO6533Device.h"
#include "devices/ZentraUSBDevice.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "platform/DebugSink.h"
#include "platform/audio/AlsaAudioLibrary.h"
#include "sim/SimAudioChip.h"
#include "ui/Application.h"
#include "ui/ControlFactory.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// The hook messages carry the address of an in-process record in lParam. A copy from the
// bus comes from another process, so it never carries one.
bool CarriesRecordAddress(uint32_t id) { return id >= WM_HOOK_KEY_SINGLEKEY_MSG && id <= WM_HOOK_MOU_MSMACRO_MSG; }

constexpr const char* kTrayIconFile = "device/logo.svg";
constexpr const char* kTrayToolTip = "Q100-RGB-PRO";
constexpr const char* kStartLanguageFile = "lan_cn.xml";

// The headsets' audio library, one for the process: the simulated chip when the simulator has
// the headset, else a vendor library in SDK/, else the headset's ALSA card, else none.
CZentraDO6533Device::AudioLibraryProvider HeadsetAudioProvider() {
    auto chosen = std::make_shared<std::shared_ptr<IAudioLibrary>>();
    return [chosen](const CZentraDO6533Device& headset) {
        if (!*chosen) {
            if (auto sim = std::dynamic_pointer_cast<SimBackend>(DefaultHidBackend());
                sim && sim->IsPlugged(SimProduct::Headset))
                *chosen = std::make_shared<SimAudioChip>(sim);
            else
                *chosen = ChooseAudioLibrary(GetProgramFolder(), headset.GetSlot().vendorId, headset.GetSlot().productId);
        }
        return *chosen;
    };
}

}  // namespace

CMainWnd::CMainWnd(MessageBus bus)
    : bus_(std::move(bus)),
      devices_(m_pm, this),
      discovery_(std::make_shared<DiscoveryState>()),
      lightSync_(std::make_shared<LightSyncShared>()),
      openSettings_([this](bool centred) { PostMessage(GetHWND(), kMsgShowSettings, centred ? 1 : 0); }) {}

CMainWnd::~CMainWnd() {
    // The toolkit asks this window for texts: never after it is gone.
    CResourceManager::GetInstance().SetTextQueryInterface(nullptr);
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
    GetSkinChangedObserver().AddReceiver(this);
    devices_.SetMainWindow(GetHWND());
    devices_.SetCloseChildWindows([this] { CloseChildWindows(); });
    endpoint_ = std::make_unique<BusEndpoint>(bus_.Directory(), GetTitle(), MainWindowBusAcceptList(),
                                              [this](const BusMessage& m) { return OnBusMessage(m); });
    if (!bus_.Usable() || !endpoint_->Open()) DebugOutput("the main window is not reachable on the message bus");
    tray_.CreateTrayIcon(GetHWND(), kTrayIconFile, kTrayToolTip);
}

void CMainWnd::OnWindowInit() {
    // Tell light-control peers that this program now drives the lighting.
    SetLightControl(true, true);
    ApplyLanguage();
    devices_.SetFolders(GetDefaultDataFolder(), GetUserDataFolder());
    CZentraDO6533Device::SetAudioLibraryProvider(HeadsetAudioProvider());
    devices_.SetWakeHandler([this] { Wake(); });
    devices_.CopySlotTable();
    devices_.CreateInitialEntries();
    devices_.UpdatePlaceholder();
    PublishDevices();
    screenSize_ = CUiApplication::GetScreenSize();
    // Hidden until the first discovery pass is over; the pass posts the instance message.
    ShowWindow(false);
    if (startWorkers_) {
        std::vector<DeviceSlot> slots;
        {
            std::lock_guard lock(devices_.SlotsLock());
            slots = devices_.Slots();
        }
        {
            std::lock_guard own(discovery_->lock);
            discovery_->slots = std::move(slots);
        }
        DiscoveryTarget target{GetHWND(), discovery_, UWM_INSTANCE_MSG};
        workers_.Start(kDiscoverySlot, [target](SlotStopEvent& stop) { RunDiscoveryThread(target, stop); });
        workers_.Start(kLightSyncSlot, [shared = lightSync_](SlotStopEvent& stop) { RunLightSyncThread(shared, stop); });
    }
    sleepMonitor_ = std::make_unique<SleepMonitor>(GetHWND());
    if (CControlUI* root = m_pm.GetRoot()) m_pm.SetTimer(root, kInitTimerId, 100);
    audioFile_ = LoadAudioFile(GetDefaultDataFolder(), GetUserDataFolder());  // seeds the user's AudioFile.json
}

void CMainWnd::PublishDevices() { lightSync_->SetDevices(AllDevices()); }

std::vector<CZentraUSBDevice*> CMainWnd::AllDevices() const {
    std::vector<CZentraUSBDevice*> all;
    for (const auto* list : {&devices_.Keyboards(), &devices_.Mice(), &devices_.MousePads(), &devices_.Headsets()})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

int CMainWnd::Receive(SkinChangedParam param) { return ApplySkinChanged(m_pm, param) ? 1 : 0; }

int64_t CMainWnd::OnBusMessage(const BusMessage& message) {
    if (message.kind == BusMessage::Kind::CopyData) return TakeAudioBands(message);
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

void CMainWnd::HandOverDiscovery(unsigned msg, WParam slot) {
    // The discovery thread waits in its send with its lock released: take its list over.
    // One lock at a time: the two lists are never locked together.
    if (startWorkers_) {
        std::vector<DeviceSlot> slots;
        {
            std::lock_guard own(discovery_->lock);
            slots = discovery_->slots;
        }
        std::lock_guard lock(devices_.SlotsLock());
        devices_.Slots() = std::move(slots);
    }
    if (msg == kMsgDeviceArrival) {
        std::vector<CZentraUSBDevice*> wasOpen;
        for (CZentraUSBDevice* d : AllDevices())
            if (d->CommandLink().IsOpen()) wasOpen.push_back(d);
        devices_.OnArrival(slot);
        devices_.ResetPollBackoff();  // something came: every device may answer again
        PublishDevices();
        // A device that comes back (replugged, or re-enumerated after the system slept) gets
        // its settings again at once.
        for (CZentraUSBDevice* d : AllDevices())
            if (d->CommandLink().IsOpen() && std::find(wasOpen.begin(), wasOpen.end(), d) == wasOpen.end())
                ReapplyDevice(*d);
    } else {
        devices_.OnRemoval(slot);
    }
    PublishAudioTargets();
}

void CMainWnd::TearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    CZentraDO6533Device::SetAudioLibraryProvider({});
    sleepMonitor_.reset();
    CSkinFrame::CloseOpen();
    workers_.StopAll();
    // A light-sync thread that missed its wait sees no device from here on.
    lightSync_->Forget();
    StopMusicCapture();
    devices_.CloseAll();
    devices_.Forget();
    tray_.DeleteTrayIcon();
}

LResult CMainWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    handled = true;
    LResult result = 0;
    if (msg == ui_msg::kSeenChanged) {
        // Hidden to the tray, minimised or unmapped: nothing to show, so little to poll.
        devices_.SetWindowSeen(wParam != 0);
        if (wParam != 0 && musicBackendSet_) WatchMusicCapture();  // back to its pace, notice up to date
        return 0;
    }
    if (HandleMusicMessage(msg, wParam, lParam, result)) return result;
    if (HandleAlways(msg, wParam, lParam, result)) return result;
    if (awake_ && HandleAwake(msg, wParam, lParam, result)) return result;
    handled = false;
    if (msg == ui_msg::kDestroy) {
        DebugOutput("退出测试");
        CloseChildWindows();  // the settings window goes whatever its items
        ShowWindow(false);
        window_ = kNoWindow;
        if (endpoint_) endpoint_->Close();
        TearDown();
        CUiApplication::PostQuitMessage(0);
    }
    return 0;
}

}  // namespace quorix
