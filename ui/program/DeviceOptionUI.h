#pragma once
// One item of the device selector: an option that selects the device's page, an option for
// the synchronised lighting, the device's name, and the timers that drive the device from
// the UI thread. What the timers do to the device is the device manager's business; the
// item hands each timer to its handler.

#include "ui/Container.h"

#include <functional>
#include <string>

namespace quorix {

class COptionUI;

// Selector item timers.
namespace option_timer {
constexpr unsigned kPresentFrame = 1000;
constexpr unsigned kConnect = 1001;
constexpr unsigned kDeviceChanged = 1002;
constexpr unsigned kSpare1 = 1003;
constexpr unsigned kSpare2 = 1004;
constexpr unsigned kPowerStatus = 1005;
constexpr unsigned kReceiverPresence = 1007;
}  // namespace option_timer

// The four pictures of one selector kind and the tool-tip key.
struct DeviceIconSet {
    std::string synchroSelected, synchroNormal, selected, normal;
    std::string toolTipKey;
};
DeviceIconSet DeviceIconSetFor(int selectorKind, int variant);

class CDeviceOptionUI : public CHorizontalLayoutUI {
public:
    using TimerHandler = std::function<void(CDeviceOptionUI& item, unsigned id)>;

    ~CDeviceOptionUI() override;
    std::string GetClass() const override { return "DeviceOption"; }
    // A click on any part of the item that is not an option of its own selects the device.
    void DoEvent(TEventUI& event) override;
    void CreatePeer(ControlPeer* parentPeer) override;

    void SetTimerHandler(TimerHandler handler) { handler_ = std::move(handler); }
    bool StartTimer(unsigned id, unsigned elapseMs);
    void StopTimer(unsigned id);

    // The device page this item selects (the device object).
    CControlUI* GetDevice() const { return device_; }
    void SetDevice(CControlUI* device) { device_ = device; }

    bool IsOptionVisible() const { return optionVisible_; }
    // Sets the flag and shows or hides the item itself.
    void SetOptionVisible(bool visible);

    int GetPowerIndex() const { return powerIndex_; }
    void SetPowerIndex(int index) { powerIndex_ = index; }
    const std::string& GetPowerLayoutName() const { return powerLayoutName_; }
    void SetPowerLayoutName(std::string name) { powerLayoutName_ = std::move(name); }
    int GetPageIndex() const { return pageIndex_; }
    void SetPageIndex(int index) { pageIndex_ = index; }
    int GetDeviceRow() const { return deviceRow_; }
    void SetDeviceRow(int row) { deviceRow_ = row; }

    void SetIconKind(int selectorKind, int variant);
    int IconKind() const { return iconKind_; }
    int IconVariant() const { return iconVariant_; }
    const DeviceIconSet& Icons() const { return icons_; }

    int OfflineCount() const { return offlineCount_; }
    // Counts one failed online check; wraps to 0 after 19.
    void CountOffline() { offlineCount_ = offlineCount_ >= 19 ? 0 : offlineCount_ + 1; }
    void ResetOffline() { offlineCount_ = 0; }

    // The "device_select" option and the synchronised-lighting option.
    bool IsSelected() const;
    void Select(bool selected);
    bool IsSynchroSelected() const;
    void SetSynchroSelected(bool selected);
    void SetOptionGroup(const std::string& group);
    void SetNameText(const std::string& key);

private:
    COptionUI* Part(const char* name) const;
    void ApplyIcons();

    TimerHandler handler_;
    CControlUI* device_ = nullptr;
    bool optionVisible_ = true;
    int powerIndex_ = -1;
    std::string powerLayoutName_;
    int pageIndex_ = -1;
    int deviceRow_ = -1;
    int iconKind_ = 0;
    int iconVariant_ = 0;
    DeviceIconSet icons_ = DeviceIconSetFor(0, 0);
    int offlineCount_ = 0;
    unsigned firing_ = 0;   // timer whose handler runs
    bool rearmed_ = false;  // that handler started it again
};

}  // namespace quorix
