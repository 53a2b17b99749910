/*
 * Tests the skin-change broadcast, the skin popup, main.ini writing, the window DPI rule and the
 * message, progress and about windows, ending with a check that every text key in those windows'
 * XML exists in both language files. SkinFolder points the resource manager at the program's own
 * skin folder, and DebugCapture collects debug texts. MainStandIn registers with the process-wide
 * skin observer and repaints its "root" whenever a change is broadcast to it. SkinFixture opens
 * the popup against that window with an ini file in a temporary folder. The modal-window tests
 * queue their clicks on a Driver before the blocking Show call, so the clicks run inside that
 * call's own event loop.
 */
#include "app/AboutWnd.h"
#include "app/IniFile.h"
#include "app/MsgProgressWnd.h"
#include "app/MsgWnd.h"
#include "app/ProgramVersion.h"
#include "app/SkinChanged.h"
#include "app/SkinFrame.h"
#include "app/WindowDpi.h"
#include "platform/DebugSink.h"
#include "ui/Controls.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using namespace quorix::test;
using quorix::testing::TempFolder;

namespace {

// True whenever stat succeeds, whatever kind of entry the path names; the skin tests use it to
// tell whether main.ini was written at all.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The program's own skin folder, reset afterwards.
struct SkinFolder {
    // The trailing slash matters because the tests join relative skin paths straight onto it; the
    // destructor's Reset keeps this folder from leaking into later tests.
    SkinFolder() { CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/"); }
    ~SkinFolder() { CResourceManager::GetInstance().Reset(); }
};

// Every debug text while it lives.
struct DebugCapture {
    std::vector<std::string> texts;
    DebugCapture() {
        // The lambda holds this, so the capture has to be cleared before the object goes, which
        // the destructor does.
        DebugSink::Instance().SetCapture([this](std::string_view t) { texts.emplace_back(t); });
    }
    ~DebugCapture() { DebugSink::Instance().SetCapture(nullptr); }
    // Matches a whole captured text exactly, not a part of one.
    bool Saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

// A stand-in main window: a "root" to paint and the skin button to anchor to.
const char* kMainXml = R"(<Window size="800,572">
  <VerticalLayout name="root" bkcolor="#FF15171C">
    <HorizontalLayout height="40" inset="0,0,100,0">
      <Control/>
      <Button name="skinbtn" width="30" height="30" padding="0,5,0,5"/>
    </HorizontalLayout>
    <Control/>
  </VerticalLayout>
</Window>)";

class MainStandIn : public PlainWindow, public SkinChangedReceiver {
public:
    MainStandIn() : PlainWindow(kMainXml) {
        EXPECT_TRUE(Create(kNoWindow, "main", ui_style::kVisible, 100, 80));
        // The registration lasts until ResetSkinChangedObserver empties the observer, which the
        // tests call before this window is destroyed.
        GetSkinChangedObserver().AddReceiver(this);
    }
    ~MainStandIn() override { DestroyWindow(); }
    // Records the parameter first, so tests can count broadcasts even when applying one changes
    // nothing.
    int Receive(SkinChangedParam param) override {
        received.push_back(param);
        ApplySkinChanged(GetPaintManager(), param);
        return 0;
    }
    CControlUI* Root() { return FindControl("root"); }
    std::vector<SkinChangedParam> received;
};

// Members are built in declaration order: the skin folder is set before main loads its XML, and
// dir exists before ini reads its path. They are destroyed in reverse, so the window goes before
// the skin folder is reset.
struct SkinFixture : ::testing::Test {
    SkinFolder skin;
    TempFolder dir;
    MainStandIn main;
    std::string ini = dir.Path() + "main.ini";
    CSkinFrame* frame = nullptr;
    WindowHandle frameHandle = kNoWindow;

