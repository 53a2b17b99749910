// The macro page in the main window on a simulated keyboard: a macro recorded by typing (the
// hook's messages through the window), given to a key and saved to the device is in the
// keyboard's macro area; the action menu's items reach the current device's page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>

#include "app/DeviceManager.h"
#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraUSBDevice.h"
#include "editors/KeySetControlUI.h"
#include "editors/hook/DeviceHook.h"
#include "editors/hook/SimHookBackend.h"
#include "editors/macro/MacroControlUI.h"
#include "link/Discovery.h"
#include "sim/SimBackend.h"
#include "sim/SimEventArea.h"
#include "tests/app/ProgramControlsSetup.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/OnScreen.h"
#include "ui/Menu.h"
#include "ui/WindowMessages.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

extern char** environ;

namespace {

// The window's rectangle of the screen, with ImageMagick's "import" (documentation pictures).
bool Grab(const std::string& file, const UiRect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return false;
    std::vector<std::string> args = {"/usr/bin/import", "-window", "root", "-crop",
                                      std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
                                          std::to_string(r.left) + "+" + std::to_string(r.top),
                                      "+repage", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MacroPageApp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        dataHome_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (data_.Path() + "data").c_str());
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, "quorix-macro-page-test", ui_style::kVisible, 0, 0, kMainWindowWidth,
                                    kMainWindowHeight));
        connection_ = std::make_unique<KeyEditorConnection>(*window_);
        auto backend = std::make_unique<SimHookBackend>();
        hookSim_ = backend.get();
        CDeviceHook::Instance().SetBackend(std::move(backend));
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() >= 2; }));
        Devices().SetPollSleep([](int) {});
        DiscoveryCallbacks callbacks;
        callbacks.arrival = [this](size_t slot) { Devices().OnArrival(slot); };
        callbacks.removal = [this](size_t slot) { Devices().OnRemoval(slot); };
        pass_ = std::make_unique<DiscoveryPass>(Devices().Slots(), callbacks);
        sim_->Plug(SimProduct::KeyboardWired);
        ASSERT_TRUE(pass_->Run());
        ASSERT_EQ(Devices().Keyboards().size(), 1u);
        keyboard_ = Devices().Keyboards()[0];
        Devices().OnItemTimer(*Devices().ItemOf(keyboard_), option_timer::kConnect);
        ASSERT_TRUE(test::ProcessUntil([&] { return keyboard_->HasConnected(); }, 20000));
    }
    void TearDown() override {
        pass_.reset();
        connection_.reset();  // shuts the hook down
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        CDeviceHook::Instance().SetBackend(nullptr);
        ResetDefaultHidBackend();
        dataHome_.reset();
    }
    CDeviceManager& Devices() { return window_->Devices(); }
    void Click(CMacroControlUI* page, const char* name) {
        TNotifyUI msg{"click", CPaintManagerUI::FindSubControlByName(page, name)};
        ASSERT_NE(msg.pSender, nullptr) << name;
        page->Notify(msg);
    }

    TempFolder bus_, data_;
    std::unique_ptr<ScopedEnv> dataHome_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<KeyEditorConnection> connection_;
    std::unique_ptr<DiscoveryPass> pass_;
    SimHookBackend* hookSim_ = nullptr;
    CZentraUSBDevice* keyboard_ = nullptr;
};

}  // namespace

TEST_F(MacroPageApp, ARecordedMacroGivenToAKeyIsInTheKeyboard) {
    CMacroControlUI* page = FindMacroPage(keyboard_);
    ASSERT_NE(page, nullptr) << "the keyboard page has its macro page";
    ASSERT_EQ(Devices().GetCurrentDevice(), keyboard_);
    std::vector<std::string> messages;
    page->SetMessageBox([&](WindowHandle, const std::string& text, int) {
        messages.push_back(text);
        return 1;
    });
    Click(page, "macro_btn_name_add");
    ASSERT_EQ(messages, std::vector<std::string>{"message_text_29"});  // asked first
    ASSERT_EQ(page->SelectedMacro(), 0);
    messages.clear();

    // Typing in the window: the hook's messages go through the main window to the page.
    Click(page, "macro_btn_starredio");
    ASSERT_TRUE(page->IsRecording());
    EXPECT_EQ(CDeviceHook::Instance().GetTarget(), window_->GetHWND());
    for (int code : {30, -30, 48, -48}) {
        if (code > 0) hookSim_->PressKey(code);
        else hookSim_->ReleaseKey(-code);
    }
    hookSim_->Flush();
    ASSERT_TRUE(test::ProcessUntil([&] { return page->EventCount() == 4; }));
    Click(page, "macro_btn_stopredio");
    EXPECT_FALSE(CDeviceHook::Instance().IsInstalled());

    // The action menu's item reaches the current device's page.
    auto* cmd = new MenuCmd{"left_click", "", "", false};
    ASSERT_TRUE(PostMessage(window_->GetHWND(), ui_msg::kMenuCommand, 0, reinterpret_cast<LParam>(cmd)));
    ASSERT_TRUE(test::ProcessUntil([&] { return page->EventCount() == 6; }));

    // Given to a key and saved to the device with the key editor's button.
    std::vector<KeyListEntry> keys = keyboard_->KeyList();
    keys[22].current = {22, kAssignMacro, 0, 0};
    keyboard_->SetKeyList(keys);
    CKeySetControlUI* editor = FindKeyEditor(keyboard_);
    ASSERT_NE(editor, nullptr);
    // A save whose job a late step of the connection dropped (the profile loaded again) is
    // clicked again, as the user would.
    auto macroBlocks = [&] { return DecodeEventArea(sim_->ReadArea(SimModel::Keyboard, SimArea::Macros)).blocks.size(); };
    ASSERT_TRUE(test::ProcessUntil(
        [&] {
            if (editor->IsSaving()) return false;
            if (macroBlocks() == 1) return true;
            editor->SaveToDevice();
            return false;
        },
        20000));
    EXPECT_TRUE(messages.empty()) << messages.front();

    const SimEventArea area = DecodeEventArea(sim_->ReadArea(SimModel::Keyboard, SimArea::Macros));
    ASSERT_TRUE(area.valid) << area.error;
    ASSERT_EQ(area.blocks.size(), 1u);
    std::vector<std::tuple<int, bool, int>> events;
    for (const SimAreaEvent& e : area.blocks[0]) events.emplace_back(e.type, e.up, e.code);
    // A, B pressed and released (the left click inserted after the selected last row).
    EXPECT_EQ(events, (std::vector<std::tuple<int, bool, int>>{
                          {10, false, 4}, {10, true, 4}, {10, false, 5}, {10, true, 5}, {1, false, 1}, {1, true, 1}}));

    // With QUORIX_SCREENSHOT_DIR on a real X display: the macro page for the documentation.
    const char* dir = std::getenv("QUORIX_SCREENSHOT_DIR");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (dir && platform && std::string(platform) == "xcb") {
        if (auto* tab = dynamic_cast<COptionUI*>(window_->FindControl("macro_Op_tab"))) tab->Selected(true);
        test::ProcessUntil([] { return false; }, 400);
        ScrollIntoView(page);
        test::ProcessUntil([] { return false; }, 800);
        EXPECT_TRUE(Grab(std::string(dir) + "/macro-editor.png", window_->GetWindowRect()));
    }
}
