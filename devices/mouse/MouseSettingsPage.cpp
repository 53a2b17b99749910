/*
 * Shows the mouse's DPI stages, report rate and system settings on controls found by name, or by
 * name plus index, and turns the controls' notifications back into values. Show stores the values
 * in shown_ and raises showing_ while it sets the controls, so Notify ignores the notifications
 * that this causes. Notify edits a copy of shown_ and hands it to Change, which shows it and
 * passes it to onChange_ with a flag saying whether it goes to the mouse. SetInfo's scale_ drives
 * every step-to-DPI conversion on the page.
 */
#include "devices/mouse/MouseSettingsPage.h"

#include "profiles/DefaultTables.h"
#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <array>

namespace quorix {

using namespace ms_controls;

namespace {

// The name label of each logical key, in key-list order.
constexpr std::array<const char*, kMouseKeyCount> kKeyNames = {
    "mouse_key_left",    "mouse_key_right",   "mouse_key_middle",   "mouse_key_forward",
    "mouse_key_back",    "mouse_key_DPI_add", "mouse_key_DPI_sub",  "mouse_key_DPI_loop",
    "keyboard_key_GM",   "mouse_key_M8_key",  "mouse_key_fire_key",
};
// Label ids for the DPI key functions, indexed by value1 − 1.
constexpr std::array<const char*, 3> kDpiKeyLabels = {"mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop"};

// The index after `prefix` in `name`, or -1 when the name is not prefix + 0 … count − 1.
int IndexOf(const std::string& name, std::string_view prefix, int count) {
    // For example, with prefix "p" and count 5, "p3" gives 3, while "p7" and "p" give -1. Leading
    // zeros are accepted, and the `n > count` test stops a long digit run before it can overflow.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > count) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n < count ? n : -1;
}

bool IsSelected(CControlUI* c) {
    // A control that is not an option reads as unselected.
    auto* o = dynamic_cast<COptionUI*>(c);
    return o && o->IsSelected();
}

void Select(CControlUI* c, bool on) {
    // The option is touched only when its state differs, so no redundant selection is made.
    if (auto* o = dynamic_cast<COptionUI*>(c); o && o->IsSelected() != on) o->Selected(on, false);
}

void SetValue(CControlUI* c, int v) {
    // Controls that are not sliders are ignored here, and read as 0 in ValueOf.
    if (auto* s = dynamic_cast<CProgressUI*>(c)) s->SetValue(v);
}

int ValueOf(CControlUI* c) {
    auto* s = dynamic_cast<CProgressUI*>(c);
    return s ? s->GetValue() : 0;
}

DpiStage& StageAt(MousePageValues& v, int n) {
    // The list grows with default stages so index n exists: a list of two stages asked for stage 4
    // becomes five long.
    if (int(v.stages.size()) <= n) v.stages.resize(size_t(n) + 1);
    return v.stages[size_t(n)];
}

// Opaque ARGB with the stage's bytes: red 0x12, green 0x34, blue 0x56 give 0xFF123456.
UiColor StageColour(const DpiStage& s) { return 0xFF000000u | uint32_t(s.red) << 16 | uint32_t(s.green) << 8 | s.blue; }

std::string Translate(const std::string& id) { return CResourceManager::GetInstance().GetText(id); }

}  // namespace

CControlUI* CMouseSettingsPage::Find(const std::string& name) const {
    // With no root every lookup is null, and every caller here checks for that.
    return root_ ? root_->FindControl(name) : nullptr;
}

CControlUI* CMouseSettingsPage::Find(const char* prefix, int n) const { return Find(prefix + std::to_string(n)); }

void CMouseSettingsPage::Show(const MousePageValues& values, const DeviceInfoBlock& info,
                              const std::vector<KeyListEntry>& keys) {
    // The information block comes first, so scale_ is set before the values are converted to DPI.
    SetInfo(info);
    Show(values);
    ShowKeySummary(keys);
}

void CMouseSettingsPage::SetInfo(const DeviceInfoBlock& info) {
    // The stages are shown again under showing_, because the new range and scale change what the
    // sliders and edits show.
    scale_ = DpiScaleInfo::From(info);
    showing_ = true;
    ShowDpiRanges();
    for (int n = 0; n < kStageCount; ++n) ShowStage(n);
    showing_ = false;
}

void CMouseSettingsPage::ShowDpiRanges() {
    for (int n = 0; n < kStageCount; ++n) {
        for (const char* slider : {kDpiSlider, kRawDpiSlider})
            if (auto* s = dynamic_cast<CProgressUI*>(Find(slider, n))) {
                s->SetMinValue(0);
                // Sliders and raw edits run over 0 … steps, and DPI edits run from the DPI at step
                // 0 to the DPI at the last step.
                s->SetMaxValue(scale_.steps);
            }
        if (auto* e = dynamic_cast<CEditUI*>(Find(kDpiEdit, n))) {
            e->SetMinValue(DpiScale(scale_, 0));
            e->SetMaxValue(DpiScale(scale_, scale_.steps));
        }
        if (auto* e = dynamic_cast<CEditUI*>(Find(kRawDpiEdit, n))) {
            e->SetMinValue(0);
            e->SetMaxValue(scale_.steps);
        }
    }
}

void CMouseSettingsPage::ShowStage(int n) {
    // A stage beyond the list is shown as a default DpiStage.
    const DpiStage stage = n < int(shown_.stages.size()) ? shown_.stages[size_t(n)] : DpiStage{};
    const bool enabled = stage.active != 0;
    const bool active = n == shown_.activeStage;
    // The stored step is clamped to the slider's range; a negative step count gives 0.
    const int v = std::clamp(int(stage.dpiX), 0, std::max(scale_.steps, 0));
    if (CControlUI* box = Find(kDpiLayout, n)) box->SetEnabled(enabled);
    // The stage's own controls too, so that they also look off.
    for (const char* part : {kDpiSelect, kDpiSlider, kDpiEdit, kDpiColour, kRawDpiSlider, kRawDpiEdit})
        if (CControlUI* c = Find(part, n)) c->SetEnabled(enabled);
    for (const char* slider : {kDpiSlider, kRawDpiSlider})
        if (CControlUI* s = Find(slider, n)) {
            SetValue(s, v);
            s->SetAttribute("thumbimage", active ? kActiveThumb : kOtherThumb);
        }
    if (CControlUI* e = Find(kDpiEdit, n)) e->SetText(std::to_string(DpiScale(scale_, v)));
    if (CControlUI* e = Find(kRawDpiEdit, n)) e->SetText(std::to_string(v));
    if (CControlUI* swatch = Find(kDpiColour, n)) swatch->SetBkColor(StageColour(stage));
    Select(Find(kDpiEnable, n), enabled);
    Select(Find(kDpiSelect, n), active);
    // The active stage and the last enabled one cannot be switched off.
    int enabledCount = 0;
    for (int i = 0; i < kStageCount && i < int(shown_.stages.size()); ++i) enabledCount += shown_.stages[size_t(i)].active != 0;
    // With only stage 2 enabled, its check is greyed, and the active stage's check is always
    // greyed.
    if (CControlUI* check = Find(kDpiEnable, n)) check->SetEnabled(!active && !(enabled && enabledCount <= 1));
}

void CMouseSettingsPage::Show(const MousePageValues& values) {
    shown_ = values;
    // Only the copy is corrected; a bad active stage shows as stage 0.
    if (shown_.activeStage < 0 || shown_.activeStage >= kStageCount) shown_.activeStage = 0;
    showing_ = true;
    for (int n = 0; n < kStageCount; ++n) ShowStage(n);
    // A report rate beyond the options selects the first option, without changing shown_.
    const int rate = shown_.system.reportRate < kReportRateCount ? shown_.system.reportRate : 0;
    for (int n = 0; n < kReportRateCount; ++n) Select(Find(kReportRate, n), n == rate);
    const MouseSystemStages& s = shown_.system;
    SetValue(Find(kPointerSpeed), s.mouseSpeed);
    SetValue(Find(kScrollSpeed), s.wheelLines);
    SetValue(Find(kDoubleClick), s.doubleClickTime);
    Select(Find(kPointerPrecision), s.pointerPrecision != 0);
    Select(Find(kScrollPage), s.scrollPage != 0);
    showing_ = false;
}

void CMouseSettingsPage::SelectSettingPage(int n) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(kSettingPages));
    // A page out of range falls back to page 0, but only when the tab layout exists.
    if (tabs && (n < 0 || n >= tabs->GetCount())) n = 0;
    if (tabs) tabs->SelectItem(n);
    auto* options = dynamic_cast<CContainerUI*>(Find(kSettingOptions));
    if (!options) return;
    showing_ = true;
    const std::string want = kSettingOption + std::to_string(n);
    for (int i = 0; i < options->GetCount(); ++i) {
        CControlUI* c = options->GetItemAt(i);
        if (dynamic_cast<COptionUI*>(c)) Select(c, c->GetName() == want);
    }
    showing_ = false;
}

