#pragma once
// The key assignment editor: the panel through which the user gives the selected key of a
// keyboard or mouse a new function. It lives inside the device page (control name
// "KeySetControlItem") and plugs itself in as a page handler of that device, so the page's
// notifications (key button clicks, its own controls) reach it.
//
// Rules the editor keeps:
// - showing a key never changes it: an assignment the controls cannot express is kept as
//   it is until the user changes a control;
// - selecting a combo entry or an option from code raises no notification;
// - only key presses of the capture count (releases are reported too);
// - capture lasts only while the key box can be seen: closing the editor, another page or
//   device, a hidden or minimised window end it whatever the focus does;
// - numbers are clamped, never wrapped, and the clamped value is shown;
// - a combo with nothing selected reads as its first entry;
// - save failures are shown and leave the save buttons enabled; the profile file is still
//   saved, and a key table is never written that points at macros that were not written.

#include "editors/KeyTables.h"
#include "editors/hook/HookRecords.h"
#include "profiles/ProfileRecords.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace quorix {

class CComboUI;
class CTabLayoutUI;
class CEditUI;
class COptionUI;
class CButtonUI;
class CDeviceHook;
class CZentraUSBDevice;

class CKeySetControlUI : public CVerticalLayoutUI, public INotifyUI {
public:
    CKeySetControlUI();
    ~CKeySetControlUI() override;
    std::string GetClass() const override { return "KeySetControl"; }
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;
    void DoEvent(TEventUI& event) override;

    // ---- set-up ----
    // Plugs the editor into a device page: bind, set the device's model kind, hide. Done by
    // itself when the editor sits inside a device page.
    void AttachDevice(CZentraUSBDevice* device);
    CZentraUSBDevice* Device() const { return device_; }
    // Shows a message window over `parent` with a text (a language key, or text as it
    // stands); the program gives the real one, tests record.
    using MessageBoxFn = std::function<void(WindowHandle parent, const std::string& text)>;
    void SetMessageBox(MessageBoxFn fn) { messageBox_ = std::move(fn); }

    // ---- operations ----
    void Bind();
    // Model kind 1, 2, 3, 7 (never a slot kind): 1 hides the DPI and gun-key entries.
    void SetDeviceKind(int modelKind);
    int GetDeviceKind() const { return kind_; }
    void SetFireDefaults();
    void ShowEditor(bool show);
    bool IsEditorShown() const;
    void FillMacroList(const std::vector<std::string>& names);
    void AddMacroEntry(const std::string& name);
    void RemoveMacroEntry(int index);
    void RenameMacroEntry(int index, const std::string& name);
    void LoadKey(const KeyListEntry& entry);
    void ShowDefault();
    void ShowCurrent();
    void SetCurrent(const KeyAssignment& a) { current_ = a; }
    const KeyAssignment& Current() const { return current_; }
    const KeyAssignment& Default() const { return default_; }
    KeyListEntry Build();
    void SelectModifier(int n);
    int SelectedModifier() const;
    void SetKeyText(std::string_view labelId);
    void EnableButtons(bool on);

    // ---- what the page and the main window route here ----
    void Notify(TNotifyUI& msg) override;
    // A key button "key_" + n was clicked on the key-assignment page.
    void OnKeyButton(int n);
    // A key reported by the input hook while capturing (wParam: the keyboard message).
    // Ignored unless this editor is capturing and its key box can be seen.
    void OnCapturedKey(unsigned wParam, const KeyboardHookRecord& record);

