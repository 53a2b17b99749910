/*
 * Runs the macro editor page: it lists the macros stored in a device's user data folder, shows the
 * selected macro's events as rows in an action list, and lets the user reorder, insert, delete and
 * record events. Each action row keeps its event as JSON text in its user data, and RowEvent, Save
 * and DropStopClick read events back from that text rather than from the labels. Clicks and menu
 * commands reach Notify and OnMenuCommand, which call the edit methods; most of these end in Save,
 * which stores the list through CMacroLibrary and then queues a device write through
 * WriteUsedMacros. Recording runs from StartRecording (which installs the hook) through the hook
 * callbacks into Record, while a 100 ms timer watches the hook. It ends in StopRecording, which
 * drops the stop click, places releases still owed and saves. Every control lookup goes through
 * Find, so the skin must be built with BuildFromSkin before any of this does anything.
 */
#include "editors/macro/MacroControlUI.h"

#include "devices/ZentraUSBDevice.h"
#include "editors/KeySetControlUI.h"
#include "editors/KeyTables.h"
#include "editors/hook/DeviceHook.h"
#include "editors/macro/MacroElements.h"
#include "editors/macro/MouseEventTable.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/FileDialog.h"
#include "ui/List.h"
#include "ui/Menu.h"
#include "ui/OnScreen.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace quorix {

