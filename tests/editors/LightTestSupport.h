#pragma once
// Helpers for the lighting editor tests: the toolkit pointed at the skin folder, a lighting
// panel built from its skin, notifications as the toolkit sends them, and devices of each
// kind bound to a simulator.

#include "devices/ZentraKeyboardDevice.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/ZentraMousePadDevice.h"
#include "devices/ZentraDO6533Device.h"
#include "editors/light/LightControlUI.h"
#include "sim/SimBackend.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace quorix::lighttest {

using editortest::EnsureUi;

inline std::string SkinFolder() { return std::string(QUORIX_SOURCE_DIR) + "/skin/"; }
inline std::string DefaultDataFolder() { return std::string(QUORIX_SOURCE_DIR) + "/DefaultData/"; }

inline void UseSkin() {
    EnsureUi();
    CResourceManager::GetInstance().SetResourcePath(SkinFolder());
}

using quorix::testing::TempFolder;

// A lighting panel built from its skin, of the given kind.
inline std::unique_ptr<CLightControlUI> MakePanel(int kind) {
    UseSkin();
    auto panel = std::make_unique<CLightControlUI>();
    EXPECT_TRUE(panel->BuildFromSkin());
    panel->SetDeviceKind(kind);
    return panel;
}

// Sends a notification as the toolkit would, to the panel as the device's page handler.
inline void Send(CLightControlUI& panel, const std::string& name, const std::string& type, WParam w = 0) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = panel.FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << name;
    msg.wParam = w;
    panel.Notify(msg);
}

inline void SetText(CLightControlUI& panel, const std::string& name, const std::string& text) {
    CControlUI* c = panel.FindControl(name);
    ASSERT_NE(c, nullptr) << name;
    c->SetText(text);
}

inline std::string Text(CLightControlUI& panel, const std::string& name) {
    CControlUI* c = panel.FindControl(name);
    return c ? c->GetText() : "<missing>";
}

inline bool Selected(CLightControlUI& panel, const std::string& name) {
    auto* o = dynamic_cast<COptionUI*>(panel.FindControl(name));
    return o && o->IsSelected();
}

inline std::unique_ptr<CZentraUSBDevice> MakeDeviceOfKind(int kind, const std::shared_ptr<SimBackend>& sim) {
    switch (kind) {
        case light_kind::kKeyboard: return std::make_unique<CZentraKeyboardDevice>(sim);
        case light_kind::kMouse: return std::make_unique<CZentraMouseDevice>(sim);
        case light_kind::kMousePad: return std::make_unique<CZentraMousePadDevice>(sim);
        default: return std::make_unique<CZentraDO6533Device>(sim);
    }
}

// A device of a lighting kind on a plugged simulator product, its command link open, its
// folders in a temporary folder.
struct SimDevice {
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    TempFolder user;
    std::unique_ptr<CZentraUSBDevice> device;
    SimModel model = SimModel::Keyboard;
    SimProduct product = SimProduct::KeyboardWired;

    explicit SimDevice(int kind) {
        int row = 1;
        DeviceKind deviceKind = DeviceKind::KeyboardWired;
        switch (kind) {
            case light_kind::kKeyboard: break;
            case light_kind::kMouse:
                row = 0, product = SimProduct::MouseWired, model = SimModel::Mouse, deviceKind = DeviceKind::MouseWired;
                break;
            case light_kind::kMousePad:
                row = 2, product = SimProduct::MousePad, model = SimModel::MousePad, deviceKind = DeviceKind::MousePad;
                break;
            default:
                row = 3, product = SimProduct::Headset, model = SimModel::Headset, deviceKind = DeviceKind::Headset;
                break;
        }
        sim->Plug(product);
        device = MakeDeviceOfKind(kind, sim);
        EXPECT_TRUE(device->ApplyPageRow(row));
        DeviceSlot slot;
        slot.kind = uint16_t(deviceKind);
        device->BindSlot(slot);
        device->SetFolders(DefaultDataFolder(), user.Path());
        device->SetDeviceFolderName("light-test");
        DeviceLink& link = device->CommandLink();
        EXPECT_EQ(link.ChannelA().Open(SimBackend::CommandPath(product), true, true, true, false), 1);
        link.SetConnectionType(1);
        link.SetOpen(true);
        device->LoadProfile();
    }
    ~SimDevice() {
        if (device) device->StopAllThreads();
    }
};

}  // namespace quorix::lighttest
