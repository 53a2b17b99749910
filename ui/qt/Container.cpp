/*
 * Implements the container's owned child list, its widget lifetime and its box layout, plus the
 * tab layout that shows one child at a time. Adding sets a child's manager and, once this
 * container has a widget, makes the child's; removing deletes the child unless told not to.
 * LayoutChildren scales sizes and paddings through the paint manager, shares leftover space evenly
 * among children without a fixed size, and places floating children at their own scaled rects. The
 * tab layout keeps curSel_ on the same page as children come and go and hides every other page.
 */
#include "ui/Container.h"

#include "ui/PaintManager.h"
#include "ui/qt/Peer.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace quorix {

CContainerUI::~CContainerUI() {
    // Children go first so that their widgets leave before ours.
    for (CControlUI* c : items_) delete c;
    items_.clear();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    // Any index out of range, including -1 from GetItemIndex, yields null.
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
    auto it = std::find(items_.begin(), items_.end(), control);
    // Gives -1 when the control is not a child; a control listed twice reports its first place.
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // An index equal to the count appends; a negative or larger one fails and the caller keeps the
    // control.
    if (!control || index < 0 || index > GetCount()) return false;
    items_.insert(items_.begin() + index, control);
    control->SetManager(manager_, this);
    // Without a widget here yet, the child's widget is made later, when CreatePeer walks items_.
    if (peer_) control->CreatePeer(peer_.get());
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    return RemoveAt(GetItemIndex(control), doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* control = GetItemAt(index);
    if (!control) return false;
    // Taken out of the list before it is deleted, so the dying control is no longer reachable
    // through items_.
    items_.erase(items_.begin() + index);
    if (doNotDestroy) {
        // Kept alive: its widget is torn down and it is detached from the manager, and the caller
        // owns it from here.
        control->DestroyPeer();
        control->SetManager(nullptr, nullptr);
    } else {
        delete control;
    }
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> old;
    // The swap empties items_ before any delete, so nothing reached during a child's destruction
    // sees the old children.
    old.swap(items_);
    for (CControlUI* c : old) delete c;
    NeedUpdate();
}

void CContainerUI::SetInset(const UiRect& rc) {
    inset_ = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    childPadding_ = padding;
    NeedUpdate();
}

CControlUI* CContainerUI::FindControl(std::string_view name) {
    if (name_ == name) return this;
    for (CControlUI* c : items_)
        if (CControlUI* found = c->FindControl(name)) return found;
    return nullptr;
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
    using namespace ui_attr;
    // childalign and childvalign share one field, 0 start, 1 center or vcenter, 2 right or bottom,
    // so the last one set wins; scroll_ only turns on, a later false never clears it.
    if (name == "inset") SetInset(ParseRect(value));
    else if (name == "childpadding") SetChildPadding(ParseInt(value));
    else if (name == "childalign" || name == "childvalign")
        childAlign_ = (value == "center" || value == "vcenter") ? 1 : (value == "right" || value == "bottom") ? 2 : 0;
    else if (name == "vscrollbar" || name == "hscrollbar") scroll_ = scroll_ || ParseBool(value);
    else CControlUI::SetAttribute(name, value);
}

void CContainerUI::ReloadText() {
    CControlUI::ReloadText();
    for (CControlUI* c : items_) c->ReloadText();
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    CControlUI::SetManager(manager, parent);
    // The same manager reaches the whole subtree, each child taking this container as parent.
    for (CControlUI* c : items_) c->SetManager(manager, this);
}

void CContainerUI::CreatePeer(ControlPeer* parentPeer) {
    // A repeat call returns at once, so children's widgets are never made twice.
    if (peer_) return;
    peer_ = MakeControlPeer(this, ContentOf(parentPeer));
    for (CControlUI* c : items_) c->CreatePeer(peer_.get());
    SyncPeer();
    PlaceAt(pos_);
}

void CContainerUI::DestroyPeer() {
    // Children's widgets are torn down before this one's.
    for (CControlUI* c : items_) c->DestroyPeer();
    CControlUI::DestroyPeer();
}

namespace {
int Scaled(const CControlUI* c, int v) {
    // Without a manager, values are used unscaled.
    return c->GetManager() ? c->GetManager()->Scale(v) : v;
}
}  // namespace

// Estimates the length the children need along the axis: fixed size, or 24 when unfixed, plus
// padding, plus gaps. Example, horizontal, no inset or padding, scale 1, children fixed 100 and
// unfixed, childPadding 5: 100 + 24 + 5 = 129.
UiSize CContainerUI::ContentSize(const UiRect& rect) const {
    int along = vertical_ ? inset_.top + inset_.bottom : inset_.left + inset_.right;
    int shown = 0;
    for (const CControlUI* c : items_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        const UiRect& pad = c->GetPadding();
        int fixed = vertical_ ? c->GetFixedHeight() : c->GetFixedWidth();
        along += Scaled(this, fixed > 0 ? fixed : 24) +
                 Scaled(this, vertical_ ? pad.top + pad.bottom : pad.left + pad.right);
        ++shown;
    }
    if (shown > 1) along += Scaled(this, childPadding_) * (shown - 1);
    return vertical_ ? UiSize{rect.Width(), along} : UiSize{along, rect.Height()};
}

void CContainerUI::LayoutChildren(const UiRect& rect) {
    UiRect inner{rect.left + Scaled(this, inset_.left), rect.top + Scaled(this, inset_.top),
                 rect.right - Scaled(this, inset_.right), rect.bottom - Scaled(this, inset_.bottom)};
    // Only a scrolling container resizes its content widget; inner then follows the content's size
    // less the insets instead of the visible rect.
    if (scroll_) {
        UiSize need = ContentSize(rect);
        if (peer_ && peer_->content) {
            int w = vertical_ ? rect.Width() : std::max(need.cx, rect.Width());
            int h = vertical_ ? std::max(need.cy, rect.Height()) : rect.Height();
            if (auto* area = qobject_cast<QScrollArea*>(peer_->widget.data())) {
                // The width shrinks by the bar's hinted width only when the content is taller than
                // the view.
                if (vertical_ && need.cy > rect.Height()) w -= area->verticalScrollBar()->sizeHint().width();
            }
            peer_->content->resize(std::max(w, 0), std::max(h, 0));
            inner.right = inner.left + std::max(w, 0) - Scaled(this, inset_.left + inset_.right);
            inner.bottom = inner.top + std::max(h, 0) - Scaled(this, inset_.top + inset_.bottom);
        }
    }

    const int total = vertical_ ? inner.Height() : inner.Width();
    const int gap = Scaled(this, childPadding_);
    int fixedSum = 0, autoCount = 0, shown = 0;
    for (CControlUI* c : items_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        const UiRect& pad = c->GetPadding();
        int fixed = vertical_ ? c->GetFixedHeight() : c->GetFixedWidth();
        fixedSum += Scaled(this, vertical_ ? pad.top + pad.bottom : pad.left + pad.right);
        if (fixed > 0) fixedSum += Scaled(this, fixed);
        else ++autoCount;
        ++shown;
    }
    if (shown > 1) fixedSum += gap * (shown - 1);
    // Leftover space is split with integer division, the remainder unused. Example: inner 300, one
    // fixed 100, three shown with gap 5, two unfixed: fixedSum 110, each unfixed gets 190 / 2 =
    // 95; when fixed sizes exceed the space, unfixed children get 0.
    int autoSize = autoCount > 0 ? std::max(0, total - fixedSum) / autoCount : 0;

    int cursor = vertical_ ? inner.top : inner.left;
    for (CControlUI* c : items_) {
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            // From the 100 % place each time; both edges are scaled (not the size), so
            // neighbours that touch at 100 % still touch.
            const UiRect& p = c->GetFloatPos();
            // A fixed size overrides the float rect's width or height; the position always comes
            // from the float rect.
            int w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : p.Width();
            int h = c->GetFixedHeight() > 0 ? c->GetFixedHeight() : p.Height();
            c->PlaceAt({Scaled(this, p.left), Scaled(this, p.top), Scaled(this, p.left + w), Scaled(this, p.top + h)});
            continue;
        }
        const UiRect& pad = c->GetPadding();
        int fixedAlong = vertical_ ? c->GetFixedHeight() : c->GetFixedWidth();
        int fixedAcross = vertical_ ? c->GetFixedWidth() : c->GetFixedHeight();
        int along = fixedAlong > 0 ? Scaled(this, fixedAlong) : autoSize;
        int acrossSpace = vertical_ ? inner.Width() - Scaled(this, pad.left + pad.right)
                                    : inner.Height() - Scaled(this, pad.top + pad.bottom);
        // A fixed cross size is capped at the space available; without one the child fills it.
        // Example: space 40, fixed 24, centred: offset (40 - 24) / 2 = 8.
        int across = fixedAcross > 0 ? std::min(Scaled(this, fixedAcross), std::max(acrossSpace, 0)) : acrossSpace;
        int offset = childAlign_ == 1 ? (acrossSpace - across) / 2 : childAlign_ == 2 ? acrossSpace - across : 0;
        UiRect rc;
        if (vertical_) {
            cursor += Scaled(this, pad.top);
            rc.left = inner.left + Scaled(this, pad.left) + offset;
            rc.top = cursor;
            rc.right = rc.left + across;
            rc.bottom = cursor + along;
            // The gap is added after every child, the last too, where it is simply left over.
            cursor = rc.bottom + Scaled(this, pad.bottom) + gap;
        } else {
            cursor += Scaled(this, pad.left);
            rc.top = inner.top + Scaled(this, pad.top) + offset;
            rc.left = cursor;
            rc.bottom = rc.top + across;
            rc.right = cursor + along;
            cursor = rc.right + Scaled(this, pad.right) + gap;
        }
        c->PlaceAt(rc);
    }
}

