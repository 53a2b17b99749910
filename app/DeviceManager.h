#pragma once
// The device manager inside the main window: the slot list, one selector item, device page
// and power widget per device model, the command and notification channels of each device,
// the switch between a wireless device's cable and receiver, and the current device.
// Everything here runs on the UI thread; the discovery thread reads and writes the slot
// list under SlotsLock and hands arrivals and removals over synchronously.
//
// The UI thread never waits on a device: the connection, the polls, the device-changed
// read and the cable/receiver switch run as jobs on the device's work queue, and their
// results come back to the UI thread (message kMsgDeviceWorkDone), which updates the items,
// the power widgets and the page's connection line ("does not answer" while it is silent).
// A poll that got no answer waits longer before the next one (PollBackoff).

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/PollBackoff.h"
#include "link/DeviceSlot.h"
#include "ui/UiTypes.h"

namespace quorix {

class CControlUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CPaintManagerUI;
class CTabLayoutUI;
class CZentraUSBDevice;
class IDialogBuilderCallback;

struct DeviceSelectorRow;

// The data folder of a device model under the per-user data folder: the model's kind word and
// its wired product id, e.g. "keyboard-511B", "mouse-221C", "mousepad-1004", "headset-0000".
// The wired and the receiver product of a model share one device object and so this folder.
std::string ModelFolderName(const DeviceSelectorRow& row);

// Equal in vendor, product, interface, collection, kind, role, usage page and usage.
bool SameSlotRecord(const DeviceSlot& a, const DeviceSlot& b);

// Controls the device manager creates by class name ("ZentraKeyboardDevice", "DeviceOption",
// ...); null for other names.
CControlUI* CreateDeviceManagerControl(std::string_view className);

// Debug texts.
inline constexpr const char* kTextAddKeyboard = "添加一个键盘设备";
inline constexpr const char* kTextAddMouse = "添加一个鼠标设备";
inline constexpr const char* kTextAddMousePad = "添加一个鼠标垫设备";
inline constexpr const char* kTextRemoveKeyboard = "删除一个键盘设备";
inline constexpr const char* kTextRemoveMouse = "删除一个鼠标设备";
inline constexpr const char* kTextRemoveMousePad = "删除一个鼠标垫设备";
inline constexpr const char* kTextKeyboardLost = "键盘设备丢失";
inline constexpr const char* kTextMouseLost = "鼠标设备丢失";
inline constexpr const char* kTextReceiverModeFailed = "获取2.4G模式失败";

// Private message: show (lParam 1) or hide (0) selector item wParam.
inline constexpr unsigned kMsgShowOption = 0x0D03;

// Poll periods (the normal wait between two polls of an item).
inline constexpr unsigned kPowerPollMs = 5000;
inline constexpr unsigned kPresencePollMs = 3000;
inline constexpr unsigned kConnectRetryMs = 3000;
// While the window cannot be seen: the presence of a receiver's device is asked at most this
// often, and the power record not at all (the tray shows no battery).
inline constexpr unsigned kUnseenPresencePollMs = 60000;
// The page's connection line while the device does not answer.
inline constexpr const char* kDeviceNoAnswerText = "device_no_answer_text";

class CDeviceManager {
public:
    // callback builds the program's classes in the description files; pm is the window's.
    CDeviceManager(CPaintManagerUI& pm, IDialogBuilderCallback* callback);
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    void SetMainWindow(WindowHandle window) { window_ = window; }
    // Called at the end of every arrival: the window's wake-up.
    void SetWakeHandler(std::function<void()> wake) { wake_ = std::move(wake); }
    // Closes the window's child windows (settings, about, ...).
    void SetCloseChildWindows(std::function<void()> close) { closeChildWindows_ = std::move(close); }
    // Folders given to every device object.
    void SetFolders(std::string defaultData, std::string userData);
    // Waits between the receiver link polls after a switch, on the device's work queue
    // (tests make it free). Set before devices arrive.
    void SetPollSleep(std::function<void(int ms)> sleep) { pollSleep_ = std::move(sleep); }
    // How selector item timers are started (tests record the waits instead of waiting).
    using TimerStarter = std::function<void(CDeviceOptionUI& item, unsigned id, unsigned ms)>;
    void SetTimerStarter(TimerStarter starter) { timerStarter_ = std::move(starter); }

    // The slot list: a copy of the supported-device table, slot index = row index.
    void CopySlotTable();
    std::vector<DeviceSlot>& Slots() { return slots_; }
    std::mutex& SlotsLock() { return slotsLock_; }
    DeviceSlot SlotAt(size_t slot);

    // The mouse and keyboard entries, made hidden before any device arrives.
    void CreateInitialEntries();
    int AddDeviceEntry(size_t row, int variant);

    // Discovery messages 0x0C12 and 0x0C13.
    void OnArrival(size_t slot);
    void OnRemoval(size_t slot);
    void OpenCommandChannel(size_t slot);
    void CloseCommandChannel(size_t slot);
    void SwitchConnection(size_t slot);