    // ---- key capture ----
    // The hook keys are captured with: the process's unless a test gives its own.
    void SetHook(CDeviceHook* hook) { hook_ = hook; }
    // The key box got the focus: installs the hook in single-key mode reporting to target.
    // False when the hook refuses (capture stays off, nothing shown).
    bool StartCapture(WindowHandle target);
    // The key box lost the focus, or capture must end: removes the hook if it is still the
    // install this editor made (a recording or another editor's capture is left alone).
    void StopCapture();
    bool IsCapturing() const;
    // Ends capture once the key box cannot be seen (the editor closed, its page or device
    // no longer shown, the window hidden or minimised). Runs on a short timer while
    // capturing, and before each captured key.
    void CheckCapture();
    // Build, store in the device, refresh the legends, enable the buttons.
    void Apply();
    // "key_butt_prosave": the profile file now, then macros and the key table as one job on
    // the device's work queue (a device that stops answering never freezes the window; a
    // macro write that fails leaves a table without macro keys and is shown). The save
    // buttons are disabled until the result comes back.
    void SaveToDevice();
    bool IsSaving() const { return saving_; }
    // Tests: how the device writes run, `work` then `done` on the UI thread. Default: the
    // device's work queue.
    using SaveRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;
    void SetSaveRunner(SaveRunner runner) { saveRunner_ = std::move(runner); }
    // Device reset: hide the editor and set the fire defaults.
    void OnDeviceReset();
    // Writes each key's legend on its key button.
    void RefreshLegends();

private:
    CDeviceHook& Hook() const;
    void FinishAttach();
    // Notifications of the editor's own choice controls that the main window's command table
    // may not route to the device page; handling one twice is harmless (apply is idempotent).
    bool IsDirect(const TNotifyUI& msg) const;
    struct DirectNotifier : INotifyUI {
        CKeySetControlUI* owner = nullptr;
        void Notify(TNotifyUI& msg) override {
            if (owner->IsDirect(msg)) owner->Notify(msg);
        }
    } direct_;
    CPaintManagerUI* directManager_ = nullptr;
    void StartLegendTimer();
    void FollowDevice();
    void ShowRecord(const KeyAssignment& a);
    void SelectCategory(int category);
    int SelectedCategory() const;
    int ReadClamped(CEditUI* edit, int lo, int hi);
    void ShowMessage(const std::string& text);
    void FinishSave(int macros, bool macrosUsed, int table);

    CZentraUSBDevice* device_ = nullptr;
    MessageBoxFn messageBox_;
    SaveRunner saveRunner_;
    bool saving_ = false;
    std::thread saveThread_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    CDeviceHook* hook_ = nullptr;
    uint64_t captureInstall_ = 0;  // the hook install of this editor's capture; 0 none
    int kind_ = 1;
    int followedSlotKind_ = 0;
    bool legendTimer_ = false;
    bool bound_ = false;
    bool touched_ = false;  // the user changed a control since the key was shown
    KeyAssignment current_;
    KeyAssignment default_;
    struct FunctionEntry {
        std::string text, userData;
        int height = 0;
    };
    std::vector<FunctionEntry> functionEntries_;  // every entry of the page layout
    std::vector<KeyListEntry> legendsFor_;
    std::vector<CControlUI*> legendButtons_;

    CComboUI* functionCombo_ = nullptr;
    CTabLayoutUI* tabs_ = nullptr;
    CComboUI* mouseKeyCombo_ = nullptr;
    CComboUI* swingCombo_ = nullptr;
    CEditUI *swingNum_ = nullptr, *swingDelay_ = nullptr, *swingSpeed_ = nullptr;
    CComboUI* wheelCombo_ = nullptr;
    CEditUI *wheelNum_ = nullptr, *wheelDelay_ = nullptr, *wheelSpeed_ = nullptr;
    CComboUI* dpiCombo_ = nullptr;
    CEditUI *fireInterval_ = nullptr, *fireNum_ = nullptr;
    CEditUI* keyText_ = nullptr;
    std::array<COptionUI*, 5> modifiers_{};
    CComboUI* mediaCombo_ = nullptr;
    CComboUI* systemCombo_ = nullptr;
    CComboUI* macroCombo_ = nullptr;
    CComboUI* macroOverCombo_ = nullptr;
    CControlUI* macroCycleLayout_ = nullptr;
    CEditUI* macroCycleEdit_ = nullptr;
    CComboUI* gunCombo_ = nullptr;
    CComboUI* comboKeyCombo_ = nullptr;
    CControlUI* layout_ = nullptr;
    CControlUI *saveButton_ = nullptr, *defaultButton_ = nullptr, *cancelButton_ = nullptr, *proSaveButton_ = nullptr;
};

// Registers "CKeySetControlUI" with the control factory; every editor it makes shows its
// messages with messageBox.
void RegisterEditorControls(CKeySetControlUI::MessageBoxFn messageBox = {});

// The key editor of a device page; null when the page has none.
CKeySetControlUI* FindKeyEditor(CControlUI* page);
// The legend a key button shows for an assignment, in the current language; empty when
// nothing names it.
std::string KeyLegend(const KeyAssignment& a);

}  // namespace quorix
