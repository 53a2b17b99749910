// The keyboard screen upload dialog: the percent of what the uploading thread counts, page 2
// at 100 % and the close a second later; Cancel asks the upload to stop and its end closes it.

#include "app/UpgradeScreenDialog.h"
#include "editors/screen/ScreenPageUI.h"
#include "ui/Controls.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

#include <gtest/gtest.h>

#include "tests/app/ShellTestSupport.h"

using namespace quorix;

namespace {

CUpgradeScreenDialog* MakeDialog() {
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    auto* dialog = new CUpgradeScreenDialog;  // deletes itself when it closes
    EXPECT_TRUE(dialog->Create(kNoWindow, "upgradescreendialog", ui_style::kVisible));
    dialog->SetPage(0);
    return dialog;
}

TEST(ScreenUploadDialog, PercentThenPageTwoThenClosedASecondLater) {
    CUpgradeScreenDialog* dialog = MakeDialog();
    const WindowHandle window = dialog->GetHWND();
    struct Step {
        uint64_t sent, total;
        int percent, page;
    } steps[] = {{75, 150, 50, 1}, {131072, 131072 * 3, 33, 1}, {5, 0, 0, 1}, {300, 150, 100, 2}};
    for (const Step& s : steps) {
        SendMessage(window, kMsgScreenUploadPercent, WParam(s.sent), LParam(s.total));
        EXPECT_EQ(dialog->Percent(), s.percent) << s.sent << "/" << s.total;
        EXPECT_EQ(dialog->Page(), s.page) << s.sent << "/" << s.total;
    }
    EXPECT_EQ(dialog->FindControl("wallpaper_uploading_value1")->GetText(), "100%");
    EXPECT_TRUE(IsWindow(window));  // shown done for a second first
    EXPECT_TRUE(test::ProcessUntil([&] { return !IsWindow(window); }, 10000));
}

TEST(ScreenUploadDialog, CancelAsksTheUploadToStopAndAFailedEndClosesIt) {
    CUpgradeScreenDialog* dialog = MakeDialog();
    const WindowHandle window = dialog->GetHWND();
    int cancels = 0;
    dialog->SetCancel([&] { ++cancels; });
    SendMessage(window, kMsgScreenUploadPercent, 10, 100);
    TNotifyUI click{"click", dialog->FindControl("cancel_btn")};
    dialog->Notify(click);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(IsWindow(window));  // open until the upload has stopped
    SendMessage(window, kMsgScreenUploadEnded, 0, 0);
    EXPECT_TRUE(test::ProcessUntil([&] { return !IsWindow(window); }, 10000));
}

}  // namespace
