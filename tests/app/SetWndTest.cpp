// The settings window on its own: the update list (entries, item states, the status line, the
// firmware updater's messages), its close, its DPI, and "updatetime.config".

#include "app/SetWnd.h"
#include "app/UpdateInfoListItemUI.h"
#include "app/UpdateTimeFile.h"
#include "app/RegisteredMessages.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using namespace quorix::test;
using quorix::testing::TempFolder;

namespace {

// Sets up English text from the source skin folder, and resets the resource manager again on
// destruction so later tests start clean. Many checks below compare against the English strings.
struct EnglishSkin {
    EnglishSkin() {
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        EXPECT_TRUE(CResourceManager::GetInstance().LoadLanguage("lan_en.xml"));
    }
    ~EnglishSkin() { CResourceManager::GetInstance().Reset(); }
};

// Stands in for the main window: records the private messages it gets.
class MainStandIn : public PlainWindow {
public:
    // A window built from inline XML with a single control, 800×572, created at once and destroyed
    // by the destructor.
    MainStandIn() : PlainWindow(R"(<Window size="800,572"><Control name="main_root"/></Window>)") {
        EXPECT_TRUE(Create(kNoWindow, "main", 0));
    }
    ~MainStandIn() override { DestroyWindow(); }
    LResult HandleCustomMessage(unsigned msg, WParam w, LParam l, bool& handled) override {
        // Only messages from 0x0C00 to 0x0CFF are recorded, with their wParam, so Got can find
        // only messages in that range.
        if (msg >= 0x0C00 && msg < 0x0D00) received.push_back({msg, w});
        // The message is still passed to the base, so recording it changes nothing else.
        return PlainWindow::HandleCustomMessage(msg, w, l, handled);
    }
    bool Got(unsigned msg) const {
        for (const auto& [m, w] : received)
            if (m == msg) return true;
        return false;
    }
    std::vector<std::pair<unsigned, WParam>> received;
};

// Copies table entry 1 and replaces its version and product; the product defaults to 0x511B.
UpdateEntry Keyboard(int version, unsigned product = 0x511B) {
    UpdateEntry e = FirmwareUpdateTable()[1];
    e.version = version;
    e.productId = product;
    return e;
}

// Table entry 3 with version 100, the same number ProgramVersionNumber gives.
UpdateEntry Program() {
    UpdateEntry e = FirmwareUpdateTable()[3];
    e.version = 100;
    return e;
}

// A settings window made directly (not modal); the check runs when the test asks.
struct SetWndFixture {
    // Members are built in order and destroyed in reverse, so the skin loads before main exists
    // and is reset only after wnd and main are gone.
    EnglishSkin skin;
    TempFolder dir;
    MainStandIn main;
    std::unique_ptr<CSetWnd> wnd;
    // Read by the updaterPresent callback, so setting it before Open decides what the window sees.
    bool updater = false;

    // Opening a window means: build the parameters, write a date file, create the window, and then
    // run the check explicitly on this thread.
    void Open(std::vector<UpdateEntry> entries, int dpi = 96) {
        SetWndParams p;
        p.mainWindow = main.GetHWND();
        p.dpi = dpi;
        p.languageIndex = 1;
        p.languageConfigPath = QUORIX_SOURCE_DIR "/DefaultData/Language.config";
        p.updateTimePath = dir.Path() + kUpdateTimeFileName;
        p.updateDataFolder = dir.Path() + "UpdateData/";
        p.entries = std::move(entries);
        p.updaterPresent = [this] { return updater; };
        {
            // The date file exists before the window is created, so the status line can show
            // 2024-9-24.
            std::ofstream(p.updateTimePath) << R"({ "updatelasttime": { "value": "2024-9-24" } })";
        }
        wnd = std::make_unique<CSetWnd>(std::move(p));
        ASSERT_TRUE(wnd->Create(kNoWindow, "SetWnd", ui_style::kVisible));
        // The check runs here. OpeningAndTheCheckStartNoThread relies on it starting no thread.
        wnd->RunUpdateCheck();
    }
    ~SetWndFixture() {
        // Destroyed only if it is still a window, because a test may already have closed it.
        if (wnd && IsWindow(wnd->GetHWND())) wnd->DestroyWindow();
    }
    CControlUI* Find(const char* name) { return wnd->FindControl(name); }
    std::string Text(const char* name) { return Find(name)->GetText(); }
    std::string Sub(CUpdateInfoListItemUI* item, const char* name) {
        return CPaintManagerUI::FindSubControlByName(item, name)->GetText();
    }
    void Updater(WParam w, LParam l = 0) {
        // Sends what the firmware updater would send. w picks the event; in these tests 4 carries
        // progress in l, 2 means failed and 1 means done.
        SendMessage(wnd->GetHWND(), UWM_UPDATE_STATUS_MSG, w, l);
    }
};

// Counts the entries in /proc/self/task, one per thread of this process, skipping "." and "..".
int ThreadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

}  // namespace

