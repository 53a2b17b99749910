/*
 * Implements the concrete controls on top of the label. Each control's SetAttribute handles its
 * own names and passes the rest to its base class. Buttons turn clicks into "click" and "dbclick"
 * notifications. Options keep their membership in a manager-held group list, so selecting one
 * deselects the others. Progress and slider keep value_ clamped to their range, and edits limit
 * text length and report user edits back.
 */
#include "ui/Controls.h"

#include "ui/PaintManager.h"
#include "ui/qt/Peer.h"

#include <algorithm>

namespace quorix {

using namespace ui_attr;

// --- button ---

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    // One copy serves all the image names; color names parse from the original view.
    std::string v(value);
    if (name == "normalimage") looks_.normalImage = v;
    else if (name == "hotimage") looks_.hotImage = v;
    else if (name == "pushedimage") looks_.pushedImage = v;
    else if (name == "disabledimage") looks_.disabledImage = v;
    else if (name == "selectedimage") looks_.selectedImage = v;
    else if (name == "selectedhotimage") looks_.selectedHotImage = v;
    else if (name == "hotbkcolor") looks_.hotBkColor = ParseColor(value);
    else if (name == "pushedbkcolor") looks_.pushedBkColor = ParseColor(value);
    else if (name == "selectedbkcolor") looks_.selectedBkColor = ParseColor(value);
    else if (name == "disabledbkcolor") looks_.disabledBkColor = ParseColor(value);
    else if (name == "hottextcolor") looks_.hotTextColor = ParseColor(value);
    else if (name == "selectedtextcolor") looks_.selectedTextColor = ParseColor(value);
    else if (name == "disabledtextcolor") looks_.disabledTextColor = ParseColor(value);
    else { CLabelUI::SetAttribute(name, value); return; }
    // Reached only for names matched above; names passed to CLabelUI return early, without a
    // second repaint.
    Invalidate();
}

void CButtonUI::SetNormalImage(std::string image) {
    looks_.normalImage = std::move(image);
    Invalidate();
}

void CButtonUI::SetHotImage(std::string image) {
    looks_.hotImage = std::move(image);
    Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
    // A disabled or unmanaged button falls back to label handling, so clicks send no notification.
    if (!manager_ || !enabled_) return CLabelUI::DoEvent(event);
    if (event.type == UiEventType::Click) manager_->SendNotify(this, "click");
    else if (event.type == UiEventType::DoubleClick) manager_->SendNotify(this, "dbclick");
    else CLabelUI::DoEvent(event);
}

// --- option ---

COptionUI::~COptionUI() {
    if (manager_) manager_->RemoveFromGroups(this);
}

// Leaves any earlier group before joining the new one; an empty name leaves the option ungrouped.
void COptionUI::SetGroup(std::string group) {
    if (manager_) manager_->RemoveFromGroups(this);
    group_ = std::move(group);
    if (manager_ && !group_.empty()) manager_->OptionGroup(group_).push_back(this);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    CButtonUI::SetManager(manager, parent);
    if (manager_ && !group_.empty()) {
        auto& members = manager_->OptionGroup(group_);
        // The find check avoids a second entry when SetGroup already added this option under the
        // same manager.
        if (std::find(members.begin(), members.end(), this) == members.end()) members.push_back(this);
    }
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    if (selected_ == selected) return;
    selected_ = selected;
    SyncPeer();
    if (!manager_) return;
    if (!group_.empty()) {
        // Within a group only a selection goes on. A deselection, including the recursive calls
        // below, returns here, so only the newly selected option sends "selectchanged".
        if (!selected_) return;
        // Copy: deselecting may not change the group, but a handler might.
        std::vector<CControlUI*> members = manager_->OptionGroup(group_);
        // Every group member is treated as a COptionUI.
        for (CControlUI* c : members)
            if (c != this) static_cast<COptionUI*>(c)->Selected(false, triggerEvent);
    }
    if (triggerEvent) manager_->SendNotify(this, "selectchanged");
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
    // Markup sets "selected" with notifications off, so loading a skin sends no "selectchanged".
    if (name == "group") SetGroup(std::string(value));
    else if (name == "selected") Selected(ParseBool(value), false);
    else CButtonUI::SetAttribute(name, value);
}

void COptionUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::Click && enabled_) {
        // Send "click" first; the handler may run before the selection changes, as users expect.
        CPaintManagerUI* manager = manager_;
        if (manager) manager->SendNotify(this, "click");
        // A grouped option only ever selects, so clicking the selected one is a no-op; an
        // ungrouped option toggles.
        Selected(group_.empty() ? !selected_ : true);
        return;
    }
    CButtonUI::DoEvent(event);
}

// --- progress and slider ---

void CProgressUI::SetMinValue(int v) {
    min_ = v;
    // Re-clamps the current value into the new range.
    SetValue(value_);
    SyncPeer();
}

void CProgressUI::SetMaxValue(int v) {
    max_ = v;
    SetValue(value_);
    SyncPeer();
}

void CProgressUI::SetValue(int v) {
    // The upper bound is max(min_, max_), so an inverted range collapses to min_. For example, min
    // 10, max 5 and value 7 give 10.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    SyncPeer();
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "min") SetMinValue(ParseInt(value));
    else if (name == "max") SetMaxValue(ParseInt(value));
    else if (name == "value") SetValue(ParseInt(value));
    else if (name == "hor") horizontal_ = ParseBool(value);
    else if (name == "forecolor") { foreColor_ = ParseColor(value); Invalidate(); }
    else CLabelUI::SetAttribute(name, value);
}

void CSliderUI::SetValue(int v) { CProgressUI::SetValue(v); }

void CSliderUI::SetAttribute(std::string_view name, std::string_view value) {
    // A step of 0, a negative step or unparsable text all give 1.
    if (name == "step") step_ = std::max(1, ParseInt(value, 1));
    else CProgressUI::SetAttribute(name, value);
}

// Stores the clamped value without SyncPeer. The notification carries the new value as wParam and
// the previous one as lParam, and the name depends on whether the user released the slider.
void CSliderUI::OnUserValue(int v, bool released) {
    int old = value_;
    value_ = std::clamp(v, min_, std::max(min_, max_));
    if (!manager_) return;
    if (released) manager_->SendNotify(this, "valuechanged", static_cast<WParam>(value_), old);
    else manager_->SendNotify(this, "movevaluechanged", static_cast<WParam>(value_), old);
}

// --- edits ---

void CEditUI::SetText(std::string text) {
    // maxChar_ counts bytes here. With maxChar 4 and "abcéd" (bytes a b c C3 A9 d), byte 4 is a
    // continuation byte, so the cut moves to 3 and the text becomes "abc".
    if (maxChar_ > 0 && static_cast<int>(text.size()) > maxChar_) {
        // Cut at a character boundary, never inside a UTF-8 sequence.
        size_t cut = static_cast<size_t>(maxChar_);
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    CLabelUI::SetText(std::move(text));
}

void CEditUI::SetMaxChar(int n) {
    maxChar_ = n;
    SyncPeer();
}

void CEditUI::SetNumberOnly(bool numberOnly) {
    numberOnly_ = numberOnly;
    SyncPeer();
}

void CEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    SyncPeer();
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "maxchar") SetMaxChar(ParseInt(value));
    else if (name == "numberonly") SetNumberOnly(ParseBool(value));
    else if (name == "readonly") SetReadOnly(ParseBool(value));
    else if (name == "password") { password_ = ParseBool(value); SyncPeer(); }
    else if (name == "minvalue") SetMinValue(ParseInt(value));
    else if (name == "maxvalue") SetMaxValue(ParseInt(value));
    else CLabelUI::SetAttribute(name, value);
}

// Bypasses SetText, so no maxChar cut is applied to user input.
void CEditUI::OnUserText(std::string text) {
    text_ = std::move(text);  // the widget shows it already
    if (manager_) manager_->SendNotify(this, "textchanged");
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "wantreturn") wantReturn_ = ParseBool(value);
    else CEditUI::SetAttribute(name, value);
}

}  // namespace quorix
