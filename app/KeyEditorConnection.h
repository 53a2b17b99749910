#pragma once
// Connects the key assignment editor and the input hook to the main window: key capture
// (0x041E) installs and removes the hook with the window as its target, the hook's key
// messages go to the current device's key editor, and the hook is shut down at exit.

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
