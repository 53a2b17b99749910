#pragma once
// The two small controls the macro page's description files may use.

#include "ui/Controls.h"
#include "ui/List.h"

#include <string>

namespace quorix {

// A button with one more image, "redioimage" (kept for the skin; otherwise a button).
class CRedioMacroButtonUI : public CButtonUI {
public:
    std::string GetClass() const override { return "RedioMacroButton"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    const std::string& GetRedioImage() const { return redioImage_; }

private:
    std::string redioImage_;
};

// A list row with a delay edit: its children come from
// "XML/CustomControlXML/ComboEditElementItem.xml" ("text1", "text2", "delay_edit"). The row
// images of plain list elements are not used; a double click does nothing.
class CComboEditContainerElementUI : public CListContainerElementUI {
public:
    std::string GetClass() const override { return "ComboEditContainerElement"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(TEventUI& event) override;
    // Builds the children once; false when the file cannot be built.
    bool BuildChildren();
    CControlUI* Text1() const { return text1_; }
    CControlUI* Text2() const { return text2_; }
    CControlUI* DelayEdit() const { return delayEdit_; }

private:
    CControlUI *text1_ = nullptr, *text2_ = nullptr, *delayEdit_ = nullptr;
};

}  // namespace quorix
