// The device selector item: a click with the mouse anywhere on it (icon, name, background)
// selects its device, as the icon does; its synchronised-lighting switch stays its own.

#include "UiTestSupport.h"

#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceOptionUI.h"
#include "ui/program/ProgramControls.h"
#include "ui/qt/Peer.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quorix;
using quorix::test::ProcessUntil;
using quorix::test::RecordingWindow;

namespace {

const char* kSelectorXml = R"(<Window size="400,60">
  <HorizontalLayout name="root" bkcolor="#FF15171C">
    <HorizontalLayout name="device_select_layout" childpadding="4" childvalign="center"/>
  </HorizontalLayout>
</Window>)";

// Where on the window a point of a control is (x, y in the control's own coordinates).
QPoint OnWindow(CControlUI* c, QWidget* top, int x, int y) {
    return c->Peer()->widget->mapTo(top, QPoint(x, y));
}

}  // namespace

TEST(DeviceOption, AClickAnywhereOnTheItemSelectsItsDevice) {
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    RegisterProgramUiControls();
    RecordingWindow window(kSelectorXml);
    ASSERT_TRUE(window.Create(kNoWindow, "selector", ui_style::kVisible));
    ASSERT_TRUE(ProcessUntil([&] { return window.Saw("windowinit", "root"); }));
    auto* row = dynamic_cast<CContainerUI*>(window.FindControl("device_select_layout"));
    ASSERT_NE(row, nullptr);
    CDeviceOptionUI* items[2] = {};
    for (auto*& item : items) {
        CDialogBuilder builder;
        item = dynamic_cast<CDeviceOptionUI*>(builder.Create("XML/CustomControlXML/DeviceOption.xml", nullptr, &window.GetPaintManager()));
        ASSERT_NE(item, nullptr) << builder.error();
        row->Add(item);
        item->SetOptionGroup("tab_header_device");
        item->SetNameText("keyboard");
    }
    // Clicks go to the window as the desktop delivers them, so the control under the pointer
    // is found the way a user's click finds it.
    QWidget* top = items[0]->Peer()->widget->window();
    ASSERT_TRUE(ProcessUntil([&] { return top->isVisible() && top->windowHandle(); }));

    struct Place {
        const char* what;
        const char* part;  // null: the item's own background
    };
    const Place places[] = {{"name", "device_select_name"}, {"background", nullptr}, {"icon", "device_select"}};
    int target = 0;
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        target = 1 - target;
        CDeviceOptionUI* item = items[target];
        CControlUI* part = place.part ? item->FindControl(place.part) : item;
        ASSERT_NE(part, nullptr);
        // The background: the inset strip left of the icon.
        const QPoint at = place.part ? OnWindow(part, top, part->GetPos().Width() / 2, part->GetPos().Height() / 2)
                                     : OnWindow(part, top, 2, part->GetPos().Height() / 2);
        window.seen.clear();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(ProcessUntil([&] { return item->IsSelected(); }));
        EXPECT_FALSE(items[1 - target]->IsSelected());
        EXPECT_TRUE(window.Saw("click", "device_select"));
        EXPECT_TRUE(window.Saw("selectchanged", "device_select"));
        EXPECT_FALSE(item->IsSynchroSelected());
    }

    // The synchronised-lighting switch is not a click on the item.
    CControlUI* synchro = items[0]->FindControl("synchro_device_select");
    ASSERT_NE(synchro, nullptr);
    window.seen.clear();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      OnWindow(synchro, top, synchro->GetPos().Width() / 2, synchro->GetPos().Height() / 2));
    EXPECT_TRUE(ProcessUntil([&] { return items[0]->IsSynchroSelected(); }));
    EXPECT_FALSE(window.Saw("click", "device_select"));
    window.DestroyWindow();
    CResourceManager::GetInstance().Reset();
}
