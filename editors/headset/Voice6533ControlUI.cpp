#include "editors/headset/Voice6533ControlUI.h"

#include "editors/headset/MagicControlUI.h"
#include "platform/DebugSink.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"

namespace quorix {

namespace {

constexpr int kCustomEqItemHeight = 30;

}  // namespace

bool CVoice6533ControlUI::BuildFromSkin() {
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kVoicePanelSkin);
    if (!root) {
        DebugOutput("Voice6533Control skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    controls_.clear();
    return true;
}

CControlUI* CVoice6533ControlUI::Find(const std::string& name) const {
    if (auto it = controls_.find(name); it != controls_.end()) return it->second;
    CControlUI* found = const_cast<CVoice6533ControlUI*>(this)->FindControl(name);
    if (found) controls_[name] = found;  // a missing control is looked for again next time
    return found;
}

COptionUI* CVoice6533ControlUI::Option(const std::string& name) const { return dynamic_cast<COptionUI*>(Find(name)); }
CSliderUI* CVoice6533ControlUI::Slider(const std::string& name) const { return dynamic_cast<CSliderUI*>(Find(name)); }
CComboUI* CVoice6533ControlUI::Combo() const { return dynamic_cast<CComboUI*>(Find("custom_eq_name_combo")); }

void CVoice6533ControlUI::ShowEqPreset(int n) {
    for (int i = 1; i <= kEqPresetOptions; ++i)
        if (COptionUI* o = Option("6533_eq_option_" + std::to_string(i))) o->Selected(false, false);
    shownPreset_ = n >= 1 && n <= kEqPresetOptions ? n : 0;
    if (shownPreset_)
        if (COptionUI* o = Option("6533_eq_option_" + std::to_string(n))) o->Selected(true, false);
}

void CVoice6533ControlUI::SetCustomEqEnabled(bool on) {
    if (CControlUI* c = Find("custom_eq_option_layout")) c->SetEnabled(on);
}

bool CVoice6533ControlUI::IsCustomEqEnabled() const {
    CControlUI* c = Find("custom_eq_option_layout");
    return c && c->IsEnabled();
}

void CVoice6533ControlUI::SetEqSliderValue(int band, int value) {
    if (CSliderUI* s = Slider("6533_eq_hz_slider_" + std::to_string(band))) s->SetValue(value);
}

int CVoice6533ControlUI::GetEqSliderValue(int band) const {
    CSliderUI* s = Slider("6533_eq_hz_slider_" + std::to_string(band));
    return s ? s->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicInOption(bool on) {
    if (COptionUI* o = Option("6533_MicIn_option")) o->Selected(on, false);
}

bool CVoice6533ControlUI::GetMicInOption() const {
    COptionUI* o = Option("6533_MicIn_option");
    return o && o->IsSelected();
}

void CVoice6533ControlUI::SetMicMoniterOption(bool on) {
    if (COptionUI* o = Option("6533_MicMoniter_option")) o->Selected(on, false);
}

bool CVoice6533ControlUI::GetMicMoniterOption() const {
    COptionUI* o = Option("6533_MicMoniter_option");
    return o && o->IsSelected();
}

void CVoice6533ControlUI::SetMicInLevel(int v) {
    if (CSliderUI* s = Slider("6533_MicIn_slider")) s->SetValue(v);
}

int CVoice6533ControlUI::GetMicInLevel() const {
    CSliderUI* s = Slider("6533_MicIn_slider");
    return s ? s->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicMoniterLevel(int v) {
    if (CSliderUI* s = Slider("6533_MicMoniter_slider")) s->SetValue(v);
}

int CVoice6533ControlUI::GetMicMoniterLevel() const {
    CSliderUI* s = Slider("6533_MicMoniter_slider");
    return s ? s->GetValue() : -1;
}

void CVoice6533ControlUI::SetCustomEqNameText(const std::string& text) {
    if (CControlUI* e = Find("custom_eq_name_edit")) e->SetText(text);
}

std::string CVoice6533ControlUI::GetCustomEqNameText() const {
    CControlUI* e = Find("custom_eq_name_edit");
    return e ? e->GetText() : std::string();
}

void CVoice6533ControlUI::AddCustomEqName(const std::string& name) {
    CComboUI* combo = Combo();
    if (!combo) return;
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kCustomEqItemHeight);
    item->SetText(name);
    item->SetUserData(name);
    combo->Add(item);
}

int CVoice6533ControlUI::GetCustomEqSelection() const {
    CComboUI* combo = Combo();
    return combo ? combo->GetCurSel() : -1;
}

int CVoice6533ControlUI::GetCustomEqCount() const {
    CComboUI* combo = Combo();
    return combo ? combo->GetCount() : 0;
}

std::string CVoice6533ControlUI::GetCustomEqName(int i) const {
    CComboUI* combo = Combo();
    CControlUI* item = combo && i >= 0 && i < combo->GetCount() ? combo->GetItemAt(i) : nullptr;
    return item ? item->GetUserData() : std::string();
}

void CVoice6533ControlUI::SelectCustomEq(int i) {
    if (CComboUI* combo = Combo()) combo->SelectItem(i >= 0 && i < combo->GetCount() ? i : -1, false, false);
    SetCustomEqNameText("");
}

void CVoice6533ControlUI::RemoveCustomEq(int i) {
    CComboUI* combo = Combo();
    if (combo && i >= 0 && i < combo->GetCount()) combo->RemoveAt(i);
}

void CVoice6533ControlUI::ClearCustomEqNames() {
    if (CComboUI* combo = Combo()) combo->RemoveAll();
}

void CVoice6533ControlUI::ShowStatus(const std::string& key) {
    if (CControlUI* label = Find("hs_audio_status_text")) label->SetText(key);
}

std::string CVoice6533ControlUI::ShownStatus() const {
    CControlUI* label = Find("hs_audio_status_text");
    return label ? label->GetText() : std::string();
}

void RegisterHeadsetControls() {
    CControlFactory& factory = CControlFactory::GetInstance();
    factory.RegistControl("CVoice6533ControlUI", [] {
        auto* panel = new CVoice6533ControlUI;
        panel->BuildFromSkin();
        return panel;
    });
    factory.RegistControl("CMagicControlUI", [] {
        auto* panel = new CMagicControlUI;
        panel->BuildFromSkin();
        return panel;
    });
}

}  // namespace quorix