namespace {

constexpr const char* kMacroControlSkin = "XML/CustomControlXML/MacroControl.xml";
constexpr const char* kActionMenu = "XML/Menus/macro_action_menu.xml";
constexpr const char* kMacroFilter = "Macro Files(*.mac)";
// Timer id of the recording watch; DoEvent sends each tick to CheckRecording.
constexpr unsigned kRecordWatchTimer = 4102;
constexpr unsigned kRecordWatchMs = 100;
constexpr int kRowHeight = 30;
// Upper bound for a movement distance typed into the move edits; InsertMovement clamps to it.
constexpr int kMaxMove = 255;

// Row looks by style name: the toolkit applies a style only while building from a file, so
// rows made here take the same attributes by hand.
struct RowStyle {
    const char* name;
    const char* attributes;
};
// Looked up by name in ApplyStyle; a style not listed here gets only its "style" attribute.
constexpr std::array<RowStyle, 5> kRowStyles = {{
    {"macro_label_keyboard_style", R"(width="120" textcolor="#FFE4E6EB")"},
    {"macro_label_mouse_style", R"(width="120" textcolor="#FF9FC2FF")"},
    {"macro_label_down_style", R"(width="70" textcolor="#FF7BD88F" text="macro_action_down_text")"},
    {"macro_label_up_style", R"(width="70" textcolor="#FFE0A060" text="macro_action_up_text")"},
    {"macro_label_text_style", R"(width="70" textcolor="#FFE4E6EB")"},
}};

// Sets the style name first and then applies the matching attribute list by hand, so both are on
// the control.
void ApplyStyle(CControlUI* control, const char* style) {
    control->SetAttribute("style", style);
    for (const RowStyle& s : kRowStyles)
        if (std::string_view(s.name) == style) control->ApplyAttributeList(s.attributes);
}

// Leading decimal digits, saturating at `max`; no digits give 0.
int ParseClamped(const std::string& text, int max) {
    // Only spaces are skipped; a sign, a tab or any other leading character ends the scan at once,
    // so "-5" gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int64_t value = 0;
    // Clamping at every step keeps value at or below max, so value * 10 + 9 fits in 64 bits. For "
    // 1234abc" with max 255 it goes 1, 12, 123, then min(1234, 255) = 255, and 'a' ends the loop.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min<int64_t>(value * 10 + (text[i] - '0'), max);
    return int(value);
}

// The key label of an event; empty when none.
std::string_view KeyLabelOf(const MacroEvent& e) {
    // Key events match rows from kModifierRows onward by value2, with value1 zero. Modifier events
    // match the first kModifierRows rows by value1, with value2 zero. Mouse buttons match the
    // first kMouseButtonRows mouse rows, and moves take their row from MouseRowOfMove using the
    // direction in e.down.
    const auto codes = KeyCodeTable();
    switch (e.type) {
    case kMacroKey:
        for (size_t i = kModifierRows; i < codes.size(); ++i)
            if (codes[i].code.type == 0x20 && codes[i].code.value1 == 0 && codes[i].code.value2 == e.button)
                return codes[i].code.labelId;
        return {};
    case kMacroModifier:
        for (size_t i = 0; i < size_t(kModifierRows); ++i)
            if (codes[i].code.type == 0x20 && codes[i].code.value2 == 0 && codes[i].code.value1 == e.button)
                return codes[i].code.labelId;
        return {};
    case kMacroMouseButton:
        for (int i = 0; i < kMouseButtonRows; ++i)
            if (MouseEventTable()[size_t(i)].button == e.button) return MouseEventTable()[size_t(i)].labelId;
        return {};
    case kMacroMoveHorizontal:
    case kMacroMoveVertical: {
        const int row = MouseRowOfMove(e.type, e.down);
        return row >= 0 ? MouseEventTable()[size_t(row)].labelId : std::string_view();
    }
    default: return {};
    }
}

bool IsKeyboardType(int type) { return type == kMacroKey || type == kMacroModifier; }
bool IsMoveType(int type) { return type == kMacroMoveHorizontal || type == kMacroMoveVertical; }

// Tags of the rows a recording placed: its serial, and bit 0 for a left press or release
// whose backend told no window point.
constexpr uintptr_t kPointlessLeft = 1;

// Maps a menu item prefix ("left" in "left_down") to its press row in MouseEventTable.
struct ButtonItem {
    const char* prefix;
    int pressRow;  // the release is the next row
};
constexpr std::array<ButtonItem, 5> kButtonItems = {{
    {"left", 0}, {"right", 2}, {"middle", 4}, {"forward", 6}, {"back", 8},
}};

struct MenuRecording {
    const char* item;
    int hookMode;
    int delayMode;  // 0: measured, or constant when "macro_check_time" is selected
};
// Menu items that start a recording. The first six place new rows before or after the selection;
// "macro_action_edit" replaces the selected event and ignores time.
constexpr std::array<MenuRecording, 7> kMenuRecordings = {{
    {"redio_previous_record_time", hook_mode::kMacroPrevious, 0},
    {"redio_previous_constant_time", hook_mode::kMacroPrevious, macro_delay::kConstant},
    {"redio_previous_ignore_time", hook_mode::kMacroPrevious, macro_delay::kIgnored},
    {"redio_later_record_time", hook_mode::kMacroLater, 0},
    {"redio_later_constant_time", hook_mode::kMacroLater, macro_delay::kConstant},
    {"redio_later_ignore_time", hook_mode::kMacroLater, macro_delay::kIgnored},
    {"macro_action_edit", hook_mode::kMacroSingle, macro_delay::kIgnored},
}};

// Modes that insert new rows; kMacroSingle is not among them because it rewrites the selected row
// instead.
bool IsPlacing(int hookMode) {
    return hookMode == hook_mode::kMacro || hookMode == hook_mode::kMacroPrevious || hookMode == hook_mode::kMacroLater;
}

// Looks up the text for a language key from the resource manager.
std::string Text(std::string_view key) { return CResourceManager::GetInstance().GetText(key); }

}  // namespace

// Tries each macro mode's keyboard name and then its mouse name, and fills mode and mouse on the
// first match. When nothing matches it returns false and leaves both outputs untouched.
bool MacroHookMessage(std::string_view name, int& mode, bool& mouse) {
    for (int m : {hook_mode::kMacro, hook_mode::kMacroPrevious, hook_mode::kMacroLater, hook_mode::kMacroSingle}) {
        if (name == CDeviceHook::KeyboardMessageName(m)) {
            mode = m;
            mouse = false;
            return true;
        }
        if (name == CDeviceHook::MouseMessageName(m)) {
            mode = m;
            mouse = true;
            return true;
        }
    }
    return false;
}

// The macro write waiting on the device's queue: a newer save replaces what it will send.
struct CMacroControlUI::DeviceWrite {
    // Guards both fields; the UI thread and the queued job read and write them.
    std::mutex mutex;
    // The used-macro list the next write sends; a later save overwrites it while a write is
    // waiting.
    std::vector<int> macros;
    // True from the moment a job is queued until that job copies macros, or until it is dropped or
    // refused.
    bool waiting = false;
};

// The write state is shared with queued jobs so they can outlive this page.
CMacroControlUI::CMacroControlUI() : write_(std::make_shared<DeviceWrite>()) {}

CMacroControlUI::~CMacroControlUI() {
    // The program ends (device pages live as long as the window): a recording ends as by the
    // stop button, except that the window's other controls may be gone already.
    closing_ = true;
    // closing_ is already set, so the SetEditingState call inside StopRecording leaves the
    // window's selectors alone.
    StopRecording();
    if (manager_) manager_->KillTimers(this);
    if (device_) device_->WorkQueue().ForgetOwner(this);
    // Walks up the parents to learn whether the device control is an ancestor of this page; the
    // page handler is removed only when it is not.
    bool inside = false;
    for (const CControlUI* c = GetParent(); c && !inside; c = c->GetParent()) inside = c == device_;
    if (device_ && !inside) device_->RemovePageHandler(this);
}

// Building is done at most once; on a skin error the error is logged and built_ stays false, so a
// later call tries again.
bool CMacroControlUI::BuildFromSkin() {
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kMacroControlSkin);
    if (!root) {
        DebugOutput("MacroControl skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    // The macro area stays disabled and the stop button hidden until a macro is selected.
    EnableMacroArea(false);
    Lock(false);
    return true;
}

void CMacroControlUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    // Timers belong to the old manager, so they are killed before the page moves to a new one.
    if (manager_ && manager != manager_) manager_->KillTimers(this);
    CHorizontalLayoutUI::SetManager(manager, parent);
    // The first CZentraUSBDevice found among the ancestors becomes the device; nothing happens
    // once a device is attached.
    if (!device_ && parent)
        for (CControlUI* up = parent; up; up = up->GetParent())
            if (auto* device = dynamic_cast<CZentraUSBDevice*>(up)) {
                Attach(device);
                break;
            }
}

void CMacroControlUI::Attach(CZentraUSBDevice* device) {
    // Re-attaching the same device or a null one does nothing, so AddPageHandler runs once per
    // device.
    if (device_ == device || !device) return;
    device_ = device;
    device_->AddPageHandler(this);
    SetDeviceFolder(device_->GetUserDataFolder());
}

// Setting the folder lists the library again at once, which also clears the action list.
void CMacroControlUI::SetDeviceFolder(std::string folder) {
    folder_ = std::move(folder);
    ListLibrary();
}

CControlUI* CMacroControlUI::Find(const char* name) const {
    // The lookup takes a non-const control, hence the cast; a name not in the built skin gives
    // null.
    return CPaintManagerUI::FindSubControlByName(const_cast<CMacroControlUI*>(this), name);
}
CListUI* CMacroControlUI::NameList() const { return dynamic_cast<CListUI*>(Find("macro_name_list")); }
CListUI* CMacroControlUI::ActionList() const { return dynamic_cast<CListUI*>(Find("macro_action_list")); }

// An injected hook_ wins over the shared instance.
CDeviceHook& CMacroControlUI::Hook() const { return hook_ ? *hook_ : CDeviceHook::Instance(); }

// Milliseconds from the injected clock if set, otherwise from steady_clock.
int64_t CMacroControlUI::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Style 1 is a plain notice; without a message callback nothing is shown.
void CMacroControlUI::ShowMessage(const std::string& text) {
    if (message_) message_(manager_ ? manager_->GetWindow() : kNoWindow, text, 1);
}

// Style 2 asks a question; without a message callback the answer is 1, which callers take as yes.
int CMacroControlUI::Ask(const std::string& text) {
    return message_ ? message_(manager_ ? manager_->GetWindow() : kNoWindow, text, 2) : 1;
}

void CMacroControlUI::EnableMacroArea(bool on) {
    for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_export", "macro_btn_name_sub",
                             "macro_btn_name_edit"})
        if (CControlUI* c = Find(name)) c->SetEnabled(on);
}

// ---- library ----

void CMacroControlUI::ListLibrary() {
    // Both lists are emptied and the macro area is disabled before listing, so no stale events
    // stay shown.
    CListUI* names = NameList();
    if (!names) return;
    names->RemoveAll();
    if (CListUI* actions = ActionList()) actions->RemoveAll();
    EnableMacroArea(false);
    if (folder_.empty()) return;
    for (const MacroEntry& e : CMacroLibrary(folder_).List()) {
        auto* row = new CListLabelElementUI;
        row->SetText(e.name);
        // The entry key in user data is what SelectMacro checks to know a row names a stored
        // macro.
        row->SetUserData(e.key);
        row->SetFixedHeight(kRowHeight);
        names->Add(row);
    }
    if (CControlUI* note = Find("macro_capture_note")) {
        // Only what reaches this window is seen unless another backend was asked for.
        const HookBackend* backend = Hook().Backend();
        // The capture note shows when the backend is named "window"; without a backend it shows
        // only while QUORIX_INPUT_HOOK is unset.
        note->SetVisible(backend ? backend->Name() == "window" : std::getenv("QUORIX_INPUT_HOOK") == nullptr);
    }
}

int CMacroControlUI::SelectedMacro() const {
    CListUI* names = NameList();
    return names ? names->GetCurSel() : -1;
}

// Loads the macro at the selected list index into the action list, one row per event in stored
// order.
void CMacroControlUI::SelectMacro() {
    CListUI* names = NameList();
    CListUI* actions = ActionList();
    if (!names || !actions) return;
    const int sel = names->GetCurSel();
    CControlUI* row = names->GetItemAt(sel);
    CControlUI* nameEdit = Find("macro_edit_macroname");
    actions->RemoveAll();
    // With no selection, or a row without a key, the name edit gets a single space and the area is
    // left as it was.
    if (!row || row->GetUserData().empty()) {
        if (nameEdit) nameEdit->SetText(" ");
        return;
    }
    EnableMacroArea(true);
    const CMacroLibrary library(folder_);
    const std::vector<MacroEvent> events = library.Load(sel);
    for (const MacroEvent& e : events) InsertRow(actions->GetCount(), e);
    const std::vector<MacroEntry> entries = library.List();
    // The stored name is preferred; the row text is used when the index is past the library's
    // entries.
    if (nameEdit) nameEdit->SetText(size_t(sel) < entries.size() ? entries[size_t(sel)].name : row->GetText());
}

// Reads every row back from its JSON and its delay edit, writes the cleaned delay into both, and
// saves the whole list under the selected name.
void CMacroControlUI::Save() {
    const int index = SelectedMacro();
    CListUI* actions = ActionList();
    CControlUI* nameRow = NameList() ? NameList()->GetItemAt(index) : nullptr;
    if (index < 0 || !actions || !nameRow) return;
    std::vector<MacroEvent> events;
    for (int i = 0; i < actions->GetCount(); ++i) {
        auto* delay = dynamic_cast<CEditUI*>(CPaintManagerUI::FindSubControlByName(actions->GetItemAt(i), "macro_delay"));
        // Clamped, never wrapped; an empty or digit-free text is 0, and the edit shows the value.
        const int value = ParseClamped(delay ? delay->GetText() : std::string(), kMacroMaxDelay);
        if (delay) delay->SetText(std::to_string(value));
        MacroEvent e;
        // The first row whose JSON cannot be read ends the walk, so rows after it are not saved.
        if (!RowEvent(i, e)) break;
        e.delay = value;
        SetRowEvent(i, e);
        events.push_back(e);
    }
    const MacroStatus status = CMacroLibrary(folder_).Save(index, nameRow->GetText(), events);
    // SavedLong still counts as saved: the user is told, and the device write follows as for Ok.
    if (status == MacroStatus::SavedLong) ShowMessage(MacroStatusMessage(status));
    if (status == MacroStatus::Ok || status == MacroStatus::SavedLong) WriteUsedMacros(index);
}

void CMacroControlUI::AddMacro() {
    // Nothing changes unless the user confirms.
    if (Ask("message_text_29") != 1) return;
    CListUI* names = NameList();
    std::string name;
    int index = -1;
    const MacroStatus status = CMacroLibrary(folder_).Add(&name, &index);
    if (status != MacroStatus::Ok) {
        // A status with an empty message text fails silently.
        if (*MacroStatusMessage(status)) ShowMessage(MacroStatusMessage(status));
        return;
    }
    if (names) {
        const std::vector<MacroEntry> entries = CMacroLibrary(folder_).List();
        auto* row = new CListLabelElementUI;
        row->SetText(name);
        row->SetUserData(size_t(index) < entries.size() ? entries[size_t(index)].key : std::string());
        row->SetFixedHeight(kRowHeight);
        names->Add(row);
        // The new row is appended and selected, and SelectMacro then loads its (empty) event list.
        names->SelectItem(names->GetCount() - 1, false, false);
    }
    SelectMacro();
    if (device_) {
        // The key editor and the device's name list learn the new name so they stay in step with
        // the library.
        if (CKeySetControlUI* keys = FindKeyEditor(device_)) keys->AddMacroEntry(name);
        device_->LoadLightNames();
    }
}

void CMacroControlUI::DeleteMacro() {
    CListUI* names = NameList();
    const int index = SelectedMacro();
    if (!names || index < 0) return;
    // Cancelled stays the status unless a delete actually ran, so a "no" answer leaves list,
    // library and key editor as they were.
    MacroStatus status = MacroStatus::Cancelled;
    if (device_) {
        // With a device, the device performs the delete and asks its own questions through Ask.
        status = device_->DeleteMacro(index, [this](const char* key) { return Ask(key) == 1; });
    } else if (Ask("message_text_4") == 1) {
        status = CMacroLibrary(folder_).Delete(index);
    }
    if (status != MacroStatus::Ok) return;
    if (device_)
        if (CKeySetControlUI* keys = FindKeyEditor(device_)) keys->RemoveMacroEntry(index);
    names->RemoveAt(index);
    if (CListUI* actions = ActionList()) actions->RemoveAll();
    // The first remaining macro is selected and loaded; with none left the area is disabled and
    // the name cleared.
    if (names->GetCount() > 0) {
        names->SelectItem(0, false, false);
        SelectMacro();
    } else {
        EnableMacroArea(false);
        if (CControlUI* nameEdit = Find("macro_edit_macroname")) nameEdit->SetText("");
    }
}

void CMacroControlUI::RenameMacro() {
    CListUI* names = NameList();
    const int index = SelectedMacro();
    CControlUI* nameEdit = Find("macro_edit_macroname");
    if (!names || index < 0 || !nameEdit) return;
    const std::string name = nameEdit->GetText();
    // The library is renamed first; the list row and key editor change only when it reports Ok.
    const MacroStatus status = CMacroLibrary(folder_).Rename(index, name);
    if (status != MacroStatus::Ok) {
        if (*MacroStatusMessage(status)) ShowMessage(MacroStatusMessage(status));
        return;
    }
    if (CControlUI* row = names->GetItemAt(index)) row->SetText(name);
    if (device_) {
        if (CKeySetControlUI* keys = FindKeyEditor(device_)) keys->RenameMacroEntry(index, name);
        device_->LoadLightNames();
    }
}

void CMacroControlUI::ExportMacro() {
    const int index = SelectedMacro();
    if (index < 0 || !fileDialog_) return;
    // true asks for a save dialog; an empty path means the user cancelled.
    const std::string path = fileDialog_(manager_ ? manager_->GetWindow() : kNoWindow, true);
    if (!path.empty()) CMacroLibrary(folder_).Export(index, path);
}

void CMacroControlUI::ImportMacro() {
    if (!fileDialog_) return;
    const std::string path = fileDialog_(manager_ ? manager_->GetWindow() : kNoWindow, false);
    if (path.empty()) return;
    std::string name;
    int index = -1;
    // On Ok, name and index describe the imported macro, which is appended to the list without
    // being selected.
    const MacroStatus status = CMacroLibrary(folder_).Import(path, &name, &index);
    if (status != MacroStatus::Ok) {
        if (*MacroStatusMessage(status)) ShowMessage(MacroStatusMessage(status));
        return;
    }
    if (CListUI* names = NameList()) {
        const std::vector<MacroEntry> entries = CMacroLibrary(folder_).List();
        auto* row = new CListLabelElementUI;
        row->SetText(name);
        row->SetUserData(size_t(index) < entries.size() ? entries[size_t(index)].key : std::string());
        row->SetFixedHeight(kRowHeight);
        names->Add(row);
    }
    if (device_) {
        if (CKeySetControlUI* keys = FindKeyEditor(device_)) keys->AddMacroEntry(name);
        device_->LoadLightNames();
    }
}

// ---- rows ----

int CMacroControlUI::EventCount() const {
    CListUI* actions = ActionList();
    return actions ? actions->GetCount() : 0;
}

int CMacroControlUI::SelectedRow() const {
    CListUI* actions = ActionList();
    return actions ? actions->GetCurSel() : -1;
}

// Fails for a missing row, empty user data, unparsable JSON or JSON that is not an object; on
// failure event is left untouched.
bool CMacroControlUI::RowEvent(int i, MacroEvent& event) const {
    CListUI* actions = ActionList();
    CControlUI* row = actions ? actions->GetItemAt(i) : nullptr;
    Json::Value element;
    if (!row || row->GetUserData().empty() || !ParseJsonText(row->GetUserData(), element) || !element.isObject())
        return false;
    event = MacroEventFromJson(element);
    return true;
}

std::string CMacroControlUI::RowKeyLabel(int i) const {
    CListUI* actions = ActionList();
    auto* row = actions ? dynamic_cast<CContainerUI*>(actions->GetItemAt(i)) : nullptr;
    // Child 0 is the key label MakeRow adds first; its text key is returned, not its shown text.
    return row && row->GetCount() > 0 ? row->GetItemAt(0)->GetTextKey() : std::string();
}

std::string CMacroControlUI::RowDelayText(int i) const {
    CListUI* actions = ActionList();
    CControlUI* row = actions ? actions->GetItemAt(i) : nullptr;
    CControlUI* delay = row ? CPaintManagerUI::FindSubControlByName(row, "macro_delay") : nullptr;
    return delay ? delay->GetText() : std::string();
}

// Builds a row of three children in a fixed order: key label, action label and delay edit.
// RowKeyLabel and ReplaceRow rely on the key label being child 0.
CControlUI* CMacroControlUI::MakeRow(const MacroEvent& e, const std::string& keyLabel) const {
    auto* row = new CListContainerElementUI;
    row->SetName("macro_action");
    row->SetFixedHeight(kRowHeight);
    row->SetAttribute("childvalign", "center");
    auto* key = new CLabelUI;
    ApplyStyle(key, IsKeyboardType(e.type) ? "macro_label_keyboard_style" : "macro_label_mouse_style");
    // Keyboard labels get extra padding on top of the keyboard style.
    if (IsKeyboardType(e.type)) key->SetAttribute("textpadding", "3,0,2,0");
    key->SetText(keyLabel);
    auto* action = new CLabelUI;
    if (IsMoveType(e.type)) {
        ApplyStyle(action, "macro_label_text_style");
        // For a move the action column shows the distance, which is kept in the event's button
        // field.
        action->SetText(std::to_string(e.button));
    } else if (e.type == 2 || e.type == 3) {
        ApplyStyle(action, "macro_label_text_style");
    } else {
        ApplyStyle(action, e.down ? "macro_label_down_style" : "macro_label_up_style");
    }
    auto* delay = new CEditUI;
    delay->SetName("macro_delay");
    ApplyStyle(delay, "macro_label_text_style");
    delay->SetBkColor(0xFF444444);
    delay->SetFixedHeight(25);
    delay->SetFixedWidth(64);
    delay->SetMaxChar(6);
    delay->SetNumberOnly(true);
    delay->SetMinValue(0);
    delay->SetMaxValue(kMacroMaxDelay);
    // A stored delay out of range is shown clamped, e.g. -5 shows as 0; the JSON keeps the event
    // as given.
    delay->SetText(std::to_string(std::clamp(e.delay, 0, kMacroMaxDelay)));
    row->Add(key);
    row->Add(action);
    row->Add(delay);
    // This JSON is the row's event as far as RowEvent and Save are concerned.
    row->SetUserData(StyledJsonText(MacroEventToJson(e)));
    return row;
}

void CMacroControlUI::InsertRow(int index, const MacroEvent& event) {
    CListUI* actions = ActionList();
    if (!actions) return;
    // The index is clamped into [0, count], so anything past the end appends and a negative index
    // prepends.
    actions->AddAt(MakeRow(event, std::string(KeyLabelOf(event))), std::clamp(index, 0, actions->GetCount()));
}

void CMacroControlUI::SetRowEvent(int i, const MacroEvent& event) {
    CListUI* actions = ActionList();
    if (CControlUI* row = actions ? actions->GetItemAt(i) : nullptr) row->SetUserData(StyledJsonText(MacroEventToJson(event)));
}

// Changes the delay in both the row's JSON and its edit, so a later Save reads the same value from
// either.
void CMacroControlUI::SetRowDelay(int i, int delay) {
    MacroEvent e;
    if (!RowEvent(i, e)) return;
    e.delay = delay;
    SetRowEvent(i, e);
    CListUI* actions = ActionList();
    // RowEvent succeeded, so the list and the row exist here.
    if (CControlUI* edit = CPaintManagerUI::FindSubControlByName(actions->GetItemAt(i), "macro_delay"))
        edit->SetText(std::to_string(delay));
}

void CMacroControlUI::SelectRow(int i) {
    if (CListUI* actions = ActionList()) actions->SelectItem(i, false, false);
}

// Moves the selected row one place or to an end; at an end already, e.g. Down on the last row,
// nothing moves, but Save still runs.
void CMacroControlUI::MoveEvent(Move move) {
    CListUI* actions = ActionList();
    const int s = SelectedRow();
    if (!actions || s < 0) return;
    const int last = actions->GetCount() - 1;
    int to = s;
    switch (move) {
    case Move::Up: to = s > 0 ? s - 1 : s; break;
    case Move::Down: to = s < last ? s + 1 : s; break;
    case Move::Top: to = 0; break;
    case Move::Bottom: to = last; break;
    }
    MacroEvent e;
    if (to != s && RowEvent(s, e)) {
        // The row is rebuilt from its JSON at the new place, so its delay edit shows the delay
        // stored in the JSON.
        actions->RemoveAt(s);
        InsertRow(to, e);
        SelectRow(to);
    }
    Save();
}

void CMacroControlUI::DeleteEvent() {
    CListUI* actions = ActionList();
    const int s = SelectedRow();
    if (actions && s >= 0) actions->RemoveAt(s);
    Save();
}

void CMacroControlUI::DeleteAllEvents() {
    if (CListUI* actions = ActionList()) actions->RemoveAll();
    Save();
}

// Handles menu items named "<prefix>_down", "_up" or "_click". It returns false for any other name
// so the caller knows the item was not a button, and true once the name matched, even if there was
// no room.
bool CMacroControlUI::InsertButton(const std::string& item) {
    const ButtonItem* found = nullptr;
    std::string what;
    for (const ButtonItem& b : kButtonItems) {
        const std::string prefix = std::string(b.prefix) + "_";
        if (item.rfind(prefix, 0) == 0) {
            found = &b;
            what = item.substr(prefix.size());
        }
    }
    if (!found || (what != "down" && what != "up" && what != "click")) return false;
    const bool click = what == "click";
    // A click needs room for both of its rows.
    if (EventCount() + (click ? 2 : 1) > kMaxMacroEvents) return true;
    auto insert = [&](int row) {
        const MouseEventRow& r = MouseEventTable()[size_t(row)];
        // The high bit of the row's code marks a press; the new event takes the current constant
        // delay.
        const MacroEvent e{kMacroMouseButton, (r.code & 0x80) != 0, r.button, constantDelay_};
        const int s = SelectedRow();
        // After the selection; with no selection, after the first row if there is one, else at the
        // top.
        const int at = s >= 0 ? s + 1 : EventCount() > 0 ? 1 : 0;
        InsertRow(at, e);
        SelectRow(at);
    };
    // For a click the press goes in first and is selected, so the release that follows lands right
    // after it.
    if (click || what == "down") insert(found->pressRow);
    if (click || what == "up") insert(found->pressRow + 1);
    Save();
    return true;
}

// Directions 0 to 3 are left, right, up and down, matching kEdits.
void CMacroControlUI::InsertMovement(int direction) {
    static constexpr std::array<const char*, 4> kEdits = {"mouse_x_left_edit", "mouse_x_right_edit", "mouse_y_up_edit",
                                                          "mouse_y_down_edit"};
    if (direction < 0 || direction > 3 || EventCount() >= kMaxMacroEvents) return;
    CControlUI* edit = Find(kEdits[size_t(direction)]);
    // Clamped to a byte, never wrapped (300 is 255, not 44), and shown so.
    const int distance = ParseClamped(edit ? edit->GetText() : std::string(), kMaxMove);
    if (edit) edit->SetText(std::to_string(distance));
    // 0 and 1 are horizontal, 2 and 3 vertical; the even ones (left, up) set down. E.g. direction
    // 3 gives a vertical move with down false.
    const MacroEvent e{direction < 2 ? kMacroMoveHorizontal : kMacroMoveVertical, direction % 2 == 0, distance,
                       constantDelay_};
    const int s = SelectedRow();
    const int at = s >= 0 ? s + 1 : EventCount() > 0 ? 1 : 0;
    InsertRow(at, e);
    SelectRow(at);
    Save();
}

// ---- recording ----

void CMacroControlUI::Lock(bool on) {
    // While locked the name tab and action list ignore the mouse, so selection cannot change under
    // a recording.
    if (CControlUI* c = Find("macro_name_tab")) c->SetMouseEnabled(!on);
    if (CControlUI* c = Find("macro_action_list")) c->SetMouseEnabled(!on);
    for (const char* name : {"macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"})
        if (CControlUI* c = Find(name)) c->SetEnabled(!on);
    // Start and stop buttons swap visibility with the lock.
    if (CControlUI* c = Find("macro_btn_starredio")) c->SetVisible(!on);
    if (CControlUI* c = Find("macro_btn_stopredio")) c->SetVisible(on);
}

void CMacroControlUI::SetEditingState(bool editing) {
    // During destruction the window's other controls may already be gone.
    if (closing_) return;
    // While recording, neither another device nor another profile may be chosen.
    if (manager_)
        if (CControlUI* selector = manager_->FindControl("device_select_layout")) selector->SetEnabled(!editing);
    if (device_)
        if (CControlUI* profiles = device_->GetProfileControl()) profiles->SetEnabled(!editing);
}

// Takes the fixed-time edit as the constant delay, raising it to kMacroMinConstantDelay with a
// notice when lower.
void CMacroControlUI::ApplyFixedTime() {
    CControlUI* edit = Find("macro_fixed_time_edit");
    if (!edit) return;
    int value = ParseClamped(edit->GetText(), kMacroMaxDelay);
    // An unchanged value returns before the edit is rewritten, so its text stays as typed.
    if (value == constantDelay_) return;
    if (value < kMacroMinConstantDelay) {
        value = kMacroMinConstantDelay;
        ShowMessage("message_text_31");
    }
    edit->SetText(std::to_string(value));
    constantDelay_ = value;
}

bool CMacroControlUI::StartRecording(int hookMode, int delayMode) {
    // A second recording, or one without a selected macro, is refused.
    if (recording_ || SelectedMacro() < 0) return false;
    if (!IsPlacing(hookMode) && hookMode != hook_mode::kMacroSingle) return false;
    delayMode_ = delayMode;
    if (delayMode_ == macro_delay::kConstant) ApplyFixedTime();
    // A recording's state is its own.
    held_.clear();
    replacedByLeft_.reset();
    recorded_ = false;
    // A new serial keeps row tags of earlier recordings from matching in DropStopClick.
    ++serial_;
    // Kept as 32 bits so Record can subtract hook times modulo 2^32.
    lastEventTime_ = uint32_t(Now());
    // The injected target window is preferred over the page's own window.
    const WindowHandle target = hookTarget_ != kNoWindow ? hookTarget_ : manager_ ? manager_->GetWindow() : kNoWindow;
    // Anything but 1 from Install counts as refused.
    if (Hook().Install(target, hookMode, true, true) != 1) {
        // Nothing locked: the page stays as it was.
        ShowMessage("macro_hook_refused_text");
        return false;
    }
    // The install id lets later checks tell whether another user has replaced this hook.
    install_ = Hook().InstallId();
    hookMode_ = hookMode;
    recording_ = true;
    Lock(true);
    SetEditingState(true);
    // The watch timer stops the recording if the hook is lost or the page is hidden.
    if (manager_) manager_->SetTimer(this, kRecordWatchTimer, kRecordWatchMs);
    return true;
}

void CMacroControlUI::StopRecording(bool byClick) {
    if (!recording_) return;
    // Cleared first, so the Save at the end and any late hook callback see recording as over.
    recording_ = false;
    if (manager_) manager_->KillTimer(this, kRecordWatchTimer);
    // The hook is removed only if it is still this recording's install.
    if (Hook().InstallId() == install_) Hook().Uninstall();
    install_ = 0;
    // The stop click is dropped before owed releases are placed; otherwise the left press it
    // removes would still be held and get a release row.
    if (byClick) DropStopClick();
    if (IsPlacing(hookMode_)) PlaceOwedReleases();
    held_.clear();
    Lock(false);
    SetEditingState(false);
    Save();
}

void CMacroControlUI::CheckRecording() {
    if (!recording_) return;
    // Taken by another user of the hook (key capture), or the page cannot be seen.
    if (Hook().InstallId() != install_ || IsHiddenOnScreen(this) || (device_ && IsHiddenOnScreen(device_)))
        StopRecording();
}

void CMacroControlUI::OnKeyboardHook(int mode, unsigned wParam, const KeyboardHookRecord& record) {
    // Callbacks for another mode or another install are ignored.
    if (!recording_ || mode != hookMode_ || Hook().InstallId() != install_) return;
    const bool down = wParam == hook_msg::kKeyDown || wParam == hook_msg::kSysKeyDown;
    // Scan codes above 0xFF have no row and are ignored.
    if (record.scanCode > 0xFF) return;
    // Bit 0 of the record's flags goes to the row lookup with the scan code.
    const int row = FindScanCodeRow(uint8_t(record.scanCode), (record.flags & 1) != 0);
    if (row < 0) return;
    const ChoiceRow& code = KeyCodeTable()[size_t(row)].code;
    // A row with value2 is a key, one with only value1 a modifier; a row with neither records
    // nothing.
    if (code.value2 != 0) Record(false, down, kMacroKey, code.value2, false, record.time);
    else if (code.value1 != 0) Record(false, down, kMacroModifier, code.value1, false, record.time);
}

void CMacroControlUI::OnMouseHook(int mode, unsigned wParam, const MouseHookRecord& record) {
    if (!recording_ || mode != hookMode_ || Hook().InstallId() != install_) return;
    // The high word of mouseData goes to the row lookup together with the message.
    const int row = MouseRowOfMessage(wParam, int(record.mouseData >> 16));
    if (row < 0) return;
    const bool left = wParam == hook_msg::kLeftDown || wParam == hook_msg::kLeftUp;
    const bool hasPoint = record.windowId != 0;
    // The stop click is tested where it happened: in its window, against the button there.
    if (left && hasPoint &&
        ControlContainsWindowPoint(Find("macro_btn_stopredio"), uintptr_t(record.windowId), record.windowX, record.windowY))
        return;
    const MouseEventRow& r = MouseEventTable()[size_t(row)];
    // The row code's low 7 bits are the event type and its high bit the press. A left event
    // without a window point is flagged so DropStopClick can find it later.
    Record(true, (r.code & 0x80) != 0, r.code & 0x7F, r.button, left && !hasPoint, record.time);
}

void CMacroControlUI::Record(bool /*mouse*/, bool down, int type, int button, bool pointless, int64_t time) {
    CListUI* actions = ActionList();
    if (!actions) return;
    const int s = actions->GetCurSel();
    // In single mode only the selected row's key or button changes.
    if (hookMode_ == hook_mode::kMacroSingle) {
        // Replace: the selected event takes the key or button; its action and delay stay.
        MacroEvent e;
        if (s < 0 || !RowEvent(s, e)) return;
        const MacroEvent before = e;
        e.type = type;
        e.button = button;
        // What a left press without a window point replaced comes back if it was the stop click.
        if (pointless && down) replacedByLeft_ = {s, before};
        else if (!pointless) replacedByLeft_.reset();
        ReplaceRow(s, e);
        return;
    }
    const int rows = actions->GetCount();
    int at = rows;
    // Previous mode inserts before the selection and later mode after it; both need a selection.
    if (hookMode_ == hook_mode::kMacroPrevious || hookMode_ == hook_mode::kMacroLater) {
        if (s < 0) return;
        at = hookMode_ == hook_mode::kMacroPrevious ? s : s + 1;
    }
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.type == type && h.button == button; });
    if (down) {
        // A press already held is an auto-repeat and is not placed again.
        if (held != held_.end()) return;  // a repeat of a key already down
        // Room for this press, its own release and every release still owed.
        if (rows + int(held_.size()) + 2 > kMaxMacroEvents) return;
    } else {
        // A release whose press was not placed in this recording is dropped, so releases never
        // come before their press.
        if (held == held_.end()) return;  // its press was not placed
        held_.erase(held);
    }
    // The delay the row before gets: the time since the last recorded event.
    int measured = 0;
    if (delayMode_ == macro_delay::kMeasured) {
        // Unsigned subtraction carries over a 32-bit wrap: last 4294967290 and time 6 give 12. A
        // time earlier than the last gives a huge value, which becomes 0.
        const uint32_t since = uint32_t(time) - lastEventTime_;
        measured = since > 0x7FFFFFFFu ? 0 : int(std::min<uint32_t>(since, kMacroMaxDelay));
        lastEventTime_ = uint32_t(time);
    } else if (delayMode_ == macro_delay::kConstant) {
        measured = constantDelay_;
    }
    // The new row gets the constant delay in constant mode unless it is the first row, otherwise
    // 0; the measured delay goes on the row before it.
    const int delay = at == 0 || delayMode_ != macro_delay::kConstant ? 0 : constantDelay_;
    // The row before gets a delay only after this recording has placed an event, so the row before
    // the first recorded event keeps its own.
    if (at > 0 && recorded_) SetRowDelay(at - 1, measured);
    InsertRow(at, {type, down, button, delay});
    // Tag is the serial shifted left with the pointless-left flag in bit 0.
    if (CControlUI* row = actions->GetItemAt(at)) row->SetTag(serial_ << 1 | (pointless ? kPointlessLeft : 0));
    // In previous mode the row after the new one is the one selected before, so the next event
    // goes in front of it again and order is kept. Other modes select the new row so the next goes
    // after it.
    SelectRow(hookMode_ == hook_mode::kMacroPrevious ? at + 1 : at);
    if (down) held_.push_back({type, button});
    recorded_ = true;
    StartScrollTimer();
}

// Only the key label and its style change; the action label and delay edit keep their old look.
void CMacroControlUI::ReplaceRow(int i, const MacroEvent& event) {
    CListUI* actions = ActionList();
    auto* row = actions ? dynamic_cast<CContainerUI*>(actions->GetItemAt(i)) : nullptr;
    if (!row) return;
    SetRowEvent(i, event);
    if (row->GetCount() > 0) {
        CControlUI* key = row->GetItemAt(0);
        ApplyStyle(key, IsKeyboardType(event.type) ? "macro_label_keyboard_style" : "macro_label_mouse_style");
        key->SetText(std::string(KeyLabelOf(event)));
    }
}

void CMacroControlUI::DropStopClick() {
    // First the single-mode replacement made by the stop click's press is undone.
    if (replacedByLeft_) {
        ReplaceRow(replacedByLeft_->first, replacedByLeft_->second);
        replacedByLeft_.reset();
    }
    // A backend without a window point cannot tell the stop click from others: the last left
    // press this recording placed was it, and its release (if placed) goes with it.
    CListUI* actions = ActionList();
    if (!actions) return;
    // Only rows of this recording flagged as left without a point match.
    const uintptr_t tag = serial_ << 1 | kPointlessLeft;
    MacroEvent e;
    // Searches from the end, so the last such left press (button 1, down) is the one removed.
    for (int i = actions->GetCount() - 1; i >= 0; --i) {
        if (actions->GetItemAt(i)->GetTag() != tag || !RowEvent(i, e) || e.type != kMacroMouseButton || e.button != 1 ||
            !e.down)
            continue;
        const int sel = actions->GetCurSel();
        actions->RemoveAt(i);
        // After the removal the release, if placed, is at or after i; the first tagged left
        // release found there is removed too. E.g. press at 7 and release at 8: once 7 is gone the
        // release is at 7.
        for (int j = i; j < actions->GetCount(); ++j)
            if (actions->GetItemAt(j)->GetTag() == tag && RowEvent(j, e) && e.type == kMacroMouseButton && e.button == 1 &&
                !e.down) {
                actions->RemoveAt(j);
                break;
            }
        // Any held left press is forgotten so no release is owed for it.
        held_.erase(std::remove_if(held_.begin(), held_.end(),
                                   [](const Held& h) { return h.type == kMacroMouseButton && h.button == 1; }),
                    held_.end());
        // If the removal cleared the selection, the old index is selected again, clamped to the
        // last row.
        if (actions->GetCurSel() < 0 && actions->GetCount() > 0)
            SelectRow(std::min(sel < 0 ? 0 : sel, actions->GetCount() - 1));
        return;
    }
}

// Places a release for every press still held, with delay 0, in the order the presses came, using
// the same placement as Record.
void CMacroControlUI::PlaceOwedReleases() {
    // A played macro must never leave a key or button down.
    CListUI* actions = ActionList();
    if (!actions) return;
    for (const Held& h : held_) {
        const int s = actions->GetCurSel();
        int at = actions->GetCount();
        if (hookMode_ != hook_mode::kMacro) {
            // Previous and later modes need a selection; without one the remaining releases are
            // not placed, though held_ is still cleared.
            if (s < 0) break;
            at = hookMode_ == hook_mode::kMacroPrevious ? s : s + 1;
        }
        InsertRow(at, {h.type, false, h.button, 0});
        // Tagged with this recording's serial but never flagged, so DropStopClick does not take
        // these for the stop click's release.
        if (CControlUI* row = actions->GetItemAt(at)) row->SetTag(serial_ << 1);
        SelectRow(hookMode_ == hook_mode::kMacroPrevious ? at + 1 : at);
    }
    held_.clear();
}

void CMacroControlUI::StartScrollTimer() {
    // DoEvent kills this timer on its first tick, so each call scrolls once.
    if (manager_) manager_->SetTimer(this, kMacroScrollTimer, kMacroScrollTimerMs);
}

void CMacroControlUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::Timer && event.wParam == kMacroScrollTimer) {
        if (manager_) manager_->KillTimer(this, kMacroScrollTimer);
        if (CListUI* actions = ActionList(); actions && actions->GetCount() > 0) {
            // Scrolling to the last row and then to the selection leaves the selection in view.
            ScrollIntoView(actions->GetItemAt(actions->GetCount() - 1));
            const int s = actions->GetCurSel();
            if (s >= 0) ScrollIntoView(actions->GetItemAt(s));
        }
        return;
    }
    if (event.type == UiEventType::Timer && event.wParam == kRecordWatchTimer) {
        CheckRecording();
        return;
    }
    // Every other event goes to the base layout.
    CHorizontalLayoutUI::DoEvent(event);
}

