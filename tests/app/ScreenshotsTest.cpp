// Pictures of the skin window, the about window and the tray menu for the documentation.
// Runs only when QUORIX_SCREENSHOT_DIR names a folder and the toolkit draws on a real X
// display (for example under Xvfb with QT_QPA_PLATFORM=xcb); ImageMagick's "import" takes the
// pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "app/AboutWnd.h"
#include "app/MainWnd.h"
#include "app/SkinFrame.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Menu.h"
#include "ui/ResourceManager.h"

extern char** environ;

using namespace quorix;

namespace {

bool Grab(const std::string& file) {
    std::string program = "/usr/bin/import";
    std::string window = "-window", root = "root";
    std::string out = file;
    char* argv[] = {program.data(), window.data(), root.data(), out.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Settle() {
    test::ProcessUntil([] { return false; }, 600);  // let the windows draw
}

}  // namespace

TEST(Screenshots, SkinAboutAndTrayMenu) {
    const char* dir = std::getenv("QUORIX_SCREENSHOT_DIR");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!dir || !platform || std::string(platform) != "xcb") GTEST_SKIP() << "only for the documentation pictures";
    if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    quorix::testing::TempFolder bus;
    const std::string folder = std::string(dir) + "/";

    auto window = std::make_unique<CMainWnd>(MessageBus(bus.Path()));
    window->SetStartWorkers(false);
    ASSERT_TRUE(window->Create(kNoWindow, "Quorix screenshots", ui_style::kVisible, 0, 0, kMainWindowWidth,
                               kMainWindowHeight));
    test::ProcessUntil([&] { return window->Devices().ItemCount() == 2; });
    window->ShowWindow(true);
    window->CenterWindow();
    Settle();

    // The skin window, opened by the title bar's skin button.
    CControlUI* skin = window->FindControl("skinbtn");
    ASSERT_NE(skin, nullptr);
    TNotifyUI click{"click", skin, 0, 0};
    window->Notify(click);
    Settle();
    EXPECT_NE(test::ManagerWith("skin_tab"), nullptr) << "the skin window is open";
    EXPECT_TRUE(Grab(folder + "skin-window.png"));
    CSkinFrame::CloseOpen();
    Settle();

    // The about window, as the menu's "about_menu" opens it (modal: grabbed from inside).
    test::Driver driver;
    driver.Later([&] {
        Settle();
        EXPECT_NE(test::ManagerWith("software_ver_label"), nullptr) << "the about window is open";
        EXPECT_TRUE(Grab(folder + "about-window.png"));
        if (CPaintManagerUI* about = test::ManagerWith("software_ver_label")) PostMessage(about->GetWindow(), ui_msg::kClose, 0, 0);
    });
    SendMessage(window->GetHWND(), ui_msg::kMenuCommand, 0, reinterpret_cast<LParam>(new MenuCmd{"about_menu", "", "", false}));
    EXPECT_EQ(window->AboutWindow(), kNoWindow);

    // The tray menu: the right click starts timer 1032, which opens the menu at the pointer.
    PostMessage(window->GetHWND(), ui_msg::kTrayIcon, 0, ui_msg::kTrayRightClick);
    CUiApplication::ProcessPendingEvents();
    window->OnWindowTimer(kTrayMenuTimerId);
    Settle();
    EXPECT_TRUE(Grab(folder + "tray-menu.png"));

    window->DestroyWindow();
    window.reset();
    CUiApplication::ProcessPendingEvents();
    CResourceManager::GetInstance().Reset();
}
