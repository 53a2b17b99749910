/*
 * Registers the headset controls and the update-info list item, then a placeholder container for
 * each listed class name the factory does not know yet. This lets description files naming those
 * classes build.
 */
#include "app/ControlRegistration.h"

#include "app/UpdateInfoListItemUI.h"
#include "editors/headset/Voice6533ControlUI.h"
#include "ui/ControlFactory.h"

namespace quorix {

void RegisterProgramControls() {
    RegisterHeadsetControls();
    CControlFactory& factory = CControlFactory::GetInstance();
    if (!factory.IsRegistered("CUpdateInfoListItemUI")) RegisterUpdateInfoListItem();
    for (const char* name : kProgramControlClasses) {
        if (factory.IsRegistered(name)) continue;
        std::string className = name;
        factory.RegistControl(className, [className] { return new CPlaceholderControlUI(className); });
    }
}

}  // namespace quorix