// ---- device ----

void CMacroControlUI::WriteUsedMacros(int savedIndex) {
    // A save is sent to the device only when the saved macro is among those the device uses.
    if (!device_) return;
    const std::vector<int> used = device_->CollectUsedMacros();
    if (std::find(used.begin(), used.end(), savedIndex) == used.end()) return;
    // The newest list wins while a write waits; the write itself runs on the device's queue.
    std::shared_ptr<DeviceWrite> write = write_;
    {
        std::lock_guard lock(write->mutex);
        write->macros = used;
        // While a write is already waiting, the new list is left for that job and no second job is
        // queued: saves A then B before the job runs send B's list once.
        if (write->waiting) return;
        write->waiting = true;
    }
    CZentraUSBDevice* device = device_;
    // Shared between run and done: run stores the device's result and done reports it.
    auto outcome = std::make_shared<int>(0);
    WorkJob job;
    job.kind = WorkKind::Macros;
    job.profileId = device->WorkProfile();
    job.run = [device, write, outcome](const std::vector<uint8_t>&) {
        std::vector<int> macros;
        {
            std::lock_guard lock(write->mutex);
            macros = write->macros;
            // Cleared before the write itself, so a save during the write queues a new job with
            // the newer list.
            write->waiting = false;
        }
        *outcome = device->WriteMacros(macros);
        // A result of 0 is returned to the queue as 1 (success); any other result is passed on as
        // it is.
        return *outcome == 0 ? 1 : *outcome;
    };
    // alive_ stands for this page; done checks it before touching the page.
    std::weak_ptr<int> alive = alive_;
    job.done = [this, alive, write, outcome](const WorkResult& r) {
        // A dropped job never ran, so waiting is cleared here or later saves would never queue
        // again.
        if (r.dropped) {
            std::lock_guard lock(write->mutex);
            write->waiting = false;
        }
        if (!alive.lock() || r.dropped) return;
        // A positive result fills the message's number; a negative one, or a queue result other
        // than 1, shows the general failure text.
        if (*outcome > 0) {
            // The one %d is filled by hand: the text is never a format string.
            std::string text = Text("message_text_16");
            if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(*outcome));
            ShowMessage(text);
        } else if (*outcome < 0 || r.result != 1) {
            ShowMessage("message_text_7");
        }
    };
    job.owner = this;
    // A refused submit also clears waiting so the next save can try again.
    if (!device->WorkQueue().Submit(std::move(job))) {
        std::lock_guard lock(write->mutex);
        write->waiting = false;
    }
}

