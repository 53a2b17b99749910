#pragma once
// Lists and combo boxes. Their items are list elements: a text label or a container.
// Notifications: "itemselect" (selection changed; wParam new index, lParam old index),
// "itemclick" (sender: the element) and "itemactivate" (double click on an element).

#include "ui/Container.h"

namespace quorix {

class CListElementUI;

// What lists and combos share: selection among their elements.
class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
    virtual void OnElementClick(CListElementUI* element) = 0;
    virtual void OnElementActivate(CListElementUI* element) = 0;
};

class CListElementUI {
public:
    virtual ~CListElementUI() = default;
    virtual CControlUI* AsControl() = 0;
    IListOwnerUI* GetOwner() const { return owner_; }
    void SetOwner(IListOwnerUI* owner) { owner_ = owner; }
    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool IsSelected() const { return selected_; }
    virtual void SetSelectedState(bool selected) { selected_ = selected; }
    // Clicks go to the owner; true when the event was one of those.
    bool ForwardToOwner(const TEventUI& event);

protected:
    IListOwnerUI* owner_ = nullptr;
    int index_ = -1;
    bool selected_ = false;
};

class CListLabelElementUI : public CControlUI, public CListElementUI {
public:
    std::string GetClass() const override { return "ListLabelElement"; }
    const char* PeerKind() const override { return "ListElement"; }
    CControlUI* AsControl() override { return this; }
    void SetSelectedState(bool selected) override;
    void DoEvent(TEventUI& event) override;
};

class CListContainerElementUI : public CHorizontalLayoutUI, public CListElementUI {
public:
    std::string GetClass() const override { return "ListContainerElement"; }
    const char* PeerKind() const override { return "ListContainerElement"; }
    CControlUI* AsControl() override { return this; }
    void SetSelectedState(bool selected) override;
    void DoEvent(TEventUI& event) override;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    std::string GetClass() const override { return "List"; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;

    int GetCurSel() const override { return curSel_; }
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
    void OnElementClick(CListElementUI* element) override;
    void OnElementActivate(CListElementUI* element) override;

private:
    void Reindex();
    int curSel_ = -1;
};

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    std::string GetClass() const override { return "Combo"; }
    const char* PeerKind() const override { return "Combo"; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;

    int GetCurSel() const override { return curSel_; }
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
    void OnElementClick(CListElementUI* element) override;
    void OnElementActivate(CListElementUI*) override {}

    // The combo shows its items in its own drop-down, not as laid-out children.
    void CreatePeer(ControlPeer* parentPeer) override;
    void LayoutChildren(const UiRect&) override {}
    void SyncPeer() override;

private:
    void Reindex();
    int curSel_ = -1;
};

// A colour picker: saturation/value square with a hue strip. Sends "colorchanged" for every
// colour the user picks (on every move while dragging) and "colorchangeend" (wParam: the
// colour) when the mouse button is let go.
class CColorPaletteUI : public CControlUI {
public:
    std::string GetClass() const override { return "ColorPalette"; }
    const char* PeerKind() const override { return "ColorPalette"; }
    UiColor GetSelectColor() const { return color_; }
    void SetSelectColor(UiColor color);
    // True while the user holds the mouse button on the palette.
    bool IsTracking() const { return tracking_; }
    // From the backend: the button went down, the user picked a colour, the button went up.
    void OnUserPress() { tracking_ = true; }
    void OnUserColor(UiColor color);
    void OnUserRelease();

private:
    UiColor color_ = 0xFFFF0000;
    bool tracking_ = false;
};

}  // namespace quorix
