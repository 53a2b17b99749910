#pragma once
// Registers the program's real control classes (selector item, power widget, key button,
// select panel and the device objects) with the control factory. Runs before
// RegisterProgramControls, which fills the rest of the list with placeholders.

namespace quorix {

void RegisterProgramControlClasses();

}  // namespace quorix
