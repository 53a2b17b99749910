// The main window's side of the settings window: opening it (one at a time, modal, its handle
// recorded), the update entries it lists, and the language switch it asks for.

#include "app/AboutWnd.h"
#include "app/Folders.h"
#include "app/LanguageSetting.h"
#include "app/MainWnd.h"
#include "app/SetWnd.h"
#include "app/UpdateTimeFile.h"
#include "devices/ZentraUSBDevice.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

namespace quorix {

void CMainWnd::ApplyLanguage() { ApplyLanguage(ReadLanguageIndex(), false); }

bool CMainWnd::ApplyLanguage(int32_t index, bool store) {
    if (languageSet_ && index == languageIndex_) return false;
    const std::vector<LanguageEntry> entries = ReadLanguageConfig(GetDefaultDataFolder() + "Language.config");
    // An index the list does not have gives empty names: the toolkit keeps its texts.
    const LanguageEntry entry = index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)] : LanguageEntry{};
    // Every open window takes the language's face (the device pages live in the main window).
    const std::string face = UiFontFaceFor(entry);
    if (!languageSet_ || face != fontFace_) {
        for (CPaintManagerUI* pm : CPaintManagerUI::Managers()) RebuildUiFonts(*pm, face);
        fontFace_ = face;
    }
    languageIndex_ = index;
    languageSet_ = true;
    CResourceManager& resources = CResourceManager::GetInstance();
    resources.SetLanguage(entry.name);
    if (!entry.file.empty() && resources.LoadLanguage(entry.file)) resources.ReloadText();
    // At start the index came from the settings (or the locale): nothing new to store.
    if (store && entry.hasId) StoreLanguageId(entry.id);
    if (CControlUI* root = m_pm.GetRoot()) root->Invalidate();
    for (WindowHandle child : {settingsWindow_, aboutWindow_})
        if (child != kNoWindow && IsWindow(child)) SendMessage(child, kLanguageChangedMsg, 0, 0);
    m_pm.Relayout();
    return true;
}

std::vector<UpdateEntry> CMainWnd::BuildUpdateEntries() const {
    std::vector<ConnectedFirmware> connected;
    for (const auto* list : {&devices_.Mice(), &devices_.Keyboards()}) {
        for (CZentraUSBDevice* d : *list) {
            DeviceLink& link = d->CommandLink();
            if (!link.IsOpen()) continue;
            // The version the device reports over USB for its open command channel.
            const HidAttributes attributes = (link.IsReceiver() ? link.ChannelB() : link.ChannelA()).Attributes();
            connected.push_back({d->GetKind(), attributes.versionNumber, attributes.productId});
        }
    }
    return quorix::BuildUpdateEntries(connected, ProgramVersionNumber());
}

void CMainWnd::OpenSettingsWindow(bool centred) {
    if (settingsWindow_ != kNoWindow && IsWindow(settingsWindow_)) return;
    SetWndParams params;
    params.mainWindow = GetHWND();
    params.ownerRect = GetWindowRect();
    params.dpi = dpi_;
    params.languageIndex = languageSet_ ? languageIndex_ : 0;
    params.languageConfigPath = GetDefaultDataFolder() + "Language.config";
    params.updateTimePath = GetUserDataFolder() + kUpdateTimeFileName;
    params.updateDataFolder = GetUpdateDataFolder();
    params.fontFace = fontFace_;
    params.entries = BuildUpdateEntries();
    params.updaterPresent = [bus = bus_] { return bus.FindWindow(kFirmwareUpdaterTitle); };
    // Modal: returns once the window is closed; the handle is recorded meanwhile.
    ShowSetWindow(std::move(params), centred, settingsWindow_);
}

}  // namespace quorix
