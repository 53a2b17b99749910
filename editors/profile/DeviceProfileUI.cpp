/*
 * Runs a device page's profile bar: a combo of the device's profiles backed by a CProfileList, a
 * name edit, action buttons and a fold-out action menu. LoadProfileList must run first; it
 * registers with the device, adapts the tabs to the device kind and creates the list, and until
 * then every action does nothing or fails. Each action calls the list, then rebuilds the combo
 * from the list's current index, so combo indexes stay list indexes, and reports any status that
 * has a message text. Switching, deleting or resetting a profile pushes it to the device, which
 * reports the write's result later through a callback.
 */
#include "editors/profile/DeviceProfileUI.h"

#include <algorithm>
#include <utility>

#include "devices/ZentraUSBDevice.h"
#include "editors/KeyTables.h"
#include "platform/DebugSink.h"
#include "ui/Application.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/FileDialog.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

namespace quorix {

namespace {

constexpr const char* kCombo = "device_profile_combo";
constexpr const char* kNameEdit = "device_profile_name_edit";
constexpr const char* kMenu = "profile_menu_layout";
constexpr int kElementHeight = 30;

// Process-wide dialogs set by SetProfileDialogs; the function-local static is built on first use.
ProfileDialogs& InstalledDialogs() {
    static ProfileDialogs dialogs;
    return dialogs;
}

// Fills what the program did not install: the desktop's file dialogs; no message window.
ProfileDialogs Completed(ProfileDialogs dialogs) {
    // Without a message window the text only reaches the debug output, and every question reads as
    // answer 0.
    if (!dialogs.message) {
        dialogs.message = [](WindowHandle, int, const std::string& text, bool, int) {
            DebugOutput("profile message without a message window: " + text);
            return 0;
        };
    }
    if (!dialogs.openFile) dialogs.openFile = ShowOpenFileDialog;
    if (!dialogs.saveFile) dialogs.saveFile = ShowSaveFileDialog;
    return dialogs;
}

bool IsMacroType(uint8_t type) {
    return type == uint8_t(AssignType::MacroRepeatMode) || type == uint8_t(AssignType::MacroRepeatCount);
}

// Which tabs a kind hides (or shows); everything else is left as the skin has it.
struct TabRule {
    int kind;
    bool hideCursor, hideMacro, hideSystem, hideKey, showHeadset;
};
// Kinds not listed keep every tab as the skin has it. Only kind 7 shows anything: the three
// headset tabs.
constexpr TabRule kTabRules[] = {
    {1, true, false, false, false, false},  {3, true, true, true, true, false}, {4, true, true, false, true, false},
    {5, true, true, true, true, false},     {7, true, true, true, true, true},
};

// The receiver product of a keyboard is a keyboard too.
int TabKind(int kind) {
    // Only the keyboard receiver is remapped; every other kind looks up its own rule.
    return kind == int(DeviceKind::KeyboardReceiver) ? int(DeviceKind::KeyboardWired) : kind;
}

bool IsMouseKind(int kind) {
    return kind == int(DeviceKind::MouseWired) || kind == int(DeviceKind::MouseReceiver);
}

// "%d" in a translated text replaced by n (the text is never used as a format).
std::string WithNumber(std::string text, int n) {
    // Only the first "%d" is replaced. Example: "Copied %d" with n 3 gives "Copied 3", and "Done"
    // with n 3 gives "Done (3)".
    const size_t at = text.find("%d");
    if (at == std::string::npos) return text + " (" + std::to_string(n) + ")";
    return text.replace(at, 2, std::to_string(n));
}

// A file name offered for an export: the profile's name without folder separators.
std::string ExportFileName(std::string name) {
    // Example: "a/b\c" becomes "a_b_c.json".
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name + ".json";
}

}  // namespace

void SetProfileDialogs(ProfileDialogs dialogs) {
    InstalledDialogs() = std::move(dialogs);
}

void ResetProfileDialogs() {
    // An empty set makes Completed supply the fallbacks again.
    InstalledDialogs() = ProfileDialogs{};
}

// Works on a copy. An entry whose current assignment is a macro takes its defaults, or an empty
// assignment when the defaults are a macro too; the entry's own key code is kept either way.
std::vector<KeyListEntry> KeyListWithoutMacros(const std::vector<KeyListEntry>& keys) {
    std::vector<KeyListEntry> out = keys;
    for (KeyListEntry& entry : out) {
        if (!IsMacroType(entry.current.type)) continue;
        const uint16_t key = entry.current.key;
        entry.current = IsMacroType(entry.defaults.type) ? KeyAssignment{} : entry.defaults;
        entry.current.key = key;
    }
    return out;
}

// ---- construction ----

CDeviceProfileUI::CDeviceProfileUI() = default;

CDeviceProfileUI::~CDeviceProfileUI() {
    // While the device page itself is being destroyed the device is no device any more and
    // is not found, so only a live device is told.
    if (registeredWith_ && Device() == registeredWith_) {
        // ForgetOwner covers the profile writes that ApplyToDevice submits with this page as
        // owner; their callbacks use this page.
        registeredWith_->RemovePageHandler(this);
        registeredWith_->WorkQueue().ForgetOwner(this);
    }
}

// Runs once; the page takes the skin root's fixed height, and the name cache is emptied so later
// lookups search the new children.
bool CDeviceProfileUI::BuildFromSkin() {
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kDeviceProfileSkin);
    if (!root) {
        DebugOutput("DeviceProfile skin: " + builder.error());
        return false;
    }
    Add(root);
    SetFixedHeight(root->GetFixedHeight());
    built_ = true;
    controls_.clear();
    return true;
}