// --- updatetime.config ---

TEST(UpdateTimeFile, MissingDamagedAndPresent) {
    // One case of the date file: its content, the date expected back, and whether a damaged copy
    // should be set aside.
    struct Case {
        const char* name;
        const char* content;  // null: no file
        std::string date;
        bool setAside;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "2026-1-5", false},
        {"damaged", "{ \"updatelasttime\": ", "2026-1-5", true},
        {"not an object", "[1, 2]", "2026-1-5", true},
        {"without the value", R"({ "updatelasttime": {} })", "2026-1-5", false},
        {"present", R"({ "updatelasttime": { "value": "2024-9-24" } })", "2024-9-24", false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.Path() + kUpdateTimeFileName;
        if (c.content) std::ofstream(path) << c.content;
        // For a missing, damaged or incomplete file, the given default comes back.
        EXPECT_EQ(ReadOrCreateUpdateDate(path, "2026-1-5"), c.date) << c.name;
        // Reading the file again shows it now holds the returned date, so a missing or bad file
        // has been rewritten.
        EXPECT_EQ(JsonString(JsonMember(JsonMember(ReadJsonValue(path), "updatelasttime"), "value")), c.date) << c.name;
        bool aside = false;
        // A file that can't be parsed, or that isn't an object, is kept under the name
        // "updatetime.config.damaged-…". A file that is only missing its value is not kept.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with(std::string(kUpdateTimeFileName) + ".damaged-")) aside = true;
        EXPECT_EQ(aside, c.setAside) << c.name;
    }
    // Month and day have no leading zero.
    EXPECT_EQ(FormatUpdateDate(2024, 9, 24), "2024-9-24");
}

// --- the entries ---

TEST(SetWndEntries, ByDeviceKind) {
    struct Case {
        const char* name;
        std::vector<ConnectedFirmware> devices;
        std::vector<std::pair<std::string, int>> listed;  // type name, version
    };
    // Devices map to rows by kind. In the last case the rows come out as MS, KB, AP, not in
    // connection order, and the pad gets no row. The program's row is always last.
    const std::vector<Case> cases = {
        {"nothing connected", {}, {{"AP", 100}}},
        {"a keyboard", {{1, 0x0111, 0x511B}}, {{"KB", 0x0111}, {"AP", 100}}},
        {"a receiver keyboard", {{9, 0x0103, 0x511C}}, {{"KB", 0x0103}, {"AP", 100}}},
        // The mouse pad (kind 3) and the headset (7) have no version row.
        {"mouse, keyboard and pad", {{3, 0x0200, 0x1004}, {1, 0x0112, 0x511B}, {6, 0x0105, 0x221D}},
         {{"MS", 0x0105}, {"KB", 0x0112}, {"AP", 100}}},
    };
    for (const Case& c : cases) {
        const std::vector<UpdateEntry> entries = BuildUpdateEntries(c.devices, ProgramVersionNumber());
        ASSERT_EQ(entries.size(), c.listed.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].typeName, c.listed[i].first) << c.name;
            EXPECT_EQ(entries[i].version, c.listed[i].second) << c.name;
        }
    }
    EXPECT_EQ(ProgramVersionNumber(), 100);
}

TEST(SetWnd, NothingConnectedListsTheProgramAndShowsTheStoredDate) {
    SetWndFixture f;
    f.Open(BuildUpdateEntries({}, ProgramVersionNumber()));
    const auto items = f.wnd->Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(f.Sub(items[0], "check_name_select"), "AP");
    EXPECT_EQ(f.Sub(items[0], "updateRev"), "V0100");
    EXPECT_EQ(items[0]->State(), update_item::kCurrent);
    EXPECT_EQ(f.wnd->UpdateStatus(), update_status::kLatest);
    EXPECT_EQ(f.Text("Update_Status_text"), "Everything is up to date. Last update: 2024-9-24");
    EXPECT_TRUE(test::ProcessUntil([&] { return f.main.Got(kSetWndBadgeOffMsg); }));
    // An item's local path is the update data folder plus its type name.
    EXPECT_EQ(items[0]->Record().localPath, f.dir.Path() + "UpdateData/AP");
}

