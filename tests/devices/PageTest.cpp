// Page operations through the toolkit interface, on a page built in code (no window).

#include "DeviceTestUtil.h"

namespace quorix {
namespace {

using devtest::AddButton;
using devtest::MakeDevice;

// Keeps every sender handed to Notify, so a test can see which notifications reached the handler
// and how often.
class RecordingHandler : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override { senders.push_back(msg.pSender); }
    std::vector<CControlUI*> senders;
};

class Page : public ::testing::Test {
protected:
    void SetUp() override {
        // Buttons are indexed into lists sized by this device: one slot per LED and per key.
        d = MakeDevice(nullptr, 0);  // 15 LEDs, 11 keys
        auto* panel = new devtest::TestSelectPanel;
        panel->SetName("select_panel");
        d->Add(panel);
        key3 = AddButton(panel, "key_3");
        led0 = AddButton(panel, "light_0");
        led2 = AddButton(panel, "light_2");
        AddButton(panel, "light_0_1");  // another family of names
        AddButton(panel, "key_999");    // beyond the list
        auto* plain = new CButtonUI;     // not a key button
        plain->SetName("light_5");
        panel->Add(plain);
        // InitPage runs after all buttons have been added, because it collects them from the panel
        // by name.
        d->InitPage();
    }
    std::unique_ptr<CZentraUSBDevice> d;
    CControlUI *key3 = nullptr, *led0 = nullptr, *led2 = nullptr;
};

TEST_F(Page, InitPageCollectsKeyAndLedButtonsByIndex) {
    ASSERT_EQ(d->KeyButtons().size(), 11u);
    ASSERT_EQ(d->LedButtons().size(), 15u);
    EXPECT_EQ(d->KeyButtons()[3], key3);
    EXPECT_EQ(d->LedButtons()[0], led0);
    EXPECT_EQ(d->LedButtons()[2], led2);
    // Slot 1 has no button and light_5 is a plain CButtonUI, so both stay null; light_0_1 and
    // key_999 are not picked up.
    EXPECT_EQ(d->LedButtons()[1], nullptr);
    EXPECT_EQ(d->LedButtons()[5], nullptr);
}

TEST_F(Page, PresentFrameColoursVisibleLedButtons) {
    // Colours are red, green, blue and intensity: full intensity paints 0xFFFF8000, and intensity
    // 0 paints opaque black.
    d->SetLedColour(0, {255, 128, 0, 255});
    d->SetLedColour(2, {200, 100, 50, 0});
    d->SetLedColour(1, {1, 2, 3, 255});  // no button: only the buffer
    d->PresentFrame();
    EXPECT_EQ(led0->GetBkColor(), 0xFFFF8000u);
    EXPECT_EQ(led2->GetBkColor(), 0xFF000000u);
    // The buffer holds 3 bytes per LED (45 for 15), LEDs without a button included, so byte 3 is
    // LED 1's red.
    ASSERT_EQ(d->PresentBuffer().size(), 15u * 3);
    EXPECT_EQ(d->PresentBuffer()[0], 255);
    EXPECT_EQ(d->PresentBuffer()[3], 1);

    led2->SetVisible(false);
    led2->SetBkColor(0x12345678);
    d->SetLedColour(2, {200, 100, 50, 255});
    d->PresentFrame();
    EXPECT_EQ(led2->GetBkColor(), 0x12345678u);  // hidden buttons keep their colour
}

TEST_F(Page, PresentFrameWithHostLightControlOffChangesNothing) {
    d->SetHostLightControl(false);  // kind 0: nothing is sent either
    led0->SetBkColor(0xFF010203);
    d->SetLedColour(0, {255, 255, 255, 255});
    d->PresentFrame();
    // With host control off, neither the button nor the buffer changes.
    EXPECT_EQ(led0->GetBkColor(), 0xFF010203u);
    EXPECT_TRUE(d->PresentBuffer().empty());
    d->SetHostLightControl(true);
    // The colour set while control was off is kept and painted once it is on again.
    d->PresentFrame();
    EXPECT_EQ(led0->GetBkColor(), 0xFFFFFFFFu);
}

TEST_F(Page, NotifyPassesOnlyThisPagesControls) {
    devtest::DebugCapture capture;
    RecordingHandler handler;
    d->AddPageHandler(&handler);
    d->AddPageHandler(&handler);  // once only
    TNotifyUI mine{"click", key3};
    // Only key3 belongs to this page; the foreign button and the null sender are not passed on.
    d->Notify(mine);
    CButtonUI stranger;
    stranger.SetName("elsewhere");
    TNotifyUI other{"click", &stranger};
    d->Notify(other);
    TNotifyUI none{"click", nullptr};
    d->Notify(none);
    EXPECT_EQ(handler.senders, std::vector<CControlUI*>{key3});
    // Exactly one debug line with this text is written across the three notifications.
    EXPECT_EQ(capture.Count("测试成功   、n"), 1);
    // After removal the handler gets nothing more, so it still holds one sender.
    d->RemovePageHandler(&handler);
    d->Notify(mine);
    EXPECT_EQ(handler.senders.size(), 1u);
}

TEST(PageTypes, SelectTheFunctionTabs) {
    auto d = MakeDevice(nullptr, 1);
    auto* tabs = new CTabLayoutUI;
    tabs->SetName("device_function_switch");
    auto* sub = new CTabLayoutUI;
    sub->SetName("device_key_function_switch");
    tabs->Add(sub);
    for (int i = 0; i < 2; ++i) tabs->Add(new CVerticalLayoutUI);
    for (int i = 0; i < 5; ++i) sub->Add(new CVerticalLayoutUI);
    d->Add(tabs);
    struct Case {
        // Each case is the slot kind, the page type, the expected tab and the expected sub-page,
        // where -1 means the sub-page is not checked.
        int kind, type, tab, subPage;
    } cases[] = {
        {3, 2, 1, -1}, {3, 6, 1, -1}, {3, 7, 2, -1}, {3, 4, 2, -1}, {1, 4, 0, 3}, {2, 4, 0, 3}, {6, 4, 0, 3}, {9, 4, 0, 3},
        {3, 3, 0, 1},  {3, 8, 0, 1},  {3, 5, 0, 2},  {3, 9, 0, 4},  {3, 1, 0, -1},
    };
    for (const Case& c : cases) {
        d->BindSlot(devtest::SlotOfKind(DeviceKind(c.kind)));
        // The sub-tab goes back to 0 before each case so a sub-page left over from the previous
        // case cannot pass the check.
        sub->SelectItem(0);
        d->SetPageType(c.type);
        EXPECT_EQ(d->GetPageType(), c.type);
        // The tab depends on the kind as well: type 4 picks tab 2 for kind 3 but tab 0 with
        // sub-page 3 for kinds 1, 2, 6 and 9.
        EXPECT_EQ(tabs->GetCurSel(), c.tab) << "type " << c.type << " kind " << c.kind;
        if (c.subPage >= 0) {
            EXPECT_EQ(sub->GetCurSel(), c.subPage) << "type " << c.type;
        }
    }
}

TEST(NoPage, PageOperationsDoNothingWithoutControls) {
    // Device 1 has no page controls, so each page call must do nothing, though its buffer still
    // has 170 LEDs of 3 bytes (510).
    auto d = MakeDevice(nullptr, 1);
    d->InitPage();
    d->SetPageType(2);
    d->SetLedColour(5, {1, 2, 3, 255});
    d->PresentFrame();
    EXPECT_EQ(d->PresentBuffer().size(), 170u * 3);
    // The request carries the timer id in its low bits and 50 from bit 16 up.
    d->OnTimerRequest(LParam(kTimerDeviceChanged) | LParam(50) << 16);  // no device option
    CButtonUI option;                                                     // one without a window
    d->SetDeviceOption(&option);
    // The option has no window, so the request leaves it in place as the device's option.
    d->OnTimerRequest(LParam(kTimerDeviceChanged) | LParam(50) << 16);
    EXPECT_EQ(d->GetDeviceOption(), &option);
}

TEST(DataPaths, UserFolderIsCreatedWhenComputed) {
    // The process id keeps parallel runs apart, and the folder is removed first so the creation
    // checks start from nothing.
    const std::string root = ::testing::TempDir() + "quorix_devices_paths_" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(root);
    auto d = MakeDevice(nullptr, 2);
    d->SetFolders("/opt/quorix/DefaultData/", root);
    d->SetDefaultProfileName("DefaultMousePad");
    d->SetProfileId("2026_01_02_03_04_05_006");
    // Shipped files are looked up in the default folder, and per-user files in the root.
    EXPECT_EQ(d->DefaultProfilePath(), "/opt/quorix/DefaultData/DefaultMousePad.Json");
    EXPECT_EQ(d->LightNamesPath(), "/opt/quorix/DefaultData/default_light.json");
    EXPECT_EQ(d->ProfileDocumentPath(), root + "2026_01_02_03_04_05_006.Json");  // empty device folder name
    EXPECT_EQ(d->LightConfigPath(), root + "vanto_light.config");
    // Computing a user path creates its folder.
    EXPECT_TRUE(std::filesystem::is_directory(root));
    d->SetDeviceFolderName("pad");
    // With a device folder name, user files go into that subfolder, which is created as well.
    EXPECT_EQ(d->UserDataPath("vanto_macro.config"), root + "pad/vanto_macro.config");
    EXPECT_TRUE(std::filesystem::is_directory(root + "pad"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quorix
