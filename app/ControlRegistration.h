#pragma once
// The program's own control classes, registered with the control factory by class name so
// that description files can name them. A class whose real control is not written yet is
// registered as a plain container that keeps its class name.

#include <array>
#include <string>

#include "ui/Container.h"

namespace quorix {

inline constexpr std::array<const char*, 24> kProgramControlClasses = {
    "CCircleProgressUI", "CChartViewUI", "CWndUI", "CSelectPanelUI", "CDeviceKeyButtonUI",
    "CCloudShareListItemUI", "CUpdateInfoListItemUI", "CDeviceOptionUI", "CMpDevicePowerUI",
    "CComboEditContainerElementUI", "CHandImgButtonUI", "CHandImgSelectButtonUI", "CRedioMacroButtonUI",
    "CAudioRecordUI", "CLightControlUI", "CMacroControlUI", "CKeySetControlUI", "CDeviceProfileUI",
    "CShootControlUI", "CMagicControlUI", "CVoice6533ControlUI", "CZentraUSBDevice", "CZentraMousePadDevice",
    "CZentraDO6533Device",
};

// Stands in for a control class that is not written yet.
class CPlaceholderControlUI : public CContainerUI {
public:
    explicit CPlaceholderControlUI(std::string className) : className_(std::move(className)) {}
    std::string GetClass() const override { return className_; }

private:
    std::string className_;
};

// Registers every class of the list, in order. Classes the factory already knows (a real
// control registered by its own code) are left as they are.
void RegisterProgramControls();

}  // namespace quorix
