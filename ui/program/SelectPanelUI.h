#pragma once
// The panel that holds a device picture and its key and LED buttons, placed freely on it.

#include "ui/Container.h"

namespace quorix {

class CSelectPanelUI : public CContainerUI {
public:
    std::string GetClass() const override { return "SelectPanel"; }
};

}  // namespace quorix
