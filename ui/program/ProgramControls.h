#pragma once
// Registers the program's own toolkit controls (selector item, power widget, key button,
// select panel) with the control factory. Call before the placeholders are registered.

namespace quorix {

void RegisterProgramUiControls();

}  // namespace quorix
