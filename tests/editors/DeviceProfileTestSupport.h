#pragma once
// The profile bar tests: a device of a kind on a plugged simulator product with its own data
// folder, its page holding a profile bar built from the skin, and recorded dialogs.

#include "devices/ZentraKeyboardDevice.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/ZentraMousePadDevice.h"
#include "devices/ZentraDO6533Device.h"
#include "editors/profile/DeviceProfileUI.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/platform/NoFileWrites.h"
#include "tests/platform/TempFolder.h"
#include "profiles/JsonFile.h"
#include "sim/SimBackend.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace quorix::profiletest {

using editortest::EnsureUi;

inline std::string SourcePath(const std::string& relative) { return std::string(QUORIX_SOURCE_DIR) + "/" + relative; }

using quorix::testing::TempFolder;

// What the bar showed and what the tests answer.
struct DialogLog {
    std::vector<std::string> messages;  // texts shown, in order
    int answer = 1;                     // to every confirmation
    std::optional<std::string> openPath, savePath;
    std::string offeredName;            // the save dialog's default name
};

inline ProfileDialogs Recording(DialogLog& log) {
    ProfileDialogs d;
    d.message = [&log](WindowHandle, int, const std::string& text, bool, int buttons) {
        log.messages.push_back(text);
        return buttons ? log.answer : 1;
    };
    d.openFile = [&log](WindowHandle, const std::string&, const std::string&) { return log.openPath; };
    d.saveFile = [&log](WindowHandle, const std::string&, const std::string&, const std::string& name) {
        log.offeredName = name;
        return log.savePath;
    };
    return d;
}

// A device page with its profile bar, as the page set-up makes it.
struct ProfilePage {
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    TempFolder user;
    std::unique_ptr<CZentraUSBDevice> device;
    CDeviceProfileUI* bar = nullptr;  // owned by the page
    DialogLog log;
    SimProduct product = SimProduct::KeyboardWired;
    SimModel model = SimModel::Keyboard;

    // kind: 1 keyboard, 2 mouse, 3 pad, 7 headset.
    explicit ProfilePage(int kind, bool connect = true, const std::string& folderName = "model") {
        EnsureUi();
        CResourceManager::GetInstance().SetResourcePath(SourcePath("skin/"));
        int row = 1;
        DeviceKind deviceKind = DeviceKind::KeyboardWired;
        switch (kind) {
            case 1: device = std::make_unique<CZentraKeyboardDevice>(sim); break;
            case 2:
                row = 0, product = SimProduct::MouseWired, model = SimModel::Mouse, deviceKind = DeviceKind::MouseWired;
                device = std::make_unique<CZentraMouseDevice>(sim);
                break;
            case 3:
                row = 2, product = SimProduct::MousePad, model = SimModel::MousePad, deviceKind = DeviceKind::MousePad;
                device = std::make_unique<CZentraMousePadDevice>(sim);
                break;
            default:
                row = 3, product = SimProduct::Headset, model = SimModel::Headset, deviceKind = DeviceKind::Headset;
                device = std::make_unique<CZentraDO6533Device>(sim);
                break;
        }
        sim->Plug(product);
        EXPECT_TRUE(device->ApplyPageRow(row));
        DeviceSlot slot;
        slot.kind = uint16_t(deviceKind);
        device->BindSlot(slot);
        device->SetFolders(SourcePath("DefaultData/"), user.Path());
        device->SetDeviceFolderName(folderName);
        if (connect) {
            DeviceLink& link = device->CommandLink();
            EXPECT_EQ(link.ChannelA().Open(SimBackend::CommandPath(product), true, true, true, false), 1);
            link.SetConnectionType(1);
            link.SetOpen(true);
            if (auto* kb = dynamic_cast<CZentraKeyboardDevice*>(device.get())) {
                EXPECT_EQ(kb->ReadDeviceTables(), 1);
            }
        }
    }
    ~ProfilePage() {
        if (device) device->StopAllThreads();
    }

    std::string Folder() const { return device->GetUserDataFolder(); }

    // Builds the bar into the page and sets it up as the device does.
    CDeviceProfileUI& SetUp() {
        auto* made = new CDeviceProfileUI;
        EXPECT_TRUE(made->BuildFromSkin());
        made->SetDialogs(Recording(log));
        device->Add(made);
        bar = made;
        bar->SetDeviceKind(device->GetKind());
        bar->SetPaths(Folder(), device->DefaultProfilePath());
        bar->LoadProfileList();
        bar->SelectTab(1);
        device->SetProfileId(bar->GetCurrentProfileUUID());
        device->LoadProfile();
        return *bar;
    }

    CComboUI* Combo() const { return dynamic_cast<CComboUI*>(bar->FindControl("device_profile_combo")); }
    std::vector<std::string> ComboTexts() const {
        std::vector<std::string> texts;
        if (CComboUI* c = Combo()) {
            for (int i = 0; i < c->GetCount(); ++i) texts.push_back(c->GetItemAt(i)->GetTextKey());
        }
        return texts;
    }
    // A click on a bar control, passed on by the device page as the main window routes it.
    void Click(const std::string& name) {
        CControlUI* c = bar->FindControl(name);
        ASSERT_NE(c, nullptr) << name;
        TNotifyUI msg{"click", c, 0, 0};
        device->Notify(msg);
        Settle();
    }
    // What the window does next: the device's jobs finish and their results are shown.
    void Settle() {
        ASSERT_TRUE(device->WorkQueue().WaitIdle());
        device->WorkQueue().DeliverResults();
    }
    // The user picks element `index`; the settled selection arrives (timer 1055).
    void Choose(int index) {
        ASSERT_NE(Combo(), nullptr);
        Combo()->SelectItem(index, false, false);
        TNotifyUI msg{"itemselect", Combo(), 0, 0};
        device->Notify(msg);
        Settle();
    }
    Json::Value StoredList() const { return ReadJsonValue(Folder() + "ProfileList.ini"); }
    std::string ProfileFile(int index) const { return bar->GetProfileFilePath(index); }
};

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string bytes;
        ReadRegularFile(entry.path().string(), bytes);
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

using quorix::testing::NoFileWrites;

}  // namespace quorix::profiletest
