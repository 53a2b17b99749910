/*
 * Registers the shared UI controls and then each editor's controls. The profile and shooting
 * editors are given their ways to show a message through ShowMessageBox, and the four device
 * controls are registered by name.
 */
#include "app/ProgramControlClasses.h"

#include <optional>
#include <string>
#include <utility>

#include "app/DeviceManager.h"
#include "app/MainWndScreenPage.h"
#include "app/MsgWnd.h"
#include "editors/audio/AudioRecordUI.h"
#include "editors/light/LightControlUI.h"
#include "editors/profile/DeviceProfileUI.h"
#include "editors/recoil/ShootControlUI.h"
#include "ui/ControlFactory.h"
#include "ui/program/ProgramControls.h"
#include "ui/ResourceManager.h"

namespace quorix {

void RegisterProgramControlClasses() {
    RegisterProgramUiControls();
    RegisterDeviceProfileControl();
    // The profile bar asks and tells through the program's message window.
    ProfileDialogs profileDialogs;
    profileDialogs.message = [](WindowHandle parent, int dpi, const std::string& text, bool isKey, int buttons) {
        return ShowMessageBox(parent, std::nullopt, text, dpi, isKey, buttons);
    };
    SetProfileDialogs(std::move(profileDialogs));
    RegisterLightControl();
    RegisterAudioControls();
    RegisterShootControl([](WindowHandle parent, const std::string& text) {
        // Shows the confirm button only, at 96 DPI; the text is looked up as a language key only
        // when the resource manager has that key, and is shown as it is otherwise.
        ShowMessageBox(parent, std::nullopt, text, 96, CResourceManager::GetInstance().HasKey(text), 0);
    });
    RegisterScreenPageControls();
    CControlFactory& factory = CControlFactory::GetInstance();
    // Each class is registered as "C" plus the device name; the lambda keeps the literal's
    // pointer, which stays valid for the whole program.
    for (const char* name : {"ZentraKeyboardDevice", "ZentraMouseDevice", "ZentraMousePadDevice", "ZentraDO6533Device"})
        factory.RegistControl(std::string("C") + name, [name] { return CreateDeviceManagerControl(name); });
}

}  // namespace quorix
