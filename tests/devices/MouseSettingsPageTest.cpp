// The mouse page's settings controls on the page as the skin describes it: DPI steps and their
// inverse on both scales, what the page shows of a profile, the stage rules, one change per
// user action with its write flag, the colour swatch and the key summary.

#include "devices/mouse/MouseDpi.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "profiles/DefaultTables.h"
#include "ui/Application.h"
#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"
#include "ui/TextFit.h"
#include "ui/WindowImplBase.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/SelectPanelUI.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorix {
namespace {

using namespace ms_controls;

DeviceInfoBlock Info(uint16_t model, int step, int steps, int minimum) {
    DeviceInfoBlock info;
    info.bytes[9] = uint8_t(model), info.bytes[10] = uint8_t(model >> 8);
    info.bytes[11] = uint8_t(step), info.bytes[12] = uint8_t(steps);
    info.bytes[14] = uint8_t(minimum), info.bytes[15] = uint8_t(minimum >> 8);
    return info;
}

constexpr uint16_t kPlain = 0x1234, kTwoSlopes = 0x3325;

TEST(MouseDpi, ScaleAndItsInverseOnBothScales) {
    struct Case {
        uint16_t model;
        int step, steps, minimum, dpi, slider;
    };
    const Case cases[] = {
        {kPlain, 100, 160, 200, 1800, 16},      // slider 16 shows 1800
        {kPlain, 100, 160, 200, 1850, 16},      // between two steps: the lower one
        {kPlain, 100, 160, 200, 150, 0},        // below the minimum
        {kPlain, 100, 160, 200, 99999, 160},    // above the range
        {kTwoSlopes, 100, 80, 200, 5000, 48},   // the break
        {kTwoSlopes, 100, 80, 200, 5400, 50},   // the second slope, both ways
        {kTwoSlopes, 100, 80, 200, 5300, 49},   // between 5200 and 5400
        {kTwoSlopes, 100, 80, 200, 150, 0},
        {kPlain, 0, 20, 400, 3000, 0},          // step 0 never divides
        {kTwoSlopes, 0, 80, 400, 1400, 53},     // step 0: the first slope is the minimum alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " step " + std::to_string(c.step) + " dpi " + std::to_string(c.dpi));
        const DpiScaleInfo s = DpiScaleInfo::From(Info(c.model, c.step, c.steps, c.minimum));
        EXPECT_EQ(DpiToSteps(s, c.dpi), c.slider);
    }
    const DpiScaleInfo two = DpiScaleInfo::From(Info(kTwoSlopes, 100, 80, 200));
    EXPECT_EQ(DpiScale(two, 50), 5400);
    EXPECT_EQ(DpiScale(DpiScaleInfo::From(Info(kPlain, 100, 160, 200)), 16), 1800);
    // Every step of both scales comes back from the DPI it shows.
    for (const uint16_t model : {kPlain, kTwoSlopes}) {
        const DpiScaleInfo s = DpiScaleInfo::From(Info(model, 50, 120, 100));
        for (int v = 0; v <= s.steps; ++v) EXPECT_EQ(DpiToSteps(s, DpiScale(s, v)), v) << model << " " << v;
    }
    EXPECT_EQ(DpiFromText(""), 0);
    EXPECT_EQ(DpiFromText("abc"), 0);
    EXPECT_EQ(DpiFromText(" 800x"), 800);
}

// The page classes the skin names; the device page itself is a plain container here.
struct PageClasses : IDialogBuilderCallback {
    CControlUI* CreateControl(std::string_view name) override {
        if (name == "ZentraMouseDevice") return new CHorizontalLayoutUI;
        if (name == "KeySetControl") return new CVerticalLayoutUI;
        if (name == "DeviceKeyButton") return new CDeviceKeyButtonUI;
        if (name == "SelectPanel") return new CSelectPanelUI;
        return nullptr;
    }
};

DpiStage Stage(int dpiX, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) { return {1, 0, uint16_t(dpiX), 7, r, g, b}; }

class MouseSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lan_en.xml"));
        CDialogBuilder builder;
        root = builder.Create("XML/DeviceXml/mousedevice.xml", &classes, &pm);
        ASSERT_NE(root, nullptr) << builder.error();
        pm.AttachDialog(root);
        page = std::make_unique<CMouseSettingsPage>(root);
        pm.AddNotifier(page.get());
        page->SetChangeHandler([this](const MousePageValues& v, bool write) { changes.push_back({v, write}); });
        values.stages = {Stage(16, 255, 0, 0), Stage(30), Stage(60)};
        values.activeStage = 1;
        values.system = {4, 5, 1, 0, 3, 2};
        page->Show(values, Info(kPlain, 100, 160, 200), {});
    }
    void TearDown() override {
        page.reset();
        CResourceManager::GetInstance().Reset();
    }
    template <typename T = CControlUI>
    T* Find(const std::string& name) {
        auto* c = dynamic_cast<T*>(root->FindControl(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    template <typename T = CControlUI>
    T* Find(const char* prefix, int n) { return Find<T>(prefix + std::to_string(n)); }
    // A user's click on a check box or an option (as the toolkit sends it).
    void Toggle(const char* prefix, int n, bool on) { Find<COptionUI>(prefix, n)->Selected(on); }
    void Notify(const char* type, CControlUI* sender) {
        TNotifyUI msg{type, sender};
        page->Notify(msg);
    }
    void TypeDpi(int n, const std::string& text) {
        auto* edit = Find<CEditUI>(kDpiEdit, n);
        edit->SetText(text);
        Notify("killfocus", edit);
    }

    struct Change {
        MousePageValues values;
        bool write;
    };
    PageClasses classes;
    CPaintManagerUI pm;
    CControlUI* root = nullptr;
    std::unique_ptr<CMouseSettingsPage> page;
    MousePageValues values;
    std::vector<Change> changes;
};

TEST_F(MouseSettingsPageTest, ShowsTheProfileWithoutAChange) {
    EXPECT_TRUE(changes.empty());
    for (int n = 0; n < kStageCount; ++n) {
        SCOPED_TRACE(n);
        const bool stored = n < 3, active = n == 1;
        EXPECT_EQ(Find(kDpiLayout, n)->IsEnabled(), stored);
        EXPECT_EQ(Find<COptionUI>(kDpiEnable, n)->IsSelected(), stored);  // a three-stage profile shows 3-4 off
        EXPECT_EQ(Find<COptionUI>(kDpiSelect, n)->IsSelected(), active);
        EXPECT_EQ(Find(kDpiEnable, n)->IsEnabled(), !active);
        EXPECT_EQ(Find(kDpiSlider, n)->GetAttribute("thumbimage"), active ? kActiveThumb : kOtherThumb);
        EXPECT_EQ(Find<CSliderUI>(kDpiSlider, n)->GetMaxValue(), 160);
        EXPECT_EQ(Find<CEditUI>(kDpiEdit, n)->GetMinValue(), 200);
        EXPECT_EQ(Find<CEditUI>(kDpiEdit, n)->GetMaxValue(), 16200);
    }
    EXPECT_EQ(Find(kDpiEdit, 0)->GetText(), "1800");
    EXPECT_EQ(Find(kDpiEdit, 4)->GetText(), "200");
    EXPECT_EQ(Find(kDpiColour, 0)->GetBkColor(), 0xFFFF0000u);
    EXPECT_TRUE(Find<COptionUI>(kReportRate, 2)->IsSelected());
    // The pointer settings are shown, so a later change starts from the stored ones.
    EXPECT_EQ(Find<CSliderUI>(kPointerSpeed)->GetValue(), 5);
    EXPECT_EQ(Find<CSliderUI>(kScrollSpeed)->GetValue(), 3);
    EXPECT_EQ(Find<CSliderUI>(kDoubleClick)->GetValue(), 4);
    EXPECT_TRUE(Find<COptionUI>(kPointerPrecision)->IsSelected());
    EXPECT_FALSE(Find<COptionUI>(kScrollPage)->IsSelected());
    // An out-of-range report rate shows the first option.
    values.system.reportRate = 7;
    page->Show(values);
    EXPECT_TRUE(Find<COptionUI>(kReportRate, 0)->IsSelected());
    EXPECT_FALSE(Find<COptionUI>(kReportRate, 2)->IsSelected());
    EXPECT_TRUE(changes.empty());
}

TEST_F(MouseSettingsPageTest, StageRules) {
    // The active stage cannot be switched off: the page keeps it and nothing changes.
    Toggle(kDpiEnable, 1, false);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(Find<COptionUI>(kDpiEnable, 1)->IsSelected());
    // Nor can the last enabled one (here the stored active stage is one that is off).
    values.activeStage = 4;
    page->Show(values);
    Toggle(kDpiEnable, 2, false);
    Toggle(kDpiEnable, 1, false);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[1].write);
    EXPECT_EQ(changes[1].values.stages[1].active, 0);
    EXPECT_FALSE(Find(kDpiLayout, 1)->IsEnabled());
    EXPECT_FALSE(Find(kDpiSlider, 1)->IsEnabled());
    EXPECT_FALSE(Find(kDpiEnable, 0)->IsEnabled());
    Toggle(kDpiEnable, 0, false);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_TRUE(Find<COptionUI>(kDpiEnable, 0)->IsSelected());
    // A stage past the profile's list is switched on: the list grows, the device is written.
    Toggle(kDpiEnable, 3, true);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_TRUE(changes[2].write);
    ASSERT_EQ(changes[2].values.stages.size(), 4u);
    EXPECT_EQ(changes[2].values.stages[3], (DpiStage{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Find(kDpiEnable, 0)->IsEnabled());
    EXPECT_TRUE(Find(kDpiLayout, 3)->IsEnabled());
}

TEST_F(MouseSettingsPageTest, SelectingAStageIsOneChangeAndTakesEverySlider) {
    Find<CSliderUI>(kDpiSlider, 2)->SetValue(70);  // moved but not let go
    Toggle(kDpiSelect, 2, true);                    // the group also unselects stage 1
    ASSERT_EQ(changes.size(), 1u);
    const MousePageValues& v = changes[0].values;
    EXPECT_TRUE(changes[0].write);
    EXPECT_EQ(v.activeStage, 2);
    ASSERT_EQ(v.stages.size(), 5u);  // grown to five, the new ones zero but for their slider
    EXPECT_EQ(v.stages[2].dpiX, 70);
    EXPECT_EQ(v.stages[0].dpiX, 16);
    EXPECT_EQ(v.stages[3], DpiStage{});
    EXPECT_EQ(v.stages[2].dpiY, 7);  // the page never changes the Y resolution
    EXPECT_FALSE(Find(kDpiEnable, 2)->IsEnabled());
    EXPECT_TRUE(Find(kDpiEnable, 1)->IsEnabled());
    EXPECT_EQ(Find(kDpiSlider, 2)->GetAttribute("thumbimage"), kActiveThumb);
    EXPECT_EQ(Find(kDpiSlider, 1)->GetAttribute("thumbimage"), kOtherThumb);
}

TEST_F(MouseSettingsPageTest, SliderAndEditChangeTheStage) {
    auto* slider = Find<CSliderUI>(kDpiSlider, 0);
    slider->OnUserValue(20, false);
    EXPECT_EQ(Find(kDpiEdit, 0)->GetText(), "2200");
    EXPECT_TRUE(changes.empty());  // moving stores nothing
    slider->OnUserValue(21, true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].values.stages[0].dpiX, 21);
    EXPECT_TRUE(changes[0].write);
    EXPECT_EQ(Find(kDpiEdit, 0)->GetText(), "2300");

    struct Typed {
        uint16_t model;
        const char* text;
        int slider;
        const char* shown;
    };
    const Typed typed[] = {
        {kPlain, "1850", 16, "1800"}, {kPlain, "150", 0, "200"},       {kPlain, "", 0, "200"},
        {kPlain, "x", 0, "200"},      {kPlain, "99999", 160, "16200"}, {kTwoSlopes, "5400", 50, "5400"},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        page->Show(values, Info(t.model, 100, 160, 200), {});
        changes.clear();
        TypeDpi(2, t.text);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].values.stages[2].dpiX, t.slider);
        EXPECT_EQ(Find(kDpiEdit, 2)->GetText(), t.shown);
        EXPECT_EQ(Find<CSliderUI>(kDpiSlider, 2)->GetValue(), t.slider);
    }
    // Confirming what stands changes nothing (return, then the focus leaves).
    changes.clear();
    TypeDpi(2, "5400");
    EXPECT_TRUE(changes.empty());
}