// --- tab pages ---

bool CTabLayoutUI::SelectItem(int index) {
    // Fails for an index out of range, including -1 from an unknown control.
    if (index < 0 || index >= GetCount()) return false;
    // Re-selecting the shown page succeeds without a notification.
    if (index == curSel_) return true;
    int old = curSel_;
    curSel_ = index;
    ShowOnly(index);
    NeedUpdate();
    // The notification carries the new index and the previous one, which may be -1.
    if (manager_) manager_->SendNotify(this, "tabselect", static_cast<WParam>(index), old);
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }

void CTabLayoutUI::ShowOnly(int index) {
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = items_[static_cast<size_t>(i)];
        // Bypass SetVisible's parent relayout: we lay out once below.
        if (c->IsVisible() != (i == index)) c->CControlUI::SetVisible(i == index);
    }
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    // The first page added becomes selected; inserting at or before the selection shifts curSel_
    // so the same page stays shown. Example: curSel_ 1, insert at 0, curSel_ becomes 2.
    if (curSel_ < 0) curSel_ = 0;
    else if (index <= curSel_ && GetCount() > 1) ++curSel_;
    // A selectedid set before its page existed takes effect once enough pages are added.
    if (pendingSel_ >= 0 && pendingSel_ < GetCount()) {
        curSel_ = pendingSel_;
        pendingSel_ = -1;
    }
    ShowOnly(curSel_);
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
    int index = GetItemIndex(control);
    if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
    if (GetCount() == 0) curSel_ = -1;
    else if (index < curSel_ || curSel_ >= GetCount()) curSel_ = std::max(0, curSel_ - 1);
    if (curSel_ >= 0) ShowOnly(curSel_);
    NeedUpdate();
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // Cleared before the base deletes the pages.
    curSel_ = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selectedid") {
        int index = ui_attr::ParseInt(value);
        // An index out of range waits in pendingSel_ for AddAt; a negative one never applies.
        if (index >= 0 && index < GetCount()) { curSel_ = index; ShowOnly(index); }
        else pendingSel_ = index;
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

// Every visible child gets the whole inner rect less its padding; ShowOnly leaves just one page
// visible, so pages do not overlap.
void CTabLayoutUI::LayoutChildren(const UiRect& rect) {
    UiRect inner{rect.left + Scaled(this, inset_.left), rect.top + Scaled(this, inset_.top),
                 rect.right - Scaled(this, inset_.right), rect.bottom - Scaled(this, inset_.bottom)};
    for (CControlUI* c : items_) {
        if (!c->IsVisible()) continue;
        const UiRect& pad = c->GetPadding();
        c->PlaceAt({inner.left + Scaled(this, pad.left), inner.top + Scaled(this, pad.top),
                   inner.right - Scaled(this, pad.right), inner.bottom - Scaled(this, pad.bottom)});
    }
}

}  // namespace quorix