TEST(SetWnd, AKeyboardShowsItsVersionAndTheProgramsRow) {
    SetWndFixture f;
    f.Open({Keyboard(0x0111), Program()});
    const auto items = f.wnd->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(f.Sub(items[0], "check_name_select"), "KB");
    EXPECT_EQ(f.Sub(items[0], "updateRev"), "V0111");
    EXPECT_EQ(f.Sub(items[0], "update_status_text"), "Up to date");
}

// --- the item's states and the window's status ---

TEST(UpdateInfoListItem, EveryStateLooksAsItShould) {
    EnglishSkin skin;
    struct Row {
        const char* text;
        bool progress, done, option;
    };
    // One row for each state number, in order from 0 to kStateCount-1.
    const Row rows[update_item::kStateCount] = {
        {"Checking", false, false, false},         {"Update available", false, false, true},
        {"Update available", false, false, true},  {"Waiting", false, false, false},
        {"Downloading", true, false, false},       {"Downloaded", false, true, false},
        {"Updating", true, false, false},          {"Up to date", false, false, false},
        {"Update failed", false, false, true},
    };
    PlainWindow window(R"(<Window size="600,200"><List name="list"/></Window>)");
    ASSERT_TRUE(window.Create(kNoWindow, "list", 0));
    auto* list = dynamic_cast<CListUI*>(window.FindControl("list"));
    auto* item = new CUpdateInfoListItemUI();
    list->Add(item);
    ASSERT_TRUE(item->Build());
    EXPECT_EQ(item->GetFixedHeight(), 50);
    auto sub = [&](const char* name) { return CPaintManagerUI::FindSubControlByName(item, name); };
    for (int state = 0; state < update_item::kStateCount; ++state) {
        item->SetState(state);
        const Row& r = rows[state];
        EXPECT_EQ(sub("update_status_text")->GetText(), r.text) << state;
        EXPECT_EQ(sub("update_status_ing")->IsVisible(), r.progress) << state;
        EXPECT_EQ(sub("update_status_ok")->IsVisible(), r.done) << state;
        EXPECT_EQ(item->Option()->IsEnabled(), r.option) << state;
        // Checking and up-to-date rows also set a grey disabled text color on the option.
        if (state == update_item::kChecking || state == update_item::kCurrent) {
            EXPECT_EQ(item->Option()->GetLooks().disabledTextColor, 0xFF666666u) << state;
        }
    }
    // The state it already has: nothing is touched.
    item->Option()->SetEnabled(true);
    item->SetState(update_item::kFailed);
    // The change from failed to current disables the option. Setting current again after
    // re-enabling it by hand leaves it enabled, because the state did not change.
    item->SetState(update_item::kCurrent);
    item->Option()->SetEnabled(true);
    item->SetState(update_item::kCurrent);
    EXPECT_TRUE(item->Option()->IsEnabled());
    item->SetProgress(42);
    EXPECT_EQ(sub("update_progress_value")->GetText(), "42%");
    // An empty new revision hides the revision label.
    item->SetNewRevision("");
    EXPECT_FALSE(sub("updateRev")->IsVisible());
    window.DestroyWindow();
}

TEST(SetWnd, StatusShowsTheRingOrTheImageAndItsText) {
    SetWndFixture f;
    f.Open({Program()});
    struct Row {
        int status;
        bool ring;
        const char* text;
    };
    // Only status 0 shows the spinning ring; every other status shows the image.
    const Row rows[] = {
        {0, true, "Looking for updates…"},
        {1, false, "An update is available."},
        {2, false, "Nothing to update."},
        {3, false, "Updating…"},
        {4, false, "Everything is up to date. Last update: 2024-9-24"},
    };
    // The check's own status 4 told the main window already.
    ASSERT_TRUE(test::ProcessUntil([&] { return f.main.Got(kSetWndBadgeOffMsg); }));
    for (const Row& r : rows) {
        // Cleared before each status, so each step checks only its own messages. Statuses other
        // than 4 get 50 ms to prove no badge message is sent.
        f.main.received.clear();
        f.wnd->SetUpdateStatus(r.status);
        EXPECT_EQ(f.Find("update_status_ring")->IsVisible(), r.ring) << r.status;
        EXPECT_EQ(f.Find("update_status_image")->IsVisible(), !r.ring) << r.status;
        EXPECT_EQ(f.Text("Update_Status_text"), r.text) << r.status;
        // Only the "up to date" status takes the badge off the settings button.
        EXPECT_EQ(test::ProcessUntil([&] { return f.main.Got(kSetWndBadgeOffMsg); }, r.status == 4 ? 5000 : 50),
                  r.status == 4)
            << r.status;
    }
}