std::string MouseAssignmentName(const KeyAssignment& a, const std::function<std::string(const KeyAssignment&)>& labeller) {
    // Every lookup goes through the labeller with the key kept and the code replaced; with no
    // labeller every lookup is empty.
    auto label = [&](uint8_t type, uint8_t v1, uint8_t v2) -> std::string {
        return labeller ? labeller(KeyAssignment{a.key, type, v1, v2}) : std::string();
    };
    std::string text;
    switch (a.type) {
    case 0x00:
    case 0x20: {
        text = label(a.type, a.value1, a.value2);
        // A code that already has its own label, or that has no key or modifier, is not split.
        if (!text.empty() || (a.value1 == 0 && a.value2 == 0)) break;
        // A key with modifiers: each modifier's label and the key's, joined with "+".
        for (int bit = 0; bit < 8; ++bit) {
            if (!(a.value1 & (1u << bit))) continue;
            std::string part = label(a.type, uint8_t(1u << bit), 0);
            if (!part.empty()) text += (text.empty() ? "" : "+") + Translate(part);
        }
        if (a.value2 != 0)
            if (std::string part = label(a.type, 0, a.value2); !part.empty()) text += (text.empty() ? "" : "+") + Translate(part);
        break;
    }
    case 0x10: text = label(0x10, a.value1, 0); break;
    // Bit 7 of value2 chooses the direction.
    case 0x11: text = a.value2 & 0x80 ? "mouse_key_right_Swing" : "mouse_key_left_Swing"; break;
    case 0x12: text = a.value2 & 0x80 ? "mouse_key_down_Swing" : "mouse_key_up_Swing"; break;
    case 0x13:
        text = label(0x13, a.value1, 0);
        // Without a label, DPI functions 1–3 fall back to their fixed label ids.
        if (text.empty() && a.value1 >= 1 && a.value1 <= 3) text = kDpiKeyLabels[size_t(a.value1 - 1)];
        break;
    case 0x14: text = "mouse_key_fire_key"; break;
    case 0x22: case 0x23: case 0x30: case 0x40: case 0x70: case 0x71: case 0x72: case 0xA0:
        text = label(a.type, a.value1, a.value2);
        break;
    default: break;
    }
    // The result is either a label id or, for joined modifiers, text that is already translated.
    if (!text.empty()) return text;
    // A button's own factory function (M8, GM, a mouse button) shows that button's name.
    const auto& table = MouseButtonTable();
    for (size_t j = 0; j < table.size(); ++j)
        if (table[j] == KeyCode{a.type, a.value1, a.value2}) return kKeyNames[j];
    return {};
}

