#pragma once
// The UI thread's life: created once at start, runs the message loop, ends on quit.

#include "ui/UiTypes.h"

#include <memory>
#include <string>

namespace quorix {

struct ApplicationPeer;

class CUiApplication {
public:
    CUiApplication(int& argc, char** argv, const std::string& applicationName);
    ~CUiApplication();

    static int MessageLoop();
    static void PostQuitMessage(int code = 0);
    static bool IsUiThread();
    // Size of the primary screen in pixels (0, 0 when there is none).
    static UiSize GetScreenSize();
    // Handles what is queued, including widgets waiting to be deleted.
    static void ProcessPendingEvents();

    // Private fonts; AddFont returns an id (-1 when the file cannot be used).
    static int AddPrivateFont(const std::string& path);
    static void RemovePrivateFont(int id);

private:
    std::unique_ptr<ApplicationPeer> peer_;
};

}  // namespace quorix