CZentraUSBDevice* CDeviceProfileUI::Device() const {
    // The nearest ancestor that is a device; null while the page is not inside one.
    for (CControlUI* up = GetParent(); up; up = up->GetParent()) {
        if (auto* device = dynamic_cast<CZentraUSBDevice*>(up)) return device;
    }
    return nullptr;
}

// Only hits are cached; a name not found is searched again on its next use.
CControlUI* CDeviceProfileUI::Find(const std::string& name) {
    auto it = controls_.find(name);
    if (it != controls_.end()) return it->second;
    CControlUI* control = FindControl(name);
    if (control) controls_.emplace(name, control);
    return control;
}

CComboUI* CDeviceProfileUI::Combo() {
    return dynamic_cast<CComboUI*>(Find(kCombo));
}

ProfileDialogs CDeviceProfileUI::Dialogs() const {
    // Per-page dialogs win over the installed ones; Completed fills any gaps on every call.
    return Completed(dialogs_ ? *dialogs_ : InstalledDialogs());
}

WindowHandle CDeviceProfileUI::Window() const {
    return GetManager() ? GetManager()->GetWindow() : kNoWindow;
}

int CDeviceProfileUI::Message(const std::string& text, bool textIsKey, int buttons) {
    // 96 DPI stands in when the page has no manager.
    const int dpi = GetManager() ? GetManager()->GetDPI() : 96;
    return Dialogs().message(Window(), dpi, text, textIsKey, buttons);
}

ProfileListStatus CDeviceProfileUI::Report(ProfileListStatus status) {
    const char* key = ProfileListStatusMessage(status);
    // An empty key means the status has no text to show; the status is returned unchanged so
    // callers can return it directly.
    if (*key) Message(key, true, 0);
    return status;
}

// ---- page set-up ----

void CDeviceProfileUI::SetDeviceKind(int kind) {
    kind_ = kind;
}

void CDeviceProfileUI::SetPaths(const std::string& folder, const std::string& defaultProfilePath) {
    folder_ = folder;
    defaultProfilePath_ = defaultProfilePath;
}

void CDeviceProfileUI::LoadProfileList() {
    // Registers once per device; moving under another device unregisters from the old one first.
    if (CZentraUSBDevice* device = Device(); device && device != registeredWith_) {
        if (registeredWith_) registeredWith_->RemovePageHandler(this);
        device->AddPageHandler(this);
        registeredWith_ = device;
    }
    AdaptTabs();
    // Without a folder no list is made, so the actions return ListUnreadable and the buttons are
    // ignored.
    if (folder_.empty()) return;
    list_ = std::make_unique<CProfileList>(folder_, defaultProfilePath_, kind_);
    // A failed load is only logged; the combo still shows whatever the list holds.
    if (!list_->Load()) DebugOutput("profile list could be neither read nor written in " + folder_);
    FillCombo(list_->CurrentIndex());
    ShowSelectedName();
}

void CDeviceProfileUI::AdaptTabs() {
    const int kind = TabKind(kind_);
    // Only rules for the mapped kind apply, and they only hide tabs, except for the headset tabs
    // of kind 7.
    for (const TabRule& rule : kTabRules) {
        if (rule.kind != kind) continue;
        auto hide = [&](const char* name, bool hidden) {
            if (!hidden) return;
            if (CControlUI* c = Find(name)) c->SetVisible(false);
        };
        hide("cursor_Op_tab", rule.hideCursor);
        hide("macro_Op_tab", rule.hideMacro);
        hide("system_Op_tab", rule.hideSystem);
        hide("key_Op_tab", rule.hideKey);
        if (rule.showHeadset) {
            for (const char* name : {"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"})
                if (CControlUI* c = Find(name)) c->SetVisible(true);
        }
    }
}

