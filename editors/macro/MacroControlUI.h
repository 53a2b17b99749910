#pragma once
// The macro page of a keyboard or mouse ("MacroControlItem", class "MacroControl"): the
// device's macro library on the left, the events of the selected macro on the right. Events
// come from recording keys and clicks through the input hook, from the action menu and the
// four movement buttons, and each row's delay is edited in place. Every change is saved to
// the macro's file; a saved macro that a key of the current profile plays goes to the device
// as a macro write on the device's work queue (the newest waiting write wins).
//
// Rules the page keeps:
// - recording lasts only while the hook is installed for it; a refused install tells the user
//   and leaves the page idle and unlocked; every way out (stop button, window hidden or
//   minimised, page not shown, device gone, exit) ends it as the stop button does;
// - a recording's state (held keys and buttons, the recorded flag, the last event time)
//   belongs to it and starts empty; a repeated press is ignored, a release whose press was
//   not placed is dropped, and at stop every key or button still held gets its release;
// - the stop click is never recorded: a backend that tells the window point is tested
//   against the stop button's place in that window, for one that does not the last left
//   press placed (and its release) goes again at stop;
// - delays are differences of the events' own times (taken where the backend saw them);
// - numbers are clamped, never wrapped, and the clamped value is shown;
// - no event is ever written to the debug output.
//
// Threads: the UI thread only; the device write runs on the device's work queue.

#include "devices/DevicePageItems.h"
#include "editors/hook/HookRecords.h"
#include "profiles/MacroLibrary.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorix {

class CDeviceHook;
class CEditUI;
class CListUI;
class COptionUI;
class CZentraUSBDevice;

// Delay modes of a recording.
namespace macro_delay {
constexpr int kMeasured = 1, kConstant = 2, kIgnored = 3;
}

inline constexpr int kMacroDefaultConstantDelay = 50;
inline constexpr int kMacroMinConstantDelay = 10;
inline constexpr int kMacroMaxDelay = 65535;
inline constexpr unsigned kMacroScrollTimer = 4101;
inline constexpr unsigned kMacroScrollTimerMs = 50;

// Registered hook message name -> (hook mode, mouse). False for names that are not one of
// the eight recording messages.
bool MacroHookMessage(std::string_view name, int& mode, bool& mouse);

class CMacroControlUI : public CHorizontalLayoutUI, public INotifyUI {
public:
    CMacroControlUI();
    ~CMacroControlUI() override;
    std::string GetClass() const override { return kMacroControlItemClass; }
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;
    void DoEvent(TEventUI& event) override;

    // ---- set-up ----
    // The children from "XML/CustomControlXML/MacroControl.xml". False when it cannot be built.
    bool BuildFromSkin();
    // Plugs the page into a device page (done by itself when it sits inside one): its folder's
    // library is listed.
    void Attach(CZentraUSBDevice* device);
    CZentraUSBDevice* Device() const { return device_; }
    // The device's data folder ('/'-terminated); lists the library.
    void SetDeviceFolder(std::string folder);
    const std::string& DeviceFolder() const { return folder_; }

    // What the program gives (tests give their own):
    // a message window: a text key and buttons (1 OK, 2 OK/cancel); 1 for OK.
    using MessageFn = std::function<int(WindowHandle parent, const std::string& text, int buttons)>;
    void SetMessageBox(MessageFn fn) { message_ = std::move(fn); }
    // file dialogs: the chosen path, or empty.
    using FileDialogFn = std::function<std::string(WindowHandle parent, bool save)>;
    void SetFileDialog(FileDialogFn fn) { fileDialog_ = std::move(fn); }
    // the hook recordings use: the process's unless a test gives its own.
    void SetHook(CDeviceHook* hook) { hook_ = hook; }
    // the window the hook reports to; default: the page's window.
    void SetHookTarget(WindowHandle target) { hookTarget_ = target; }
    // milliseconds of the clock the hook stamps events with (steady clock by default).
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    // the action menu: opened at a point of the page's window; default: CMenuWnd.
    using MenuFn = std::function<void(WindowHandle owner, const std::string& file, int x, int y)>;
    void SetMenu(MenuFn fn) { menu_ = std::move(fn); }

