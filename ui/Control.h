#pragma once
// The base of every control. Holds the control's own state; the toolkit backend mirrors it
// on screen once the control belongs to a window. A control tree can be built, searched and
// changed before it is shown.

#include "ui/UiTypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace quorix {

class CContainerUI;
class CPaintManagerUI;
struct ControlPeer;  // backend state, defined by the backend

// ButtonDown, MouseMove and ButtonUp reach only controls that asked for them
// (AttachButtonEvents, ui/PaintLayers.h); wParam = x, lParam = y in the control's coordinates.
enum class UiEventType { Timer, MouseEnter, MouseLeave, Click, DoubleClick, ContextMenu, ButtonDown, MouseMove, ButtonUp };

struct TEventUI {
    UiEventType type;
    WParam wParam = 0;  // timer id for Timer
    LParam lParam = 0;
};

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // Class name as written in description files ("Button", "DeviceOption", ...).
    virtual std::string GetClass() const { return "Control"; }
    virtual CContainerUI* AsContainer() { return nullptr; }

    const std::string& GetName() const { return name_; }
    void SetName(std::string name);

    // The text as set (a language key or plain text) and as shown (resolved).
    const std::string& GetTextKey() const { return text_; }
    std::string GetText() const;
    virtual void SetText(std::string text);

    bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool visible = true);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return mouseEnabled_; }
    void SetMouseEnabled(bool enabled = true);

    const std::string& GetToolTip() const { return toolTip_; }
    void SetToolTip(std::string tip);

    UiColor GetBkColor() const { return bkColor_; }
    void SetBkColor(UiColor color);
    const std::string& GetBkImage() const { return bkImage_; }
    void SetBkImage(std::string image);
    const std::string& GetForeImage() const { return foreImage_; }
    void SetForeImage(std::string image);

    // Position in the parent, in pixels: the layout's result (already scaled by the window's
    // DPI). SetPos on a floating control also moves its place (GetFloatPos) there, so the
    // next layout keeps it.
    UiRect GetPos() const;
    void SetPos(const UiRect& rect);
    // A floating control's place in its parent at 100 % (the description's "pos"); the
    // layout scales it every time, so it is never scaled twice.
    const UiRect& GetFloatPos() const { return floatPos_; }
    void SetFloatPos(const UiRect& rect);
    int GetFixedWidth() const { return fixedWidth_; }
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    const UiRect& GetPadding() const { return padding_; }
    void SetPadding(const UiRect& rc);
    bool IsFloat() const { return float_; }

    const std::string& GetUserData() const { return userData_; }
    void SetUserData(std::string data) { userData_ = std::move(data); }
    uintptr_t GetTag() const { return tag_; }
    void SetTag(uintptr_t tag) { tag_ = tag; }

    // Description-file attributes. Unknown names are kept and readable with GetAttribute.
    virtual void SetAttribute(std::string_view name, std::string_view value);
    void ApplyAttributeList(std::string_view list);  // name="value" name2="value2"
    std::string GetAttribute(std::string_view name) const;

    CContainerUI* GetParent() const { return parent_; }
    CPaintManagerUI* GetManager() const { return manager_; }
    virtual CControlUI* FindControl(std::string_view name);

    // Relayout of the parent (size or visibility changed) and repaint.
    void NeedUpdate();
    void NeedParentUpdate();
    void Invalidate();

    // Events from the backend or a timer. The default sends the matching notification.
    virtual void DoEvent(TEventUI& event);

    // Language switch: show the text again.
    virtual void ReloadText();

    // --- used by the toolkit itself ---
    virtual void SetManager(CPaintManagerUI* manager, CContainerUI* parent);
    ControlPeer* Peer() const { return peer_.get(); }
    // Backend kind of this control's widget. Program controls inherit their base's kind.
    virtual const char* PeerKind() const { return "Control"; }
    // Creates the widget under the parent's one (called when the tree is attached).
    virtual void CreatePeer(ControlPeer* parentPeer);
    virtual void DestroyPeer();
    // Pushes the state to the widget.
    virtual void SyncPeer();
    // The layout's placing (pixels); unlike SetPos it leaves a floating control's place alone.
    void PlaceAt(const UiRect& rect);

    UiColor TextColor() const { return textColor_; }
    int FontId() const { return font_; }
    UiColor BorderColor() const { return borderColor_; }
    // At 100 %; the backend scales them.
    int BorderSize() const { return borderSize_; }
    int BorderRound() const { return borderRound_; }
    int TextAlign() const { return textAlign_; }
    // Space kept free around the text (100 %), and the smallest font size (pixels at 100 %)
    // the text may be shrunk to before it is cut; 0: never shrunk.
    const UiRect& TextPadding() const { return textPadding_; }
    int MinFontSize() const { return minFontSize_; }

protected:
    std::string name_;
    std::string text_;
    std::string toolTip_;
    std::string bkImage_, foreImage_;
    std::string userData_;
    UiColor bkColor_ = 0;
    UiColor textColor_ = 0;
    UiColor borderColor_ = 0;
    int borderSize_ = 0;
    int borderRound_ = 0;
    int font_ = -1;
    int textAlign_ = 0;  // 0 left, 1 centre, 2 right
    UiRect textPadding_{2, 0, 2, 0};
    int minFontSize_ = 0;
    bool visible_ = true, enabled_ = true, mouseEnabled_ = true, float_ = false;
    int fixedWidth_ = 0, fixedHeight_ = 0;
    UiRect pos_;
    UiRect floatPos_;
    UiRect padding_;
    uintptr_t tag_ = 0;
    std::map<std::string, std::string, std::less<>> extra_;
    CContainerUI* parent_ = nullptr;
    CPaintManagerUI* manager_ = nullptr;
    std::unique_ptr<ControlPeer> peer_;

    friend struct ControlPeer;
};

// Attribute value helpers shared by every control.
namespace ui_attr {
bool ParseBool(std::string_view v);
int ParseInt(std::string_view v, int fallback = 0);
UiColor ParseColor(std::string_view v);  // "#AARRGGBB", "#RRGGBB", "0xAARRGGBB"
UiRect ParseRect(std::string_view v);    // "l,t,r,b"
}  // namespace ui_attr

}  // namespace quorix
