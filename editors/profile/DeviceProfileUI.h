#pragma once
// The profile bar of a device page ("DeviceProfileItem", class "DeviceProfile"): the list of
// the device's profiles with add, copy, delete, rename, reset, import and export, and the
// row of page tabs, shown or hidden by device kind.
//
// The list itself is CProfileList (profiles/ProfileList.h); this control shows it, asks
// before it changes anything and makes the device follow: after a switch, a delete or a
// reset the device loads the selected profile and writes its settings, macros and key table.
// A switch arrives as the combo's "itemselect" that the main window passes on once the user
// has settled (timer 1055); the control is one of the device page's handlers.
//
// Every failure is shown (a language key through the message function) and leaves the combo
// showing what is on disk.

#include "devices/DevicePageItems.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileRecords.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

class CZentraUSBDevice;
class CComboUI;

inline constexpr const char* kDeviceProfileSkin = "XML/CustomControlXML/DeviceProfile.xml";
inline constexpr const char* kProfileFileFilter = "Profile Files (*.json)";

// How the control talks to the user. The program installs the message window at start-up
// (SetProfileDialogs); tests install their own answers.
struct ProfileDialogs {
    // Shows `text` (a language key when textIsKey); buttons 1: confirm and cancel, 0: confirm
    // only. Returns 1 when confirmed.
    std::function<int(WindowHandle parent, int dpi, const std::string& text, bool textIsKey, int buttons)> message;
    std::function<std::optional<std::string>(WindowHandle parent, const std::string& title, const std::string& filter)>
        openFile;
    std::function<std::optional<std::string>(WindowHandle parent, const std::string& title, const std::string& filter,
                                             const std::string& defaultName)>
        saveFile;
};
// Replaces the process-wide dialogs (missing functions: the desktop's file dialogs; no
// message window, so nothing is confirmed). ResetProfileDialogs restores that.
void SetProfileDialogs(ProfileDialogs dialogs);
void ResetProfileDialogs();

// The key table written when a profile's macros cannot be written: keys that play a macro
// get their default assignment (none when the default is a macro too).
std::vector<KeyListEntry> KeyListWithoutMacros(const std::vector<KeyListEntry>& keys);

// Tab names by number (1..9).
inline constexpr const char* kProfileTabNames[9] = {"deng_Op_tab",       "key_Op_tab",   "macro_Op_tab",
                                                    "system_Op_tab",     "cursor_Op_tab", "6533_voice_Op_tab",
                                                    "magic_Op_tab",      "Virtual7.1_Op_tab", "screen_Op_tab"};

class CDeviceProfileUI : public CHorizontalLayoutUI, public IDeviceProfileItem, public INotifyUI {
public:
    CDeviceProfileUI();
    ~CDeviceProfileUI() override;

    std::string GetClass() const override { return "DeviceProfile"; }
    // Builds the children from kDeviceProfileSkin (once). False when the file is missing.
    bool BuildFromSkin();

    // ---- page set-up (IDeviceProfileItem) ----
    void SetDeviceKind(int kind) override;
    void SetPaths(const std::string& folder, const std::string& defaultProfilePath) override;
    // Reads the list (seeding or rebuilding it when needed), fills the combo, shows the
    // selection, adapts the tabs and joins the device page's handlers.
    void LoadProfileList() override;
    void SelectTab(int n) override;
    std::string GetCurrentProfileUUID() override;

    // ---- what the page and the main window use ----
    int GetSelectedIndex();  // the combo's selection, -1 when none
    // Selects element `index` in the combo (raising "itemselect" only when trigger), shows its
    // name and records the selection. False (nothing changed) for a bad index or a failed write.
    bool SelectProfile(int index, bool trigger);
    std::string GetNameEditText();
    void SetNameEditText(const std::string& text);
    void ShowProfileMenu(bool show);
    bool IsProfileMenuVisible();
    int ReadProfileCount();
    std::string GetProfileFilePath(int index);

    // The actions after the user confirmed them. Each shows its failure and returns it.
    ProfileListStatus AddProfile();
    ProfileListStatus CopyProfile();
    // Removes the selected profile, then makes the device switch to the new selection.
    ProfileListStatus DeleteProfile();
    ProfileListStatus ResetProfile();
    // 0 name taken, 1 done, 2 blank name, -1 not written.
    int RenameProfile(const std::string& name);
    ProfileListStatus ImportProfile(const std::string& path);
    ProfileListStatus ExportProfile(const std::string& path);

    // The selection flow: records the combo's selection, then the device loads the profile
    // and writes it. False when the selection could not be recorded (the combo goes back).
    bool ApplySelection();
    // The device loads the current profile and writes settings, macros and key table.
    // Returns false when a write failed (already shown).
    bool ApplyToDevice();

    // Page notifications (the buttons, the settled combo selection).
    void Notify(TNotifyUI& msg) override;

    // ---- for tests ----
    void SetDialogs(ProfileDialogs dialogs) { dialogs_ = std::move(dialogs); }
    CProfileList* List() const { return list_.get(); }
    int DeviceKind() const { return kind_; }
    // The device whose page holds the control (null when none).
    CZentraUSBDevice* Device() const;

private:
    CControlUI* Find(const std::string& name);
    CComboUI* Combo();
    // Refills the combo from the list and selects `index` without an event.
    void FillCombo(int index);
    void ShowSelectedName();
    void AdaptTabs();
    // Shows a status's message; returns the status.
    ProfileListStatus Report(ProfileListStatus status);
    int Message(const std::string& text, bool textIsKey, int buttons);
    bool Confirm(const char* key) { return Message(key, true, 1) == 1; }
    ProfileDialogs Dialogs() const;
    WindowHandle Window() const;

    void OnClick(const std::string& name);

    int kind_ = 0;
    std::string folder_;
    std::string defaultProfilePath_;
    std::unique_ptr<CProfileList> list_;
    std::map<std::string, CControlUI*, std::less<>> controls_;
    std::optional<ProfileDialogs> dialogs_;
    CZentraUSBDevice* registeredWith_ = nullptr;
    bool built_ = false;
};

// Registers "CDeviceProfileUI" with the control factory (built from its skin).
void RegisterDeviceProfileControl();

}  // namespace quorix
