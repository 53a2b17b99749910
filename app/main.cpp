// The process entry: single instance, toolkit and fonts, resources, the main window, the
// message loop, and the tear-down in reverse order. The exit code is 0 on every path but
// one: a QUORIX_SIMULATE list that names no known device ends the start with code 2, so a
// typo never silently falls back to the real devices.

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>

#include "app/AppName.h"
#include "app/ControlRegistration.h"
#include "app/Folders.h"
#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "app/PrivateFonts.h"
#include "app/ProgramControlClasses.h"
#include "app/QuitSignals.h"
#include "app/RegisteredMessages.h"
#include "link/HidChannel.h"
#include "platform/DebugSink.h"
#include "platform/MessageBus.h"
#include "platform/PrivateDir.h"
#include "platform/SingleInstance.h"
#include "sim/SimBackend.h"
#include "ui/Application.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

using namespace quorix;

int main(int argc, char** argv) {
    // The allocator would give each thread that allocates an arena of its own (up to eight per
    // core), each keeping its own dirty pages; the threads here allocate little: two will do.
    mallopt(M_ARENA_MAX, 2);
    // Before any thread exists, so that every thread inherits the blocked quit signals.
    QuitSignals::Block();
    DebugSink::Instance().ConfigureFromEnvironment();
    const std::string title(kApplicationName);

    // The simulator replaces the real devices before any thread can look for them.
    std::string simulateError;
    if (auto sim = CreateSimBackendFromEnvironment(&simulateError, kApplicationName)) {
        SetDefaultHidBackend(std::shared_ptr<HidBackend>(std::move(sim)));
    } else if (!simulateError.empty()) {
        std::fprintf(stderr, "%s\n", simulateError.c_str());
        return 2;
    }

    char text[64];
    std::snprintf(text, sizeof(text), "软件标示：%d", static_cast<int>(UWM_INSTANCE_MSG));
    DebugOutput(text);
    if (!IsRegisteredMessageId(UWM_INSTANCE_MSG)) return 0;

    // One instance per user: a second start wakes the first and ends.
    const std::string runtimeFolder = UserRuntimeDir();
    MessageBus bus(runtimeFolder);
    SingleInstanceLock instanceLock;
    switch (instanceLock.Acquire(runtimeFolder, title)) {
    case SingleInstanceLock::Result::HeldElsewhere: {
        BusMessage wake;
        wake.name = RegisteredMessageName(UWM_INSTANCE_MSG);
        wake.wParam = 0;
        wake.lParam = 1;
        bus.Broadcast(wake);
        return 0;
    }
    case SingleInstanceLock::Result::Failed:
        DebugOutput("single-instance lock unavailable: no private runtime folder");
        break;
    case SingleInstanceLock::Result::Acquired:
        break;
    }

    // The toolkit and the fonts come after the instance check, so a second start ends
    // without starting either.
    CUiApplication application(argc, argv, title);
    const std::string programFolder = GetProgramFolder();
    PrivateFonts fonts;
    fonts.Load(programFolder);

    CResourceManager::GetInstance().SetResourcePath(programFolder + "skin/");
    RegisterProgramControlClasses();
    RegisterKeyEditorControls();
    RegisterProgramControls();

    auto window = std::make_unique<CMainWnd>(bus);
    if (!window->Create(kNoWindow, title, ui_style::kVisible, 0, 0, kMainWindowWidth, kMainWindowHeight)) {
        CResourceManager::GetInstance().Reset();
        return 0;
    }
    window->CenterWindow();
    KeyEditorConnection keyEditor(*window);

    QuitSignals quitSignals;
    quitSignals.Start([handle = window->GetHWND()] { PostMessage(handle, ui_msg::kClose); });
    CUiApplication::MessageLoop();
    quitSignals.Stop();

    window.reset();
    CResourceManager::GetInstance().Reset();
    instanceLock.Release();
    fonts.RemoveAll();
    return 0;
}