// --- the upgrade state and the updater ---

TEST(SetWnd, KeyboardsBelowTheUpgradeThresholdNeedTheUpdate) {
    struct Case {
        int version;
        unsigned product;
        int state;
    };
    // Per product, the version where the item stops needing an update: with product 0x511B, 0x0111
    // is current and 0x0110 needs the update; with 0x511C, 0x0103 is current and 0x0102 needs it.
    const Case cases[] = {
        {0x0111, 0x511B, update_item::kCurrent},
        {0x0110, 0x511B, update_item::kNeedUpdate},
        {0x0103, 0x511C, update_item::kCurrent},
        {0x0102, 0x511C, update_item::kNeedUpdate},
    };
    for (const Case& c : cases) {
        SetWndFixture f;
        f.Open({Keyboard(c.version, c.product), Program()});
        const auto items = f.wnd->Items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->State(), c.state) << std::hex << c.version << " " << c.product;
        EXPECT_EQ(items[1]->State(), update_item::kCurrent);
        // The window's status is "latest" only when the keyboard row is current. The program row
        // is current in every case.
        EXPECT_EQ(f.wnd->UpdateStatus(), c.state == update_item::kCurrent ? update_status::kLatest : update_status::kHaveUpdate);
    }
}

TEST(SetWnd, UpdaterMessagesMoveOnlyTheCurrentItem) {
    // Runs once without the updater and once with it.
    for (bool present : {false, true}) {
        SetWndFixture f;
        f.updater = present;
        f.Open({Keyboard(0x0102), Program()});
        CUpdateInfoListItemUI* kb = f.wnd->Items()[0];
        ASSERT_EQ(kb->State(), update_item::kNeedUpdate);
        EXPECT_EQ(f.Text("Update_Status_text"), "An update is available.");
        // With an updater the update button shows; without one a "missing" label shows instead.
        EXPECT_EQ(f.Find("update_fw_and_ap")->IsVisible(), present);
        EXPECT_EQ(f.Find("updater_missing_label")->IsVisible(), !present);
        EXPECT_TRUE(kb->Option()->IsSelected());
        // No current item yet: a message changes nothing.
        f.Updater(4, 50);
        EXPECT_EQ(kb->State(), update_item::kNeedUpdate);

        Click(f.Find("update_fw_and_ap"));
        Click(f.Find("update_OK_btn"));
        // Without an updater, OK leaves the item as it was and no item becomes current.
        if (!present) {
            EXPECT_EQ(kb->State(), update_item::kNeedUpdate) << "nothing waits for an updater that is not there";
            EXPECT_EQ(f.wnd->CurrentItem(), nullptr);
            continue;
        }
        ASSERT_EQ(kb->State(), update_item::kDownloadWait);
        EXPECT_EQ(f.wnd->CurrentItem(), kb);
        // Progress sets the item to updating and is clamped: 250 shows 100%, and later -3 shows
        // 0%.
        f.Updater(4, 250);
        EXPECT_EQ(kb->State(), update_item::kUpdating);
        EXPECT_EQ(f.Sub(kb, "update_progress_value"), "100%");
        f.Updater(4, -3);
        EXPECT_EQ(f.Sub(kb, "update_progress_value"), "0%");
        // Event 2 marks the item failed and clears the current item.
        f.Updater(2);
        EXPECT_EQ(kb->State(), update_item::kFailed);
        EXPECT_EQ(f.wnd->CurrentItem(), nullptr);

        // Chosen again, and this time done.
        kb->SetState(update_item::kDownloadWait);
        f.main.received.clear();
        // Event 1 finishes the update. The old-revision column shows V0102, the new one is
        // cleared, the option is deselected and the window status returns to latest.
        f.Updater(1);
        EXPECT_EQ(kb->State(), update_item::kCurrent);
        EXPECT_EQ(f.Sub(kb, "OldRev"), "V0102");
        EXPECT_EQ(f.Sub(kb, "updateRev"), "");
        EXPECT_FALSE(kb->Option()->IsSelected());
        EXPECT_EQ(f.wnd->UpdateStatus(), update_status::kLatest);
    }
}

// --- closing, DPI, threads ---

