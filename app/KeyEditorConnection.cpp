#include "app/KeyEditorConnection.h"

#include "app/MainWnd.h"
#include "app/MsgWnd.h"
#include "app/RegisteredMessages.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/KeySetControlUI.h"
#include "editors/macro/MacroControlUI.h"
#include "editors/hook/DeviceHook.h"
#include "ui/ResourceManager.h"

#include <optional>

namespace quorix {

KeyEditorConnection::KeyEditorConnection(CMainWnd& window) {
    CDeviceHook& hook = CDeviceHook::Instance();
    hook.SetMessageResolver([](std::string_view name) { return RegisterWindowMessage(name); });
    // The current device's editor captures; it ends capture itself once its key box cannot
    // be seen (editor closed, another page or device, window hidden or minimised).
    window.SetKeyCaptureHandler([&window](bool on) {
        CKeySetControlUI* editor = FindKeyEditor(window.Devices().GetCurrentDevice());
        if (on) {
            // Key capture takes the hook: a recording ends first, as by its stop button.
            for (const auto* list : {&window.Devices().Keyboards(), &window.Devices().Mice()})
                for (CZentraUSBDevice* d : *list)
                    if (CMacroControlUI* page = FindMacroPage(d)) page->StopRecording();
            if (editor) editor->StartCapture(window.GetHWND());
            return;
        }
        if (editor) editor->StopCapture();
        // A capture begun on a device that is no longer current ends as well; a recording stays.
        CDeviceHook& hook = CDeviceHook::Instance();
        if (hook.GetMode() == hook_mode::kSingleKey) hook.Uninstall();
    });
    window.SetHookMessageHandler([&window](unsigned msg, WParam wParam, LParam lParam) -> LResult {
        int mode = 0;
        bool mouse = false;
        if (lParam && MacroHookMessage(RegisteredMessageName(msg), mode, mouse)) {
            // A recording: the current keyboard's or mouse's macro page.
            CMacroControlUI* page = FindMacroPage(window.Devices().GetCurrentDevice());
            if (!page || !page->IsRecording()) return 0;
            if (mouse) page->OnMouseHook(mode, unsigned(wParam), *reinterpret_cast<const MouseHookRecord*>(lParam));
            else page->OnKeyboardHook(mode, unsigned(wParam), *reinterpret_cast<const KeyboardHookRecord*>(lParam));
            return 1;
        }
        if (msg != WM_HOOK_KEY_SINGLEKEY_MSG || !lParam) return 0;
        CKeySetControlUI* editor = FindKeyEditor(window.Devices().GetCurrentDevice());
        if (!editor || !editor->IsCapturing()) return 0;
        editor->OnCapturedKey(static_cast<unsigned>(wParam), *reinterpret_cast<const KeyboardHookRecord*>(lParam));
        return 1;
    });
}

KeyEditorConnection::~KeyEditorConnection() { CDeviceHook::Instance().Shutdown(); }

void RegisterKeyEditorControls() {
    RegisterEditorControls([](WindowHandle parent, const std::string& text) {
        ShowMessageBox(parent, std::nullopt, text, 96, CResourceManager::GetInstance().HasKey(text), 1);
    });
    RegisterMacroControls([](WindowHandle parent, const std::string& text, int buttons) {
        return ShowMessageBox(parent, std::nullopt, text, 96, CResourceManager::GetInstance().HasKey(text), buttons);
    });
}

}  // namespace quorix
