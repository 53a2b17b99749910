/*
 * Implements the list, combo and colour-palette controls on top of the layout model. Elements
 * forward clicks and double clicks to their owner, which selects by index and sends notifications
 * through the paint manager. On every insert and removal, the list and the combo shift curSel_ to
 * keep it aligned with items_. They then renumber the elements with Reindex, which also sets each
 * element's owner. The combo also rebuilds its Qt drop-down after each change through SyncPeer.
 * The palette forces full opacity on its colours and reports user changes and the end of a drag.
 */
#include "ui/List.h"

#include "ui/PaintManager.h"
#include "ui/qt/Peer.h"

#include <QComboBox>
#include <QListView>
#include <QSignalBlocker>

namespace quorix {

namespace {
// Yields null for controls that are not list elements, so the callers below skip plain children
// instead of failing.
CListElementUI* AsElement(CControlUI* c) { return dynamic_cast<CListElementUI*>(c); }
}  // namespace

// --- elements ---

void CListLabelElementUI::SetSelectedState(bool selected) {
    CListElementUI::SetSelectedState(selected);
    Invalidate();
}

// Returns true only when an owner exists, the control is enabled and the event is a click or
// double click; in every other case the caller passes the event on to its base class.
bool CListElementUI::ForwardToOwner(const TEventUI& event) {
    if (!owner_ || !AsControl()->IsEnabled()) return false;
    if (event.type == UiEventType::Click) owner_->OnElementClick(this);
    else if (event.type == UiEventType::DoubleClick) owner_->OnElementActivate(this);
    else return false;
    return true;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    if (!ForwardToOwner(event)) CControlUI::DoEvent(event);
}

void CListContainerElementUI::SetSelectedState(bool selected) {
    CListElementUI::SetSelectedState(selected);
    Invalidate();
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (!ForwardToOwner(event)) CHorizontalLayoutUI::DoEvent(event);
}

// --- list ---

CListUI::CListUI() { scroll_ = true; }

void CListUI::Reindex() {
    for (int i = 0; i < GetCount(); ++i)
        if (CListElementUI* e = AsElement(items_[static_cast<size_t>(i)])) {
            e->SetOwner(this);
            e->SetIndex(i);
        }
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    // An insert at or before the selection pushes it down one: with curSel_ 2, inserting at 1
    // makes it 3. With no selection (-1) the test is false for any valid index.
    if (curSel_ >= index) ++curSel_;
    // Renumbers after the shift, since every later item's index has changed.
    Reindex();
    return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) { return RemoveAt(GetItemIndex(control), doNotDestroy); }

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
    // A kept element loses its owner before the base removal, so ForwardToOwner returns false for
    // it and it no longer reaches this list.
    if (CListElementUI* e = AsElement(GetItemAt(index)); e && doNotDestroy) e->SetOwner(nullptr);
    if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy)) return false;
    // Removing the selected item clears the selection; removing one before it pulls it up, so
    // curSel_ 3 with index 1 removed becomes 2.
    if (curSel_ == index) curSel_ = -1;
    else if (curSel_ > index) --curSel_;
    Reindex();
    return true;
}

void CListUI::RemoveAll() {
    curSel_ = -1;
    CVerticalLayoutUI::RemoveAll();
}

// The second argument is ignored. Reselecting the current index succeeds without an event, an
// index past the end changes nothing, and a negative index clears the selection and returns false.
bool CListUI::SelectItem(int index, bool, bool triggerEvent) {
    if (index == curSel_) return true;
    if (index >= GetCount()) return false;
    int old = curSel_;
    if (CListElementUI* e = AsElement(GetItemAt(old))) e->SetSelectedState(false);
    if (index < 0) {
        curSel_ = -1;
        return false;
    }
    CListElementUI* e = AsElement(GetItemAt(index));
    if (!e) return false;
    curSel_ = index;
    e->SetSelectedState(true);
    // The notification carries the new index as wParam and the previous one, possibly -1, as
    // lParam.
    if (triggerEvent && manager_) manager_->SendNotify(this, "itemselect", static_cast<WParam>(index), old);
    return true;
}

void CListUI::OnElementClick(CListElementUI* element) {
    // Sends itemclick from the element before selecting, so listeners see the click even when that
    // item is already selected.
    if (manager_) manager_->SendNotify(element->AsControl(), "itemclick");
    SelectItem(element->GetIndex());
}

void CListUI::OnElementActivate(CListElementUI* element) {
    if (manager_) manager_->SendNotify(element->AsControl(), "itemactivate");
}

