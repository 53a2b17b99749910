#include "app/ControlRegistration.h"

#include "editors/headset/Voice6533ControlUI.h"
#include "ui/ControlFactory.h"

namespace quorix {

void RegisterProgramControls() {
    RegisterHeadsetControls();
    CControlFactory& factory = CControlFactory::GetInstance();
    for (const char* name : kProgramControlClasses) {
        if (factory.IsRegistered(name)) continue;
        std::string className = name;
        factory.RegistControl(className, [className] { return new CPlaceholderControlUI(className); });
    }
}

}  // namespace quorix