    CZentraUSBDevice* GetCurrentDevice() const;
    void ShowOption(int item, bool visible, bool select);
    void HideOption(int item);
    void SelectPrevious();
    void SelectNext();
    // Message 0x0D03.
    void OnShowOptionMessage(int item, bool show);
    // A device's timer request (message 0x0D20): wParam is checked against the devices.
    void OnDeviceTimerRequest(WParam device, LParam request);
    // The user picked an item's "device_select" option.
    void OnItemSelected(CControlUI* sender);
    // Message kMsgDeviceWorkDone: wParam is checked against the devices, whose finished jobs
    // then reach their callers here on the UI thread.
    void OnDeviceWorkDone(WParam device);
    // Something happened that says the devices may answer again (an arrival, a resume): every
    // poll goes back to its normal period.
    void ResetPollBackoff();
    // The waits an item's polls would use next (after their last result).
    unsigned NextPowerPollMs(const CDeviceOptionUI& item) const;
    unsigned NextPresencePollMs(const CDeviceOptionUI& item) const;
    // The page's connection line: the cable or the receiver, or that the device does not
    // answer. IsAnswering: false after a job of the device got no answer, until one does.
    void ShowAnswering(CZentraUSBDevice* device, bool answering);
    bool IsAnswering(const CZentraUSBDevice* device) const;
    // Queues a power status read for the item's device (nothing when one already waits).
    void RequestPowerPoll(CDeviceOptionUI& item);

    // Polling pause of every keyboard and mouse (set while the window is hidden).
    void SetPollingPause(bool paused);
    // The window came into sight (shown, mapped, not minimised) or left it. Unseen, the
    // devices' present timers stop (the light threads of devices that take frames send them
    // themselves), power polls stop and presence polls slow to kUnseenPresencePollMs; seen
    // again, all of them start at once.
    void SetWindowSeen(bool seen);
    bool IsWindowSeen() const { return windowSeen_; }
    // Tear-down: stops every device thread and timer and closes every link.
    void CloseAll();
    // Forgets the items, devices and widgets (the window's tree owns and deletes them).
    void Forget();
    // Placeholder, tab pages and power layout for the current visibility.
    void UpdatePlaceholder();
    // The lighting editors offer the same-mode button only while at least two devices are
    // shown; with fewer, synchronised lighting ends for every device.
    void UpdateSameModeAllowed();

    int ItemCount() const { return static_cast<int>(items_.size()); }
    CDeviceOptionUI* Item(int index) const;
    int ItemIndex(const CDeviceOptionUI* item) const;
    CDeviceOptionUI* ItemOf(const CZentraUSBDevice* device) const;
    int VisibleCount() const;
    const std::vector<CZentraUSBDevice*>& Keyboards() const { return keyboards_; }
    const std::vector<CZentraUSBDevice*>& Mice() const { return mice_; }
    const std::vector<CZentraUSBDevice*>& MousePads() const { return mousePads_; }
    const std::vector<CZentraUSBDevice*>& Headsets() const { return headsets_; }
    const std::vector<CMpDevicePowerUI*>& PowerWidgets() const { return powerWidgets_; }

    // Selector item timers (public so tests can fire one by hand).
    void OnItemTimer(CDeviceOptionUI& item, unsigned id);

private:
    struct Family {
        int wiredKind;
        int receiverKind;  // 0: none
        std::vector<CZentraUSBDevice*>* list;
    };
    Family FamilyOf(int kind);
    std::vector<CZentraUSBDevice*>* ListOfKind(int kind);
    CZentraUSBDevice* FindDevice(const std::vector<CZentraUSBDevice*>& list, const DeviceSlot& record) const;
    bool PartnerPresent(const std::vector<DeviceSlot>& slots, size_t slot) const;
    bool Exists(const std::vector<DeviceSlot>& slots, size_t slot) const;
    size_t CommandRow(const std::vector<DeviceSlot>& slots, const DeviceSlot& slot) const;
    void HandConsumer(size_t slot, bool arrival);
    void PickUpConsumers(CZentraUSBDevice* device);
    std::vector<DeviceSlot> SlotsCopy();
    CTabLayoutUI* Tab(const char* name) const;

    // What the UI thread keeps per selector item about its device's queued work.
    struct ItemWork {
        PollBackoff power{kPowerPollMs};
        PollBackoff presence{kPresencePollMs};
        PollBackoff connect{kConnectRetryMs};
        bool powerQueued = false, presenceQueued = false, connectQueued = false;
    };
    ItemWork& WorkOf(const CDeviceOptionUI& item) { return work_[&item]; }
    void StartItemTimer(CDeviceOptionUI& item, unsigned id, unsigned ms);
    void StopItemTimer(CDeviceOptionUI& item, unsigned id);
    // The next present timer of a device: none while the window is unseen, unless the UI
    // timer is what hands the device its frames.
    bool PresentsWhileUnseen(const CZentraUSBDevice& device) const;
    void StartPresentTimer(CDeviceOptionUI& item, CZentraUSBDevice& device);
    unsigned PresencePollMs(unsigned next) const;
    // The present, power and presence timers of a connected device, as the window is seen or not.
    void StartDeviceTimers(CDeviceOptionUI& item, CZentraUSBDevice& device);
    void Connect(CDeviceOptionUI& item, CZentraUSBDevice* device);
    void Connected(CDeviceOptionUI& item, CZentraUSBDevice* device);
    void PollPresence(CDeviceOptionUI& item, CZentraUSBDevice* device);
    void DeviceChanged(CZentraUSBDevice* device);

    CPaintManagerUI& pm_;
    IDialogBuilderCallback* callback_;
    WindowHandle window_ = kNoWindow;
    std::function<void()> wake_;
    std::function<void()> closeChildWindows_;
    std::function<void(int)> pollSleep_;
    TimerStarter timerStarter_;
    std::map<const CDeviceOptionUI*, ItemWork> work_;
    std::map<const CZentraUSBDevice*, bool> silent_;
    bool windowSeen_ = true;
    std::string defaultDataFolder_, userDataFolder_;

    std::mutex slotsLock_;
    std::vector<DeviceSlot> slots_;

    std::vector<CDeviceOptionUI*> items_;
    std::vector<CZentraUSBDevice*> keyboards_, mice_, mousePads_, headsets_;
    std::vector<CMpDevicePowerUI*> powerWidgets_;
};

}  // namespace quorix
