// The main window's description with the device pages put together as the program does, at
// 100, 150 and 200 %: device pictures scale as one (every key and LED with its picture), and
// the texts of the key editor, the keyboard's System tab and the lighting panel fit their
// controls in English and Chinese.

#include "UiTestSupport.h"

#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"
#include "ui/TextFit.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/ProgramControls.h"
#include "ui/qt/Peer.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace quorix;
using quorix::test::ProcessUntil;
using quorix::test::RecordingWindow;

namespace {

// 100 must come first: DevicePicturesScaleAsOne takes its base rectangles at 100 %.
constexpr int kScales[] = {100, 150, 200};

// The device classes are containers to the layout; their behaviour is tested elsewhere.
class PageClasses : public IDialogBuilderCallback {
public:
    // Each listed device class becomes a plain vertical layout so the builder can lay out its XML;
    // any other name returns null.
    CControlUI* CreateControl(std::string_view name) override {
        for (const char* page : {"ZentraKeyboardDevice", "ZentraMouseDevice", "ZentraMousePadDevice", "KeySetControl"})
            if (name == page) return new CVerticalLayoutUI;
        return nullptr;
    }
};

// The main window with one device page in "device_switch", its profile bar and lighting
// panel in their hosts, as the device pages are assembled at run time.
class MainWindowWithPage {
public:
    // Builds main.xml, waits for "windowinit" on "root", then adds the page to "device_switch" and
    // selects it. If either is missing the failure is recorded and the constructor stops, leaving
    // a window without page, profile bar or lighting panel.
    explicit MainWindowWithPage(const char* pageFile) : window_(new RecordingWindow("main.xml")) {
        EXPECT_TRUE(window_->Create(kNoWindow, "scaling", ui_style::kVisible));
        EXPECT_TRUE(ProcessUntil([&] { return window_->Saw("windowinit", "root"); }));
        CPaintManagerUI* pm = &window_->GetPaintManager();
        auto* pages = dynamic_cast<CTabLayoutUI*>(window_->FindControl("device_switch"));
        CDialogBuilder builder;
        CControlUI* page = builder.Create(pageFile, &classes_, pm);
        EXPECT_NE(page, nullptr) << builder.error();
        if (!pages || !page) return;
        pages->Add(page);
        pages->SelectItem(page);
        // Hidden only if the window has this control.
        if (CControlUI* none = window_->FindControl("No_device_Link")) none->SetVisible(false);
        AddInto("device_profile_layout", "XML/CustomControlXML/DeviceProfile.xml");
        AddInto("light_control_layout", "XML/CustomControlXML/LightControl.xml");
    }
    ~MainWindowWithPage() {
        window_->DestroyWindow();
        // The predicate is never true, so events run until the limit of 20, letting what
        // DestroyWindow left pending be handled before the next window is built.
        CUiApplication_ProcessPending();
    }

    // The window at percent: its DPI and the main window's size at that DPI, as the program
    // sets them after choosing the DPI.
    void ScaleTo(int percent) {
        CPaintManagerUI& pm = window_->GetPaintManager();
        // 100 % gives 96 DPI, 150 % gives 144, 200 % gives 192.
        pm.SetDPI(percent * 96 / 100);
        // At 150 % the client becomes 1200 x 858.
        window_->ResizeClient(pm.Scale(800), pm.Scale(572));
        const UiSize want{pm.Scale(800), pm.Scale(572)};
        // The layout follows the resize later, so the root's position is polled until it has the
        // wanted size.
        EXPECT_TRUE(ProcessUntil([&] {
            const UiRect r = pm.GetRoot()->GetPos();
            return r.Width() == want.cx && r.Height() == want.cy;
        }));
    }
    CControlUI* Find(const char* name) const { return window_->FindControl(name); }
    CPaintManagerUI& Manager() { return window_->GetPaintManager(); }

private:
    static void CUiApplication_ProcessPending() { ProcessUntil([] { return false; }, 20); }
    // A missing host is skipped silently; a file that fails to build is reported but the window is
    // still used.
    void AddInto(const char* host, const char* file) {
        auto* box = dynamic_cast<CContainerUI*>(window_->FindControl(host));
        if (!box) return;
        CDialogBuilder builder;
        if (CControlUI* tree = builder.Create(file, &classes_, &window_->GetPaintManager())) box->Add(tree);
        else ADD_FAILURE() << builder.error();
    }

    PageClasses classes_;
    std::unique_ptr<RecordingWindow> window_;
};

class SkinScaling : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
        RegisterProgramUiControls();
    }
    void TearDown() override { CResourceManager::GetInstance().Reset(); }
};

std::string Show(const UiRect& r) {
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return out.str();
}

// One pixel either way allows for rounding: a 700-wide panel at 150 % expects 1050 and accepts
// 1049 to 1051.
bool Near(int got, int want) { return got >= want - 1 && got <= want + 1; }

}  // namespace

