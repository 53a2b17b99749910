// The settings window opened by the main window, with simulated devices: from the button,
// the tray menu and 0x0C15, one at a time; the language switch it asks for (texts of every
// open window, the stored id, the fonts); the update entries read from the devices; and a
// refused close that never holds the program open.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "app/AboutWnd.h"
#include "app/AppName.h"
#include "app/LanguageSetting.h"
#include "app/MainWnd.h"
#include "app/RegisteredMessages.h"
#include "app/SetWnd.h"
#include "app/UpdateInfoListItemUI.h"
#include "link/Discovery.h"
#include "link/HidChannel.h"
#include "platform/DebugSink.h"
#include "platform/SettingsStore.h"
#include "sim/SimBackend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/List.h"
#include "ui/Menu.h"
#include "ui/ResourceManager.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

// Texts of every language fragment of one language ("en", "cn").
std::set<std::string> LanguageTexts(const std::string& language) {
    std::set<std::string> texts;
    // Reads every file in the language's folder of the source skin as one string; the set drops
    // duplicates and file order, and a missing folder makes directory_iterator throw.
    for (const auto& file : std::filesystem::directory_iterator(QUORIX_SOURCE_DIR "/skin/lang/" + language)) {
        std::ifstream in(file.path());
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each search resumes one byte past the previous tag, so every <Text key=" is visited
        // once; the text is what lies between the first "> after it and the first </Text> after
        // it, e.g. <Text key="k">Settings</Text> gives Settings, and a tag with no end or no ">
        // before the end is skipped.
        for (size_t at = xml.find("<Text key=\""); at != std::string::npos; at = xml.find("<Text key=\"", at + 1)) {
            const size_t begin = xml.find("\">", at), end = xml.find("</Text>", at);
            if (begin != std::string::npos && end != std::string::npos && begin < end)
                texts.insert(xml.substr(begin + 2, end - begin - 2));
        }
    }
    return texts;
}

// Depth first, it records the name and text of the control and of every descendant reached through
// AsContainer; a null item ends that branch.
void CollectTexts(CControlUI* control, std::vector<std::pair<std::string, std::string>>& out) {
    if (!control) return;
    out.emplace_back(control->GetName(), control->GetText());
    if (CContainerUI* box = control->AsContainer())
        for (int i = 0; i < box->GetCount(); ++i) CollectTexts(box->GetItemAt(i), out);
}

// A paint manager counts as a settings window when it holds device_update_list_info, so two
// settings windows open at once would give 2.
int OpenSettingsWindows() {
    int n = 0;
    for (CPaintManagerUI* pm : CPaintManagerUI::Managers())
        if (pm->FindControl("device_update_list_info")) ++n;
    return n;
}

// Runs action inside the settings window's modal loop once the window is there (the request
// to open it may still be on its way through the main window's messages).
void WhenSettingsOpen(test::Driver& driver, std::function<void(CPaintManagerUI&)> action, int tries = 500) {
    // Each retry is scheduled by another Later, so up to 501 turns are tried; if the window never
    // appears the action silently never runs and the caller's ProcessUntil fails instead. driver
    // is held by reference and must outlive the retries.
    driver.Later([&driver, action, tries] {
        // Returning the action's result ends the retries as soon as it has run once.
        if (CPaintManagerUI* pm = test::ManagerWith("device_update_list_info")) return action(*pm);
        if (tries > 0) WhenSettingsOpen(driver, action, tries - 1);
    });
}

class LanguageSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        // The window loads its skin, language fragments included, from the source tree.
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        ::mkdir((root_.Path() + "quorix-bus").c_str(), 0700);
        // The stored language: Chinese.
        ASSERT_TRUE(StoreLanguageId(SettingsPath(), kChineseLanguageId));
        // The simulated backend becomes the default before the window is created, so the window's
        // device manager talks to it.
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(root_.Path() + "quorix-bus/"));
        // Workers are not started; discovery runs only when the test calls pass_->Run().
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, std::string(kApplicationName), ui_style::kVisible, 100, 50,
                                    kMainWindowWidth, kMainWindowHeight));
        // The device manager lists two items before any simulated device is plugged; the tests
        // build on that starting state.
        ASSERT_TRUE(test::ProcessUntil([&] { return window_->Devices().ItemCount() == 2; }));
        // A no-op sleep lets a discovery pass run without waiting between polls.
        window_->Devices().SetPollSleep([](int) {});
        DiscoveryCallbacks callbacks;
        // SendMessage is synchronous, so once pass_->Run() returns the window has already handled
        // each arrival and removal.
        callbacks.arrival = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceArrival, slot); };
        callbacks.removal = [this](size_t slot) { SendMessage(window_->GetHWND(), kMsgDeviceRemoval, slot); };
        pass_ = std::make_unique<DiscoveryPass>(window_->Devices().Slots(), callbacks);
    }
    void TearDown() override {
        // The pass holds the window's slots and callbacks that use window_, so it goes first; the
        // backend and resources are reset only after the window and its pending events are gone.
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
        CResourceManager::GetInstance().Reset();
    }
    void Menu(const char* item) {
        // The command is posted, so the window handles it on a later loop turn, not before Menu
        // returns.
        auto* cmd = new MenuCmd;
        cmd->szName = item;
        PostMessage(window_->GetHWND(), ui_msg::kMenuCommand, 0, reinterpret_cast<LParam>(cmd));
    }
    std::optional<int32_t> StoredLanguage() {
        // A fresh store reads the file each time, so this shows what was written, not what the
        // window keeps in memory; a failed load gives nullopt.
        SettingsStore store(SettingsPath());
        if (!store.Load()) return std::nullopt;
        return store.GetInt32("LANGUAGE");
    }

    TempFolder root_;
    // Members are built in declaration order, so root_ exists before its path is used here.
    ScopedEnv config_{"XDG_CONFIG_HOME", (root_.Path() + "config").c_str()};
    ScopedEnv data_{"XDG_DATA_HOME", (root_.Path() + "data").c_str()};
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

}  // namespace

TEST_F(LanguageSwitch, TheWindowOpensFromTheButtonAndTheTrayOneAtATime) {
    test::Driver driver;
    // "0x0C15" is only a label: that round opens the window by posting kMsgOpenSettingsCentred.
    for (const char* from : {"setbtn", "setwnd_menu", "0x0C15"}) {
        bool seen = false;
        if (std::string(from) == "setbtn") {
            TNotifyUI click{"click", window_->FindControl("setbtn"), 0, 0};
            window_->Notify(click);
        } else if (std::string(from) == "setwnd_menu") {
            Menu("setwnd_menu");
        } else {
            PostMessage(window_->GetHWND(), kMsgOpenSettingsCentred);
        }
        // The action runs inside the settings window's modal loop, which is why the rest of this
        // round happens through Later calls.
        WhenSettingsOpen(driver, [&](CPaintManagerUI& settings) {
            CPaintManagerUI* pm = &settings;
            EXPECT_EQ(window_->SettingsWindow(), pm->GetWindow()) << from;
            // A second request while it is open does nothing.
            Menu("setwnd_menu");
            TNotifyUI again{"click", window_->FindControl("setbtn"), 0, 0};
            window_->Notify(again);
            // pm is copied because the settings reference belongs to the enclosing call, which has
            // returned by the time this runs; one turn later the posted second menu request has
            // been handled, so a duplicate window would be counted.
            driver.Later([&, pm] {
                EXPECT_EQ(OpenSettingsWindows(), 1) << from;
                seen = true;
                test::Click(pm->FindControl("closebtn"));
            });
        });
        // seen proves the check ran; the wait also needs the main window to have forgotten the
        // closed settings window.
        ASSERT_TRUE(test::ProcessUntil([&] { return seen && window_->SettingsWindow() == kNoWindow; })) << from;
        EXPECT_EQ(OpenSettingsWindows(), 0);
    }
}

