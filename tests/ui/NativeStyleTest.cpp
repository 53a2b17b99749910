// The dark style reaches each native control (edits, combos, sliders, scroll bars, menus, tool
// tips) as it is first shown, and only the part for its kind; a drop-down list is dark too.
#include "UiTestSupport.h"

#include "ui/Container.h"
#include "ui/qt/Peer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QToolTip>
#include <gtest/gtest.h>

#include <string>

using namespace quorix;
using quorix::test::ProcessUntil;
using quorix::test::RecordingWindow;

namespace {

// Two tab pages, so the edit on the second page exists but is not shown while the first test looks
// at it; the combo's three entries give its drop-down list something to show.
const char* kXml = R"(<Window size="400,300">
  <TabLayout name="pages" selectedid="0">
    <VerticalLayout name="first">
      <Label name="label" text="x" height="20"/>
      <Button name="button" text="b" height="20"/>
      <Slider name="slider" min="0" max="100" value="20" height="20"/>
      <Edit name="edit" height="24"/>
      <Combo name="combo" height="24">
        <ListLabelElement text="one"/><ListLabelElement text="two"/><ListLabelElement text="three"/>
      </Combo>
    </VerticalLayout>
    <VerticalLayout name="second"><Edit name="later_edit" height="24"/></VerticalLayout>
  </TabLayout>
</Window>)";

// Compared with QColor::name(), which gives lower-case "#rrggbb", so the expected colours are
// written in that form.
const std::string kMenuBackground = "#22252d";
const std::string kToolTipBackground = "#2a2e37";

// Gives null both for a missing control and for one without a native peer, so a caller needs only
// one assertion.
QWidget* WidgetOf(CControlUI* c) { return c && c->Peer() ? c->Peer()->widget.data() : nullptr; }

// Builds the window and waits for "windowinit" on "pages" before any widget is looked at; the
// destructor closes it, so each test starts with a window of its own.
struct Shown {
    RecordingWindow window{kXml};
    Shown() {
        EXPECT_TRUE(window.Create(kNoWindow, "native style", ui_style::kVisible));
        EXPECT_TRUE(ProcessUntil([&] { return window.Saw("windowinit", "pages"); }));
    }
    ~Shown() { window.DestroyWindow(); }
    QWidget* Widget(const char* name) { return WidgetOf(window.FindControl(name)); }
};

// Qt shows a tool tip as a top-level widget of class QTipLabel, found here by class name; a hidden
// one left from earlier does not count.
QWidget* ShownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(NativeStyle, EachShownControlTakesOnlyThePartOfItsKind) {
    Shown s;
    struct Case {
        const char* control;
        const char* part;  // a selector its style holds; none: no style of its own
    } cases[] = {
        {"slider", "QSlider::handle"}, {"edit", "QLineEdit"}, {"combo", "QComboBox"},
        {"label", nullptr},           {"button", nullptr},    {"first", nullptr},
        {"later_edit", nullptr},  // on a page not yet opened
    };
    for (const Case& c : cases) {
        QWidget* w = s.Widget(c.control);
        ASSERT_NE(w, nullptr) << c.control;
        const QString sheet = w->styleSheet();
        // No part means the sheet must be empty. For "later_edit" this shows that a control on an
        // unopened page is not styled ahead of time.
        if (!c.part) {
            EXPECT_TRUE(sheet.isEmpty()) << c.control;
            continue;
        }
        EXPECT_TRUE(sheet.contains(QLatin1String(c.part))) << c.control;
        // Menu and tool tip selectors must not be in a control's own sheet; their darkness is
        // checked as palettes in the next test.
        EXPECT_FALSE(sheet.contains(QLatin1String("QMenu"))) << c.control;
        EXPECT_FALSE(sheet.contains(QLatin1String("QToolTip"))) << c.control;
    }
    // The edit of the page opened later is styled as that page shows.
    ASSERT_TRUE(dynamic_cast<CTabLayoutUI*>(s.window.FindControl("pages"))->SelectItem(1));
    // The style arrives only as the widget is first shown, so the sheet is polled after the page
    // switch instead of read at once.
    EXPECT_TRUE(ProcessUntil([&] { return s.Widget("later_edit")->styleSheet().contains(QLatin1String("QLineEdit")); }));
}

TEST(NativeStyle, DropDownsMenusAndToolTipsAreDark) {
    Shown s;
    auto* combo = qobject_cast<QComboBox*>(s.Widget("combo"));
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    // The drop-down list sits in its own top-level container, so the palette is read from the
    // view's window rather than the view.
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(ProcessUntil([&] { return list->isVisible(); }));
    EXPECT_EQ(list->palette().color(QPalette::Window).name().toStdString(), kMenuBackground);
    combo->hidePopup();

    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    // Polishing applies the style without showing the menu.
    menu.ensurePolished();
    EXPECT_EQ(menu.palette().color(QPalette::Window).name().toStdString(), kMenuBackground);

    QWidget* button = s.Widget("button");
    QToolTip::showText(button->mapToGlobal(QPoint(2, 2)), QStringLiteral("a tip"), button);
    ASSERT_TRUE(ProcessUntil([] { return ShownToolTip() != nullptr; }));
    QWidget* tip = ShownToolTip();
    // The tip's background is checked as drawn: one pixel in from the left edge, at half its
    // height.
    const QImage drawn = tip->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(1, drawn.height() / 2).name().toStdString(), kToolTipBackground);
    QToolTip::hideText();
}