TEST_F(MouseSettingsPageTest, ReportRateIsWrittenPointerSettingsOnlySaved) {
    Toggle(kReportRate, 4, true);
    ASSERT_EQ(changes.size(), 1u);  // the option left behind sends nothing
    EXPECT_EQ(changes[0].values.system.reportRate, 4);
    EXPECT_TRUE(changes[0].write);

    changes.clear();
    Find<CSliderUI>(kPointerSpeed)->OnUserValue(8, true);
    Find<CSliderUI>(kDoubleClick)->OnUserValue(1, true);
    Find<COptionUI>(kPointerPrecision)->Selected(false);
    ASSERT_EQ(changes.size(), 3u);
    for (const Change& c : changes) EXPECT_FALSE(c.write);
    EXPECT_EQ(changes[2].values.system.mouseSpeed, 8);
    EXPECT_EQ(changes[2].values.system.doubleClickTime, 1);
    EXPECT_EQ(changes[2].values.system.pointerPrecision, 0);

    // Scrolling by page keeps the wheel lines the slider shows; moving the slider ends it.
    changes.clear();
    Find<COptionUI>(kScrollPage)->Selected(true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].values.system.scrollPage, 1);
    EXPECT_EQ(changes[0].values.system.wheelLines, 3);
    Find<CSliderUI>(kScrollSpeed)->OnUserValue(6, true);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].values.system.scrollPage, 0);
    EXPECT_EQ(changes[1].values.system.wheelLines, 6);
    EXPECT_FALSE(Find<COptionUI>(kScrollPage)->IsSelected());
}