TEST_F(LanguageSwitch, ChineseToEnglishRelabelsStoresAndKeepsTheFonts) {
    // Both devices' pages are made in Chinese.
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MouseWired);
    ASSERT_TRUE(pass_->Run());
    // Index 0 is the Chinese language stored in SetUp.
    ASSERT_EQ(window_->LanguageIndex(), 0);
    EXPECT_EQ(window_->FontFace(), kChineseUiFace);
    CPaintManagerUI& mainPm = window_->GetPaintManager();
    ASSERT_NE(mainPm.GetFont(3), nullptr);
    EXPECT_EQ(mainPm.GetFont(3)->face, kChineseUiFace);

    std::vector<std::string> debug;
    // The capture holds debug by reference, so it is removed again before debug goes out of scope.
    DebugSink::Instance().SetCapture([&](std::string_view t) { debug.emplace_back(t); });
    test::Driver driver;
    bool done = false;
    PostMessage(window_->GetHWND(), kMsgOpenSettingsCentred);
    WhenSettingsOpen(driver, [&](CPaintManagerUI& settings) {
        CPaintManagerUI* pm = &settings;
        auto* combo = dynamic_cast<CComboUI*>(pm->FindControl("Language_combox_info"));
        EXPECT_EQ(combo->GetCount(), 2);
        EXPECT_EQ(combo->GetCurSel(), 0);
        EXPECT_EQ(pm->FindControl("set_title")->GetText(), "设置");
        // The language in effect: nothing happens and nothing is written.
        EXPECT_EQ(SendMessage(window_->GetHWND(), kLanguageChangedMsg, 0, 0), 1);
        // The test treats this debug line as the mark of a stored write: none for the language
        // already in effect, one after the switch.
        EXPECT_EQ(std::count(debug.begin(), debug.end(), "写成功！"), 0);
        EXPECT_EQ(StoredLanguage(), kChineseLanguageId);

        combo->SelectItem(1);  // English, as the user picks it
        // One loop turn after the selection, the switch must already be complete: index, stored
        // id, write, texts and default font.
        driver.Later([&, pm, combo] {
            EXPECT_EQ(window_->LanguageIndex(), 1);
            EXPECT_EQ(StoredLanguage(), kEnglishLanguageId);
            EXPECT_EQ(std::count(debug.begin(), debug.end(), "写成功！"), 1);
            EXPECT_EQ(pm->FindControl("set_title")->GetText(), "Settings");
            EXPECT_EQ(combo->GetItemAt(1)->GetText(), "English");
            EXPECT_TRUE(pm->FindControl("Update_Status_text")->GetText().starts_with("Everything is up to date. Last update: "))
                << pm->FindControl("Update_Status_text")->GetText();
            EXPECT_EQ(pm->GetFont(-1)->face, kLatinUiFace);
            done = true;
            test::Click(pm->FindControl("closebtn"));
        });
    });
    ASSERT_TRUE(test::ProcessUntil([&] { return done && window_->SettingsWindow() == kNoWindow; }));
    DebugSink::Instance().SetCapture(nullptr);

    // No control of the main window still shows a text only the Chinese file has.
    const std::set<std::string> english = LanguageTexts("en");
    std::set<std::string> chineseOnly;
    // A text counts as Chinese only if it is missing from English and has a byte with the high bit
    // set; e.g. Keyboard… has a non-ASCII ellipsis but is in English, so it is not counted.
    for (const std::string& t : LanguageTexts("cn"))
        if (!english.count(t) && std::any_of(t.begin(), t.end(), [](char c) { return c & 0x80; })) chineseOnly.insert(t);
    // More than 20 such texts make sure the check below cannot pass on an empty set, e.g. if the
    // fragment folders were not found.
    ASSERT_GT(chineseOnly.size(), 20u);
    std::vector<std::pair<std::string, std::string>> texts;
    CollectTexts(mainPm.GetRoot(), texts);
    for (const auto& [name, text] : texts) EXPECT_FALSE(chineseOnly.count(text)) << name << ": " << text;

    // The fonts: the window's own keep their sizes, the shared table fills the rest, one face.
    EXPECT_EQ(window_->FontFace(), kLatinUiFace);
    struct Font {
        int id, size;
        bool bold;
    };
    // The expected faces and sizes after the switch; every face must be the Latin one while sizes
    // and weights differ per id.
    for (const Font& f : {Font{1, 15, true}, Font{2, 22, true}, Font{3, 11, false}, Font{5, 20, false},
                          Font{11, 28, false}, Font{50, 18, true}}) {
        const TFontInfo* info = mainPm.GetFont(f.id);
        ASSERT_NE(info, nullptr) << f.id;
        EXPECT_EQ(info->face, kLatinUiFace) << f.id;
        EXPECT_EQ(info->size, f.size) << f.id;
        EXPECT_EQ(info->bold, f.bold) << f.id;
    }
    EXPECT_EQ(mainPm.GetFont(-1)->size, 13);
}

TEST_F(LanguageSwitch, UpdateEntriesComeFromTheDevicesUsbVersions) {
    // With nothing plugged the list has only the program's entry.
    EXPECT_EQ(window_->BuildUpdateEntries().size(), 1u) << "only the program";
    // The version is set before plugging, so the keyboard reports it when discovered.
    sim_->SetFirmwareVersion(SimModel::Keyboard, 0x0111);
    sim_->Plug(SimProduct::KeyboardWired);
    ASSERT_TRUE(pass_->Run());
    std::vector<UpdateEntry> entries = window_->BuildUpdateEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].typeName, "KB");
    EXPECT_EQ(entries[0].version, 0x0111);
    EXPECT_EQ(entries[0].productId, 0x511Bu);

    // Two more devices give only one more entry, and the mouse lands ahead of the keyboard plugged
    // earlier.
    sim_->Plug(SimProduct::MouseWired);
    sim_->Plug(SimProduct::MousePad);
    ASSERT_TRUE(pass_->Run());
    entries = window_->BuildUpdateEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].typeName, "MS");
    EXPECT_EQ(entries[0].version, int(sim_->FirmwareVersion(SimModel::Mouse)));
    EXPECT_EQ(entries[1].typeName, "KB");
    EXPECT_EQ(entries[2].typeName, "AP");
    EXPECT_EQ(entries[2].versionText, "V0100");
}

