/*
 * An editor for one key's assignment inside a device page. It reads the selected entry of the
 * device's key list into category-specific combos and edits, and builds an assignment back from
 * them. Apply stores that assignment into the device's list at once. Controls are found by name
 * only after the page belongs to a window, and FinishAttach binds them before anything reads them.
 * current_, default_ and touched_ tie showing, keyboard capture through the shared hook, and
 * saving together. Saving writes macros and the key table as one work-queue job, and a timer keeps
 * the key buttons' legends current.
 */
#include "editors/KeySetControlUI.h"

#include "devices/ZentraUSBDevice.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "editors/hook/DeviceHook.h"
#include "platform/DebugSink.h"
#include "ui/InputTap.h"
#include "ui/OnScreen.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceKeyButtonUI.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace quorix {

namespace {

// Timer id 1 redraws the key legends every 500 ms and is stopped while the device page is hidden.
constexpr unsigned kLegendTimer = 1;
constexpr unsigned kLegendTimerMs = 500;
// While capturing: how often the editor looks whether its key box can still be seen. The
// grab is let go at once when the window goes (the hook hears it); this bounds the rest.
constexpr unsigned kCaptureWatchTimer = 2;
constexpr unsigned kCaptureWatchMs = 100;
constexpr int kMacroEntryHeight = 30;
constexpr int kRepeatCountEntry = 4;  // "repeat n times" entry of keyset_macro_over_combo

// The usual decimal conversion: leading digits, non-numeric text gives 0.
int ToInt(const std::string& text) { return std::atoi(text.c_str()); }

// Selects without notifying anyone (showing a key must not fire the combo's handler).
void QuietSelect(CComboUI* combo, int index) {
    if (combo) combo->SelectItem(index, false, false);
}

// Gives -1 for a missing or empty combo; no selection counts as entry 0, which is how Build reads
// every choice combo.
int SelectedOrFirst(const CComboUI* combo) {
    if (!combo || combo->GetCount() == 0) return -1;
    return combo->GetCurSel() < 0 ? 0 : combo->GetCurSel();
}

// Returns the first row whose Matches accepts the assignment, or -1 when none does; callers pass
// the result straight to QuietSelect.
template <typename Table>
int FindRow(const Table& table, const KeyAssignment& a) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].Matches(a)) return static_cast<int>(i);
    return -1;
}

// Accepts "key_" followed only by decimal digits. "key_12" gives 12, while "key_" and "key_1a" are
// rejected because from_chars must consume the whole rest of the name.
bool IsKeyButtonName(const std::string& name, int& index) {
    if (name.rfind("key_", 0) != 0 || name.size() <= 4) return false;
    const char* first = name.data() + 4;
    const char* last = name.data() + name.size();
    auto [p, ec] = std::from_chars(first, last, index);
    return ec == std::errc() && p == last;
}

std::string Text(std::string_view key) { return CResourceManager::GetInstance().GetText(key); }

}  // namespace

CKeySetControlUI::CKeySetControlUI() = default;

// Capture stops first, while manager_ can still kill the watch timer, so the hook install made by
// this editor is removed. The notifier is removed from directManager_, the manager it was added
// to, even if manager_ has changed since.
CKeySetControlUI::~CKeySetControlUI() {
    StopCapture();
    if (directManager_) directManager_->RemoveNotifier(&direct_);
    // A save in flight finishes its device writes; its result is dropped.
    if (saveThread_.joinable()) saveThread_.join();
    if (manager_) manager_->KillTimers(this);
    // A device page that holds the editor is going itself; any other device is told.
    bool inside = false;
    for (const CControlUI* c = GetParent(); c && !inside; c = c->GetParent()) inside = c == device_;
    if (device_ && !inside) device_->RemovePageHandler(this);
}

void CKeySetControlUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    CVerticalLayoutUI::SetManager(manager, parent);
    // Only a first placement searches the parents; an editor already given a device by
    // AttachDevice keeps it.
    if (!device_ && parent) {
        // Placed in a device page: the page's notifications come here.
        for (CControlUI* c = parent; c; c = c->GetParent())
            if (auto* device = dynamic_cast<CZentraUSBDevice*>(c)) {
                device_ = device;
                device_->AddPageHandler(this);
                break;
            }
    }
    // The page is complete once it belongs to a window: its controls can be found now.
    if (manager && device_ && !bound_) FinishAttach();
}

// Binding for an editor that is not placed inside the device page; unlike SetManager, FinishAttach
// runs here even when the controls are already bound.
void CKeySetControlUI::AttachDevice(CZentraUSBDevice* device) {
    device_ = device;
    if (!device_) return;
    device_->AddPageHandler(this);
    FinishAttach();
}

// Bind must come first: FollowDevice and SetDeviceKind read functionCombo_ and macroCombo_, and
// ShowEditor reads layout_.
void CKeySetControlUI::FinishAttach() {
    Bind();
    FollowDevice();
    ShowEditor(false);
    SetFireDefaults();
    StartLegendTimer();
    // Registered at most once, since directManager_ stays set for the editor's lifetime.
    if (manager_ && !directManager_) {
        direct_.owner = this;
        directManager_ = manager_;
        directManager_->AddNotifier(&direct_);
    }
}

