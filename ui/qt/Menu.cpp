/*
 * Builds a Qt pop-up menu from an XML description whose root is Menu and whose MenuElement nodes
 * nest into submenus. AddItems walks the tree down to a depth limit and resolves each text through
 * the resource manager. It wires each leaf action so that, when triggered, it posts a
 * heap-allocated MenuCmd to the owner window. Show loads the resolved file and pops the menu up at
 * the given point. It returns false if the file will not load or has no Menu root.
 */
#include "ui/Menu.h"

#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

#include <QMenu>
#include <pugixml.hpp>

namespace quorix {

namespace {

void AddItems(QMenu* menu, pugi::xml_node node, WindowHandle owner, int depth) {
    // Stops below depth 8, so nine levels of items at most are built and deeper ones are dropped
    // silently.
    if (depth > 8) return;
    auto& resources = CResourceManager::GetInstance();
    for (pugi::xml_node item : node.children("MenuElement")) {
        if (!item.attribute("visible").as_bool(true)) continue;
        QString text = QString::fromStdString(resources.GetText(item.attribute("text").as_string()));
        // An element with children becomes a submenu; its checkable, enabled and name attributes
        // are not read.
        if (item.child("MenuElement")) {
            AddItems(menu->addMenu(text), item, owner, depth + 1);
            continue;
        }
        QAction* action = menu->addAction(text);
        // A checked attribute alone makes the item checkable, even when its value is false.
        bool checkable = item.attribute("checkable").as_bool() || item.attribute("checked");
        action->setCheckable(checkable);
        action->setChecked(item.attribute("checked").as_bool());
        action->setEnabled(item.attribute("enabled").as_bool(true));
        MenuCmd cmd{item.attribute("name").as_string(), item.attribute("userdata").as_string(),
                    item.attribute("text").as_string(), action->isChecked()};
        QObject::connect(action, &QAction::triggered, [owner, cmd](bool checked) {
            // Each trigger posts its own copy with the current check state; the copy is freed here
            // only when posting fails.
            auto* copy = new MenuCmd(cmd);
            copy->bChecked = checked;
            if (!PostMessage(owner, ui_msg::kMenuCommand, 0, reinterpret_cast<LParam>(copy))) delete copy;
        });
    }
}

}  // namespace

bool CMenuWnd::Show(WindowHandle owner, const std::string& descriptionFile, int x, int y) {
    pugi::xml_document doc;
    std::string path = CResourceManager::GetInstance().ResolvePath(descriptionFile);
    if (!doc.load_file(path.c_str())) return false;
    pugi::xml_node root = doc.child("Menu");
    if (!root) return false;
    auto* menu = new QMenu;
    // The menu has no parent, so deleting itself on close is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddItems(menu, root, owner, 0);
    menu->popup(QPoint(x, y));
    return true;
}

}  // namespace quorix
