/*
 * A device selector item: a horizontal layout whose parts are found by name: the "device_select"
 * option, the "synchro_device_select" option and the "device_select_name" label. SetIconKind picks
 * an icon set from a kind/variant table. ApplyIcons puts the normal or synchro pair on the select
 * option, depending on the synchro option's state. Control timers go through DoEvent and are
 * one-shot unless the handler re-arms the firing id through StartTimer.
 */
#include "ui/program/DeviceOptionUI.h"

#include "ui/Controls.h"
#include "ui/PaintManager.h"

namespace quorix {

namespace {

struct IconRow {
    int kind;
    int variant;  // -1: any
    const char* prefix;
};

// The first matching row wins, and variant -1 matches any variant. Kind 3 matches only variants 0
// and 1. Kinds 4 and 7 share the hd_device icons.
constexpr IconRow kIconRows[] = {
    {1, -1, "kb_device"}, {2, -1, "ms_device"}, {3, 0, "hard_mp_device"}, {3, 1, "soft_mp_device"},
    {4, -1, "hd_device"}, {7, -1, "hd_device"}, {5, -1, "hub_device"},
};

}  // namespace

DeviceIconSet DeviceIconSetFor(int selectorKind, int variant) {
    // Used when no row matches the kind and variant.
    std::string prefix = "unknow_device";
    for (const IconRow& row : kIconRows)
        if (row.kind == selectorKind && (row.variant < 0 || row.variant == variant)) {
            prefix = row.prefix;
            break;
        }
    // For example, (3, 1) gives "device/soft_mp_device_normal.svg" and the other three images. The
    // tool-tip key is "soft_mp_device_name_text", without the folder.
    const std::string base = "device/" + prefix;
    return {base + "_synchro_selected.svg", base + "_synchro_normal.svg", base + "_selected.svg",
            base + "_normal.svg", prefix + "_name_text"};
}

CDeviceOptionUI::~CDeviceOptionUI() {
    // Stops every timer of this item so that none fires into a destroyed object. Without a
    // manager, nothing was armed through it.
    if (manager_) manager_->KillTimers(this);
}

void CDeviceOptionUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::Timer) {
        // Every timer is one-shot; the handler re-arms what repeats (which restarts the
        // running timer instead of making a new one).
        const unsigned id = static_cast<unsigned>(event.wParam);
        // While the handler runs, firing_ lets StartTimer recognise a re-arm of this id.
        firing_ = id;
        rearmed_ = false;
        if (handler_) handler_(*this, id);
        // The timer is killed unless the handler started it again.
        if (!rearmed_) StopTimer(id);
        firing_ = 0;
        return;
    }
    if (event.type == UiEventType::Click) {
        // A click anywhere on the item (its name, its background) is a click on its icon.
        if (COptionUI* option = Part("device_select"); option && option->IsEnabled() && IsEnabled()) {
            TEventUI click{UiEventType::Click, event.wParam, event.lParam};
            option->DoEvent(click);
        }
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CDeviceOptionUI::CreatePeer(ControlPeer* parentPeer) {
    CHorizontalLayoutUI::CreatePeer(parentPeer);
    // The name only shows: clicks on it reach the item.
    if (CControlUI* name = FindControl("device_select_name")) name->SetMouseEnabled(false);
}

bool CDeviceOptionUI::StartTimer(unsigned id, unsigned elapseMs) {
    if (id == firing_) rearmed_ = true;
    // Returns false when there is no manager. The re-arm flag is still set in that case.
    return manager_ && manager_->SetTimer(this, id, elapseMs);
}

void CDeviceOptionUI::StopTimer(unsigned id) {
    if (manager_) manager_->KillTimer(this, id);
}

void CDeviceOptionUI::SetOptionVisible(bool visible) {
    optionVisible_ = visible;
    SetVisible(visible);
}

COptionUI* CDeviceOptionUI::Part(const char* name) const {
    // FindControl is not const, hence the const_cast. dynamic_cast yields null when the named
    // control is missing or is not an option.
    return dynamic_cast<COptionUI*>(const_cast<CDeviceOptionUI*>(this)->FindControl(name));
}

bool CDeviceOptionUI::IsSelected() const {
    COptionUI* option = Part("device_select");
    return option && option->IsSelected();
}

void CDeviceOptionUI::Select(bool selected) {
    if (COptionUI* option = Part("device_select")) option->Selected(selected, false);
}

bool CDeviceOptionUI::IsSynchroSelected() const {
    COptionUI* option = Part("synchro_device_select");
    return option && option->IsSelected();
}

void CDeviceOptionUI::SetSynchroSelected(bool selected) {
    if (COptionUI* option = Part("synchro_device_select")) option->Selected(selected, false);
    // Icons are applied again because the synchro state decides which image pair is shown.
    ApplyIcons();
}

void CDeviceOptionUI::SetOptionGroup(const std::string& group) {
    if (COptionUI* option = Part("device_select")) option->SetGroup(group);
}

void CDeviceOptionUI::SetNameText(const std::string& key) {
    if (CControlUI* name = FindControl("device_select_name")) name->SetText(key);
}

void CDeviceOptionUI::SetIconKind(int selectorKind, int variant) {
    iconKind_ = selectorKind;
    iconVariant_ = variant;
    // Only the icon set is derived; the name text is set apart, through SetNameText.
    icons_ = DeviceIconSetFor(selectorKind, variant);
    ApplyIcons();
}

void CDeviceOptionUI::ApplyIcons() {
    COptionUI* option = Part("device_select");
    if (!option) return;
    // The synchro state is read from the synchro option, so it must be set before ApplyIcons runs.
    const bool synchro = IsSynchroSelected();
    option->SetAttribute("normalimage", synchro ? icons_.synchroNormal : icons_.normal);
    option->SetAttribute("selectedimage", synchro ? icons_.synchroSelected : icons_.selected);
    // The same tool-tip key goes on the option and on the item, so hovering either one shows it.
    option->SetToolTip(icons_.toolTipKey);
    SetToolTip(icons_.toolTipKey);
}

}  // namespace quorix
