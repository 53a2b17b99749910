/*
 * Turns an XML description into a tree of controls. LoadDocument parses either a file or inline
 * text. BuildNode then handles each element by its tag: Style and Font elements fill the shared
 * BuildContext, Include pulls in another file, and any other tag becomes a control. That control
 * comes from the callback, or else from the factory, and is added to its parent. A container's
 * children are built before its attributes are applied. Any failure writes ctx.error, which every
 * loop checks so it can stop. Create then deletes the partial tree and copies the message out. A
 * style is known only to elements that come after its Style element.
 */
#include "ui/DialogBuilder.h"

#include "ui/Container.h"
#include "ui/ControlFactory.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

#include <pugixml.hpp>

#include <map>

namespace quorix {

namespace {

// The root element is depth 1, and each nested level adds one.
constexpr int kMaxDepth = 64;  // deeper trees are a broken or hostile file

struct BuildContext {
    IDialogBuilderCallback* callback = nullptr;
    CPaintManagerUI* manager = nullptr;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> styles;
    std::string error;
};

bool LoadDocument(pugi::xml_document& doc, std::string_view file, std::string& error) {
    pugi::xml_parse_result result;
    // Text starting with '<' is parsed as XML itself. Anything else, including an empty string, is
    // resolved as a path.
    if (!file.empty() && file.front() == '<') {
        result = doc.load_buffer(file.data(), file.size());
    } else {
        std::string path = CResourceManager::GetInstance().ResolvePath(file);
        result = doc.load_file(path.c_str());
        if (!result) error = std::string(file) + ": " + result.description();
        return bool(result);
    }
    if (!result) error = std::string("inline description: ") + result.description();
    return bool(result);
}

void ApplyAttributes(CControlUI* control, pugi::xml_node node, BuildContext& ctx) {
    // A named style first, so the element's own attributes win.
    if (pugi::xml_attribute style = node.attribute("style")) {
        // A style name that was never defined is skipped without an error.
        auto it = ctx.styles.find(style.as_string());
        if (it != ctx.styles.end())
            for (auto& [name, value] : it->second) control->SetAttribute(name, value);
    }
    for (pugi::xml_attribute a : node.attributes()) {
        std::string_view name = a.name();
        if (name == "style") continue;
        control->SetAttribute(name, a.value());
    }
}

void ReadStyle(pugi::xml_node node, BuildContext& ctx) {
    std::string name = node.attribute("name").as_string();
    if (name.empty()) return;
    auto& attrs = ctx.styles[name];
    // A later Style with the same name replaces the earlier attribute list instead of adding to
    // it.
    attrs.clear();
    for (pugi::xml_attribute a : node.attributes())
        if (std::string_view(a.name()) != "name") attrs.emplace_back(a.name(), a.value());
}

void ReadFont(pugi::xml_node node, BuildContext& ctx) {
    if (!ctx.manager) return;
    // The font is registered under an id only when an id is given. "default" is read separately,
    // so one element can both set the default font and add an id.
    int id = node.attribute("id").as_int(-1);
    std::string face = node.attribute("name").as_string();
    int size = node.attribute("size").as_int(12);
    bool bold = node.attribute("bold").as_bool();
    bool underline = node.attribute("underline").as_bool();
    bool italic = node.attribute("italic").as_bool();
    if (node.attribute("default").as_bool()) ctx.manager->SetDefaultFont(face, size, bold, underline, italic);
    if (id >= 0) ctx.manager->AddFont(id, face, size, bold, underline, italic);
}

CControlUI* BuildNode(pugi::xml_node node, CContainerUI* parent, BuildContext& ctx, int depth);

// Children of node go into parent; returns the first control made (for a root).
CControlUI* BuildChildren(pugi::xml_node node, CContainerUI* parent, BuildContext& ctx, int depth) {
    CControlUI* first = nullptr;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        CControlUI* made = BuildNode(child, parent, ctx, depth + 1);
        // Stops at the first error. Controls already added stay with parent, which owns them.
        if (!ctx.error.empty()) return first;
        if (made && !first) first = made;
    }
    return first;
}

CControlUI* BuildInclude(pugi::xml_node node, CContainerUI* parent, BuildContext& ctx, int depth) {
    pugi::xml_document doc;
    std::string error;
    if (!LoadDocument(doc, node.attribute("source").as_string(), error)) {
        ctx.error = error;
        return nullptr;
    }
    // A count of 0 or less builds nothing, and the loop also stops after 1000 copies.
    int count = node.attribute("count").as_int(1);
    CControlUI* first = nullptr;
    for (int i = 0; i < count && i < 1000; ++i) {
        // An included file has a root element whose children are controls, styles or fonts.
        CControlUI* made = BuildChildren(doc.document_element(), parent, ctx, depth);
        if (!first) first = made;
        if (!ctx.error.empty()) break;
    }
    return first;
}

CControlUI* BuildNode(pugi::xml_node node, CContainerUI* parent, BuildContext& ctx, int depth) {
    if (depth > kMaxDepth) {
        ctx.error = "description nested too deeply";
        return nullptr;
    }
    std::string_view tag = node.name();
    if (tag == "Style") { ReadStyle(node, ctx); return nullptr; }
    if (tag == "Font") { ReadFont(node, ctx); return nullptr; }
    if (tag == "Include") return BuildInclude(node, parent, ctx, depth);

    // The callback is asked first, so the program can replace a built-in class name with its own
    // class.
    CControlUI* control = ctx.callback ? ctx.callback->CreateControl(tag) : nullptr;
    if (!control) control = CControlFactory::GetInstance().CreateControl(tag);
    if (!control) {
        ctx.error = "unknown control class: " + std::string(tag);
        return nullptr;
    }
    // If Add refuses the control, the parent does not own it, so it is deleted here.
    if (parent && !parent->Add(control)) {
        delete control;
        ctx.error = "cannot add " + std::string(tag);
        return nullptr;
    }
    if (CContainerUI* box = control->AsContainer()) {
        BuildChildren(node, box, ctx, depth);
        if (!ctx.error.empty()) {
            // Under a parent, the failed control is already owned by that parent and is freed with
            // the tree. A root has no owner, so it is deleted here.
            if (!parent) delete control;
            return nullptr;
        }
    }
    // Attributes after the children, so that selections (selectedid) find their pages.
    ApplyAttributes(control, node, ctx);
    return control;
}

}  // namespace