std::string CMouseSettingsPage::AssignmentText(const KeyAssignment& a) const {
    std::string text = MouseAssignmentName(a, label_);
    // An assignment with no name shows kClosedText.
    return text.empty() ? kClosedText : text;
}

void CMouseSettingsPage::ShowKeySummary(const std::vector<KeyListEntry>& keys) {
    auto* list = dynamic_cast<CListUI*>(Find(kKeySummary));
    // The list is cleared and rebuilt each time; without a list, the key buttons still get their
    // tooltips.
    if (list) list->RemoveAll();
    // At most one row per logical key, and never more than the given entries.
    const int rows = std::min<int>(kMouseKeyCount, int(keys.size()));
    for (int i = 0; i < rows; ++i) {
        const std::string text = AssignmentText(keys[size_t(i)].current);
        if (CControlUI* button = Find(kKeyButton, i)) button->SetToolTip(Translate(text));
        if (!list) continue;
        auto* row = new CListContainerElementUI;
        row->SetName("device_setkeyinfo_row_" + std::to_string(i));
        row->SetFixedHeight(24);
        auto* name = new CLabelUI;
        name->SetName("device_setkeyinfo_name_" + std::to_string(i));
        name->SetText(kKeyNames[size_t(i)]);
        name->SetFixedWidth(110);
        name->SetAttribute("textcolor", "#FF9AA0AB");
        auto* value = new CLabelUI;
        value->SetName("device_setkeyinfo_text_" + std::to_string(i));
        // A label id shows in the current language; a joined text is already translated.
        value->SetText(text);
        value->SetAttribute("textcolor", "#FFE4E6EB");
        row->Add(name);
        row->Add(value);
        list->Add(row);
    }
}

