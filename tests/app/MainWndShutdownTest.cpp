// Closing the main window, from its tray menu in process and by SIGTERM as a program, ends
// the discovery thread, the light-sync thread and every device thread within their waits.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/MainWnd.h"
#include "devices/ZentraUSBDevice.h"
#include "link/HidChannel.h"
#include "platform/DebugSink.h"
#include "sim/SimBackend.h"
#include "tests/app/RunProgram.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Menu.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

class Capture {
public:
    Capture() {
        // Each piece gets its own newline so separate lines never run together into one false
        // match for a later find. Lines can come from threads other than the test's, so the string
        // is only touched under the mutex.
        DebugSink::Instance().SetCapture([this](std::string_view t) {
            std::lock_guard lock(mutex_);
            text_ += std::string(t) + "\n";
        });
    }
    // Silencing the sink here matters because the callback captures this; a line logged after the
    // Capture is gone would otherwise write into freed memory.
    ~Capture() { DebugSink::Instance().Silence(); }
    // Returns a copy taken under the lock, so the caller can search it while threads keep logging.
    std::string Text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// Runs the whole shutdown in process. Unlike the other window tests it leaves the workers on, so
// discovery, light sync and the device threads are all really running when exit is chosen.
TEST(MainWndShutdown, TrayMenuExitEndsEveryThread) {
    if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    // Both devices are plugged and the backend is installed before the window exists, so the
    // discovery thread finds them on its first pass.
    auto sim = std::make_shared<SimBackend>();
    sim->Plug(SimProduct::KeyboardWired);
    sim->Plug(SimProduct::MousePad);
    SetDefaultHidBackend(sim);
    TempFolder bus;
    Capture debug;
    auto window = std::make_unique<CMainWnd>(MessageBus(bus.Path()));
    ASSERT_TRUE(window->Create(kNoWindow, "quorix-shutdown-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                               kMainWindowHeight));
    CDeviceManager& devices = window->Devices();
    // The discovery thread finds both devices and their notification collections.
    ASSERT_TRUE(test::ProcessUntil([&] { return devices.VisibleCount() == 2; }, 30000));
    CZentraUSBDevice* keyboard = devices.Keyboards().at(0);
    ASSERT_TRUE(test::ProcessUntil([&] { return keyboard->IsSyncThreadRunning(0); }, 30000));
    EXPECT_TRUE(window->Workers().IsRunning(kDiscoverySlot));
    EXPECT_TRUE(window->Workers().IsRunning(kLightSyncSlot));
    // Let the item's connect timer start the light thread.
    devices.OnItemTimer(*devices.ItemOf(keyboard), option_timer::kConnect);
    EXPECT_TRUE(test::ProcessUntil([&] { return keyboard->IsLightThreadRunning(); }, 20000));

    // Posted rather than sent, so the exit command runs from the event loop that ProcessUntil
    // drives next, on the same path as the tray menu's exit item.
    PostMessage(window->GetHWND(), ui_msg::kMenuCommand, 0, reinterpret_cast<LParam>(new MenuCmd{"exit", "", "", false}));
    // The handle disappearing marks the end of shutdown. The CMainWnd object itself lives until
    // window.reset(), which is what keeps the devices reference below valid.
    ASSERT_TRUE(test::ProcessUntil([&] { return !IsWindow(window->GetHWND()); }, 30000));
    EXPECT_FALSE(window->Workers().IsRunning(kDiscoverySlot));
    EXPECT_FALSE(window->Workers().IsRunning(kLightSyncSlot));
    // The device objects went with the window's tree; the manager forgot them.
    EXPECT_EQ(devices.ItemCount(), 0);
    EXPECT_TRUE(devices.Keyboards().empty());
    const std::string text = debug.Text();
    EXPECT_NE(text.find("退出测试"), std::string::npos);
    EXPECT_NE(text.find("抓取设备线程设定退出"), std::string::npos);
    EXPECT_NE(text.find("同步灯光线程设定退出"), std::string::npos);
    EXPECT_NE(text.find("KB灯光线程设定退出"), std::string::npos);
    EXPECT_NE(text.find("MS设备同步线程设定退出"), std::string::npos);
    // The absent text is what a missed wait would leave in the log, so finding it fails the test.
    EXPECT_EQ(text.find("超时"), std::string::npos) << "a thread missed its wait";
    // The object is destroyed, then pending events are run, and only then is the default backend
    // reset, which the window used until it was gone.
    window.reset();
    CUiApplication::ProcessPendingEvents();
    ResetDefaultHidBackend();
}

// Runs the built program as a child process whose configuration, data, state and runtime folders
// all lie inside one temporary root.
class SimulatedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = quorix::testing::BuiltProgram("app/quorix");
        if (program_.empty()) GTEST_SKIP() << "the program is not built";
        ::mkdir((root_.Path() + "runtime").c_str(), 0700);
        // The offscreen platform needs no display. The debug log goes to a file that Log() reads.
        env_ = {{"QT_QPA_PLATFORM", "offscreen"},
                {"QUORIX_DEBUG_LOG", root_.Path() + "run.log"},
                {"XDG_RUNTIME_DIR", root_.Path() + "runtime"},
                {"XDG_CONFIG_HOME", root_.Path() + "config"},
                {"XDG_DATA_HOME", root_.Path() + "data"},
                {"XDG_STATE_HOME", root_.Path() + "state"}};  // the simulator's memory
    }
    // Rereads the whole log on each call; a file that does not exist yet gives empty text.
    std::string Log() {
        std::ifstream in(root_.Path() + "run.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Polls every 20 ms for up to 60 s without running any events, since the window lives in the
    // child process.
    static bool Until(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ::usleep(20000);
        }
        return true;
    }

    TempFolder root_;
    std::string program_;
    std::map<std::string, std::string> env_;
};

// SIGTERM is sent only after a fixed log line appears, so the signal arrives once startup has
// reached that point.
TEST_F(SimulatedProgram, SigtermEndsEveryThreadAndTheProgram) {
    env_["QUORIX_SIMULATE"] = "keyboard,mouse-receiver,mousepad";
    quorix::testing::ChildProcess child(program_, {}, env_);
    ASSERT_TRUE(child.Started());
    // Connected devices start their light threads from the connect timer.
    ASSERT_TRUE(Until([&] { return Log().find("添加一个鼠标垫设备") != std::string::npos; }));
    ::kill(child.Pid(), SIGTERM);
    // The program must end on its own with status 0 within 60 s.
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("退出测试"), std::string::npos);
    EXPECT_NE(log.find("抓取设备线程设定退出"), std::string::npos);
    EXPECT_NE(log.find("同步灯光线程设定退出"), std::string::npos);
    EXPECT_EQ(log.find("超时"), std::string::npos) << "a thread missed its wait";
}

// A simulator list with an entry the program does not know must make it exit with status 2 before
// the window is initialised, so the log never shows InitWindow.
TEST_F(SimulatedProgram, UnknownSimulatedDeviceStopsTheStart) {
    env_["QUORIX_SIMULATE"] = "keybaord";
    auto [code, out] = quorix::testing::RunProgram(program_, {}, env_);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Log().find("InitWindow"), std::string::npos);
}

}  // namespace