TEST_F(LanguageSwitch, ARefusedCloseNeverHoldsTheProgramOpen) {
    test::Driver driver;
    // The handle is kept because the window object stays alive while its window is destroyed.
    const WindowHandle main = window_->GetHWND();
    // It stays kNoWindow unless the action ran, which the final wait checks.
    WindowHandle settings = kNoWindow;
    PostMessage(main, kMsgOpenSettingsCentred);
    WhenSettingsOpen(driver, [&](CPaintManagerUI& pm) {
        settings = pm.GetWindow();
        // The list is filled once the window is up: wait for the item, then let it wait for the updater.
        test::ProcessUntil([&] { return dynamic_cast<CListUI*>(pm.FindControl("device_update_list_info"))->GetCount() > 0; });
        auto* list = dynamic_cast<CListUI*>(pm.FindControl("device_update_list_info"));
        if (list->GetCount() > 0)
            dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(0))->SetState(update_item::kDownloadWait);
        test::Click(pm.FindControl("closebtn"));
        driver.Later([&] {
            EXPECT_TRUE(IsWindow(settings)) << "its own close is refused while an item waits";
            // Exit is asked for while the settings window still refuses to close.
            Menu("exit");
        });
    });
    EXPECT_TRUE(test::ProcessUntil([&] { return settings != kNoWindow && !IsWindow(settings) && !IsWindow(main); }));
    EXPECT_EQ(window_->SettingsWindow(), kNoWindow);
}

TEST_F(LanguageSwitch, TheUpdaterOnTheBusGetsTheOldKeyboardAndItsStatusReachesTheRow) {
    sim_->SetFirmwareVersion(SimModel::Keyboard, kSimOldKeyboardFirmware);
    sim_->Plug(SimProduct::KeyboardWired);
    ASSERT_TRUE(pass_->Run());
    for (bool present : {false, true}) {
        std::unique_ptr<BusEndpoint> updater;
        if (present) {
            // A bus endpoint under the updater's title plays the updater and answers every message
            // with 0; it lives for one round only, and the first round runs without it.
            updater = std::make_unique<BusEndpoint>(root_.Path() + "quorix-bus/", kFirmwareUpdaterTitle, BusAdmitList{},
                                                    [](const BusMessage&) { return int64_t{0}; });
            ASSERT_TRUE(updater->Open());
        }
        test::Driver driver;
        bool done = false;
        PostMessage(window_->GetHWND(), kMsgOpenSettingsCentred);
        WhenSettingsOpen(driver, [&](CPaintManagerUI& pm) {
            auto* list = dynamic_cast<CListUI*>(pm.FindControl("device_update_list_info"));
            // Two rows are expected with the keyboard at index 0; if they never come the row
            // checks are skipped and only the close runs.
            test::ProcessUntil([&] { return list->GetCount() == 2; });
            auto* kb = list->GetCount() == 2 ? dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(0)) : nullptr;
            if (kb) {
                EXPECT_EQ(kb->Record().name, "KB");
                EXPECT_EQ(kb->Record().revision, "V0102");
                EXPECT_EQ(kb->State(), update_item::kNeedUpdate);
                EXPECT_EQ(pm.FindControl("update_fw_and_ap")->IsVisible(), present);
                EXPECT_EQ(pm.FindControl("updater_missing_label")->IsVisible(), !present);
                test::Click(pm.FindControl("update_OK_btn"));
                // The updater's progress comes through the main window.
                SendMessage(window_->GetHWND(), UWM_UPDATE_STATUS_MSG, 4, 60);
                test::ProcessUntil([&] { return !present || kb->State() == update_item::kUpdating; });
                EXPECT_EQ(kb->State(), present ? update_item::kUpdating : update_item::kNeedUpdate);
                if (present) kb->SetState(update_item::kCurrent);  // lets its own close through
            }
            done = true;
            test::Click(pm.FindControl("closebtn"));
        });
        ASSERT_TRUE(test::ProcessUntil([&] { return done && window_->SettingsWindow() == kNoWindow; })) << present;
    }
}