TEST_F(MouseSettingsPageTest, TheSwatchOpensOnePickerAndKeepsItsColour) {
    int opened = 0;
    UiColor answer = 0;
    bool ok = true;
    page->SetColourPicker([&](UiColor current, UiColor* chosen) {
        ++opened;
        EXPECT_EQ(current, 0xFF000000u);
        Notify("click", Find(kDpiColour, 2));  // a second click while it is open does nothing
        *chosen = answer;
        return ok;
    });
    answer = 0xFF123456;
    Notify("click", Find(kDpiColour, 2));
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].write);
    const DpiStage& s = changes[0].values.stages[2];
    EXPECT_EQ((std::array<int, 3>{s.red, s.green, s.blue}), (std::array<int, 3>{0x12, 0x34, 0x56}));
    EXPECT_EQ(Find(kDpiColour, 2)->GetBkColor(), 0xFF123456u);
    ok = false;  // cancelled
    Notify("click", Find(kDpiColour, 3));
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(MouseSettingsPageTest, KeySummaryShowsTheElevenKeys) {
    page->SetAssignmentLabeller([](const KeyAssignment& a) -> std::string {
        if (a.type == 0x20 && a.value1 == 0x01 && a.value2 == 0) return "keyboard_key_LCtrl";
        if (a.type == 0x20 && a.value1 == 0 && a.value2 == 0x04) return "keyboard_key_A";
        if (a.type == 0x10 && a.value1 == 0x02) return "mouse_key_right";
        return "";
    });
    std::vector<KeyListEntry> keys(12);
    keys[0].current = {0, 0x10, 0x02, 0};     // a mouse button
    keys[1].current = {1, 0x20, 0x01, 0x04};  // Ctrl+A, no row of its own
    keys[2].current = {2, 0x11, 0, 0x80};     // tilt right
    keys[3].current = {3, 0x13, 3, 0};        // DPI cycle
    keys[4].current = {4, 0x55, 1, 1};        // a type nobody knows
    keys[5].current = {5, 0x00, 0, 0};        // nothing
    keys[6].current = {6, 0x10, 0x10, 0};     // no table row: the button's own name
    keys[9].current = {9, 0x16, 0x90, 0x01};  // the M8 key's factory function
    keys[11].current = {11, 0x14, 0, 0};      // no logical key 11: no row
    page->ShowKeySummary(keys);
    auto* list = Find<CListUI>(kKeySummary);
    ASSERT_EQ(list->GetCount(), 11);
    auto text = [&](int i) { return Find("device_setkeyinfo_text_" + std::to_string(i))->GetText(); };
    EXPECT_EQ(Find("device_setkeyinfo_name_0")->GetText(), CResourceManager::GetInstance().GetText("mouse_key_left"));
    EXPECT_EQ(text(0), CResourceManager::GetInstance().GetText("mouse_key_right"));
    EXPECT_EQ(text(1), CResourceManager::GetInstance().GetText("keyboard_key_LCtrl") + "+" +
                           CResourceManager::GetInstance().GetText("keyboard_key_A"));
    EXPECT_EQ(text(2), "Tilt right");
    EXPECT_EQ(text(3), CResourceManager::GetInstance().GetText("mouse_key_DPI_loop"));
    EXPECT_EQ(text(4), "Off");
    EXPECT_EQ(text(5), "Off");
    EXPECT_EQ(text(6), CResourceManager::GetInstance().GetText("mouse_key_forward"));
    EXPECT_EQ(text(9), "M8");
    EXPECT_EQ(Find("key_2")->GetToolTip(), "Tilt right");
    // Shown again: the rows are made anew, not added.
    page->ShowKeySummary(keys);
    EXPECT_EQ(list->GetCount(), 11);
}