// Nothing changes unless all nine tabs are found. An n from 1 to 9 selects only tab n-1; any other
// n deselects the first seven and leaves the last two as they are.
void CDeviceProfileUI::SelectTab(int n) {
    COptionUI* tabs[9] = {};
    for (int i = 0; i < 9; ++i) {
        tabs[i] = dynamic_cast<COptionUI*>(Find(kProfileTabNames[i]));
        if (!tabs[i]) return;
    }
    if (n >= 1 && n <= 9) {
        for (int i = 0; i < 9; ++i) tabs[i]->Selected(i == n - 1, false);
    } else {
        for (int i = 0; i < 7; ++i) tabs[i]->Selected(false, false);
    }
}

std::string CDeviceProfileUI::GetCurrentProfileUUID() {
    return list_ ? list_->CurrentProfileUUID() : std::string();
}

// ---- combo and name ----

void CDeviceProfileUI::FillCombo(int index) {
    CComboUI* combo = Combo();
    if (!combo || !list_) return;
    // Elements are added in the list's order, which keeps combo index equal to list index.
    combo->RemoveAll();
    for (const ProfileListEntry& entry : list_->Entries()) {
        auto* element = new CListLabelElementUI;
        element->SetFixedHeight(kElementHeight);
        element->SetText(entry.name);
        element->SetUserData(entry.name);
        combo->Add(element);
    }
    combo->SelectItem(index, false, false);
}

void CDeviceProfileUI::ShowSelectedName() {
    // With no list or no current profile the edit and tooltip are cleared.
    const int index = list_ ? list_->CurrentIndex() : -1;
    const std::string name = index >= 0 ? list_->Entries()[size_t(index)].name : std::string();
    SetNameEditText(name);
    if (CComboUI* combo = Combo()) combo->SetToolTip(name);
}

int CDeviceProfileUI::GetSelectedIndex() {
    CComboUI* combo = Combo();
    return combo ? combo->GetCurSel() : -1;
}

bool CDeviceProfileUI::SelectProfile(int index, bool trigger) {
    // An out-of-range index changes nothing.
    if (!list_ || index < 0 || index >= int(list_->Entries().size())) return false;
    const int old = GetSelectedIndex();
    const ProfileListStatus status = list_->Select(index);
    FillCombo(list_->CurrentIndex());
    ShowSelectedName();
    // On failure the combo shows the list's current entry again and the status is reported.
    if (status != ProfileListStatus::Ok) {
        Report(status);
        return false;
    }
    // The notification reaches Notify, whose ApplySelection calls this method with trigger false,
    // so it does not loop.
    if (trigger && GetManager() && Combo()) GetManager()->SendNotify(Combo(), "itemselect", WParam(list_->CurrentIndex()), old);
    return true;
}

std::string CDeviceProfileUI::GetNameEditText() {
    CControlUI* edit = Find(kNameEdit);
    return edit ? edit->GetTextKey() : std::string();
}

void CDeviceProfileUI::SetNameEditText(const std::string& text) {
    if (CControlUI* edit = Find(kNameEdit)) {
        edit->SetText(text);
        edit->SetToolTip(text);
    }
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
    CControlUI* menu = Find(kMenu);
    // Returning when the menu already has the wanted state makes each change of height happen once
    // per toggle.
    if (!menu || menu->IsVisible() == show) return;
    menu->SetVisible(show);
    // The bar (and the page's place for it) holds the actions' row only while it shows, so the
    // panels below have that room otherwise.
    auto* root = GetCount() > 0 ? GetItemAt(0)->AsContainer() : nullptr;
    if (!root) return;
    // Example: a menu 40 high with child padding 5 adds 45 to the host, the root and this page
    // when shown, and takes 45 off each when hidden.
    const int row = (menu->GetFixedHeight() + root->GetChildPadding()) * (show ? 1 : -1);
    CControlUI* host = GetParent();
    // The host only changes when its height was exactly this page's, so a host sized otherwise is
    // left alone.
    if (host && host->GetFixedHeight() == GetFixedHeight()) host->SetFixedHeight(host->GetFixedHeight() + row);
    root->SetFixedHeight(root->GetFixedHeight() + row);
    SetFixedHeight(GetFixedHeight() + row);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
    CControlUI* menu = Find(kMenu);
    return menu && menu->IsVisible();
}