TEST_F(SkinScaling, DevicePicturesScaleAsOne) {
    struct Picture {
        const char* page;
        const char* panel;
        int minButtons;
    };
    // Minimum key counts keep a picture that lays out few or no keys from passing with nothing
    // checked.
    const Picture pictures[] = {
        {"XML/DeviceXml/keyboarddevice.xml", "keyboard_device_key_light", 160},
        {"XML/DeviceXml/mousedevice.xml", "mouse_device_key_light", 26},
        {"XML/DeviceXml/mousepaddevice.xml", "mousepad_device_key_light", 15},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.page);
        MainWindowWithPage window(picture.page);
        auto* panel = dynamic_cast<CContainerUI*>(window.Find(picture.panel));
        ASSERT_NE(panel, nullptr);
        std::map<std::string, UiRect> base;
        UiRect basePanel;
        // One window for all three scales, so each scale is reached by rescaling the same tree.
        for (int percent : kScales) {
            SCOPED_TRACE(std::to_string(percent) + " %");
            window.ScaleTo(percent);
            const UiRect p = panel->GetPos();
            const UiRect parent = panel->GetParent()->GetPos();
            // Taken at 100 %, where each check compares the panel with itself.
            if (percent == 100) basePanel = p;
            EXPECT_TRUE(Near(p.Width(), basePanel.Width() * percent / 100)) << Show(p);
            EXPECT_TRUE(Near(p.Height(), basePanel.Height() * percent / 100)) << Show(p);
            // The bounds are compared with the parent's width and height, so the panel's position
            // is read as relative to its parent; the same holds for keys inside the panel below.
            EXPECT_TRUE(p.left >= 0 && p.right <= parent.Width() && p.top >= 0 && p.bottom <= parent.Height())
                << "the picture " << Show(p) << " is cut by its box " << Show(parent);
            int buttons = 0;
            for (int i = 0; i < panel->GetCount(); ++i) {
                auto* key = dynamic_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i));
                // Children that are not keys, and hidden keys, are neither counted nor compared.
                if (!key || !key->IsVisible()) continue;
                ++buttons;
                const UiRect r = key->GetPos();
                // Keys are matched by name; a name first seen after 100 % gets an all-zero
                // rectangle from operator[], so its check expects zeros.
                if (percent == 100) base[key->GetName()] = r;
                const UiRect& b = base[key->GetName()];
                EXPECT_TRUE(Near(r.left, b.left * percent / 100) && Near(r.top, b.top * percent / 100) &&
                            Near(r.right, b.right * percent / 100) && Near(r.bottom, b.bottom * percent / 100))
                    << key->GetName() << " is at " << Show(r) << ", 100 % was " << Show(b);
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= p.Width() && r.bottom <= p.Height())
                    << key->GetName() << " " << Show(r) << " lies outside the picture " << p.Width() << "x" << p.Height();
            }
            EXPECT_GE(buttons, picture.minButtons);
        }
    }
}

namespace {

// Every text of a panel, with each page of its tab layouts shown in turn and what the code
// shows on demand made visible.
class TextChecker {
public:
    TextChecker(CPaintManagerUI& pm, std::string where) : pm_(pm), where_(std::move(where)) {}

    // Walks a control tree, showing what is hidden and measuring each text it reaches; shown
    // controls stay shown afterwards.
    void Check(CControlUI* c) {
        if (!c) return;
        if (!c->IsVisible()) c->SetVisible(true);
        // Each page is selected and laid out before it is walked, so its texts are measured at
        // their real size; the earlier selection is put back at the end.
        if (auto* tabs = dynamic_cast<CTabLayoutUI*>(c)) {
            const int was = tabs->GetCurSel();
            for (int i = 0; i < tabs->GetCount(); ++i) {
                tabs->SelectItem(i);
                pm_.Relayout();
                Check(tabs->GetItemAt(i));
            }
            tabs->SelectItem(was);
            pm_.Relayout();
            return;
        }
        // A combo is judged by its entries, not its own text, and its children are not walked.
        if (auto* combo = dynamic_cast<CComboUI*>(c)) return CheckCombo(combo);
        if (CContainerUI* box = c->AsContainer()) {
            // The count is read once before the loop.
            const int before = box->GetCount();
            for (int i = 0; i < before; ++i) {
                CControlUI* child = box->GetItemAt(i);
                // Laid out again right away, so the child and its neighbours have their shown
                // positions when measured.
                if (!child->IsVisible()) {
                    child->SetVisible(true);
                    pm_.Relayout();
                }
                Check(child);
            }
            return;
        }
        // Edits and sliders are skipped, whatever text they hold.
        if (dynamic_cast<CEditUI*>(c) || dynamic_cast<CSliderUI*>(c)) return;
        // Empty texts are neither measured nor counted.
        if (c->GetText().empty()) return;
        ++checked;
        const UiTextFit fit = TextFitOf(c);
        // Any fit other than OneLine or Wrapped fails, and the message gives the width the text
        // needs on one line.
        EXPECT_TRUE(fit == UiTextFit::OneLine || fit == UiTextFit::Wrapped)
            << where_ << ": \"" << c->GetText() << "\" (" << c->GetName() << ") needs " << TextExtentOf(c).cx
            << " px on one line; its control is " << c->GetPos().Width() << " x " << c->GetPos().Height();
    }

private:
    // Each entry of a drop-down fits the field that shows the chosen one.
    void CheckCombo(CComboUI* combo) {
        auto* widget = combo->Peer() ? qobject_cast<QComboBox*>(combo->Peer()->widget.data()) : nullptr;
        ASSERT_NE(widget, nullptr);
        QStyleOptionComboBox option;
        option.initFrom(widget);
        // The edit-field part of the combo as its current style lays it out, that is, without the
        // arrow button.
        const QRect field = widget->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
        for (int i = 0; i < combo->GetCount(); ++i) {
            const std::string text = combo->GetItemAt(i)->GetText();
            // Measured with the widget's own font, as the field would draw it.
            const int need = widget->fontMetrics().horizontalAdvance(QString::fromStdString(text));
            ++checked;
            EXPECT_LE(need, field.width()) << where_ << ": entry \"" << text << "\" of " << combo->GetName()
                                           << " needs " << need << " px, the field has " << field.width();
        }
    }