// --- combo ---

void CComboUI::Reindex() {
    for (int i = 0; i < GetCount(); ++i)
        if (CListElementUI* e = AsElement(items_[static_cast<size_t>(i)])) {
            e->SetOwner(this);
            e->SetIndex(i);
        }
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
    // The combo keeps items_ itself: it rejects null and out-of-range positions, and an index
    // equal to GetCount appends.
    if (!control || index < 0 || index > GetCount()) return false;
    items_.insert(items_.begin() + index, control);
    control->SetManager(manager_, this);
    if (curSel_ >= index) ++curSel_;
    Reindex();
    // Rebuilds the drop-down after every change so its rows match items_ index for index.
    SyncPeer();
    return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) { return RemoveAt(GetItemIndex(control), doNotDestroy); }

bool CComboUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* control = GetItemAt(index);
    if (!control) return false;
    items_.erase(items_.begin() + index);
    // Kept controls lose their manager and owner; the others are deleted, after the erase, so
    // items_ never lists a deleted control.
    if (doNotDestroy) {
        control->SetManager(nullptr, nullptr);
        if (CListElementUI* e = AsElement(control)) e->SetOwner(nullptr);
    } else {
        delete control;
    }
    if (curSel_ == index) curSel_ = -1;
    else if (curSel_ > index) --curSel_;
    Reindex();
    SyncPeer();
    return true;
}

void CComboUI::RemoveAll() {
    curSel_ = -1;
    std::vector<CControlUI*> old;
    // Swapping first leaves items_ empty while the destructors run.
    old.swap(items_);
    for (CControlUI* c : old) delete c;
    SyncPeer();
}

bool CComboUI::SelectItem(int index, bool, bool triggerEvent) {
    // Reselecting the current index, including -1 when nothing is selected, returns true at once.
    if (index == curSel_) return true;
    if (index >= GetCount()) return false;
    int old = curSel_;
    if (CListElementUI* e = AsElement(GetItemAt(old))) e->SetSelectedState(false);
    // Any negative index clears the selection and still updates the drop-down; the result is true
    // only when an item ends up selected.
    curSel_ = index < 0 ? -1 : index;
    if (CListElementUI* e = AsElement(GetItemAt(curSel_))) e->SetSelectedState(true);
    SyncPeer();
    // Clearing sends no itemselect.
    if (curSel_ >= 0 && triggerEvent && manager_)
        manager_->SendNotify(this, "itemselect", static_cast<WParam>(curSel_), old);
    return curSel_ >= 0;
}

void CComboUI::OnElementClick(CListElementUI* element) { SelectItem(element->GetIndex()); }

void CComboUI::CreatePeer(ControlPeer* parentPeer) {
    // The items stay model-only; the drop-down lists their texts.
    CControlUI::CreatePeer(parentPeer);
}

void CComboUI::SyncPeer() {
    // Does nothing until a peer widget exists.
    if (!peer_ || !peer_->widget) return;
    SyncControlWidget(this);
    auto* box = qobject_cast<QComboBox*>(peer_->widget.data());
    if (!box) return;
    // Blocks the box's signals so clearing and refilling it is not reported back as a user choice.
    QSignalBlocker block(box);
    box->clear();
    for (CControlUI* c : items_) box->addItem(ToQString(c->GetText()));
    // Hidden entries keep their index but are not offered in the drop-down.
    if (auto* view = qobject_cast<QListView*>(box->view()))
        for (size_t i = 0; i < items_.size(); ++i) view->setRowHidden(int(i), !items_[i]->IsVisible());
    // An index of -1 leaves the box showing no selection.
    box->setCurrentIndex(curSel_);
}

// --- colour palette ---

void CColorPaletteUI::SetSelectColor(UiColor color) {
    // Forces the alpha byte to 0xFF, so the stored colour is always opaque.
    color_ = color | 0xFF000000u;
    Invalidate();
}

void CColorPaletteUI::OnUserColor(UiColor color) {
    color_ = color | 0xFF000000u;
    Invalidate();
    // Reports the opaque colour on each user change; colorchangeend follows once per drag, because
    // OnUserRelease clears tracking_.
    if (manager_) manager_->SendNotify(this, "colorchanged", color_);
}

void CColorPaletteUI::OnUserRelease() {
    if (!tracking_) return;
    tracking_ = false;
    if (manager_) manager_->SendNotify(this, "colorchangeend", color_);
}

}  // namespace quorix