int CDeviceProfileUI::ReadProfileCount() {
    if (!list_) return 0;
    // Re-reads the list from disk; a failed read is not reported here.
    list_->Load();
    // The combo shows what was just read, so its indexes stay the list's.
    FillCombo(list_->CurrentIndex());
    ShowSelectedName();
    return int(list_->Entries().size());
}

std::string CDeviceProfileUI::GetProfileFilePath(int index) {
    if (!list_ || index < 0 || index >= int(list_->Entries().size())) return {};
    return list_->ProfilePath(list_->Entries()[size_t(index)].uuid);
}

// ---- actions ----

ProfileListStatus CDeviceProfileUI::AddProfile() {
    // ListUnreadable here means LoadProfileList never made a list.
    if (!list_) return ProfileListStatus::ListUnreadable;
    const ProfileListStatus status = list_->Add();
    // The selection stays where it was; a failure leaves the combo as the disk has it.
    FillCombo(list_->CurrentIndex());
    return Report(status);
}

ProfileListStatus CDeviceProfileUI::CopyProfile() {
    if (!list_) return ProfileListStatus::ListUnreadable;
    const int index = GetSelectedIndex();
    if (index < 0) return ProfileListStatus::NoSuchProfile;
    const ProfileListStatus status = list_->Copy(index);
    FillCombo(list_->CurrentIndex());
    return Report(status);
}

ProfileListStatus CDeviceProfileUI::DeleteProfile() {
    if (!list_) return ProfileListStatus::ListUnreadable;
    const int index = GetSelectedIndex();
    if (index < 0) return ProfileListStatus::NoSuchProfile;
    const ProfileListStatus status = list_->Delete(index);
    FillCombo(list_->CurrentIndex());
    ShowSelectedName();
    if (status != ProfileListStatus::Ok) return Report(status);
    // The list no longer names the deleted file: switch the device before it saves again.
    ApplyToDevice();
    return status;
}

ProfileListStatus CDeviceProfileUI::ResetProfile() {
    if (!list_) return ProfileListStatus::ListUnreadable;
    const ProfileListStatus status = list_->Reset(list_->CurrentIndex());
    FillCombo(list_->CurrentIndex());
    ShowSelectedName();
    if (status != ProfileListStatus::Ok) return Report(status);
    ApplyToDevice();
    return status;
}

// Returns 1 when renamed, 0 when the name is taken, 2 for a blank name, and -1 for anything else
// or without a list.
int CDeviceProfileUI::RenameProfile(const std::string& name) {
    if (!list_) return -1;
    const int index = GetSelectedIndex();
    // The uuid is read before the rename so that IndexOf can find the renamed entry wherever the
    // rename left it.
    const std::string uuid =
        index >= 0 && index < int(list_->Entries().size()) ? list_->Entries()[size_t(index)].uuid : std::string();
    const ProfileListStatus status = list_->Rename(index, name);
    const int renamed = list_->IndexOf(uuid);
    if (status == ProfileListStatus::Ok && renamed >= 0) {
        // The combo keeps the element the user renamed selected.
        FillCombo(renamed);
        SetNameEditText(list_->Entries()[size_t(renamed)].name);
        if (CComboUI* combo = Combo()) combo->SetToolTip(GetNameEditText());
        return 1;
    }
    FillCombo(list_->CurrentIndex());
    Report(status);
    switch (status) {
        case ProfileListStatus::NameTaken: return 0;
        case ProfileListStatus::BlankName: return 2;
        default: return -1;
    }
}

ProfileListStatus CDeviceProfileUI::ImportProfile(const std::string& path) {
    if (!list_) return ProfileListStatus::ListUnreadable;
    const ProfileListStatus status = list_->Import(path);
    FillCombo(list_->CurrentIndex());
    return Report(status);
}

ProfileListStatus CDeviceProfileUI::ExportProfile(const std::string& path) {
    if (!list_) return ProfileListStatus::ListUnreadable;
    const ProfileListStatus status = list_->Export(list_->CurrentIndex(), path);
    FillCombo(list_->CurrentIndex());
    return Report(status);
}

// ---- device ----

bool CDeviceProfileUI::ApplySelection() {
    // Applies the combo's current selection to the list, then to the device.
    const int index = GetSelectedIndex();
    if (!list_ || index < 0) return false;
    if (!SelectProfile(index, false)) return false;
    ApplyToDevice();
    return true;
}