    CPaintManagerUI& pm_;
    std::string where_;

public:
    // Counts texts and combo entries measured, so a caller can tell that the walk found something.
    int checked = 0;
};

}  // namespace

TEST_F(SkinScaling, PanelTextsFitInEveryLanguageAndScale) {
    // The System tab is page 3 of the key function pages; the key editor floats over the page.
    const char* panels[] = {"KeySetControlItem", "kb_system_settings", "light_control_root"};
    // The language is loaded before the window is built; ReloadText then applies it to the texts
    // already built.
    for (const char* language : {"lan_en.xml", "lan_cn.xml"}) {
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(language));
        MainWindowWithPage window("XML/DeviceXml/keyboarddevice.xml");
        CResourceManager::GetInstance().ReloadText();
        for (int percent : kScales) {
            window.ScaleTo(percent);
            for (const char* panel : panels) {
                CControlUI* root = window.Find(panel);
                ASSERT_NE(root, nullptr) << panel;
                TextChecker checker(window.Manager(), std::string(language) + " " + std::to_string(percent) + " % " + panel);
                checker.Check(root);
                // More than five measured texts per panel, so a panel whose walk found almost
                // nothing fails.
                EXPECT_GT(checker.checked, 5) << panel;
            }
        }
    }
}

namespace {

// The key legends a language file gives ("keyboard_key_..." texts).
std::vector<std::string> KeyLegends(const std::string& file) {
    // A missing file gives empty text and no legends; the size assertion in the test catches that.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::vector<std::string> legends;
    const std::string open = "<Text key=\"keyboard_key_";
    // Each search restarts one past the last match, so every entry is visited once.
    for (size_t at = all.find(open); at != std::string::npos; at = all.find(open, at + 1)) {
        const size_t start = all.find('>', at);
        const size_t end = all.find("</Text>", start);
        // An entry without a closing '>' or "</Text>" ends the scan.
        if (start == std::string::npos || end == std::string::npos) break;
        // The text between '>' and "</Text>": for <Text key="keyboard_key_a">A</Text> this is "A".
        legends.push_back(all.substr(start + 1, end - start - 1));
    }
    return legends;
}

}  // namespace

TEST_F(SkinScaling, KeyLegendsFitTheirKeys) {
    MainWindowWithPage window("XML/DeviceXml/keyboarddevice.xml");
    // Every legend is set on this one key and measured against its width.
    auto* key = dynamic_cast<CDeviceKeyButtonUI*>(window.Find("key_108"));  // one key wide, as every key
    ASSERT_NE(key, nullptr);
    for (const char* language : {"en", "cn"}) {
        const std::vector<std::string> legends =
            KeyLegends(std::string(QUORIX_SOURCE_DIR "/skin/lang/") + language + "/keyset.xml");
        // More than 80 legends per language, so a file read wrongly fails here.
        ASSERT_GT(legends.size(), 80u) << language;
        for (int percent : kScales) {
            window.ScaleTo(percent);
            for (const std::string& legend : legends) {
                key->SetText(legend);
                const UiTextFit fit = TextFitOf(key);
                // Here wrapping is allowed as well; only an elided legend fails.
                EXPECT_NE(fit, UiTextFit::Elided) << language << " " << percent << " %: legend \"" << legend
                                                 << "\" needs " << TextExtentOf(key).cx << " px, the key is "
                                                 << key->GetPos().Width();
            }
        }
    }
}
