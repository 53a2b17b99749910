#pragma once
// The main window: the device selector, the device pages and power widgets, the placeholder
// shown while no device is connected, the title-bar buttons and the tray icon. It runs the
// discovery thread (worker slot 0) and the light-sync thread (slot 8), hands the discovery
// messages to its device manager, is reachable on the message bus under its title, wakes on
// the instance message and answers the WorkTool query.
//
// Control notifications are dispatched by the table of app/commands/CommandTable.h: the
// window's own commands run in MainWndCommands.cpp, everything else goes to the current
// device object, whose page handlers are the editors (docs/main-window.md).

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/AudioFile.h"
#include "app/DeviceManager.h"
#include "app/SetWnd.h"
#include "app/SkinChanged.h"
#include "app/WorkerSlots.h"
#include "app/commands/CommandTable.h"
#include "devices/ZentraUSBDevice.h"
#include "platform/MessageBus.h"
#include "ui/TrayIcon.h"
#include "ui/WindowImplBase.h"

namespace quorix {

class LightSyncShared;
class SleepMonitor;
struct DiscoveryState;

inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 572;
inline constexpr unsigned kMsgTrayIcon = 0x0401;
// Window timers.
inline constexpr unsigned kInitTimerId = 1011;      // once at initialisation: DPI, repaint
inline constexpr unsigned kTrayMenuTimerId = 1032;  // tray right button: the menu
inline constexpr unsigned kProfileTimerId = 1055;   // profile combo: switch profile
inline constexpr unsigned kGameTimerId = 1066;      // a game message: restore the lighting
inline constexpr unsigned kMusicWatchTimerId = 1071;  // every second: the music capture follows the keyboards
inline constexpr int kMusicWatchMs = 1000;
// The same while the window cannot be seen and no keyboard is in the music mode: a keyboard
// switched to it in the tray (its own profile key) starts the capture this much later.
inline constexpr int kMusicWatchUnseenMs = 10000;
inline constexpr int kGameRestoreMs = 5000;
inline constexpr int kProfileSwitchDelayMs = 400;
inline constexpr int kTrayMenuDelayMs = 10;
// Window messages the window system (here: the platform adapters) delivers.
inline constexpr unsigned kMsgActivate = 0x0006;
inline constexpr unsigned kMsgMove = 0x0003;
inline constexpr unsigned kMsgSysCommand = 0x0112;
inline constexpr WParam kScMinimize = 0xF020;
inline constexpr WParam kScRestore = 0xF120;
inline constexpr unsigned kMsgPowerBroadcast = 0x0218;
inline constexpr WParam kPowerSuspend = 4;
inline constexpr WParam kPowerResumeAutomatic = 0x12;
inline constexpr unsigned kMsgDisplayChange = 0x007E;
// Private messages.
inline constexpr unsigned kMsgSettingProgress = 0x0C00;
inline constexpr unsigned kMsgOpenSettingsCentred = 0x0C15;
inline constexpr unsigned kMsgClearUpdateBadge = 0x0C16;
// Opens the settings window from the message loop, not inside a control's click (wParam 1:
// centred).
inline constexpr unsigned kMsgShowSettings = 0x0C1C;
// Posted by a device job's result: a write the user asked for failed (shown once, outside the
// delivery of results).
inline constexpr unsigned kMsgDeviceWriteFailed = 0x0D30;
// Outside band values came over the bus (copy data 2); the newest waits in the window.
inline constexpr unsigned kMsgAudioBands = 0x0D41;
inline constexpr const char* kWriteFailedText = "device_write_failed_text";

// Texts of "control_light_status".
inline constexpr const char* kLightControlOnText = "控制灯光";
inline constexpr const char* kLightControlOffText = "不控制灯光";

class CMainWnd : public WindowImplBase, public SkinChangedReceiver {
public:
    explicit CMainWnd(MessageBus bus);
    ~CMainWnd() override;