// True for an item selection from a choice combo, a focus loss of a numeric edit (the macro cycle
// edit excluded), or a click on this editor's own close button. The name check alone could also
// match a close button of another editor, so the button is looked up inside this one.
bool CKeySetControlUI::IsDirect(const TNotifyUI& msg) const {
    if (!msg.pSender) return false;
    if (msg.sType == "itemselect")
        for (const CComboUI* c : {mouseKeyCombo_, swingCombo_, wheelCombo_, dpiCombo_, mediaCombo_, systemCombo_,
                                  macroCombo_, gunCombo_})
            if (c && msg.pSender == c) return true;
    if (msg.sType == "killfocus")
        for (const CEditUI* e : {swingNum_, swingDelay_, swingSpeed_, wheelNum_, wheelDelay_, wheelSpeed_,
                                 fireInterval_, fireNum_})
            if (e && msg.pSender == e) return true;
    return msg.sType == "click" && msg.pSender->GetName() == "keyset_close_btn" &&
           CPaintManagerUI::FindSubControlByName(const_cast<CKeySetControlUI*>(this), "keyset_close_btn") == msg.pSender;
}

// legendTimer_ keeps the timer from being set twice; it is cleared again when the timer is killed
// for a hidden page.
void CKeySetControlUI::StartLegendTimer() {
    // The window may not exist yet when the page is attached; later notifications retry.
    if (!legendTimer_ && manager_) legendTimer_ = manager_->SetTimer(this, kLegendTimer, kLegendTimerMs);
}

void CKeySetControlUI::FollowDevice() {
    if (!device_) return;
    // The slot is bound after the page is built; the model kind follows it.
    if (device_->GetKind() != 0 && device_->GetKind() != followedSlotKind_) {
        followedSlotKind_ = device_->GetKind();
        SetDeviceKind(ModelKindOfSlotKind(followedSlotKind_));
    }
    // The macro editor keeps the list in step later; this only fills it once names exist.
    const std::vector<std::string>& macros = device_->LightNames(LightNameList::Macro);
    if (macroCombo_ && !macros.empty() && macroCombo_->GetCount() == 0) FillMacroList(macros);
}