CControlUI* CDialogBuilder::Create(std::string_view file, IDialogBuilderCallback* callback, CPaintManagerUI* manager) {
    error_.clear();
    pugi::xml_document doc;
    if (!LoadDocument(doc, file, error_)) return nullptr;
    BuildContext ctx;
    ctx.callback = callback;
    ctx.manager = manager;

    pugi::xml_node root = doc.document_element();
    CControlUI* result = nullptr;
    // With a Window root, its attributes go to the manager, if one was given. Its element children
    // may be Styles, Fonts and at most one control.
    if (std::string_view(root.name()) == "Window") {
        if (manager)
            for (pugi::xml_attribute a : root.attributes()) manager->SetWindowAttribute(a.name(), a.value());
        // The window holds styles, fonts and exactly one root control.
        for (pugi::xml_node child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            CControlUI* made = BuildNode(child, nullptr, ctx, 1);
            if (!ctx.error.empty()) break;
            if (made) {
                // A second root control is deleted at once and ends the build with an error.
                if (result) {
                    delete made;
                    ctx.error = "a window has one root control";
                    break;
                }
                result = made;
            }
        }
    } else {
        result = BuildNode(root, nullptr, ctx, 1);
    }
    if (!ctx.error.empty()) {
        error_ = ctx.error;
        // This drops a root that was built before a later element failed.
        delete result;
        return nullptr;
    }
    // A description holding only Styles or Fonts gives null along with this message.
    if (!result) error_ = "no control in description";
    return result;
}

}  // namespace quorix
