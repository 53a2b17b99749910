/*
 * Tests that a pop-up window stays open on a press inside it and closes on a press outside it.
 * Both windows are found by title and clicked through their Qt window handles, as desktop input
 * arrives. Whether the pop-up still exists is read from its handle, since its window closes
 * without the test asking.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quorix;
using quorix::test::ProcessUntil;
using quorix::test::RecordingWindow;

namespace {
const char* kSmallXml = R"(<Window size="120,80"><VerticalLayout name="root"/></Window>)";
// Looks a window up by the title given to Create; null when no top-level widget has it.
QWidget* TopLevel(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromStdString(title)) return w;
    return nullptr;
}
}  // namespace

TEST(PopupWindow, APressOutsideClosesIt) {
    RecordingWindow owner(R"(<Window size="400,300"><VerticalLayout name="root"/></Window>)");
    ASSERT_TRUE(owner.Create(kNoWindow, "popup owner", ui_style::kVisible, 0, 0));
    // On the heap and deleted only after its window has closed by itself, so the object outlives
    // the native window.
    auto* popup = new RecordingWindow(kSmallXml);
    ASSERT_TRUE(popup->Create(owner.GetHWND(), "the popup", ui_style::kVisible | ui_style::kPopup, 10, 10));
    WindowHandle handle = popup->GetHWND();
    // Clicking before Qt reports an active popup would test nothing, so the test waits for it.
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
    // A press inside leaves it open.
    QTest::mouseClick(TopLevel("the popup")->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(IsWindow(handle));
    // A press on the owner, outside the pop-up, closes it.
    QTest::mouseClick(TopLevel("popup owner")->windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    // Polled, because the window closes only after the click has been handled.
    EXPECT_TRUE(ProcessUntil([&] { return !IsWindow(handle); }));
    delete popup;
    owner.DestroyWindow();
}