bool CMacroControlUI::DeviceWritePending() const {
    std::lock_guard lock(write_->mutex);
    return write_->waiting;
}

// ---- notifications ----

void CMacroControlUI::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    if (type == "click") {
        if (name == "macro_btn_starredio") {
            const auto* check = dynamic_cast<const COptionUI*>(Find("macro_check_time"));
            // The start button appends at the end (kMacro), timed by the check box: constant if
            // selected, else measured.
            StartRecording(hook_mode::kMacro, check && check->IsSelected() ? macro_delay::kConstant : macro_delay::kMeasured);
        } else if (name == "macro_btn_stopredio") {
            // Stopped by the button, so the click that stopped it is removed from the recording.
            StopRecording(true);
        } else if (name == "macro_btn_name_add") {
            AddMacro();
        } else if (name == "macro_btn_name_sub") {
            DeleteMacro();
        } else if (name == "macro_btn_name_edit") {
            RenameMacro();
        } else if (name == "macro_btn_save") {
            Save();
        } else if (name == "macro_btn_cancel") {
            // Cancel reloads the macro from the library, discarding changes not yet saved.
            SelectMacro();
        } else if (name == "macro_btn_export") {
            ExportMacro();
        } else if (name == "macro_btn_import") {
            ImportMacro();
        } else if (name == "macro_btn_up") {
            MoveEvent(Move::Up);
        } else if (name == "macro_btn_down") {
            MoveEvent(Move::Down);
        } else if (name == "macro_btn_uptop") {
            MoveEvent(Move::Top);
        } else if (name == "macro_btn_downbottom") {
            MoveEvent(Move::Bottom);
        } else if (name == "macro_btn_delete") {
            DeleteEvent();
        } else if (name == "macro_btn_deleteall") {
            DeleteAllEvents();
        } else if (name == "macro_inset_moveleftkey_btn") {
            InsertMovement(0);
        } else if (name == "macro_inset_moverightkey_btn") {
            InsertMovement(1);
        } else if (name == "macro_inset_moveupkey_btn") {
            InsertMovement(2);
        } else if (name == "macro_inset_movedownkey_btn") {
            InsertMovement(3);
        }
        return;
    }
    if (type == "itemselect" && msg.pSender == NameList()) return SelectMacro();
    // Leaving a delay edit saves at once, so typed delays reach the library and device.
    if (type == "killfocus" && name == "macro_delay") return Save();
    // The row menu is not offered while recording.
    if (type == "itemactivate" && name == "macro_action" && !recording_) {
        // At the row itself: a Wayland session has no pointer position to open it at.
        int x = 0, y = 0;
        // The menu opens at the row; if no point is found for it, no menu opens.
        if (!ControlMenuPoint(msg.pSender, x, y)) return;
        const WindowHandle owner = manager_ ? manager_->GetWindow() : kNoWindow;
        // An injected menu function is used before the toolkit's menu window.
        if (menu_) menu_(owner, kActionMenu, x, y);
        else CMenuWnd::Show(owner, kActionMenu, x, y);
    }
}

