#pragma once
// Containers own their children and lay them out: vertical and horizontal boxes (fixed
// sizes first, the rest shared by the children without one) and tab pages (one shown).

#include "ui/Control.h"

#include <vector>

namespace quorix {

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    std::string GetClass() const override { return "Container"; }
    CContainerUI* AsContainer() override { return this; }
    const char* PeerKind() const override { return scroll_ ? "ScrollContainer" : "Container"; }

    int GetCount() const { return static_cast<int>(items_.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(const CControlUI* control) const;
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes and deletes the control (keeps it when doNotDestroy; the caller then owns it).
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll();

    const UiRect& GetInset() const { return inset_; }
    void SetInset(const UiRect& rc);
    int GetChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding);

    CControlUI* FindControl(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void ReloadText() override;
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;
    void CreatePeer(ControlPeer* parentPeer) override;
    void DestroyPeer() override;

    // Computes the children's places inside rect (the container's own area, origin 0,0).
    virtual void LayoutChildren(const UiRect& rect);
    // Size the children need along the box axis; used for scrolling containers.
    virtual UiSize ContentSize(const UiRect& rect) const;

protected:
    std::vector<CControlUI*> items_;
    UiRect inset_;
    int childPadding_ = 0;
    int childAlign_ = 0;   // 0 start, 1 centre, 2 end (across the box axis)
    bool scroll_ = false;
    bool vertical_ = true;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI() { vertical_ = true; }
    std::string GetClass() const override { return "VerticalLayout"; }
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI() { vertical_ = false; }
    std::string GetClass() const override { return "HorizontalLayout"; }
};

class CTabLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "TabLayout"; }
    int GetCurSel() const { return curSel_; }
    bool SelectItem(int index);
    bool SelectItem(CControlUI* control);
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll() override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void LayoutChildren(const UiRect& rect) override;

private:
    void ShowOnly(int index);
    int curSel_ = -1;
    int pendingSel_ = -1;  // selectedid given before its page exists
};

}  // namespace quorix
