#include "app/KeyEditorConnection.h"

#include "app/MainWnd.h"
#include "app/MsgWnd.h"
#include "app/RegisteredMessages.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/KeySetControlUI.h"
#include "editors/hook/DeviceHook.h"
#include "ui/ResourceManager.h"

#include <optional>

namespace quorix {

KeyEditorConnection::KeyEditorConnection(CMainWnd& window) {
    CDeviceHook& hook = CDeviceHook::Instance();
    hook.SetMessageResolver([](std::string_view name) { return RegisterWindowMessage(name); });
    window.SetKeyCaptureHandler([&window](bool on) {
        if (on) CDeviceHook::Instance().Install(window.GetHWND(), hook_mode::kSingleKey, true, true);
        else CDeviceHook::Instance().Uninstall();
    });
    window.SetHookMessageHandler([&window](unsigned msg, WParam wParam, LParam lParam) -> LResult {
        if (msg != WM_HOOK_KEY_SINGLEKEY_MSG || !lParam) return 0;
        CKeySetControlUI* editor = FindKeyEditor(window.Devices().GetCurrentDevice());
        if (!editor) return 0;
        editor->OnCapturedKey(static_cast<unsigned>(wParam), *reinterpret_cast<const KeyboardHookRecord*>(lParam));
        return 1;
    });
}

KeyEditorConnection::~KeyEditorConnection() { CDeviceHook::Instance().Shutdown(); }

void RegisterKeyEditorControls() {
    RegisterEditorControls([](WindowHandle parent, const std::string& text) {
        ShowMessageBox(parent, std::nullopt, text, 96, CResourceManager::GetInstance().HasKey(text), 1);
    });
}

}  // namespace quorix