    std::string GetSkinFile() override { return "main.xml"; }
    std::string GetWindowClassName() const override { return "MainWnd"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
    CControlUI* CreateControl(std::string_view className) override;
    std::string QueryControlText(std::string_view, std::string_view) override { return {}; }
    // The skin window's choice: the background of "root".
    int Receive(SkinChangedParam param) override;

    // A message from the bus, on a receiver thread: becomes a window message.
    int64_t OnBusMessage(const BusMessage& message);

    CDeviceManager& Devices() { return devices_; }
    // The screen size recorded when the window initialised (the screen editor scales to it).
    UiSize ScreenSize() const { return screenSize_; }
    WorkerSlots& Workers() { return workers_; }
    // Whether the worker threads run (tests drive discovery themselves when off). Before Create.
    void SetStartWorkers(bool start) { startWorkers_ = start; }

    // Window timers (public so tests can fire one by hand).
    void OnWindowTimer(unsigned id);

    // State the commands change.
    bool LightControl() const { return lightControl_; }
    bool Awake() const { return awake_; }
    int Dpi() const { return dpi_; }
    bool UpgradeNotDue() const { return upgradeNotDue_; }
    WindowHandle AboutWindow() const { return aboutWindow_; }
    // The music styles and their file; the music-style window while it is open.
    const AudioFileState& MusicStyles() const { return audioFile_; }
    WindowHandle MusicWindow() const { return musicWindow_; }
    WindowHandle SettingsWindow() const { return settingsWindow_; }
    // The language in effect (a position in Language.config) and its UI face.
    int32_t LanguageIndex() const { return languageIndex_; }
    const std::string& FontFace() const { return fontFace_; }
    // The settings window's update entries: the open keyboard's and mouse's firmware, the program.
    std::vector<UpdateEntry> BuildUpdateEntries() const;
    LightSyncShared& LightSync() { return *lightSync_; }
    // Refreshes the device snapshot the light-sync thread reads (after entries are made).
    void PublishDevices();
    // The device snapshotted by the last game message, if its restore is pending.
    CZentraUSBDevice* GameDevice() const { return game_ ? game_->device : nullptr; }

    // Seams for pieces that live elsewhere: the key capture of the input hook (0x041E) and
    // the settings window (default: the window's own, opened through kMsgShowSettings).
    void SetKeyCaptureHandler(std::function<void(bool on)> handler) { keyCapture_ = std::move(handler); }
    void SetSettingsOpener(std::function<void(bool centred)> opener) { openSettings_ = std::move(opener); }
    // The open settings window (it gets the updater status); kNoWindow when closed.
    void SetSettingsWindow(WindowHandle window) { settingsWindow_ = window; }
    // Hook messages from the input hook (lParam = the key record's address, never 0).
    void SetHookMessageHandler(std::function<LResult(unsigned, WParam, LParam)> handler) {
        hookMessages_ = std::move(handler);
    }
    // The screen editor's unsaved frames: leaving the screen page asks first.
    void SetScreenChangesPending(bool pending) { screenChangesPending_ = pending; }
    // How questions and notices are shown (text key, buttons 0: confirm, 1: confirm and
    // cancel; 1 for confirm). Default: the modal message window. Tests answer themselves.
    using MessageBoxFn = std::function<int(const std::string& textKey, int buttons)>;
    void SetMessageBox(MessageBoxFn fn) { messageBox_ = std::move(fn); }

private:
    struct GameSnapshot {
        CZentraUSBDevice* device = nullptr;
        std::array<uint32_t, 4> record{};
    };

    void OnWindowInit();
    // MainWndMusic.cpp: the music lighting.
    void StartMusicCapture();    // timer 1011
    void WatchMusicCapture();    // timer 1071: stream only while a keyboard shows the music mode
    void PublishAudioTargets();  // who gets the levels: the selected page's device
    void StopMusicCapture();     // before the devices go
    void OpenMusicWindow();
    int64_t TakeAudioBands(const BusMessage& message);  // a bus receiver thread
    bool HandleMusicMessage(unsigned msg, WParam wParam, LParam lParam, LResult& result);
    // MainWndSettings.cpp: the language switch and the settings window.
    void ApplyLanguage();  // at start: the stored language, not stored again
    // False when index is the language in effect (nothing happens, nothing is written).
    bool ApplyLanguage(int32_t index, bool store);  // a position in Language.config
    void OpenSettingsWindow(bool centred);
    void OnInstanceMessage(unsigned msg, WParam wParam, LParam lParam);
    void Wake();
    void HideToTray();
    void TearDown();
    void HandOverDiscovery(unsigned msg, WParam slot);

    // MainWndCommands.cpp: the dispatch.
    // False when the command stopped (a question cancelled): nothing goes on to the device.
    bool RunWindowCommand(const CommandEntry& entry, TNotifyUI& msg);
    void ForwardToDevice(CommandRoute route, TNotifyUI& msg);
    void OnPageTab(int pageType, TNotifyUI& msg);
    bool RestoreDefaults();
    void OpenControlPanel(int index);
    void CloseChildWindows();

    // MainWndTray.cpp: tray, menu, skin and about windows.
    void OnTray(LParam event);
    void ShowTrayMenu();
    void OnMenuCommand(LParam lParam);
    void OpenSkinWindow(CControlUI* anchor);
    void OpenAboutWindow();

    // MainWndMessages.cpp: light control, games, power, upgrade, DPI.
    bool HandleAlways(unsigned msg, WParam wParam, LParam lParam, LResult& result);
    bool HandleAwake(unsigned msg, WParam wParam, LParam lParam, LResult& result);
    void SetLightControl(bool on, bool broadcast);
    // userAsked: a failure is also told in a message.
    void ApplyHostLightControl(bool on, bool userAsked);
    LResult OnGameMessage(WParam wParam, LParam lParam);
    void RestoreGameLighting();
    void OnPower(WParam event);
    void OnUpgradePrompt(unsigned version, unsigned product);
    void ChooseWindowDpi();
    void StartSyncLighting();
    void ReapplyAllDevices();
    void ReapplyDevice(CZentraUSBDevice& device);
    // Queues the device's settings record, built now; `userAsked`: a failure is also told in
    // a message (else only the page's connection line shows it). 0 when the kind has none.
    uint64_t SubmitDeviceSettings(CZentraUSBDevice& device, bool userAsked);
    // The host light control of one device; a wired keyboard is told (0x1C) on its queue.
    void SetDeviceHostLight(CZentraUSBDevice& device, bool on, bool userAsked);
    // Shows a device job's failure: the page's line, and for what the user asked a message.
    void ReportDeviceResult(CZentraUSBDevice& device, const WorkResult& result, bool userAsked);
    int Ask(const std::string& textKey, int buttons);
    std::vector<CZentraUSBDevice*> AllDevices() const;

    MessageBus bus_;
    std::unique_ptr<BusEndpoint> endpoint_;
    std::atomic<WindowHandle> window_{kNoWindow};
    CDeviceManager devices_;
    WorkerSlots workers_;
    std::shared_ptr<DiscoveryState> discovery_;
    std::shared_ptr<LightSyncShared> lightSync_;
    std::unique_ptr<SleepMonitor> sleepMonitor_;
    CTrayIcon tray_;
    UiSize screenSize_;
    bool startWorkers_ = true;
    bool tornDown_ = false;

    bool lightControl_ = true;
    bool awake_ = true;
    bool minimised_ = false;
    bool screenPageShown_ = false;
    bool screenChangesPending_ = false;
    bool choosingDpi_ = false;
    bool upgradeNotDue_ = false;
    int dpi_ = 96;
    WindowHandle aboutWindow_ = kNoWindow;
    WindowHandle musicWindow_ = kNoWindow;
    AudioFileState audioFile_;
    bool musicBackendSet_ = false;
    bool musicNoticeShown_ = false;
    std::mutex bandsLock_;
    std::optional<std::array<uint32_t, 6>> pendingBands_;  // bandsLock_
    WindowHandle settingsWindow_ = kNoWindow;
    int32_t languageIndex_ = 0;
    bool languageSet_ = false;
    std::string fontFace_;
    std::function<LResult(unsigned, WParam, LParam)> hookMessages_;
    std::optional<GameSnapshot> game_;
    std::function<void(bool)> keyCapture_;
    std::function<void(bool)> openSettings_;
    MessageBoxFn messageBox_;
    bool writeFailurePosted_ = false;
    // What the host light control should be when a queued 0x1C comes up (read on workers).
    std::shared_ptr<std::atomic<bool>> hostLightWanted_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace quorix