TEST_F(MouseSettingsPageTest, SettingSubPages) {
    auto* tabs = Find<CTabLayoutUI>(kSettingPages);
    Toggle(kSettingOption, 2, true);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_FALSE(Find<COptionUI>(kSettingOption, 0)->IsSelected());
    page->SelectSettingPage(7);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(Find<COptionUI>(kSettingOption, 0)->IsSelected());
    EXPECT_FALSE(Find<COptionUI>(kSettingOption, 2)->IsSelected());
    EXPECT_TRUE(changes.empty());
}

// The main window's description with the mouse page in its page switch, as the program puts
// it together.
class PageWindow : public WindowImplBase {
public:
    std::string GetSkinFile() override { return "main.xml"; }
    std::string GetWindowClassName() const override { return "MousePageTestWnd"; }
    void Notify(TNotifyUI&) override {}
};

bool RunUntil(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);  // a guard, not a timing check
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        CUiApplication::ProcessPendingEvents();
    }
    return true;
}

std::string Rect(const UiRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The window at 100 % (a 1024 x 768 screen), 150 % and 200 % (2560 x 1440): on every settings
// sub-page, in English and Chinese, every control lies inside the settings panel and every
// text fits its control; the key summary's rows too. Each button of the picture shows its
// own name (its legend until it is given another function) without cutting it.
TEST(MouseSettingsPageLayout, SettingsFitAtEveryScaleInBothLanguages) {
    int argc = 1;
    char name[] = "test_devices";
    char* argv[] = {name, nullptr};
    std::unique_ptr<CUiApplication> app;
    if (!CUiApplication::IsUiThread()) app = std::make_unique<CUiApplication>(argc, argv, "test_devices");
    CResourceManager& rm = CResourceManager::GetInstance();
    rm.Reset();
    rm.SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
    {
        PageWindow window;
        ASSERT_TRUE(window.Create(kNoWindow, "mouse page", ui_style::kVisible));
        CPaintManagerUI& pm = window.GetPaintManager();
        ASSERT_TRUE(RunUntil([&] { return pm.GetRoot() && pm.GetRoot()->GetPos().Width() > 0; }));
        auto* pages = dynamic_cast<CTabLayoutUI*>(window.FindControl("device_switch"));
        ASSERT_NE(pages, nullptr);
        PageClasses classes;
        CDialogBuilder builder;
        CControlUI* root = builder.Create("XML/DeviceXml/mousedevice.xml", &classes, &pm);
        ASSERT_NE(root, nullptr) << builder.error();
        pages->Add(root);
        pages->SelectItem(root);
        if (CControlUI* none = window.FindControl("No_device_Link")) none->SetVisible(false);
        CMouseSettingsPage page(root);
        page.Show({{Stage(16), Stage(30)}, 0, {}}, Info(kPlain, 100, 160, 200), std::vector<KeyListEntry>(11));
        ASSERT_TRUE(dynamic_cast<CTabLayoutUI*>(root->FindControl("device_key_function_switch"))->SelectItem(3));
        auto* panel = root->FindControl("ms_system_settings");
        auto* summary = root->FindControl("device_setkeyinfo_layout");
        auto* picture = root->FindControl("mouse_device_key_light");
        ASSERT_TRUE(panel && summary && picture);
        for (const char* language : {"lan_en.xml", "lan_cn.xml"}) {
            ASSERT_TRUE(rm.LoadLanguage(language));
            rm.ReloadText();
            for (int percent : {100, 150, 200}) {
                pm.SetDPI(percent * 96 / 100);
                window.ResizeClient(pm.Scale(800), pm.Scale(572));
                ASSERT_TRUE(RunUntil([&] { return pm.GetRoot()->GetPos().Width() == pm.Scale(800); }));
                for (int sub = 0; sub < 3; ++sub) {
                    page.SelectSettingPage(sub);
                    pm.Relayout();
                    SCOPED_TRACE(std::string(language) + " " + std::to_string(percent) + " % sub-page " + std::to_string(sub));
                    int checked = 0;
                    // Places are relative to the parent: every child lies inside its box.
                    std::function<void(CControlUI*)> check = [&](CControlUI* c) {
                        if (!c->IsVisible()) return;
                        const UiRect r = c->GetPos();
                        if (CContainerUI* box = c->AsContainer()) {
                            for (int i = 0; i < box->GetCount(); ++i) {
                                CControlUI* child = box->GetItemAt(i);
                                const UiRect k = child->GetPos();
                                if (child->IsVisible()) {
                                    EXPECT_TRUE(k.left >= 0 && k.top >= 0 && k.right <= r.Width() && k.bottom <= r.Height())
                                        << child->GetName() << " " << Rect(k) << " is cut by " << c->GetName() << " "
                                        << r.Width() << " x " << r.Height();
                                }
                                check(child);
                            }
                            return;
                        }
                        if (dynamic_cast<CEditUI*>(c) || c->GetText().empty()) return;
                        ++checked;
                        const UiTextFit fit = TextFitOf(c);
                        EXPECT_TRUE(fit == UiTextFit::OneLine || fit == UiTextFit::Wrapped)
                            << "\"" << c->GetText() << "\" (" << c->GetName() << ") needs " << TextExtentOf(c).cx
                            << " px, its control is " << r.Width() << " x " << r.Height();
                    };
                    check(panel);
                    check(summary);
                    EXPECT_GT(checked, 12);
                }
                const UiRect frame = picture->GetPos();
                for (int i = 0; i < kMouseKeyCount; ++i) {
                    CControlUI* key = root->FindControl("key_" + std::to_string(i));
                    CControlUI* name = root->FindControl("device_setkeyinfo_name_" + std::to_string(i));
                    ASSERT_TRUE(key && name);
                    key->SetText(name->GetText());
                    const UiRect r = key->GetPos();
                    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= frame.Width() && r.bottom <= frame.Height())
                        << key->GetName() << " " << Rect(r) << " lies outside the picture";
                    EXPECT_NE(TextFitOf(key), UiTextFit::Elided)
                        << language << " " << percent << " %: \"" << key->GetText() << "\" (" << key->GetName()
                        << ") needs " << TextExtentOf(key).cx << " px, the button is " << r.Width() << " x " << r.Height();
                }
                // The panel, the summary and the picture are not cut by the boxes they sit in.
                for (CControlUI* c : {panel, summary, picture})
                    for (; c != root && c->GetParent(); c = c->GetParent()) {
                        const UiRect r = c->GetPos(), box = c->GetParent()->GetPos();
                        EXPECT_TRUE(r.left >= 0 && r.right <= box.Width()) << c->GetName() << " " << Rect(r) << " is cut by "
                                                                             << c->GetParent()->GetName() << " " << box.Width();
                    }
            }
        }
        window.DestroyWindow();
        CUiApplication::ProcessPendingEvents();
    }
    rm.Reset();
}

}  // namespace
}  // namespace quorix