    // ---- what the main window routes here ----
    void Notify(TNotifyUI& msg) override;
    // A menu command of the action menu; false when the name is not one of the page's.
    bool OnMenuCommand(const std::string& name);
    // One hook message of a recording (mode as the message names it).
    void OnKeyboardHook(int mode, unsigned wParam, const KeyboardHookRecord& record);
    void OnMouseHook(int mode, unsigned wParam, const MouseHookRecord& record);

    // ---- operations ----
    void ListLibrary();
    void SelectMacro();
    void Save();
    void AddMacro();
    void DeleteMacro();
    void RenameMacro();
    void ExportMacro();
    void ImportMacro();
    enum class Move { Up, Down, Top, Bottom };
    void MoveEvent(Move move);
    void DeleteEvent();
    void DeleteAllEvents();
    // Menu rows ("left_down" ... "back_click"); false for other names.
    bool InsertButton(const std::string& item);
    // 0 left, 1 right, 2 up, 3 down.
    void InsertMovement(int direction);
    // hook mode 4, 8, 16 or 32 and a delay mode. False when the hook refused (nothing locked).
    bool StartRecording(int hookMode, int delayMode);
    // byClick: the stop button's click ended it (its left press must not stay recorded).
    void StopRecording(bool byClick = false);
    bool IsRecording() const { return recording_; }
    // Ends a recording whose page can no longer be seen (runs on a short timer while recording).
    void CheckRecording();

    // ---- state (tests) ----
    int DelayMode() const { return delayMode_; }
    int ConstantDelay() const { return constantDelay_; }
    int EventCount() const;
    // The stored event of row i (false when the row has none).
    bool RowEvent(int i, MacroEvent& event) const;
    std::string RowKeyLabel(int i) const;
    std::string RowDelayText(int i) const;
    int SelectedRow() const;
    int SelectedMacro() const;
    // Macro device writes submitted and not yet answered (newest wins while one waits).
    bool DeviceWritePending() const;

private:
    CControlUI* Find(const char* name) const;
    CListUI* NameList() const;
    CListUI* ActionList() const;
    CDeviceHook& Hook() const;
    int64_t Now() const;
    void ShowMessage(const std::string& text);
    int Ask(const std::string& text);
    void EnableMacroArea(bool on);
    // Rows.
    CControlUI* MakeRow(const MacroEvent& event, const std::string& keyLabel) const;
    void InsertRow(int index, const MacroEvent& event);
    void SetRowEvent(int i, const MacroEvent& event);
    void ReplaceRow(int i, const MacroEvent& event);  // event and key label
    void SetRowDelay(int i, int delay);
    void SelectRow(int i);
    // Recording.
    void Lock(bool on);
    void SetEditingState(bool editing);
    void ApplyFixedTime();
    void Record(bool mouse, bool down, int type, int button, bool pointless, int64_t time);
    void PlaceOwedReleases();
    void DropStopClick();
    void StartScrollTimer();
    // Device.
    void WriteUsedMacros(int savedIndex);

    CZentraUSBDevice* device_ = nullptr;
    std::string folder_;
    bool built_ = false;
    bool closing_ = false;  // in the destructor: only the page's own controls are there
    MessageFn message_;
    FileDialogFn fileDialog_;
    MenuFn menu_;
    CDeviceHook* hook_ = nullptr;
    WindowHandle hookTarget_ = kNoWindow;
    std::function<int64_t()> clock_;

    int delayMode_ = macro_delay::kMeasured;
    int constantDelay_ = kMacroDefaultConstantDelay;
    // One recording.
    bool recording_ = false;
    int hookMode_ = 0;
    uint64_t install_ = 0;
    uint32_t lastEventTime_ = 0;
    bool recorded_ = false;
    uintptr_t serial_ = 0;  // tags the rows a recording placed
    struct Held {
        int type, button;
    };
    std::vector<Held> held_;  // presses placed and not yet released, in order
    std::optional<std::pair<int, MacroEvent>> replacedByLeft_;  // replace: row and event a pointless left press took

    // Device write (newest wins while one waits).
    struct DeviceWrite;
    std::shared_ptr<DeviceWrite> write_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Registers "CMacroControlUI", "CRedioMacroButtonUI" and "CComboEditContainerElementUI";
// every macro page made shows its messages and dialogs with these.
void RegisterMacroControls(CMacroControlUI::MessageFn message = {}, CMacroControlUI::FileDialogFn dialog = {});

// The macro page of a device page; null when there is none.
CMacroControlUI* FindMacroPage(CControlUI* page);

}  // namespace quorix
