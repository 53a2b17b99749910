#include "app/ProgramControlClasses.h"

#include "app/DeviceManager.h"
#include "ui/ControlFactory.h"
#include "ui/program/ProgramControls.h"

namespace quorix {

void RegisterProgramControlClasses() {
    RegisterProgramUiControls();
    CControlFactory& factory = CControlFactory::GetInstance();
    for (const char* name : {"ZentraKeyboardDevice", "ZentraMouseDevice", "ZentraMousePadDevice", "ZentraDO6533Device"})
        factory.RegistControl(std::string("C") + name, [name] { return CreateDeviceManagerControl(name); });
}

}  // namespace quorix
