#pragma once
// The desktop's file dialogs. Both block in a nested loop and return nothing when cancelled.

#include "ui/UiTypes.h"

#include <optional>
#include <string>

namespace quorix {

// filter: "PNG pictures (*.png);;All files (*)"
std::optional<std::string> ShowOpenFileDialog(WindowHandle owner, const std::string& title, const std::string& filter);
std::optional<std::string> ShowSaveFileDialog(WindowHandle owner, const std::string& title, const std::string& filter,
                                              const std::string& defaultName);

}  // namespace quorix