bool CDeviceProfileUI::ApplyToDevice() {
    CZentraUSBDevice* device = Device();
    // Missing device or list counts as success; the method returns true on every path.
    if (!device || !list_) return true;
    const std::string uuid = list_->CurrentProfileUUID();
    // An empty uuid, or one that fails IsSafeProfileUuid, leaves the device untouched.
    if (uuid.empty() || !IsSafeProfileUuid(uuid)) return true;
    device->SetProfileId(uuid);
    device->LoadProfile();
    // A device that is not connected gets the profile when it connects.
    if (!device->CommandLink().IsOpen()) return true;

    // The documents are the UI thread's and were loaded above; the device gets bytes built
    // now, as one job on its work queue. Its result is shown when it comes back; a job that
    // a later switch made stale is dropped unsent and shows nothing.
    auto done = [this](const WorkResult& r, const CZentraUSBDevice::ProfileWriteOutcome& o) {
        // A job dropped as stale shows nothing.
        if (r.dropped) return;
        // A failed settings write shows one message and nothing about keys.
        if (o.settingsSent && o.settings != kResultOk) {
            Message("profile_device_write_failed_text", true, 0);
            return;
        }
        if (!o.keysSent) return;
        const int macros = o.keys.macros;
        if (macros > 0) {
            Message(WithNumber(CResourceManager::GetInstance().GetText("message_text_16"), macros), false, 0);
        } else if (macros < 0) {
            Message("message_text_7", true, 0);
        }
        // A table result other than kResultOk shows the failure message when macros is 0; when a
        // macro message was shown, it does so only when the table result is also nonzero.
        if (o.keys.table != kResultOk && (macros == 0 || o.keys.table != 0))
            Message("profile_device_write_failed_text", true, 0);
    };
    // Mouse kinds also pass the screen size with the write.
    if (IsMouseKind(device->GetKind())) {
        const UiSize screen = CUiApplication::GetScreenSize();
        device->SubmitProfileWrite(done, this, 0, 1, screen.cx, screen.cy);
    } else {
        device->SubmitProfileWrite(done, this);
    }
    return true;
}

// ---- notifications ----

void CDeviceProfileUI::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == "itemselect") {
        // The pointer comparison keeps out another page's combo of the same name.
        if (name == kCombo && msg.pSender == Combo()) ApplySelection();
    } else if (msg.sType == "click") {
        // Only this page's buttons: another page's profile bar has the same names.
        if (FindControl(name) == msg.pSender) OnClick(name);
    }
}

void CDeviceProfileUI::OnClick(const std::string& name) {
    // Every button is ignored until LoadProfileList has made a list.
    if (!list_) return;
    if (name == "device_add_btn") {
        if (Confirm("message_text_27")) AddProfile();
    } else if (name == "device_copy_btn") {
        if (GetSelectedIndex() >= 0 && Confirm("message_text_28")) CopyProfile();
    } else if (name == "device_sub_btn") {
        if (GetSelectedIndex() < 0) return;
        // At least two profiles must remain before one can be deleted; otherwise LastProfile is
        // reported without asking.
        if (list_->Entries().size() < 2) {
            Report(ProfileListStatus::LastProfile);
        } else if (Confirm("message_text_30")) {
            DeleteProfile();
        }
    } else if (name == "device_reset_btn") {
        if (Confirm("message_text_22")) ResetProfile();
    } else if (name == "device_profile_edit_save_btn") {
        const std::string text = GetNameEditText();
        // An empty name edit is ignored rather than sent as a blank name.
        if (!text.empty()) RenameProfile(text);
    } else if (name == "device_import_btn") {
        if (GetSelectedIndex() < 0) return;
        const auto path = Dialogs().openFile(Window(), CResourceManager::GetInstance().GetText("profile_import_title"),
                                             kProfileFileFilter);
        if (path && !path->empty()) ImportProfile(*path);
    } else if (name == "device_export_btn") {
        const int index = list_->CurrentIndex();
        // Export needs both a combo selection and a current profile; the suggested file name comes
        // from the current profile's name.
        if (GetSelectedIndex() < 0 || index < 0) return;
        const auto path =
            Dialogs().saveFile(Window(), CResourceManager::GetInstance().GetText("profile_export_title"),
                               kProfileFileFilter, ExportFileName(list_->Entries()[size_t(index)].name));
        if (path && !path->empty()) ExportProfile(*path);
    } else if (name == "profile_fun_spread_btn") {
        ShowProfileMenu(!IsProfileMenuVisible());
    }
}

// ---- registration ----

void RegisterDeviceProfileControl() {
    // Each created control tries to build from its skin; a failed build is logged by BuildFromSkin
    // and the empty control is returned anyway.
    CControlFactory::GetInstance().RegistControl("CDeviceProfileUI", [] {
        auto* control = new CDeviceProfileUI;
        control->BuildFromSkin();
        return control;
    });
}

}  // namespace quorix