TEST(SetWnd, ItsOwnCloseIsRefusedWhileAnItemWaitsButTheOwnersIsNot) {
    SetWndFixture f;
    f.Open({Program()});
    const WindowHandle handle = f.wnd->GetHWND();
    f.wnd->Items()[0]->SetState(update_item::kDownloadWait);
    // The window's own close button is refused while an item waits for download.
    Click(f.Find("closebtn"));
    CUiApplication::ProcessPendingEvents();
    EXPECT_TRUE(IsWindow(handle));
    // A close posted with kCloseFromOwner is accepted even while the item still waits.
    PostMessage(handle, ui_msg::kClose, kCloseFromOwner, 0);
    EXPECT_TRUE(test::ProcessUntil([&] { return !IsWindow(handle); }));
}

TEST(SetWnd, AnUnlistedDpiGivesTheErrorTextAnd96) {
    std::vector<std::string> texts;
    // Debug text is captured while the window opens at DPI 100. That value is not in the DPI list,
    // so the window uses 96 and writes the error text.
    DebugSink::Instance().SetCapture([&](std::string_view t) { texts.emplace_back(t); });
    SetWndFixture f;
    f.Open({Program()}, 100);
    DebugSink::Instance().SetCapture(nullptr);
    EXPECT_EQ(f.wnd->Dpi(), 96);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SET_WND DPI SET ERROR"), texts.end());
    SetWndFixture g;
    g.Open({Program()}, 144);
    EXPECT_EQ(g.wnd->Dpi(), 144);
    // DPI 144 is accepted and gives a 150 % scale, since 144/96 = 1.5.
    EXPECT_EQ(g.wnd->GetPaintManager().GetScale(), 150);
}

TEST(SetWnd, OpeningAndTheCheckStartNoThread) {
    // The toolkit starts threads of its own with the first window of a process: count after one.
    {
        SetWndFixture warm;
        warm.Open({Program()});
        CUiApplication::ProcessPendingEvents();
    }
    SetWndFixture f;
    const int before = ThreadCount();
    f.Open({Keyboard(0x0111), Program()});
    CUiApplication::ProcessPendingEvents();
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(f.wnd->Items().size(), 2u);
}

TEST(SetWnd, OpensAtTheMainWindowsRightEdge) {
    // Worked numbers: at DPI 100 the right edge is 900-30 = 870, the left edge is 870-630 = 240,
    // and the top is 50+60 = 110. At DPI 200 both offsets double: right 1600-60 = 1540, top 0+120
    // = 120.
    const UiRect owner{100, 50, 900, 622};
    const UiRect at100 = SetWndPlaceAtEdge(owner, 630, 500, 100);
    EXPECT_EQ(at100.right, 870);
    EXPECT_EQ(at100.left, 240);
    EXPECT_EQ(at100.top, 110);
    const UiRect at200 = SetWndPlaceAtEdge({0, 0, 1600, 1144}, 1260, 1000, 200);
    EXPECT_EQ(at200.right, 1540);
    EXPECT_EQ(at200.top, 120);
}

TEST(SetWndLanguage, EveryKeyOfTheWindowAndItsRowsHasEnglishAndChineseText) {
    EnglishSkin skin;
    std::vector<std::string> keys;
    // Takes each state's text key by pointer, from state 0 through kFailed.
    for (const UpdateItemLook* look = &UpdateItemLookOf(0); look <= &UpdateItemLookOf(update_item::kFailed); ++look)
        keys.push_back(look->textKey);
    for (const char* key : {"GetUpdateInfoText", "HaveUpdateInfoText", "NoUpdateInfoText", "ISUpdateINGText",
                            "UpdateIsLastText", "updater_missing_text"})
        keys.push_back(key);
    for (const char* file : {"setwnd.xml", CUpdateInfoListItemUI::kDescriptionFile}) {
        std::ifstream in(CResourceManager::GetInstance().ResolvePath(file));
        ASSERT_TRUE(in) << file;
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Collects every text="…" value in the window's and the item's XML files; 7 is the length
        // of ` text="`. Empty values are skipped.
        for (size_t at = xml.find(" text=\""); at != std::string::npos; at = xml.find(" text=\"", at + 1)) {
            const size_t begin = at + 7, end = xml.find('"', begin);
            if (end > begin) keys.push_back(xml.substr(begin, end - begin));
        }
    }
    // More than 25 keys shows that the XML scan actually found something.
    ASSERT_GT(keys.size(), 25u);
    for (const char* language : {"lan_en.xml", "lan_cn.xml"}) {
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(language)) << language;
        // Every key collected must exist in both the English and the Chinese language file.
        for (const std::string& key : keys) EXPECT_TRUE(CResourceManager::GetInstance().HasKey(key)) << language << " " << key;
    }
}
