#pragma once
// Connects the key assignment editor and the input hook to the main window: key capture
// (0x041E) starts and stops the current device's key editor's capture with the window as
// the hook's target (the editor also ends it when its key box is no longer seen), the
// hook's key messages go to that editor while it captures, and the hook is shut down at
// exit.

namespace quorix {

class CMainWnd;

class KeyEditorConnection {
public:
    explicit KeyEditorConnection(CMainWnd& window);
    ~KeyEditorConnection();
    KeyEditorConnection(const KeyEditorConnection&) = delete;
    KeyEditorConnection& operator=(const KeyEditorConnection&) = delete;
};

// Registers the editor controls; their messages use the program's message window.
void RegisterKeyEditorControls();

}  // namespace quorix