    void SetUp() override {
        frame = CSkinFrame::Open(main, main.FindControl("skinbtn"), ini);
        ASSERT_NE(frame, nullptr);
        // Later checks use the handle, not the pointer, because several tests close the popup and
        // then ask only whether its window still exists.
        frameHandle = frame->GetHWND();
    }
    void TearDown() override {
        // Some tests have already closed the popup by picking a custom picture or by focus loss,
        // so the close is sent only if it is still open.
        if (IsWindow(frameHandle)) SendMessage(frameHandle, ui_msg::kClose);
        ProcessUntil([&] { return !IsWindow(frameHandle); });
        // Dialog hooks capture a test's locals by reference, so the hook is cleared before those
        // locals go out of scope.
        SetSkinFileDialog(nullptr);
        ResetSkinChangedObserver();
    }
    // The index picks among same-named controls in tree order; asking past the last one fails the
    // test instead of clicking null.
    void ClickIn(const std::string& name, size_t index = 0) {
        auto all = AllNamed(*frame, name);
        ASSERT_GT(all.size(), index) << name;
        Click(all[index]);
    }
};

}  // namespace

// --- the broadcast ---

TEST(SkinChanged, ReceiversGetTheirOwnCopyInRegistrationOrder) {
    struct Recorder : SkinChangedReceiver {
        Recorder(std::vector<std::string>& log, std::string id) : log(log), id(std::move(id)) {}
        int Receive(SkinChangedParam p) override {
            log.push_back(id + ":" + p.bgimage);
            p.bgimage = "changed";  // a copy: the next receiver does not see it
            return 0;
        }
        std::vector<std::string>& log;
        std::string id;
    };
    std::vector<std::string> log;
    SkinChangedObserver observer;
    // A broadcast with no receivers runs nothing.
    observer.Broadcast({false, 0, "nobody"});  // no receivers: nothing happens
    Recorder a(log, "a");
    auto b = std::make_unique<Recorder>(log, "b");
    Recorder c(log, "c");
    observer.AddReceiver(&a);
    observer.AddReceiver(b.get());
    observer.AddReceiver(&c);
    // The log below has three entries, not four, so adding a receiver twice leaves it registered
    // once.
    observer.AddReceiver(&a);  // once only
    observer.Broadcast({false, 0, "x.png"});
    EXPECT_EQ(log, (std::vector<std::string>{"a:x.png", "b:x.png", "c:x.png"}));
    // A destroyed receiver has left.
    b.reset();
    log.clear();
    observer.Broadcast({false, 0, "y.png"});
    EXPECT_EQ(log, (std::vector<std::string>{"a:y.png", "c:y.png"}));
    EXPECT_EQ(observer.ReceiverCount(), 2u);
}

TEST(SkinChanged, TheProcessObserverResets) {
    struct Counter : SkinChangedReceiver {
        int n = 0;
        int Receive(SkinChangedParam) override { return ++n; }
    } counter;
    GetSkinChangedObserver().AddReceiver(&counter);
    // The counter sees only the first broadcast: the reset empties the process observer, so the
    // second reaches nobody.
    GetSkinChangedObserver().Broadcast({true, 0xFF102030, {}});
    ResetSkinChangedObserver();
    GetSkinChangedObserver().Broadcast({true, 0xFF102030, {}});
    EXPECT_EQ(counter.n, 1);
    EXPECT_EQ(GetSkinChangedObserver().ReceiverCount(), 0u);
}

TEST(SkinChanged, ApplyingNeedsARoot) {
    PlainWindow window(R"(<Window size="50,50"><VerticalLayout name="other"/></Window>)");
    ASSERT_TRUE(window.Create(kNoWindow, "no root", 0));
    // Without a control named "root" the change is refused, and the other layout keeps its zero
    // colour.
    EXPECT_FALSE(ApplySkinChanged(window.GetPaintManager(), {true, 0xFF112233, {}}));
    EXPECT_EQ(window.FindControl("other")->GetBkColor(), 0u);
    window.DestroyWindow();
}

// --- the skin window ---

TEST_F(SkinFixture, OpensAsAPopupUnderItsAnchor) {
    EXPECT_EQ(frame->GetWindowClassName(), "UISkinFrame");
    EXPECT_TRUE(frame->IsWindowVisible());
    // The anchor's bottom-right corner in screen terms, less the window's width.
    UiRect owner = main.GetWindowRect();
    UiRect anchor = main.FindControl("skinbtn")->GetPos();  // its bar starts at the window's origin
    UiRect rc = frame->GetWindowRect();
    EXPECT_EQ(rc.Width(), 268);
    EXPECT_EQ(rc.Height(), 236);
    // For example, an owner at x 100 with an anchor whose right edge is at 700 puts the popup's
    // left at 100 + 700 - 268 = 532, right-aligned under the button.
    EXPECT_EQ(rc.left, owner.left + anchor.right - rc.Width());
    EXPECT_EQ(rc.top, owner.top + anchor.bottom);
}

TEST_F(SkinFixture, TabsSwitchPages) {
    auto* tab = dynamic_cast<CTabLayoutUI*>(frame->FindControl("skin_tab"));
    ASSERT_NE(tab, nullptr);
    ClickIn("skin_color");
    // The colour page is tab 1 and the picture page tab 0.
    EXPECT_EQ(tab->GetCurSel(), 1);
    ClickIn("skin_image");
    EXPECT_EQ(tab->GetCurSel(), 0);
}

TEST_F(SkinFixture, AColourThenResetGivesTheDefaultPicture) {
    auto swatches = AllNamed(*frame, "skin_color_btn");
    ASSERT_GE(swatches.size(), 2u);
    // Read before the click, so the root can be compared with the exact swatch colour.
    UiColor colour = swatches[1]->GetBkColor();
    Click(swatches[1]);
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_TRUE(main.received[0].bColor);
    EXPECT_EQ(main.Root()->GetBkColor(), colour);
    EXPECT_EQ(main.Root()->GetBkImage(), "");
    EXPECT_FALSE(Exists(ini));  // colours are not remembered

    // Reset clears the colour to zero, restores the default picture and writes it with FLAGS 0,
    // while a chosen picture is written with FLAGS 1.
    ClickIn("skin_reset");
    EXPECT_EQ(main.Root()->GetBkColor(), 0u);
    EXPECT_EQ(main.Root()->GetBkImage(), "common/background.png");
    EXPECT_EQ(ReadIniValue(ini, "SKINIMAGE", "FLAGS"), "0");
    EXPECT_EQ(ReadIniValue(ini, "SKINIMAGE", "IMAGE"), "common/background.png");
}

TEST_F(SkinFixture, APictureIsShownAndRemembered) {
    auto thumbs = AllNamed(*frame, "skin_image_btn");
    ASSERT_GE(thumbs.size(), 3u);
    // Each thumbnail carries its picture path as user data; that path is what reaches the root and
    // the ini.
    std::string image = thumbs[2]->GetUserData();
    ASSERT_FALSE(image.empty());
    // Every thumbnail names a picture that exists.
    for (CControlUI* t : thumbs)
        EXPECT_TRUE(Exists(CResourceManager::GetInstance().ResolvePath(t->GetUserData()))) << t->GetUserData();
    Click(thumbs[2]);
    EXPECT_EQ(main.Root()->GetBkImage(), image);
    EXPECT_EQ(main.Root()->GetBkColor(), 0u);
    EXPECT_EQ(ReadIniValue(ini, "SKINIMAGE", "FLAGS"), "1");
    EXPECT_EQ(ReadIniValue(ini, "SKINIMAGE", "IMAGE"), image);
}

TEST_F(SkinFixture, ACancelledCustomPictureChangesNothing) {
    int asked = 0;
    WindowHandle owner = kNoWindow;
    SetSkinFileDialog([&](WindowHandle o) -> std::optional<std::string> {
        ++asked;
        owner = o;
        return std::nullopt;
    });
    UiColor before = main.Root()->GetBkColor();
    ClickIn("skin_Custom");
    // The dialog and the popup's closing happen only as the event loop runs, so the test pumps it;
    // the dialog is asked exactly once, owned by the main window rather than the popup.
    ASSERT_TRUE(ProcessUntil([&] { return asked == 1 && !IsWindow(frameHandle); }));
    EXPECT_EQ(owner, main.GetHWND());
    EXPECT_TRUE(main.received.empty());
    EXPECT_EQ(main.Root()->GetBkColor(), before);
    EXPECT_EQ(main.Root()->GetBkImage(), "");
    EXPECT_FALSE(Exists(ini));
}

TEST_F(SkinFixture, AChosenCustomPictureIsShownButNotRemembered) {
    SetSkinFileDialog([](WindowHandle) -> std::optional<std::string> { return "/home/user/pictures/me.png"; });
    ClickIn("skin_Custom");
    // The broadcast arrives through the event loop, so the test waits for it; a custom path is
    // applied but never written to the ini.
    ASSERT_TRUE(ProcessUntil([&] { return !main.received.empty(); }));
    EXPECT_EQ(main.Root()->GetBkImage(), "/home/user/pictures/me.png");
    EXPECT_FALSE(Exists(ini));
}

TEST_F(SkinFixture, LosingTheFocusClosesIt) {
    // Focus loss is posted, not sent, so the popup closes only once the loop handles it.
    PostMessage(frameHandle, kKillFocusMsg);
    EXPECT_TRUE(ProcessUntil([&] { return !IsWindow(frameHandle); }));
}

TEST(SkinFrame, AtMostOneIsOpen) {
    SkinFolder skin;
    MainStandIn main;
    TempFolder dir;
    CSkinFrame* first = CSkinFrame::Open(main, main.FindControl("skinbtn"), dir.Path() + "main.ini");
    ASSERT_NE(first, nullptr);
    WindowHandle firstHandle = first->GetHWND();
    // A second Open closes the popup already open and returns a new one; CloseOpen then closes
    // whichever is current.
    CSkinFrame* second = CSkinFrame::Open(main, main.FindControl("skinbtn"), dir.Path() + "main.ini");
    ASSERT_NE(second, nullptr);
    WindowHandle secondHandle = second->GetHWND();
    EXPECT_FALSE(IsWindow(firstHandle));
    EXPECT_TRUE(IsWindow(secondHandle));
    CSkinFrame::CloseOpen();
    EXPECT_FALSE(IsWindow(secondHandle));
    CSkinFrame::CloseOpen();  // nothing open: nothing happens
}

TEST(SkinFrame, AnUnwritableIniChangesOnlyTheFile) {
    SkinFolder skin;
    MainStandIn main;
    // The ini's directory does not exist, yet Open still succeeds and reset still repaints the
    // main window; only the write is lost.
    CSkinFrame* frame = CSkinFrame::Open(main, main.FindControl("skinbtn"), "/nonexistent-dir/sub/main.ini");
    ASSERT_NE(frame, nullptr);
    WindowHandle handle = frame->GetHWND();
    Click(AllNamed(*frame, "skin_reset")[0]);
    EXPECT_EQ(main.Root()->GetBkImage(), "common/background.png");
    // Without the fixture, the test closes the popup and resets the observer itself.
    SendMessage(handle, ui_msg::kClose);
    ProcessUntil([&] { return !IsWindow(handle); });
    ResetSkinChangedObserver();
}

// --- main.ini ---

TEST(IniFile, SetsKeysAndKeepsTheRest) {
    TempFolder dir;
    std::string path = dir.Path() + "main.ini";
    // The existing section is lower-case and holds extra keys, so the write must find it under
    // "SKINIMAGE" and keep KEEP and the other section untouched.
    std::ofstream(path) << "[OTHER]\nA=1\n[skinimage]\nFLAGS=1\nKEEP=yes\nIMAGE=old.png\n";
    ASSERT_TRUE(WriteIniValues(path, "SKINIMAGE", {{"FLAGS", "0"}, {"IMAGE", "new\n[X]"}}));
    EXPECT_EQ(ReadIniValue(path, "OTHER", "A"), "1");
    EXPECT_EQ(ReadIniValue(path, "SKINIMAGE", "FLAGS"), "0");
    EXPECT_EQ(ReadIniValue(path, "SKINIMAGE", "KEEP"), "yes");
    // The newline in the written value comes back as a space, so a value cannot start a section of
    // its own.
    EXPECT_EQ(ReadIniValue(path, "SKINIMAGE", "IMAGE"), "new [X]");  // one value, one line
    // A new file gets the section.
    std::string fresh = dir.Path() + "fresh.ini";
    ASSERT_TRUE(WriteIniValues(fresh, "SKINIMAGE", {{"FLAGS", "1"}}));
    EXPECT_EQ(ReadIniValue(fresh, "SKINIMAGE", "FLAGS"), "1");
    // A file in a missing directory cannot be created, and the write reports false.
    EXPECT_FALSE(WriteIniValues(dir.Path() + "missing/x.ini", "S", {{"K", "V"}}));
}

// --- DPI ---

TEST(WindowDpi, OnlyTheListedValuesAreAccepted) {
    struct Case {
        int dpi, expected;
    } cases[] = {{48, 48}, {72, 72}, {96, 96}, {120, 120}, {144, 144}, {168, 168}, {192, 192},
                 {0, 96}, {-96, 96}, {100, 96}, {97, 96}, {240, 96}};
    for (const auto& c : cases) {
        // A new capture for each case, so Saw reflects only this call's text, which is logged only
        // when the value was replaced.
        DebugCapture capture;
        EXPECT_EQ(AcceptedWindowDpi(c.dpi, "MSG_WND DPI SET ERROR"), c.expected) << c.dpi;
        EXPECT_EQ(capture.Saw("MSG_WND DPI SET ERROR"), c.dpi != c.expected) << c.dpi;
    }
}

TEST(WindowDpi, MessageAndProgressWindowsUseTheRule) {
    SkinFolder skin;
    {
        CMsgWnd msg;
        ASSERT_TRUE(msg.Create(kNoWindow, "msgwnd", 0));
        DebugCapture capture;
        msg.SetDPI(144);
        EXPECT_EQ(msg.GetPaintManager().GetDPI(), 144);
        EXPECT_FALSE(capture.Saw("MSG_WND DPI SET ERROR"));
        // 100 is not listed, so the message window takes 96 and logs the error text.
        msg.SetDPI(100);
        EXPECT_EQ(msg.GetPaintManager().GetDPI(), 96);
        EXPECT_TRUE(capture.Saw("MSG_WND DPI SET ERROR"));
        msg.DestroyWindow();
    }
    auto* progress = new CMsgProgressWnd;
    ASSERT_TRUE(progress->Create(kNoWindow, "msgprogresswnd", 0));
    DebugCapture capture;
    // 1 is not listed either, so the progress window falls back to 96 as well.
    progress->SetDPI(1);
    EXPECT_EQ(progress->GetPaintManager().GetDPI(), 96);
    EXPECT_TRUE(capture.Saw("MSG_WND DPI SET ERROR"));  // the sink drops the text's own newline
    progress->DestroyWindow();  // deletes itself
}

TEST(WindowDpi, AMoveToAnotherScreenTakesTheSuggestedPlace) {
    SkinFolder skin;
    UiRect suggested{40, 30, 40 + 475, 30 + 250};
    CMsgWnd msg;
    ASSERT_TRUE(msg.Create(kNoWindow, "msgwnd", ui_style::kVisible));
    // The message window gets 120 in both 16-bit halves of the parameter, while the progress
    // window below gets 144 in the low half only and still takes 144.
    SendMessage(msg.GetHWND(), kDpiChangedMsg, (120 << 16) | 120, reinterpret_cast<LParam>(&suggested));
    EXPECT_EQ(msg.GetPaintManager().GetDPI(), 120);
    EXPECT_EQ(msg.GetWindowRect(), suggested);
    msg.DestroyWindow();

    auto* progress = new CMsgProgressWnd;
    ASSERT_TRUE(progress->Create(kNoWindow, "msgprogresswnd", ui_style::kVisible));
    SendMessage(progress->GetHWND(), kDpiChangedMsg, 144, reinterpret_cast<LParam>(&suggested));
    EXPECT_EQ(progress->GetPaintManager().GetDPI(), 144);
    UiRect placed = progress->GetWindowRect();
    // The progress window keeps the suggested top and width but is shifted 200 to the right of the
    // suggested left.
    EXPECT_EQ(placed.left, suggested.left + 200);  // the progress window sits to the right
    EXPECT_EQ(placed.top, suggested.top);
    EXPECT_EQ(placed.Width(), suggested.Width());
    progress->DestroyWindow();
    // Every window's DPI is set back to 96 so later tests start from the usual value.
    CPaintManagerUI::SetAllDPI(96);  // the progress window changed every window's DPI
}

// --- the message window ---

TEST(MsgWnd, OneButtonConfirmsWithOneAndCloseGivesZero) {
    SkinFolder skin;
    // The driver must exist before ShowMessageBox blocks, because its queued action is what clicks
    // inside the modal loop.
    Driver driver;
    struct Seen {
        bool confirmVisible = false, cancelVisible = true;
        std::string text, title;
    } seen;
    // The window is found through its "MessageText" control, since ShowMessageBox gives no handle
    // while it runs.
    auto look = [&] {
        CPaintManagerUI* pm = ManagerWith("MessageText");
        ASSERT_NE(pm, nullptr);
        seen.confirmVisible = pm->FindControl("confirm_btn")->IsVisible();
        seen.cancelVisible = pm->FindControl("cancel_btn")->IsVisible();
        seen.text = pm->FindControl("MessageText")->GetText();
        seen.title = pm->FindControl("MessageTitle")->GetText();
    };
    driver.Later([&] {
        look();
        Click(ManagerWith("MessageText")->FindControl("confirm_btn"));
    });
    // With the two-button flag false, only confirm shows, and confirming returns 1.
    EXPECT_EQ(ShowMessageBox(kNoWindow, std::string("A title"), "Hello there", 96, false, 0), 1);
    EXPECT_TRUE(seen.confirmVisible);
    EXPECT_FALSE(seen.cancelVisible);
    EXPECT_EQ(seen.text, "Hello there");
    EXPECT_EQ(seen.title, "A title");

    driver.Later([&] { Click(ManagerWith("MessageText")->FindControl("closebtn")); });
    // With no title and the close button pressed, the result is 0.
    EXPECT_EQ(ShowMessageBox(kNoWindow, std::nullopt, "Again", 96, false, 0), 0);
}

TEST(MsgWnd, TwoButtonsAndKeys) {
    SkinFolder skin;
    // The language is loaded so that "msg_cancel_text" resolves to the key's text and the missing
    // title takes the language's.
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/shell.xml"));
    Driver driver;
    bool cancelVisible = false;
    std::string text, title;
    driver.Later([&] {
        CPaintManagerUI* pm = ManagerWith("MessageText");
        cancelVisible = pm->FindControl("cancel_btn")->IsVisible();
        text = pm->FindControl("MessageText")->GetText();
        title = pm->FindControl("MessageTitle")->GetText();
        Click(pm->FindControl("cancel_btn"));
    });
    EXPECT_EQ(ShowMessageBox(kNoWindow, std::nullopt, "msg_cancel_text", 96, true, 1), 0);
    EXPECT_TRUE(cancelVisible);
    EXPECT_EQ(text, "Cancel");        // the key's text
    EXPECT_EQ(title, "Notice");       // no title given: the description's
    // Closing by the window frame counts as no.
    driver.Later([&] { PostMessage(ManagerWith("MessageText")->GetWindow(), ui_msg::kClose); });
    // An empty text still opens the window, and the posted close ends it with 0.
    EXPECT_EQ(ShowMessageBox(kNoWindow, std::nullopt, "", 96, true, 1), 0);
}

// --- the progress window ---

TEST(MsgProgressWnd, ShowsThePercentageAndClosesWhenFinished) {
    SkinFolder skin;
    // The progress window handle is kept process-wide, so it is cleared first to let the checks
    // see only this test's window.
    ResetProgressWindow();
    Driver driver;
    WindowHandle during = kNoWindow;
    std::string value;
    int progressValue = -1;
    bool sepVisible = true, cancelVisible = true;
    // Reads the status text, the bar's value and the two buttons' visibility, then posts a
    // progress message with 1 as its first value; after this, ShowProgressWindow returns false and
    // the window is gone.
    std::function<void()> look = [&] {
        CPaintManagerUI* pm = ManagerWith("updating_status_value");
        value = pm->FindControl("updating_status_value")->GetText();
        progressValue = dynamic_cast<CProgressUI*>(pm->FindControl("updating_status_progress"))->GetValue();
        sepVisible = pm->FindControl("sep_btn")->IsVisible();
        cancelVisible = pm->FindControl("cancel_btn")->IsVisible();
        PostMessage(during, kProgressMsg, 1, 0);
    };
    driver.Later([&] {
        during = GetProgressWindow();
        // The first value 0 carries the percentage in the second; 37 shows as "37%" on the text
        // and 37 on the bar.
        PostMessage(during, kProgressMsg, 0, 37);
        // Later posts its own message after the progress message, so look reads the window only
        // once 37 has been applied.
        driver.Later(look);  // after the progress message
    });
    EXPECT_FALSE(ShowProgressWindow(kNoWindow, "progress_title_text", 96, true, 0));
    EXPECT_NE(during, kNoWindow);
    EXPECT_EQ(value, "37%");
    EXPECT_EQ(progressValue, 37);
    EXPECT_FALSE(sepVisible);
    EXPECT_FALSE(cancelVisible);
    // When ShowProgressWindow returns, the process-wide handle is cleared and the window
    // destroyed.
    EXPECT_EQ(GetProgressWindow(), kNoWindow);
    EXPECT_FALSE(IsWindow(during));
}

TEST(MsgProgressWnd, ConfirmGivesTrueAndCancelFalse) {
    SkinFolder skin;
    Driver driver;
    struct Case {
        const char* button;
        bool expected;
    } cases[] = {{"confirm_btn", true}, {"cancel_btn", false}, {"closebtn", false}};
    for (const auto& c : cases) {
        bool cancelVisible = false;
        driver.Later([&] {
            CPaintManagerUI* pm = ManagerWith("updating_status_value");
            cancelVisible = pm->FindControl("cancel_btn")->IsVisible();
            Click(pm->FindControl(c.button));
        });
        EXPECT_EQ(ShowProgressWindow(kNoWindow, "", 96, false, 1), c.expected) << c.button;
        EXPECT_TRUE(cancelVisible);
    }
    // A message for a progress window that is gone is dropped.
    EXPECT_FALSE(PostMessage(GetProgressWindow(), kProgressMsg, 0, 5));
}

// --- the about window ---

TEST(AboutWnd, ShowsTheVersionAfterTheResolvedLabel) {
    SkinFolder skin;
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/shell.xml"));
    Driver driver;
    WindowHandle open = kNoWindow;
    std::string label;
    int second = 0;
    driver.Later([&] {
        CPaintManagerUI* pm = ManagerWith("software_ver_label");
        label = pm->FindControl("software_ver_label")->GetText();
        // Already open: a second request does nothing.
        WindowHandle parentless = kNoWindow;
        // A second request while the window is open returns -1 and opens nothing.
        second = ShowAboutWindow(parentless, open);
        // The language-changed message is handled while the window is open and returns 0.
        EXPECT_EQ(SendMessage(pm->GetWindow(), kLanguageChangedMsg), 0);
        Click(pm->FindControl("closebtn"));
    });
    // The close click ends the modal call with 0, and the handle kept in open is cleared again.
    EXPECT_EQ(ShowAboutWindow(kNoWindow, open), 0);
    EXPECT_EQ(label, "Software version: " + std::string(kProgramVersionText));
    EXPECT_EQ(second, -1);
    EXPECT_EQ(open, kNoWindow);
}

TEST(AboutWnd, MaximiseAndRestoreSwapTheirButtons) {
    SkinFolder skin;
    CAboutWnd about;
    ASSERT_TRUE(about.Create(kNoWindow, "AboutWnd", ui_style::kVisible));
    CControlUI* maxBtn = about.FindControl("maxbtn");
    CControlUI* restoreBtn = about.FindControl("restorebtn");
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    // Maximising hides the maximise button and shows restore; restoring swaps them back.
    Click(maxBtn);
    EXPECT_FALSE(maxBtn->IsVisible());
    EXPECT_TRUE(restoreBtn->IsVisible());
    Click(restoreBtn);
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    about.DestroyWindow();
}

// --- language files ---

TEST(ShellLanguage, EveryKeyOfTheShellWindowsHasEnglishAndChineseText) {
    SkinFolder skin;
    std::vector<std::string> keys = {"software_rev_text"};
    for (const char* file : {"skin.xml", "msgwnd.xml", "MsgProgressWnd.xml", "AboutWnd.xml"}) {
        std::ifstream in(CResourceManager::GetInstance().ResolvePath(file));
        ASSERT_TRUE(in) << file;
        std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Every occurrence of ` text="` is scanned; begin skips its seven characters, and the
        // search resumes one past the match so none is skipped.
        for (size_t at = xml.find(" text=\""); at != std::string::npos; at = xml.find(" text=\"", at + 1)) {
            size_t begin = at + 7, end = xml.find('"', begin);
            std::string text = xml.substr(begin, end - begin);
            // Only values ending in "_text" and longer than that suffix are taken as language
            // keys; literal texts are left out.
            if (text.size() > 5 && text.ends_with("_text")) keys.push_back(text);
        }
    }
    // More than ten keys shows the scan really found the files' keys, rather than passing on an
    // empty list.
    ASSERT_GT(keys.size(), 10u);
    for (const char* language : {"lang/en/shell.xml", "lang/cn/shell.xml"}) {
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(language)) << language;
        for (const std::string& key : keys) EXPECT_TRUE(CResourceManager::GetInstance().HasKey(key)) << language << " " << key;
    }
}
