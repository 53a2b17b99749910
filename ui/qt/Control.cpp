/*
 * Implements the base control. It parses attribute strings into typed fields, stores each setter's
 * state, and pushes that state to an optional Qt peer widget. Setters that change what the widget
 * shows call SyncPeer, setters that change only drawing call Invalidate, and size setters call
 * NeedParentUpdate so the parent container lays out again. SetManager links the control to a paint
 * manager and a parent; the destructor and any change of manager remove the control from that
 * manager's timers and groups. Attribute names it does not know go into a side map that
 * GetAttribute reads.
 */
#include "ui/Control.h"

#include "ui/Container.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/Peer.h"

#include <charconv>

namespace quorix {

namespace ui_attr {

// Only the exact lowercase words "true" and "yes", or "1", count as true; anything else, including
// "True" or an empty value, is false.
bool ParseBool(std::string_view v) { return v == "true" || v == "1" || v == "yes"; }

// Skips leading spaces only. from_chars stops at the first non-digit and rejects a leading '+', so
// "12px" gives 12 while "px", "+3" or "" give the fallback.
int ParseInt(std::string_view v, int fallback) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    int value = fallback;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    return ec == std::errc() ? value : fallback;
}

// Accepts "#", "0x" or no prefix. For example, "#FF0000" leaves six digits, so alpha is forced to
// give 0xFFFF0000, while "80FF0000" keeps its own alpha 0x80; unparsable text gives 0.
UiColor ParseColor(std::string_view v) {
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    uint32_t value = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
    if (ec != std::errc()) return 0;
    if (v.size() <= 6) value |= 0xFF000000u;  // no alpha given: opaque
    return value;
}

// Fills up to four comma-separated ints and leaves missing parts at 0, so "1,2,3" gives {1,2,3,0};
// anything past the fourth comma is ignored.
UiRect ParseRect(std::string_view v) {
    int parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && !v.empty(); ++i) {
        size_t comma = v.find(',');
        // With no comma left, substr takes the rest of the string, so the last part is parsed
        // before the loop breaks.
        parts[i] = ParseInt(v.substr(0, comma));
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace ui_attr

CControlUI::CControlUI() = default;

// Unregisters from the manager's timers and option groups first, so the manager keeps no pointer
// to this control once it is gone.
CControlUI::~CControlUI() {
    if (manager_) {
        manager_->KillTimers(this);
        manager_->RemoveFromGroups(this);
    }
    DestroyPeer();
}

void CControlUI::SetName(std::string name) { name_ = std::move(name); }

// text_ holds the unresolved value and is looked up on every read, so SetText compares and stores
// the raw form.
std::string CControlUI::GetText() const { return CResourceManager::GetInstance().GetText(text_); }

void CControlUI::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    SyncPeer();
}

void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    SyncPeer();
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    SyncPeer();
}

void CControlUI::SetMouseEnabled(bool enabled) {
    mouseEnabled_ = enabled;
    SyncPeer();
}

void CControlUI::SetToolTip(std::string tip) {
    toolTip_ = std::move(tip);
    SyncPeer();
}

void CControlUI::SetBkColor(UiColor color) {
    // The light engine sets LED colours every few milliseconds: repaint only on change.
    if (bkColor_ == color) return;
    bkColor_ = color;
    Invalidate();
}

void CControlUI::SetBkImage(std::string image) {
    if (bkImage_ == image) return;
    bkImage_ = std::move(image);
    Invalidate();
}

void CControlUI::SetForeImage(std::string image) {
    if (foreImage_ == image) return;
    foreImage_ = std::move(image);
    Invalidate();
}

UiRect CControlUI::GetPos() const { return pos_; }

// For a floating control, the pixel rect is converted back to 100 % and rounded half away from
// zero. At scale 150, 100 becomes (10000+75)/150 = 67 and -100 becomes -67. The fixed size then
// follows that rect.
void CControlUI::SetPos(const UiRect& rect) {
    if (float_) {
        // Pixels back to 100 %, the unit the layout scales from.
        const int scale = manager_ ? manager_->GetScale() : 100;
        auto at100 = [scale](int v) { return scale > 0 ? (v * 100 + (v >= 0 ? scale / 2 : -scale / 2)) / scale : v; };
        floatPos_ = {at100(rect.left), at100(rect.top), at100(rect.right), at100(rect.bottom)};
        fixedWidth_ = floatPos_.Width();
        fixedHeight_ = floatPos_.Height();
    }
    PlaceAt(rect);
}

// Sets geometry directly without the float conversion. A container also lays out its children in a
// rect at origin 0,0 of this control's size.
void CControlUI::PlaceAt(const UiRect& rect) {
    pos_ = rect;
    if (peer_ && peer_->widget)
        peer_->widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    if (CContainerUI* box = AsContainer()) box->LayoutChildren({0, 0, rect.Width(), rect.Height()});
}

void CControlUI::SetFloatPos(const UiRect& rc) {
    // Kept apart from pos_, which holds the scaled result of the last layout.
    floatPos_ = rc;
    // Only a positive extent overrides the fixed size, so "pos" of "10,10,0,0" moves the control
    // but keeps its earlier width and height.
    if (rc.Width() > 0) fixedWidth_ = rc.Width();
    if (rc.Height() > 0) fixedHeight_ = rc.Height();
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
    fixedWidth_ = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    fixedHeight_ = cy;
    NeedParentUpdate();
}

void CControlUI::SetPadding(const UiRect& rc) {
    padding_ = rc;
    NeedParentUpdate();
}

