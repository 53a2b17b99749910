#include "editors/headset/MagicControlUI.h"

#include "platform/DebugSink.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"

namespace quorix {

bool CMagicControlUI::BuildFromSkin() {
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kMagicPanelSkin);
    if (!root) {
        DebugOutput("MagicControl skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    controls_.clear();
    return true;
}

CControlUI* CMagicControlUI::Find(const std::string& name) const {
    if (auto it = controls_.find(name); it != controls_.end()) return it->second;
    CControlUI* found = const_cast<CMagicControlUI*>(this)->FindControl(name);
    if (found) controls_[name] = found;
    return found;
}

COptionUI* CMagicControlUI::Option(const std::string& name) const { return dynamic_cast<COptionUI*>(Find(name)); }

void CMagicControlUI::SetMagicLayoutEnabled(bool on) {
    if (CControlUI* c = Find("magic_option_layout")) c->SetEnabled(on);
}

bool CMagicControlUI::IsMagicLayoutEnabled() const {
    CControlUI* c = Find("magic_option_layout");
    return c && c->IsEnabled();
}

void CMagicControlUI::ShowMagicEnable(bool on) {
    if (COptionUI* o = Option("magic_enable_option")) o->Selected(on, false);
    SetMagicLayoutEnabled(on);
}

bool CMagicControlUI::IsMagicEnabled() const {
    COptionUI* o = Option("magic_enable_option");
    return o && o->IsSelected();
}

void CMagicControlUI::ShowMagicType(int n) {
    for (int i = 1; i <= kVoiceEffects; ++i)
        if (COptionUI* o = Option("magic_option_" + std::to_string(i))) o->Selected(false, false);
    shownType_ = n >= 1 && n <= kVoiceEffects ? n : 0;
    if (shownType_)
        if (COptionUI* o = Option("magic_option_" + std::to_string(n))) o->Selected(true, false);
}

}  // namespace quorix
