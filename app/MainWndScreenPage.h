#pragma once
// The main window's side of the keyboard screen page: the page registered with the program's
// windows (messages, file dialogs, palette, upload dialog), and the screen messages.

#include "ui/UiTypes.h"

namespace quorix {

class CMainWnd;

// Main window messages of the screen page.
inline constexpr unsigned kMsgShowScreenEditor = 0x0D04;  // the current keyboard's editor
inline constexpr unsigned kMsgScreenUploadAll = 0x0D0A;   // as "uploading_all_frame_btn"

// "ScreenPage" with the program's windows.
void RegisterScreenPageControls();

// 0x03F3 (stroke ended / frames saved: the pending-changes flag), 0x0C17 (upload progress to
// the upload dialog as 0x0C18), 0x0D04 and 0x0D0A. True when handled.
bool HandleScreenPageMessage(CMainWnd& window, unsigned msg, WParam wParam, LParam lParam);

}  // namespace quorix
