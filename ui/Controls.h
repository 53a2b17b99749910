#pragma once
// The basic controls: texts, buttons, options, sliders, progress bars and edits.

#include "ui/Control.h"

namespace quorix {

class CLabelUI : public CControlUI {
public:
    std::string GetClass() const override { return "Label"; }
    const char* PeerKind() const override { return "Label"; }
};

// A text that wraps over several lines.
class CTextUI : public CLabelUI {
public:
    std::string GetClass() const override { return "Text"; }
    const char* PeerKind() const override { return "Text"; }
};

// A clickable label with normal, hot, pushed and disabled looks. Sends "click" and "dbclick".
class CButtonUI : public CLabelUI {
public:
    std::string GetClass() const override { return "Button"; }
    const char* PeerKind() const override { return "Button"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(TEventUI& event) override;

    // Looks by state, used by the backend.
    struct Looks {
        std::string normalImage, hotImage, pushedImage, disabledImage, selectedImage, selectedHotImage;
        UiColor hotBkColor = 0, pushedBkColor = 0, selectedBkColor = 0, disabledBkColor = 0;
        UiColor hotTextColor = 0, selectedTextColor = 0, disabledTextColor = 0;
    };
    const Looks& GetLooks() const { return looks_; }
    void SetNormalImage(std::string image);
    void SetHotImage(std::string image);

protected:
    Looks looks_;
};

// A button that stays selected. Options of one group exclude each other; only the one that
// becomes selected sends "selectchanged". Without a group every change sends it.
class COptionUI : public CButtonUI {
public:
    std::string GetClass() const override { return "Option"; }
    const char* PeerKind() const override { return "Option"; }
    ~COptionUI() override;

    bool IsSelected() const { return selected_; }
    virtual void Selected(bool selected, bool triggerEvent = true);
    const std::string& GetGroup() const { return group_; }
    void SetGroup(std::string group);

    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(TEventUI& event) override;
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;

protected:
    bool selected_ = false;
    std::string group_;
};

class CCheckBoxUI : public COptionUI {
public:
    std::string GetClass() const override { return "CheckBox"; }
    const char* PeerKind() const override { return "CheckBox"; }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
};

class CProgressUI : public CLabelUI {
public:
    std::string GetClass() const override { return "Progress"; }
    const char* PeerKind() const override { return "Progress"; }
    int GetMinValue() const { return min_; }
    int GetMaxValue() const { return max_; }
    int GetValue() const { return value_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    virtual void SetValue(int v);  // clamped to [min, max]
    bool IsHorizontal() const { return horizontal_; }
    UiColor GetForeColor() const { return foreColor_; }
    void SetAttribute(std::string_view name, std::string_view value) override;

protected:
    int min_ = 0, max_ = 100, value_ = 0;
    bool horizontal_ = true;
    UiColor foreColor_ = 0xFF3D8BFD;
};

// Sends "movevaluechanged" while the thumb moves and "valuechanged" when it is let go.
class CSliderUI : public CProgressUI {
public:
    std::string GetClass() const override { return "Slider"; }
    const char* PeerKind() const override { return "Slider"; }
    void SetValue(int v) override;
    int GetChangeStep() const { return step_; }
    void SetAttribute(std::string_view name, std::string_view value) override;

    // From the backend: the user moved (released = false) or let go of the thumb.
    void OnUserValue(int v, bool released);

private:
    int step_ = 1;
};

// One-line edit: "setfocus", "killfocus", "textchanged", "return".
class CEditUI : public CLabelUI {
public:
    std::string GetClass() const override { return "Edit"; }
    const char* PeerKind() const override { return "Edit"; }
    void SetText(std::string text) override;
    int GetMaxChar() const { return maxChar_; }
    void SetMaxChar(int n);
    bool IsNumberOnly() const { return numberOnly_; }
    void SetNumberOnly(bool numberOnly);
    int GetMinValue() const { return minValue_; }
    int GetMaxValue() const { return maxValue_; }
    void SetMinValue(int v) { minValue_ = v; SyncPeer(); }
    void SetMaxValue(int v) { maxValue_ = v; SyncPeer(); }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool IsPassword() const { return password_; }
    void SetAttribute(std::string_view name, std::string_view value) override;

    // From the backend: the user typed.
    void OnUserText(std::string text);

protected:
    int maxChar_ = 255;
    bool numberOnly_ = false;
    bool readOnly_ = false;
    bool password_ = false;
    int minValue_ = 0, maxValue_ = 0;  // both 0: no range
};

// Several lines of text; "return" only when wantreturn is off.
class CRichEditUI : public CEditUI {
public:
    std::string GetClass() const override { return "RichEdit"; }
    const char* PeerKind() const override { return "RichEdit"; }
    bool WantsReturn() const { return wantReturn_; }
    void SetAttribute(std::string_view name, std::string_view value) override;

private:
    bool wantReturn_ = true;
};

}  // namespace quorix