void CKeySetControlUI::DoEvent(TEventUI& event) {
    // Both timers are handled here and not passed on to the layout.
    if (event.type == UiEventType::Timer && event.wParam == kCaptureWatchTimer) {
        CheckCapture();
        return;
    }
    if (event.type == UiEventType::Timer && event.wParam == kLegendTimer) {
        // Nobody watching the device's page (the legends are on its keys; the editor itself
        // is often closed): rest until the page is shown again. Any notification restarts it.
        if (manager_ && device_ && IsHiddenOnScreen(device_)) {
            manager_->KillTimer(this, kLegendTimer);
            legendTimer_ = false;
            return;
        }
        RefreshLegends();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// A control missing from the page leaves its member null, so code that uses these members tests
// them first.
void CKeySetControlUI::Bind() {
    auto find = [this](const char* name) { return CPaintManagerUI::FindSubControlByName(this, name); };
    auto combo = [&](const char* name) { return dynamic_cast<CComboUI*>(find(name)); };
    auto edit = [&](const char* name) { return dynamic_cast<CEditUI*>(find(name)); };
    functionCombo_ = combo("keyset_function_combo");
    tabs_ = dynamic_cast<CTabLayoutUI*>(find("function_switch_tablayout"));
    mouseKeyCombo_ = combo("keyset_mousekey_combo");
    swingCombo_ = combo("keyset_mouseswing_combo");
    swingNum_ = edit("keyset_mouseswing_num_edit");
    swingDelay_ = edit("keyset_mouseswing_delay_edit");
    swingSpeed_ = edit("keyset_mouseswing_speed_edit");
    wheelCombo_ = combo("keyset_mousewheel_combo");
    wheelNum_ = edit("keyset_mousewheel_num_edit");
    wheelDelay_ = edit("keyset_mousewheel_delay_edit");
    wheelSpeed_ = edit("keyset_mousewheel_speed_edit");
    dpiCombo_ = combo("keyset_mousedpi_combo");
    fireInterval_ = edit("keyset_mousefire_interval_edit");
    fireNum_ = edit("keyset_mousefire_num_edit");
    keyText_ = edit("keyset_keyboard_text_edit");
    // Index i is the option number that SelectModifier and ModifierBitOfOption take.
    for (int i = 0; i < 5; ++i)
        modifiers_[i] = dynamic_cast<COptionUI*>(find(("key_ComBox_check_" + std::to_string(i)).c_str()));
    mediaCombo_ = combo("keyset_media_combo");
    systemCombo_ = combo("keyset_system_combo");
    macroCombo_ = combo("keyset_macro_combo");
    macroOverCombo_ = combo("keyset_macro_over_combo");
    macroCycleLayout_ = find("keyset_macro_cycle_layout");
    macroCycleEdit_ = edit("keyset_macro_cycle_edit");
    gunCombo_ = combo("keyset_gunkey_combo");
    comboKeyCombo_ = combo("keyset_combokey_combo");
    layout_ = find("keyset_layout");
    saveButton_ = find("key_butt_keysave");
    defaultButton_ = find("key_butt_keydefalut");
    cancelButton_ = find("key_butt_keycancel");
    proSaveButton_ = find("key_butt_prosave");
    bound_ = true;
}

void CKeySetControlUI::SetDeviceKind(int modelKind) {
    kind_ = modelKind;
    if (!functionCombo_) return;
    // The first call snapshots the full entry list so later kinds are rebuilt from all entries and
    // not from an already filtered list.
    if (functionEntries_.empty())
        for (int i = 0; i < functionCombo_->GetCount(); ++i) {
            const CControlUI* entry = functionCombo_->GetItemAt(i);
            functionEntries_.push_back({entry->GetTextKey(), entry->GetUserData(), entry->GetFixedHeight()});
        }
    // Entries a keyboard does not offer are taken out of the list (a drop-down shows every
    // entry it holds, hidden or not).
    functionCombo_->RemoveAll();
    for (const FunctionEntry& e : functionEntries_) {
        const int category = ToInt(e.userData);
        // Kind 1 loses the DPI and gun-key entries, so combo indices stop matching categories;
        // that is why categories are always read from an entry's user data.
        if (kind_ == 1 && (category == int(FunctionCategory::Dpi) || category == int(FunctionCategory::GunKey))) continue;
        auto* entry = new CListLabelElementUI;
        entry->SetText(e.text);
        entry->SetUserData(e.userData);
        if (e.height > 0) entry->SetFixedHeight(e.height);
        functionCombo_->Add(entry);
    }
    QuietSelect(functionCombo_, -1);
}

void CKeySetControlUI::SetFireDefaults() {
    // These defaults lie inside the ranges Build clamps to: interval 10–255 and count 1–255.
    if (fireInterval_) fireInterval_->SetText("50");
    if (fireNum_) fireNum_->SetText("2");
}

void CKeySetControlUI::ShowEditor(bool show) {
    if (layout_) layout_->SetVisible(show);
    // A floating editor takes no room (and no clicks) while no key is edited.
    if (IsFloat()) SetVisible(show);
    // A hidden editor never keeps the keyboard grab.
    if (!show) StopCapture();
}

bool CKeySetControlUI::IsEditorShown() const { return layout_ && layout_->IsVisible(); }

void CKeySetControlUI::FillMacroList(const std::vector<std::string>& names) {
    if (!macroCombo_) return;
    macroCombo_->RemoveAll();
    // An entry's position in the combo is the macro number stored in value1 of types 0x70 and
    // 0x71.
    for (const std::string& name : names) AddMacroEntry(name);
    QuietSelect(macroCombo_, -1);
}

void CKeySetControlUI::AddMacroEntry(const std::string& name) {
    if (!macroCombo_) return;
    auto* entry = new CListLabelElementUI;
    entry->SetText(name);
    entry->SetFixedHeight(kMacroEntryHeight);
    macroCombo_->Add(entry);
}

void CKeySetControlUI::RemoveMacroEntry(int index) {
    if (!macroCombo_ || index < 0 || index >= macroCombo_->GetCount()) return;
    macroCombo_->RemoveAt(index);
}

void CKeySetControlUI::RenameMacroEntry(int index, const std::string& name) {
    if (!macroCombo_ || index < 0 || name.empty() || index >= macroCombo_->GetCount()) return;
    macroCombo_->GetItemAt(index)->SetText(name);
}

void CKeySetControlUI::LoadKey(const KeyListEntry& entry) {
    current_ = entry.current;
    default_ = entry.defaults;
    ShowRecord(current_);
}

void CKeySetControlUI::ShowDefault() {
    ShowRecord(default_);
    // Showing the default is a change of the key: the next apply stores it.
    touched_ = true;
}
void CKeySetControlUI::ShowCurrent() { ShowRecord(current_); }

// Works like a radio group: -1 or any number outside 0–4 clears every option.
void CKeySetControlUI::SelectModifier(int n) {
    for (int i = 0; i < 5; ++i)
        if (modifiers_[i]) modifiers_[i]->Selected(i == n, false);
}

int CKeySetControlUI::SelectedModifier() const {
    for (int i = 0; i < 5; ++i)
        if (modifiers_[i] && modifiers_[i]->IsSelected()) return i;
    return -1;
}

void CKeySetControlUI::SetKeyText(std::string_view labelId) {
    if (keyText_) keyText_->SetText(Text(labelId));
}

void CKeySetControlUI::EnableButtons(bool on) {
    for (CControlUI* b : {saveButton_, cancelButton_, proSaveButton_})
        if (b) b->SetEnabled(on);
}

// The category comes from the entry's user data, and an entry with no data gives -1, as no
// function does.
int CKeySetControlUI::SelectedCategory() const {
    const int sel = SelectedOrFirst(functionCombo_);
    if (sel < 0) return -1;
    const std::string& data = functionCombo_->GetItemAt(sel)->GetUserData();
    return data.empty() ? -1 : ToInt(data);
}

// The tab index equals the category number. A category that is not offered, such as DPI on a
// keyboard, hides the editor instead.
void CKeySetControlUI::SelectCategory(int category) {
    if (!functionCombo_) return;
    for (int i = 0; i < functionCombo_->GetCount(); ++i) {
        CControlUI* entry = functionCombo_->GetItemAt(i);
        if (entry->IsVisible() && !entry->GetUserData().empty() && ToInt(entry->GetUserData()) == category) {
            ShowEditor(true);
            QuietSelect(functionCombo_, i);
            if (tabs_) tabs_->SelectItem(category);
            return;
        }
    }
    ShowEditor(false);
}

// Text "300" with range 1–127 gives 127 and the edit is rewritten to "127". Text "abc" reads as 0
// and becomes the low end, and "007" is rewritten as "7".
int CKeySetControlUI::ReadClamped(CEditUI* edit, int lo, int hi) {
    if (!edit) return lo;
    const int raw = ToInt(edit->GetText());
    const int v = std::clamp(raw, lo, hi);
    if (std::to_string(v) != edit->GetText()) edit->SetText(std::to_string(v));
    return v;
}

void CKeySetControlUI::ShowRecord(const KeyAssignment& a) {
    touched_ = false;
    const auto setEdit = [](CEditUI* e, int v) {
        if (e) e->SetText(std::to_string(v));
    };
    int category = -1;
    // This is checked before the type switch, so a key equal to its default shows the Default
    // category even when its type has a page of its own.
    if (a.type == default_.type && a.value1 == default_.value1 && a.value2 == default_.value2) {
        category = int(FunctionCategory::Default);
    } else {
        switch (a.type) {
        case 0x00: category = 0; break;
        case 0x10:
            category = 1;
            QuietSelect(mouseKeyCombo_, FindRow(MouseButtonChoices(), a));
            break;
        case 0x11:
        case 0x12: {
            const bool swing = a.type == 0x11;
            category = swing ? 2 : 3;
            // value1 holds the delay in its high nibble and the speed in its low one: 0x35 shows
            // delay 3 and speed 5.
            setEdit(swing ? swingDelay_ : wheelDelay_, a.value1 >> 4);
            setEdit(swing ? swingSpeed_ : wheelSpeed_, a.value1 & 0x0F);
            const bool second = (a.value2 & 0x80) != 0;
            // Bit 7 selects the second direction. Swing keeps the count in the low 7 bits, while
            // the wheel stores 128 − count: 0xFE has low bits 126, so the wheel shows 2.
            int count = second ? (swing ? (a.value2 & 0x7F) : 128 - (a.value2 & 0x7F)) : a.value2;
            setEdit(swing ? swingNum_ : wheelNum_, count);
            QuietSelect(swing ? swingCombo_ : wheelCombo_, second ? 1 : 0);
            break;
        }
        case 0x13:
            category = 4;
            QuietSelect(dpiCombo_, FindRow(DpiChoices(), a));
            break;
        case 0x14:
            category = 5;
            setEdit(fireInterval_, a.value1);
            setEdit(fireNum_, a.value2);
            break;
        case 0x20:
            // A value1 of 1–8 is a modifier: the option becomes r + 1 for the last of the first
            // four rows whose value1 matches, or 0 when none does. A value1 above 8 is a combo
            // key, and 0 is a plain key.
            if (a.value1 >= 1 && a.value1 <= 8) {
                category = 6;
                int option = 0;
                for (int r = 0; r < 4; ++r)
                    if (KeyCodeTable()[r].code.value1 == a.value1) option = r + 1;
                SelectModifier(option);
                // The key itself is looked up among the rows after the modifier rows by its
                // value2, as a plain 0x20 code.
                for (int r = kModifierRows; r < kKeyCodeRows; ++r) {
                    const ChoiceRow& row = KeyCodeTable()[r].code;
                    if (row.type == 0x20 && row.value1 == 0 && row.value2 == a.value2) {
                        SetKeyText(row.labelId);
                        break;
                    }
                }
            } else if (a.value1 > 8) {
                category = 11;
                QuietSelect(comboKeyCombo_, FindRow(ComboKeyChoices(), a));
            } else {
                category = 6;
                int found = -1;
                for (int r = 0; r < kKeyCodeRows && found < 0; ++r) {
                    const ChoiceRow& row = KeyCodeTable()[r].code;
                    if (row.type == 0x20 && row.value1 == 0 && row.value2 == a.value2) found = r;
                }
                if (found >= 0) {
                    SelectModifier(0);
                    SetKeyText(KeyCodeTable()[found].code.labelId);
                } else {
                    // Shown empty; the stored assignment stays as it is until the user edits.
                    SelectModifier(-1);
                    if (keyText_) keyText_->SetText("");
                }
            }
            break;
        case 0x30:
            category = 7;
            QuietSelect(mediaCombo_, FindRow(MediaChoices(), a));
            break;
        case 0x40:
            category = 8;
            QuietSelect(systemCombo_, FindRow(SystemChoices(), a));
            break;
        case 0x70:
        case 0x71: {
            category = 9;
            const int macros = macroCombo_ ? macroCombo_->GetCount() : 0;
            // A macro number past the combo's entries is shown with nothing selected and the
            // repeat count hidden.
            if (a.value1 >= macros) {
                QuietSelect(macroCombo_, -1);
                QuietSelect(macroOverCombo_, -1);
                if (macroCycleLayout_) macroCycleLayout_->SetVisible(false);
            } else if (a.type == 0x70) {
                QuietSelect(macroCombo_, a.value1);
                QuietSelect(macroOverCombo_, a.value2);
                if (macroCycleLayout_) macroCycleLayout_->SetVisible(false);
            } else {
                QuietSelect(macroCombo_, a.value1);
                if (macroCycleLayout_) macroCycleLayout_->SetVisible(true);
            }
            // For 0x71 the cycle edit shows value2, even for a macro past the list whose repeat
            // layout stays hidden.
            if (a.type == 0x71) {
                setEdit(macroCycleEdit_, a.value2);
                if (a.value1 < macros) QuietSelect(macroOverCombo_, kRepeatCountEntry);
            }
            break;
        }
        case 0x72:
            category = 10;
            QuietSelect(gunCombo_, a.value1);
            break;
        case 0xB0:
            category = 11;
            QuietSelect(comboKeyCombo_, -1);
            break;
        default: break;
        }
    }
    // An unknown type hides the editor instead of showing a wrong page.
    if (category < 0) {
        ShowEditor(false);
        return;
    }
    SelectCategory(category);
}

KeyListEntry CKeySetControlUI::Build() {
    // Building starts from current_, so any field a category does not set keeps its present value;
    // keyboard keys rely on this for the key code set by a capture.
    KeyAssignment a = current_;
    const auto copyRow = [&a](std::span<const ChoiceRow> table, const CComboUI* combo) {
        const int sel = SelectedOrFirst(combo);
        if (sel >= 0 && sel < static_cast<int>(table.size())) {
            a.type = table[sel].type;
            a.value1 = table[sel].value1;
            a.value2 = table[sel].value2;
        }
    };
    const auto delaySpeed = [this](CEditUI* delay, CEditUI* speed) {
        // Both are clamped to 0–15 and packed: delay 3 and speed 5 give 0x35.
        return static_cast<uint8_t>(ReadClamped(delay, 0, 15) << 4 | ReadClamped(speed, 0, 15));
    };
    switch (SelectedCategory()) {
    case 1: copyRow(MouseButtonChoices(), mouseKeyCombo_); break;
    case 2: {
        a.type = 0x11;
        a.value1 = delaySpeed(swingDelay_, swingSpeed_);
        const int count = ReadClamped(swingNum_, 1, 127);
        a.value2 = static_cast<uint8_t>(SelectedOrFirst(swingCombo_) == 1 ? (count | 0x80) : count);
        break;
    }
    case 3: {
        a.type = 0x12;
        a.value1 = delaySpeed(wheelDelay_, wheelSpeed_);
        const int count = ReadClamped(wheelNum_, 1, 127);
        // The wheel's second direction stores 128 − count with bit 7: count 2 gives 126 | 0x80 =
        // 0xFE, which ShowRecord reads back as 2.
        a.value2 = static_cast<uint8_t>(SelectedOrFirst(wheelCombo_) == 1 ? ((128 - count) | 0x80) : count);
        break;
    }
    case 4: copyRow(DpiChoices(), dpiCombo_); break;
    case 5:
        a.type = 0x14;
        a.value1 = static_cast<uint8_t>(ReadClamped(fireInterval_, 10, 255));
        a.value2 = static_cast<uint8_t>(ReadClamped(fireNum_, 1, 255));  // a full byte, unlike swing and wheel
        break;
    case 6:
        a.type = 0x20;
        a.value1 = ModifierBitOfOption(SelectedModifier());
        // An empty key box clears the key code, leaving only the modifier bits.
        if (!keyText_ || keyText_->GetText().empty()) a.value2 = 0;
        break;
    case 7: copyRow(MediaChoices(), mediaCombo_); break;
    case 8: copyRow(SystemChoices(), systemCombo_); break;
    case 9: {
        // No macro chosen: the key keeps what it has until the user picks one.
        const int m = macroCombo_ ? macroCombo_->GetCurSel() : -1;
        if (m >= 0 && macroCombo_->GetCount() > 0) {
            a.value1 = static_cast<uint8_t>(m);
            const int over = SelectedOrFirst(macroOverCombo_);
            if (over == kRepeatCountEntry) {
                a.type = 0x71;
                a.value2 = static_cast<uint8_t>(ReadClamped(macroCycleEdit_, 1, 255));
            } else {
                a.type = 0x70;
                a.value2 = static_cast<uint8_t>(std::max(over, 0));
            }
        }
        break;
    }
    case 10:
        a.type = 0x72;
        a.value1 = static_cast<uint8_t>(std::max(SelectedOrFirst(gunCombo_), 0));
        a.value2 = 0;
        break;
    case 11: copyRow(ComboKeyChoices(), comboKeyCombo_); break;
    // The Default category and no function at all both store the key's default assignment.
    default: a = default_; break;
    }
    a.key = current_.key;
    // Build updates current_ itself, so Apply followed by cancel shows the built assignment.
    current_ = a;
    return {current_, default_};
}

void CKeySetControlUI::Apply() {
    // A key shown but not touched is stored exactly as it was.
    const KeyListEntry entry = touched_ ? Build() : KeyListEntry{current_, default_};
    if (device_) {
        const int n = device_->GetSelectedKey();
        std::vector<KeyListEntry> list = device_->KeyList();
        if (n >= 0 && n < static_cast<int>(list.size())) {
            list[n] = entry;
            // Both records of the entry take the list position as their key number, whatever key
            // they held before.
            list[n].current.key = list[n].defaults.key = static_cast<uint16_t>(n);
            device_->SetKeyList(std::move(list));
        }
    }
    RefreshLegends();
    EnableButtons(true);
}

void CKeySetControlUI::OnKeyButton(int n) {
    if (!device_) return;
    FollowDevice();
    const std::vector<KeyListEntry>& list = device_->KeyList();
    if (n < 0 || n >= static_cast<int>(list.size())) return;
    // Kind 2 is checked so that some key always stays a left button; the left button is type 0x10
    // with value1 1 and value2 0.
    if (kind_ == 2) {
        // The last left button of a mouse cannot be given away.
        const auto isLeft = [](const KeyAssignment& a) { return a.type == 0x10 && a.value1 == 0x01 && a.value2 == 0; };
        if (isLeft(list[n].current)) {
            bool another = false;
            for (int i = 0; i < static_cast<int>(list.size()); ++i)
                if (i != n && isLeft(list[i].current)) another = true;
            if (!another) {
                ShowMessage("message_text_6");
                return;
            }
        }
    }
    device_->SetSelectedKey(n);
    ShowEditor(true);
    LoadKey(list[n]);
}

// An injected hook is used when set, otherwise the process-wide instance.
CDeviceHook& CKeySetControlUI::Hook() const { return hook_ ? *hook_ : CDeviceHook::Instance(); }

bool CKeySetControlUI::StartCapture(WindowHandle target) {
    StopCapture();
    // Install reports success as 1. The install id is kept so that only this editor's own install
    // is ever removed.
    if (Hook().Install(target, hook_mode::kSingleKey, true, true) != 1) return false;
    captureInstall_ = Hook().InstallId();
    if (manager_) manager_->SetTimer(this, kCaptureWatchTimer, kCaptureWatchMs);
    return true;
}

void CKeySetControlUI::StopCapture() {
    if (manager_) manager_->KillTimer(this, kCaptureWatchTimer);
    // The id is cleared before uninstalling, so a nested call through ShowEditor finds nothing to
    // stop, and an install made by someone else is left alone.
    const uint64_t mine = std::exchange(captureInstall_, 0);
    if (mine != 0 && Hook().InstallId() == mine) Hook().Uninstall();
}

bool CKeySetControlUI::IsCapturing() const { return captureInstall_ != 0 && Hook().InstallId() == captureInstall_; }

void CKeySetControlUI::CheckCapture() {
    if (captureInstall_ == 0) return;
    // Removed or replaced by someone else (the window went, a recording started): only forget it.
    if (!IsCapturing()) return StopCapture();
    // The key text box is watched when it exists, otherwise the whole editor.
    const CControlUI* box = keyText_ ? static_cast<const CControlUI*>(keyText_) : this;
    if (!IsEditorShown() || IsHiddenOnScreen(box) || (device_ && IsHiddenOnScreen(device_))) StopCapture();
}

void CKeySetControlUI::OnCapturedKey(unsigned wParam, const KeyboardHookRecord& record) {
    CheckCapture();
    if (!IsCapturing()) return;
    // Presses only: letting go of Ctrl last after Ctrl+A must not store Ctrl alone.
    if (wParam != hook_msg::kKeyDown && wParam != hook_msg::kSysKeyDown) return;
    const int row = FindScanCodeRow(static_cast<uint8_t>(record.scanCode), (record.flags & 1) != 0);
    // The row is found from the low 8 bits of the scan code, so a scan code above 0xFF is refused
    // after the lookup. Bit 0 of the flags is passed as the extended-key flag.
    if (row < 0 || record.scanCode > 0xFF) return;
    const ChoiceRow& code = KeyCodeTable()[row].code;
    if (code.type != 0x20) return;
    // A modifier press chooses the modifier and clears the key. Any other key keeps the chosen
    // modifier, falling back to option 0, and stores its code in value2.
    if (row < kModifierRows) {
        SelectModifier(ModifierOptionOfRow(row));
        if (keyText_) keyText_->SetText("");
        current_.value2 = 0;
    } else {
        if (SelectedModifier() < 0) SelectModifier(0);
        SetKeyText(code.labelId);
        current_.type = 0x20;
        current_.value1 = ModifierBitOfOption(SelectedModifier());
        current_.value2 = code.value2;
    }
    touched_ = true;
    // touched_ makes Apply run Build, which keeps the value2 set here and takes value1 from the
    // selected modifier option.
    Apply();
}

void CKeySetControlUI::ShowMessage(const std::string& text) {
    if (messageBox_) messageBox_(manager_ ? manager_->GetWindow() : kNoWindow, text);
}

void CKeySetControlUI::SaveToDevice() {
    // saving_ refuses a second save until FinishSave or a dropped job clears it; the buttons stay
    // disabled meanwhile.
    if (!device_ || saving_) return;
    saving_ = true;
    EnableButtons(false);
    // The document is the UI thread's: it is saved now. The device gets bytes built now, as
    // one job on its work queue (macros, then the key table), so no other writer comes in
    // between and a device that does not answer never holds the window.
    CZentraUSBDevice* device = device_;
    device->SaveProfile();
    const std::vector<KeyListEntry> keyList = device->KeyList();
    const bool macrosUsed = !device->CollectUsedMacros().empty();
    // The completion holds only a weak reference, so it does nothing once the editor is destroyed.
    std::weak_ptr<int> alive = alive_;
    auto finish = [this, alive, macrosUsed](const WorkResult& r, const CZentraUSBDevice::KeyWriteOutcome& o) {
        if (!alive.lock()) return;
        if (r.dropped) {  // another profile came first: its own table went instead
            saving_ = false;
            EnableButtons(true);
            return;
        }
        FinishSave(o.macros, macrosUsed, o.table);
    };
    if (saveRunner_) {
        // The plan is built on the UI thread from the copied list; the job fills the shared
        // outcome and the completion reads it.
        auto plan = std::make_shared<CZentraUSBDevice::KeyWritePlan>(device->BuildKeyWrite(keyList));
        auto outcome = std::make_shared<CZentraUSBDevice::KeyWriteOutcome>();
        saveRunner_([device, plan, outcome] { *outcome = device->SendKeyWrite(*plan); },
                    [finish, outcome] { finish(WorkResult{}, *outcome); });
        return;
    }
    // SubmitKeyWrite returning false is handled as a save with no macros and a failed table.
    if (!device->SubmitKeyWrite(keyList, finish, this)) FinishSave(0, macrosUsed, 0);  // no key table to write
}

void CKeySetControlUI::FinishSave(int macros, bool macrosUsed, int table) {
    saving_ = false;
    if (!device_) return;
    // A positive macro count shows message 16 with that number, resets the key to its default,
    // applies it and saves the profile again.
    if (macros > 0) {
        // Fill the one %d by hand: the text is never a format string.
        std::string text = Text("message_text_16");
        // Only the first "%d" is replaced; any later one stays as literal text.
        if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(macros));
        ShowMessage(text);
        ShowDefault();
        current_ = default_;
        touched_ = false;
        Apply();  // enables the buttons
        device_->SaveProfile();
        return;
    }
    bool ok = true;
    if (macros < 0) {
        ShowMessage("message_text_7");
        ok = false;
    }
    // A table result other than 1 is a failure only when the macro result is 0 or no macros were
    // used. The ok test means at most one message is shown.
    if ((macros == 0 || !macrosUsed) && table != 1) {
        if (ok) ShowMessage("message_text_7");
        ok = false;
    }
    if (!device_->SaveProfile()) {
        if (ok) ShowMessage("message_text_7");
        ok = false;
    }
    // Buttons are enabled again only after a failure; a successful save leaves them disabled until
    // the next apply or default.
    EnableButtons(!ok);
}

void CKeySetControlUI::OnDeviceReset() {
    ShowEditor(false);
    SetFireDefaults();
}

std::string KeyLegend(const KeyAssignment& a) {
    const std::string_view label = AssignmentLabel(a);
    if (!label.empty()) return Text(label);
    // A keyboard key with modifiers: bit i of value1 adds name i mod 4, so value1 0x03 gives
    // "Ctrl+Shift+" before the key's name. A key with no label gives an empty legend.
    if (a.type == 0x20 && a.value2 != 0) {
        static constexpr std::array<const char*, 4> kNames = {"Ctrl", "Shift", "Alt", "Win"};
        std::string text;
        for (int i = 0; i < 8; ++i)
            if (a.value1 & (1 << i)) text += std::string(kNames[i % 4]) + "+";
        const std::string_view key = AssignmentLabel({0, 0x20, 0, a.value2});
        return key.empty() ? std::string() : text + Text(key);
    }
    // What the key tables do not list (the fire key, M8's own function) is named as the
    // mouse page names it.
    return Text(MouseAssignmentName(a, [](const KeyAssignment& k) { return std::string(AssignmentLabel(k)); }));
}

// Runs on the timer and on every notification. The list and buttons are cached so nothing is
// redrawn while both are unchanged.
void CKeySetControlUI::RefreshLegends() {
    if (!device_) return;
    const std::vector<KeyListEntry>& list = device_->KeyList();
    const std::vector<CControlUI*>& buttons = device_->KeyButtons();
    if (list == legendsFor_ && buttons == legendButtons_) return;
    legendsFor_ = list;
    legendButtons_ = buttons;
    for (size_t i = 0; i < buttons.size() && i < list.size(); ++i)
        if (auto* b = dynamic_cast<CDeviceKeyButtonUI*>(buttons[i])) b->SetText(KeyLegend(list[i].current));
}

void CKeySetControlUI::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    // Any notification finishes a pending attach and restarts the legend timer, before the sender
    // is looked at.
    if (!bound_ && device_) FinishAttach();
    StartLegendTimer();
    RefreshLegends();
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    if (type == "pageshown") return;
    int keyIndex = -1;
    if (type == "click" && IsKeyButtonName(name, keyIndex) && device_) {
        // Key buttons open the editor on the key-assignment page (page type 2); a page with
        // no page tabs is always that page.
        if (device_->GetPageType() == 2 || !device_->FindControl("key_Op_tab")) OnKeyButton(keyIndex);
        return;
    }
    // The device's settings went back to the factory's, or another profile was chosen: the
    // key shown is no longer the key stored.
    if ((type == "click" && name == "default_btn") || (type == "itemselect" && name == "device_profile_combo"))
        return OnDeviceReset();
    // Clicks on other controls end here, so the change handling below never sees a click.
    if (type == "click") {
        if (name == "key_butt_keysave") return Apply();
        if (name == "key_butt_keydefalut") {
            ShowDefault();
            EnableButtons(true);
            return;
        }
        if (name == "key_butt_keycancel") {
            ShowCurrent();
            EnableButtons(false);
            return;
        }
        if (name == "key_butt_prosave") return SaveToDevice();
        if (name == "keyset_close_btn") return ShowEditor(false);
        return;
    }
    if (type == "itemselect") {
        if (msg.pSender == functionCombo_) {
            const int category = SelectedCategory();
            if (tabs_ && category >= 0) tabs_->SelectItem(category);
            if (category == int(FunctionCategory::KeyboardKey)) {
                if (keyText_) keyText_->SetText("");
                SelectModifier(-1);
            }
            // A choice combo with nothing selected counts as its first entry: show it so.
            for (CComboUI* c : {mouseKeyCombo_, swingCombo_, wheelCombo_, dpiCombo_, mediaCombo_, systemCombo_,
                                gunCombo_, comboKeyCombo_})
                if (c && c->GetCurSel() < 0 && c->GetCount() > 0) QuietSelect(c, 0);
        } else if (msg.pSender == macroOverCombo_) {
            if (macroCycleLayout_) macroCycleLayout_->SetVisible(macroOverCombo_->GetCurSel() == kRepeatCountEntry);
        } else if (msg.pSender != mouseKeyCombo_ && msg.pSender != swingCombo_ && msg.pSender != wheelCombo_ &&
                   msg.pSender != dpiCombo_ && msg.pSender != mediaCombo_ && msg.pSender != systemCombo_ &&
                   msg.pSender != macroCombo_ && msg.pSender != gunCombo_ && msg.pSender != comboKeyCombo_) {
            return;
        }
        // Only the function, repeat and choice combos get this far, and each change is stored at
        // once.
        touched_ = true;
        return Apply();
    }
    // Any of the five options selected becomes the only one selected, and the key is stored.
    if (type == "selectchanged" && name.rfind("key_ComBox_check_", 0) == 0) {
        for (int i = 0; i < 5; ++i)
            if (msg.pSender == modifiers_[i]) {
                SelectModifier(i);
                touched_ = true;
                return Apply();
            }
        return;
    }
    // Leaving a numeric edit stores the key; Build clamps the text and rewrites the edit.
    if (type == "killfocus") {
        for (CEditUI* e : {swingNum_, swingDelay_, swingSpeed_, wheelNum_, wheelDelay_, wheelSpeed_, fireInterval_,
                           fireNum_, macroCycleEdit_})
            if (e && msg.pSender == e) {
                touched_ = true;
                return Apply();
            }
    }
}

// The factory creates the editor under its class name and gives each new editor the message box
// callback.
void RegisterEditorControls(CKeySetControlUI::MessageBoxFn messageBox) {
    CControlFactory::GetInstance().RegistControl("CKeySetControlUI", [messageBox] {
        auto* editor = new CKeySetControlUI;
        editor->SetMessageBox(messageBox);
        return editor;
    });
}

// Finds the editor by its control name inside a page; null for no page, no such control, or a
// control of another type.
CKeySetControlUI* FindKeyEditor(CControlUI* page) {
    return page ? dynamic_cast<CKeySetControlUI*>(CPaintManagerUI::FindSubControlByName(page, "KeySetControlItem"))
                : nullptr;
}

}  // namespace quorix