// Change is the single path by which edits reach onChange_.
void CMouseSettingsPage::Change(MousePageValues values, bool write) {
    if (values == shown_) {
        // An unchanged value makes no callback; reshowing puts back any control that the user
        // moved.
        Show(shown_);  // a refused or empty change shows what stands
        return;
    }
    Show(values);
    // The callback receives shown_, which holds the values as corrected by Show.
    if (onChange_) onChange_(shown_, write);
}

bool CMouseSettingsPage::PickColour(int n, MousePageValues& values) {
    // picking_ blocks a second picker while one is open, and without a picker nothing happens.
    if (!pickColour_ || picking_) return false;
    CControlUI* swatch = Find(kDpiColour, n);
    // The swatch's colour is preferred, because it is what the user sees; the stage's stored
    // colour is used when the swatch is missing.
    const UiColor current =
        swatch ? swatch->GetBkColor()
               : StageColour(n < int(values.stages.size()) ? values.stages[size_t(n)] : DpiStage{});
    UiColor chosen = current;
    picking_ = true;
    const bool ok = pickColour_(current, &chosen);
    picking_ = false;
    // A cancelled pick leaves `values` untouched.
    if (!ok) return false;
    DpiStage& s = StageAt(values, n);
    // Only the RGB bytes are kept; the picker's alpha byte is dropped.
    s.red = uint8_t(chosen >> 16);
    s.green = uint8_t(chosen >> 8);
    s.blue = uint8_t(chosen);
    return true;
}

