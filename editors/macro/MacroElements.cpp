/*
 * Implements the macro page's two skin controls. The button keeps the "redioimage" attribute for
 * itself and passes every other attribute to the plain button. The list row ignores the three
 * row-image attributes and swallows double clicks. It also fills itself once from its description
 * file, keeping pointers to its three named children.
 */
#include "editors/macro/MacroElements.h"

#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"

namespace quorix {

namespace {
constexpr const char* kElementSkin = "XML/CustomControlXML/ComboEditElementItem.xml";
}

void CRedioMacroButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "redioimage") {
        redioImage_ = std::string(value);
        return;
    }
    CButtonUI::SetAttribute(name, value);
}

void CComboEditContainerElementUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "normalimage" || name == "hotimage" || name == "selectedimage") return;
    CListContainerElementUI::SetAttribute(name, value);
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::DoubleClick) return;
    CListContainerElementUI::DoEvent(event);
}

// A non-null delay edit marks the row as already built, so later calls add nothing. The result is
// true only when the file supplied a "delay_edit" child.
bool CComboEditContainerElementUI::BuildChildren() {
    if (delayEdit_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kElementSkin);
    if (!root) return false;
    CContainerUI* box = root->AsContainer();
    // The file's root is a row; its children become ours.
    while (box && box->GetCount() > 0) {
        CControlUI* child = box->GetItemAt(0);
        box->RemoveAt(0, true);
        Add(child);
    }
    // The emptied root is freed; only its former children live on, inside this row.
    delete root;
    text1_ = CPaintManagerUI::FindSubControlByName(this, "text1");
    text2_ = CPaintManagerUI::FindSubControlByName(this, "text2");
    delayEdit_ = CPaintManagerUI::FindSubControlByName(this, "delay_edit");
    return delayEdit_ != nullptr;
}

}  // namespace quorix
