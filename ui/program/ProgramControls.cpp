/*
 * Adds the program's six custom controls to the control factory, each under its C++ class name
 * with a lambda that builds a new default-constructed instance, so the factory can create them by
 * those names.
 */
#include "ui/program/ProgramControls.h"

#include "ui/ControlFactory.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/DeviceOptionUI.h"
#include "ui/program/HandImgButtonUI.h"
#include "ui/program/MpDevicePowerUI.h"
#include "ui/program/SelectPanelUI.h"

namespace quorix {

void RegisterProgramUiControls() {
    CControlFactory& factory = CControlFactory::GetInstance();
    factory.RegistControl("CDeviceOptionUI", [] { return new CDeviceOptionUI; });
    factory.RegistControl("CMpDevicePowerUI", [] { return new CMpDevicePowerUI; });
    factory.RegistControl("CDeviceKeyButtonUI", [] { return new CDeviceKeyButtonUI; });
    factory.RegistControl("CSelectPanelUI", [] { return new CSelectPanelUI; });
    factory.RegistControl("CHandImgButtonUI", [] { return new CHandImgButtonUI; });
    factory.RegistControl("CHandImgSelectButtonUI", [] { return new CHandImgSelectButtonUI; });
}

}  // namespace quorix