// Returns true for every recording item, whether or not the recording actually starts.
bool CMacroControlUI::OnMenuCommand(const std::string& name) {
    for (const MenuRecording& m : kMenuRecordings)
        if (name == m.item) {
            int delay = m.delayMode;
            // A delay mode of 0 means the check box decides between constant and measured.
            if (delay == 0) {
                const auto* check = dynamic_cast<const COptionUI*>(Find("macro_check_time"));
                delay = check && check->IsSelected() ? macro_delay::kConstant : macro_delay::kMeasured;
            }
            StartRecording(m.hookMode, delay);
            return true;
        }
    // While recording, button items are refused and reported as not handled.
    if (recording_) return false;
    return InsertButton(name);
}

// ---- registration ----

void RegisterMacroControls(CMacroControlUI::MessageFn message, CMacroControlUI::FileDialogFn dialog) {
    CControlFactory& factory = CControlFactory::GetInstance();
    // Without a given dialog, the platform open and save dialogs are used with the .mac filter; a
    // cancelled dialog gives an empty path.
    if (!dialog)
        dialog = [](WindowHandle owner, bool save) {
            const std::optional<std::string> path = save ? ShowSaveFileDialog(owner, std::string(), kMacroFilter, "macro.mac")
                                                         : ShowOpenFileDialog(owner, std::string(), kMacroFilter);
            return path.value_or(std::string());
        };
    // Each page made by the factory gets both callbacks and builds its skin before it is returned.
    factory.RegistControl("CMacroControlUI", [message, dialog] {
        auto* page = new CMacroControlUI;
        page->SetMessageBox(message);
        page->SetFileDialog(dialog);
        page->BuildFromSkin();
        return page;
    });
    factory.RegistControl("CRedioMacroButtonUI", [] { return new CRedioMacroButtonUI; });
    factory.RegistControl("CComboEditContainerElementUI", [] {
        auto* element = new CComboEditContainerElementUI;
        element->BuildChildren();
        return element;
    });
}

// A null page gives null; otherwise the named macro control is looked up below it and cast.
CMacroControlUI* FindMacroPage(CControlUI* page) {
    return page ? dynamic_cast<CMacroControlUI*>(CPaintManagerUI::FindSubControlByName(page, kMacroControlItemName))
                : nullptr;
}

}  // namespace quorix
