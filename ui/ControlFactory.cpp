/*
 * A single shared factory maps class names to functions that create controls. The constructor
 * registers the toolkit's built-in classes, and RegistControl lets the program add its own.
 * Registering, creating and checking all pass the name through Normalise first, so "CButtonUI",
 * "ButtonUI" and "Button" reach the same entry. Each CreateControl call returns a new object
 * through a raw pointer, or null for an unknown name.
 */
#include "ui/ControlFactory.h"

#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/List.h"

namespace quorix {

CControlFactory& CControlFactory::GetInstance() {
    // A function-local static is built on the first call, so the constructor's built-in
    // registrations run exactly once, before any lookup.
    static CControlFactory factory;
    return factory;
}

CControlFactory::CControlFactory() {
    RegistControl("Control", [] { return new CControlUI; });
    RegistControl("Container", [] { return new CContainerUI; });
    RegistControl("VerticalLayout", [] { return new CVerticalLayoutUI; });
    RegistControl("HorizontalLayout", [] { return new CHorizontalLayoutUI; });
    RegistControl("TabLayout", [] { return new CTabLayoutUI; });
    RegistControl("Label", [] { return new CLabelUI; });
    RegistControl("Text", [] { return new CTextUI; });
    RegistControl("Button", [] { return new CButtonUI; });
    RegistControl("Option", [] { return new COptionUI; });
    RegistControl("CheckBox", [] { return new CCheckBoxUI; });
    RegistControl("Progress", [] { return new CProgressUI; });
    RegistControl("Slider", [] { return new CSliderUI; });
    RegistControl("Edit", [] { return new CEditUI; });
    RegistControl("RichEdit", [] { return new CRichEditUI; });
    RegistControl("List", [] { return new CListUI; });
    RegistControl("ListLabelElement", [] { return new CListLabelElementUI; });
    RegistControl("ListContainerElement", [] { return new CListContainerElementUI; });
    RegistControl("Combo", [] { return new CComboUI; });
    RegistControl("ColorPalette", [] { return new CColorPaletteUI; });
}

std::string CControlFactory::Normalise(std::string_view name) {
    // "CDeviceOptionUI", "DeviceOptionUI" and "DeviceOption" name one class.
    if (name.size() > 2 && name.front() == 'C' && name[1] >= 'A' && name[1] <= 'Z') name.remove_prefix(1);
    // "ListUI" becomes "List". Both strips can apply to one name, so "CListUI" also becomes
    // "List".
    if (name.size() > 2 && name.substr(name.size() - 2) == "UI") name.remove_suffix(2);
    return std::string(name);
}

void CControlFactory::RegistControl(std::string className, Creator creator) {
    // operator[] overwrites, so registering a class name that already exists replaces its creator,
    // including a built-in one.
    creators_[Normalise(className)] = std::move(creator);
}

CControlUI* CControlFactory::CreateControl(std::string_view className) const {
    auto it = creators_.find(Normalise(className));
    // Returns null for an unknown name; otherwise each call runs the creator and returns a new
    // control.
    return it == creators_.end() ? nullptr : it->second();
}

bool CControlFactory::IsRegistered(std::string_view className) const {
    return creators_.count(Normalise(className)) != 0;
}

}  // namespace quorix