// Each known name goes to its setter or field with its own sync, repaint or relayout step. Plain
// assignments such as "float" bypass every notification.
void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
    using namespace ui_attr;
    if (name == "name") SetName(std::string(value));
    else if (name == "text") SetText(std::string(value));
    else if (name == "tooltip") SetToolTip(std::string(value));
    else if (name == "visible") SetVisible(ParseBool(value));
    else if (name == "enabled") SetEnabled(ParseBool(value));
    else if (name == "mouse") SetMouseEnabled(ParseBool(value));
    else if (name == "bkcolor") SetBkColor(ParseColor(value));
    else if (name == "bkimage") SetBkImage(std::string(value));
    else if (name == "foreimage") SetForeImage(std::string(value));
    else if (name == "textcolor") { textColor_ = ParseColor(value); SyncPeer(); }
    else if (name == "bordercolor") { borderColor_ = ParseColor(value); Invalidate(); }
    else if (name == "bordersize") { borderSize_ = ParseInt(value); Invalidate(); }
    else if (name == "borderround") { borderRound_ = ParseInt(value); Invalidate(); }
    else if (name == "font") { font_ = ParseInt(value, -1); SyncPeer(); }
    else if (name == "align") {
        // Values other than "center" or "right", including "left" or a typo, give 0.
        textAlign_ = value == "center" ? 1 : value == "right" ? 2 : 0;
        Invalidate();
    }
    else if (name == "textpadding") { textPadding_ = ParseRect(value); Invalidate(); }
    else if (name == "minfontsize") { minFontSize_ = ParseInt(value); Invalidate(); }
    else if (name == "width") SetFixedWidth(ParseInt(value));
    else if (name == "height") SetFixedHeight(ParseInt(value));
    else if (name == "padding") SetPadding(ParseRect(value));
    else if (name == "float") float_ = ParseBool(value);
    else if (name == "pos") SetFloatPos(ParseRect(value));
    else if (name == "userdata") SetUserData(std::string(value));
    else if (name == "tag") SetTag(static_cast<uintptr_t>(ParseInt(value)));
    else extra_[std::string(name)] = std::string(value);
}

// Walks name='value' pairs in order and applies each at once. For example, text="Hi" visible='0'
// calls SetAttribute("text","Hi") and then ("visible","0"). Keys are not trimmed on the right, so
// "a ='x'" passes the key "a ".
void CControlUI::ApplyAttributeList(std::string_view list) {
    // name="value" pairs; values may use either quote.
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        size_t eq = list.find('=', i);
        // Stops at the first malformed pair, such as a missing '=', an unquoted value or an
        // unclosed quote; pairs before it stay applied.
        if (eq == std::string_view::npos || eq + 1 >= list.size()) return;
        std::string_view key = list.substr(i, eq - i);
        char quote = list[eq + 1];
        if (quote != '"' && quote != '\'') return;
        size_t end = list.find(quote, eq + 2);
        if (end == std::string_view::npos) return;
        SetAttribute(key, list.substr(eq + 2, end - eq - 2));
        i = end + 1;
    }
}

// Reads only the side map, so names handled by SetAttribute, such as "text", return an empty
// string here.
std::string CControlUI::GetAttribute(std::string_view name) const {
    auto it = extra_.find(name);
    return it == extra_.end() ? std::string() : it->second;
}

// The base control matches only its own name.
CControlUI* CControlUI::FindControl(std::string_view name) { return name_ == name ? this : nullptr; }

// Lays out children in local coordinates from the current pos_, then repaints.
void CControlUI::NeedUpdate() {
    if (CContainerUI* box = AsContainer()) box->LayoutChildren({0, 0, pos_.Width(), pos_.Height()});
    Invalidate();
}

// Does nothing for a control without a parent.
void CControlUI::NeedParentUpdate() {
    if (parent_) parent_->NeedUpdate();
}

void CControlUI::Invalidate() {
    if (peer_ && peer_->widget) peer_->widget->update();
}

// Without a manager nothing is sent; only these four event types produce a notification.
void CControlUI::DoEvent(TEventUI& event) {
    if (!manager_) return;
    switch (event.type) {
    case UiEventType::Timer: manager_->SendNotify(this, "timer", event.wParam, event.lParam); break;
    case UiEventType::MouseEnter: manager_->SendNotify(this, "msenter"); break;
    case UiEventType::MouseLeave: manager_->SendNotify(this, "msleave"); break;
    case UiEventType::ContextMenu: manager_->SendNotify(this, "menu", event.wParam, event.lParam); break;
    default: break;
    }
}

// Controls with empty text skip the resync.
void CControlUI::ReloadText() {
    if (!text_.empty()) SyncPeer();
}

// Cleanup runs only when switching to a different non-null manager, so calling this again with the
// same manager keeps timers and groups.
void CControlUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    if (manager_ && manager_ != manager) {
        manager_->KillTimers(this);
        manager_->RemoveFromGroups(this);
    }
    manager_ = manager;
    parent_ = parent;
}

// Runs once per peer. After creating it, state is pushed to it and then the current geometry,
// which also lays out children of a container.
void CControlUI::CreatePeer(ControlPeer* parentPeer) {
    if (peer_) return;
    peer_ = MakeControlPeer(this, ContentOf(parentPeer));
    SyncPeer();
    PlaceAt(pos_);
}

void CControlUI::DestroyPeer() { peer_.reset(); }

void CControlUI::SyncPeer() {
    if (peer_ && peer_->widget) SyncControlWidget(this);
}

}  // namespace quorix
