// The main window in process: reachable on the bus under its title, shown after
// the first pass, brought back by the instance message.

#include "app/MainWnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "app/AppName.h"
#include "app/RegisteredMessages.h"
#include "platform/DebugSink.h"
#include "tests/platform/TempFolder.h"
#include "ui/Application.h"
#include "ui/ResourceManager.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Like Capture, it collects the debug lines under a mutex, but it only answers whether some text
// has appeared yet.
class DebugText {
public:
    DebugText() {
        DebugSink::Instance().SetCapture([this](std::string_view t) {
            std::lock_guard lock(mutex_);
            text_ += std::string(t) + "\n";
        });
    }
    ~DebugText() { DebugSink::Instance().Silence(); }
    bool Has(const std::string& part) {
        std::lock_guard lock(mutex_);
        return text_.find(part) != std::string::npos;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// Drives the event loop until pred holds, giving up after 10 s; pred is checked before each round
// of events.
bool ProcessUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CUiApplication::ProcessPendingEvents();
    }
    return true;
}

}  // namespace

TEST(MainWnd, InstanceMessageShowsAndRestoresTheWindow) {
    if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    TempFolder bus;
    DebugText debug;
    const std::string title(kApplicationName);
    // The two expected lines differ only in their ending. The first is awaited after creation, the
    // second after the broadcast.
    const std::string first = "软件标示 " + std::to_string(UWM_INSTANCE_MSG) + "，0d0d";
    const std::string wake = "软件标示 " + std::to_string(UWM_INSTANCE_MSG) + "，0d1d";

    auto window = std::make_unique<CMainWnd>(MessageBus(bus.Path()));
    ASSERT_TRUE(window->Create(kNoWindow, title, ui_style::kVisible, 0, 0, kMainWindowWidth, kMainWindowHeight));
    ASSERT_TRUE(ProcessUntil([&] { return debug.Has(first); }));
    EXPECT_TRUE(window->IsWindowVisible());
    // A fresh MessageBus over the same folder finds the window by its title, so the registration
    // is visible to other users of the bus.
    EXPECT_TRUE(MessageBus(bus.Path()).FindWindow(title));

    window->Minimize();
    ASSERT_TRUE(ProcessUntil([&] { return window->IsMinimized(); }));
    BusMessage again;
    again.name = RegisteredMessageName(UWM_INSTANCE_MSG);
    again.lParam = 1;
    // A result of 1 means exactly one endpoint took the message, the window under test.
    EXPECT_EQ(MessageBus(bus.Path()).Broadcast(again), 1);
    ASSERT_TRUE(ProcessUntil([&] { return debug.Has(wake); }));
    EXPECT_FALSE(window->IsMinimized());
    EXPECT_TRUE(window->IsWindowVisible());

    window->DestroyWindow();
    // Destroying the window removes its title from the bus at once, before the object is freed.
    EXPECT_FALSE(MessageBus(bus.Path()).FindWindow(title));
    window.reset();
    // Let the quit request the window posted run now, with no loop to end.
    CUiApplication::ProcessPendingEvents();
}

TEST(MainWnd, InitialisationTellsLightPeersAndRecordsTheScreen) {
    if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    TempFolder bus;
    std::mutex mutex;
    std::vector<BusMessage> seen;
    const std::string stateName(RegisteredMessageName(UWM_LIGHT_CONTROL_STATE_MSG));
    // The peer admits only the light control state message. Its handler may run off the test
    // thread, so seen is guarded by the same mutex the test reads it under.
    BusEndpoint peer(bus.Path(), "LightPeer", BusAdmitList{{stateName}, false}, [&](const BusMessage& m) {
        std::lock_guard lock(mutex);
        seen.push_back(m);
        return int64_t{0};
    });
    ASSERT_TRUE(peer.Open());

    auto window = std::make_unique<CMainWnd>(MessageBus(bus.Path()));
    // Workers stay off because only the message sent during initialisation is checked.
    window->SetStartWorkers(false);
    ASSERT_TRUE(window->Create(kNoWindow, std::string(kApplicationName), ui_style::kVisible, 0, 0, kMainWindowWidth,
                               kMainWindowHeight));
    ASSERT_TRUE(ProcessUntil([&] {
        std::lock_guard lock(mutex);
        return !seen.empty();
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen.front().name, stateName);
        EXPECT_EQ(seen.front().wParam, 1u);
        EXPECT_EQ(seen.front().lParam, 1);
    }
    EXPECT_GT(window->ScreenSize().cx, 0);
    EXPECT_GT(window->ScreenSize().cy, 0);
    window->DestroyWindow();
    window.reset();
    // Resetting the resource manager keeps this test's resource path and state out of the tests
    // that follow.
    CResourceManager::GetInstance().Reset();
}