void CMouseSettingsPage::Notify(TNotifyUI& msg) {
    // Notifications raised while the page sets its own controls are ignored, so showing never
    // feeds back into a change.
    if (showing_ || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    MousePageValues v = shown_;
    if (type == "selectchanged") {
        const bool on = IsSelected(msg.pSender);
        if (int n = IndexOf(name, kDpiEnable, kStageCount); n >= 0) {
            int enabled = 0;
            for (int i = 0; i < kStageCount && i < int(v.stages.size()); ++i) enabled += v.stages[size_t(i)].active != 0;
            const bool wasOn = n < int(v.stages.size()) && v.stages[size_t(n)].active != 0;
            // Switching off the active stage or the last enabled one is refused; reshowing puts
            // the check back on.
            if (!on && (n == v.activeStage || (wasOn && enabled <= 1))) return Show(shown_);
            StageAt(v, n).active = on ? 1 : 0;
            return Change(v, true);
        }
        if (int n = IndexOf(name, kDpiSelect, kStageCount); n >= 0) {
            // Each selection unselects the stage left, and that notification is ignored.
            if (!on) return;  // the group's unselect of the stage left
            // A disabled stage cannot become active; reshowing restores the previous selection.
            if (n >= int(v.stages.size()) || v.stages[size_t(n)].active == 0) return Show(shown_);
            v.activeStage = n;
            // Every stage takes what its slider shows (the list grows to five).
            for (int i = 0; i < kStageCount; ++i)
                if (CControlUI* s = Find(kDpiSlider, i)) StageAt(v, i).dpiX = uint16_t(ValueOf(s));
            return Change(v, true);
        }
        if (int n = IndexOf(name, kReportRate, kReportRateCount); n >= 0) {
            if (!on) return;
            v.system.reportRate = uint16_t(n);
            return Change(v, true);
        }
        // Setting pages use any index below 64. Selecting one only switches the page and changes
        // no values.
        if (int n = IndexOf(name, kSettingOption, 64); n >= 0) {
            if (on) SelectSettingPage(n);
            return;
        }
        if (name == kPointerPrecision) {
            v.system.pointerPrecision = on ? 1 : 0;
            return Change(v, false);
        }
        if (name == kScrollPage) {
            v.system.scrollPage = on ? 1 : 0;
            // The lines the scroll slider shows are stored along with the page flag.
            v.system.wheelLines = uint16_t(std::max(ValueOf(Find(kScrollSpeed)), 0));
            return Change(v, false);
        }
        return;
    }
    if (type == "valuechanged" || type == "movevaluechanged") {
        if (!dynamic_cast<CProgressUI*>(msg.pSender)) return;
        // A negative slider value is stored as 0.
        const int value = std::max(ValueOf(msg.pSender), 0);
        int n = IndexOf(name, kDpiSlider, kStageCount);
        if (n < 0) n = IndexOf(name, kRawDpiSlider, kStageCount);
        if (n >= 0) {
            // While the thumb moves, only the edits follow it; the value is stored once the slider
            // reports valuechanged.
            if (type == "movevaluechanged") {
                // The edit follows the thumb; nothing is stored until it is let go.
                if (CControlUI* e = Find(kDpiEdit, n)) e->SetText(std::to_string(DpiScale(scale_, value)));
                if (CControlUI* e = Find(kRawDpiEdit, n)) e->SetText(std::to_string(value));
                return;
            }
            // DPI changes are written to the mouse; the system settings below pass false.
            StageAt(v, n).dpiX = uint16_t(value);
            return Change(v, true);
        }
        if (type != "valuechanged") return;
        if (name == kPointerSpeed) v.system.mouseSpeed = uint16_t(value);
        else if (name == kDoubleClick) v.system.doubleClickTime = uint16_t(value);
        else if (name == kScrollSpeed) v.system.wheelLines = uint16_t(value), v.system.scrollPage = 0;
        else return;
        return Change(v, false);
    }
    if (type == "killfocus" || type == "return") {
        if (int n = IndexOf(name, kDpiEdit, kStageCount); n >= 0) {
            // Text below the minimum is raised to it, then rounded down to a step: with step 100
            // and minimum 100, "1550" gives step 14, which shows as 1500.
            const int dpi = std::max(DpiFromText(msg.pSender->GetText()), scale_.minimum);
            StageAt(v, n).dpiX = uint16_t(DpiToSteps(scale_, dpi));
            return Change(v, true);
        }
        if (int n = IndexOf(name, kRawDpiEdit, kStageCount); n >= 0) {
            // Raw steps are clamped to 0 … steps, so "999" on a 100-step slider stores 100.
            StageAt(v, n).dpiX = uint16_t(std::clamp(DpiFromText(msg.pSender->GetText()), 0, std::max(scale_.steps, 0)));
            return Change(v, true);
        }
        return;
    }
    if (type == "click") {
        // The colour is applied only when the picker returns one.
        if (int n = IndexOf(name, kDpiColour, kStageCount); n >= 0 && PickColour(n, v)) Change(v, true);
    }
}

}  // namespace quorix
