/*
 * Drives the toolkit end to end: windows are built from inline XML, Qt input is simulated on the
 * widgets behind controls, and assertions check the control tree, layout, selection and the
 * notifications the recording window collected. Built wraps creation and teardown and waits for
 * the root's windowinit, so each test starts from a complete tree. Further tests cover timers,
 * language reloading, modal loops, cross-thread sends and the dialog builder.
 */
#include "UiTestSupport.h"

#include "ui/Container.h"
#include "ui/Controls.h"
#include "ui/ControlFactory.h"
#include "ui/List.h"
#include "ui/ResourceManager.h"
#include "ui/qt/Peer.h"

#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace quorix;
using quorix::test::ProcessUntil;
using quorix::test::RecordingWindow;

namespace {

// The closebtn takes the primary style, the three options share one group, the tab layout names
// page 1 before its pages exist, the edit allows 8 characters, and the caption's text is the key
// the language test resolves.
const char* kWindowXml = R"(<Window size="400,300" caption="0,0,0,30">
  <Style name="primary" bkcolor="#FF2F5FD0" textcolor="#FFFFFFFF" height="30"/>
  <VerticalLayout name="root" bkcolor="#FF15171C">
    <HorizontalLayout name="title" height="30">
      <Label name="caption" text="hello_key"/>
      <Button name="closebtn" width="30" style="primary"/>
    </HorizontalLayout>
    <HorizontalLayout name="tabs" height="30">
      <Option name="tab_a" group="tabs" selected="true" text="A"/>
      <Option name="tab_b" group="tabs" text="B"/>
      <Option name="tab_c" group="tabs" text="C"/>
      <CheckBox name="check" width="60"/>
    </HorizontalLayout>
    <TabLayout name="pages" selectedid="1">
      <VerticalLayout name="page_0"><Label name="deep" text="x"/></VerticalLayout>
      <VerticalLayout name="page_1">
        <Slider name="slider" min="0" max="100" value="20" height="20"/>
        <Edit name="edit" height="24" maxchar="8"/>
        <Combo name="combo" height="24">
          <ListLabelElement text="one"/><ListLabelElement text="two"/>
        </Combo>
        <List name="list" height="90">
          <ListLabelElement name="item_0" text="first" height="24"/>
          <ListLabelElement name="item_1" text="second" height="24"/>
        </List>
        <ColorPalette name="palette" height="40"/>
      </VerticalLayout>
    </TabLayout>
  </VerticalLayout>
</Window>)";

QWidget* WidgetOf(CControlUI* c) { return c && c->Peer() ? c->Peer()->widget.data() : nullptr; }

struct Built {
    RecordingWindow* window;
    // Create alone is not enough: windowinit arrives through the event loop, so the constructor
    // pumps events until the root reports it.
    explicit Built(const char* xml = kWindowXml) : window(new RecordingWindow(xml)) {
        EXPECT_TRUE(window->Create(kNoWindow, "test window", ui_style::kVisible));
        EXPECT_TRUE(ProcessUntil([&] { return window->Saw("windowinit", "root"); }));
    }
    ~Built() {
        window->DestroyWindow();
        delete window;
    }
    template <class T> T* Find(const char* name) { return dynamic_cast<T*>(window->FindControl(name)); }
};

}  // namespace

TEST(Window, BuildsTreeFindsControlsAndAppliesStyles) {
    Built b;
    auto* root = b.window->FindControl("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetClass(), "VerticalLayout");
    EXPECT_NE(b.Find<CLabelUI>("deep"), nullptr);
    EXPECT_EQ(b.window->FindControl("nothing"), nullptr);
    // Searching below a container finds only what is inside it.
    auto* pages = b.window->FindControl("pages");
    EXPECT_NE(CPaintManagerUI::FindSubControlByName(pages, "slider"), nullptr);
    EXPECT_EQ(CPaintManagerUI::FindSubControlByName(pages, "closebtn"), nullptr);
    // The named style applies, then the element's own attributes.
    auto* close = b.Find<CButtonUI>("closebtn");
    EXPECT_EQ(close->GetBkColor(), 0xFF2F5FD0u);
    EXPECT_EQ(close->GetFixedWidth(), 30);
    // Layout: the 30-pixel button sits at the right end of the 400-pixel title bar.
    EXPECT_EQ(close->GetPos(), (UiRect{370, 0, 400, 30}));
}

TEST(Window, OptionGroupSelectsOneAndNotifiesOnlyTheNewOne) {
    Built b;
    auto* a = b.Find<COptionUI>("tab_a");
    auto* bb = b.Find<COptionUI>("tab_b");
    auto* c = b.Find<COptionUI>("tab_c");
    EXPECT_TRUE(a->IsSelected());
    // Cleared so the checks below see only this click, not the notifications from building the
    // window.
    b.window->seen.clear();
    QTest::mouseClick(WidgetOf(bb), Qt::LeftButton);
    EXPECT_TRUE(bb->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    EXPECT_TRUE(b.window->Saw("click", "tab_b"));
    // Exactly one selectchanged: tab_a loses its selection without a notification of its own.
    EXPECT_EQ(b.window->Count("selectchanged"), 1);
    EXPECT_TRUE(b.window->Saw("selectchanged", "tab_b"));
    // Clicking the selected member of a group keeps it selected.
    b.window->seen.clear();
    QTest::mouseClick(WidgetOf(bb), Qt::LeftButton);
    EXPECT_TRUE(bb->IsSelected());
    EXPECT_EQ(b.window->Count("selectchanged"), 0);
    // Without a group every change notifies; quiet selection does not.
    auto* check = b.Find<CCheckBoxUI>("check");
    QTest::mouseClick(WidgetOf(check), Qt::LeftButton);
    QTest::mouseClick(WidgetOf(check), Qt::LeftButton);
    // The second tab click added none, so the two toggling clicks on the check box account for the
    // count of 2.
    EXPECT_EQ(b.window->Count("selectchanged"), 2);
    check->SetCheck(true, false);
    EXPECT_EQ(b.window->Count("selectchanged"), 2);
}

TEST(Window, TabLayoutShowsOnlyTheSelectedPage) {
    Built b;
    auto* pages = b.Find<CTabLayoutUI>("pages");
    EXPECT_EQ(pages->GetCurSel(), 1);  // selectedid given before the pages existed
    EXPECT_FALSE(b.window->FindControl("page_0")->IsVisible());
    EXPECT_TRUE(b.window->FindControl("page_1")->IsVisible());
    EXPECT_TRUE(pages->SelectItem(0));
    EXPECT_TRUE(b.window->FindControl("page_0")->IsVisible());
    EXPECT_FALSE(b.window->FindControl("page_1")->IsVisible());
    // Hiding the page hides its Qt widget too, not just the control's flag.
    EXPECT_FALSE(WidgetOf(b.window->FindControl("page_1"))->isVisible());
    EXPECT_FALSE(pages->SelectItem(5));
    EXPECT_EQ(pages->GetCurSel(), 0);
}

TEST(Window, NotificationsArriveWithTheirSender) {
    Built b;
    // Button: click and double click.
    QTest::mouseClick(WidgetOf(b.window->FindControl("closebtn")), Qt::LeftButton);
    QTest::mouseDClick(WidgetOf(b.window->FindControl("closebtn")), Qt::LeftButton);
    EXPECT_TRUE(b.window->Saw("click", "closebtn"));
    EXPECT_TRUE(b.window->Saw("dbclick", "closebtn"));

    // Slider: moving sends movevaluechanged, letting go sends valuechanged.
    auto* slider = b.Find<CSliderUI>("slider");
    auto* qs = static_cast<QSlider*>(WidgetOf(slider));
    // Holding the slider down makes the following moves count as dragging, so only
    // movevaluechanged may appear until it is released.
    qs->setSliderDown(true);
    qs->triggerAction(QAbstractSlider::SliderPageStepAdd);  // moves while held: not a release
    // Position 55 is set directly; the page step before it only has to produce a move while the
    // slider is held.
    qs->setSliderPosition(55);
    EXPECT_TRUE(b.window->Saw("movevaluechanged", "slider"));
    EXPECT_FALSE(b.window->Saw("valuechanged", "slider"));
    qs->setSliderDown(false);
    EXPECT_TRUE(b.window->Saw("valuechanged", "slider"));
    EXPECT_EQ(slider->GetValue(), 55);

    // Edit: focus, typing, return, losing focus; maxchar holds.
    auto* edit = b.Find<CEditUI>("edit");
    QWidget* qe = WidgetOf(edit);
    // Qt delivers focus events only to an active window, so the window is activated first;
    // setfocus then arrives through the event loop, hence the wait.
    qe->activateWindow();
    qe->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return b.window->Saw("setfocus", "edit"); }));
    QTest::keyClicks(qe, "abcdefghijk");
    EXPECT_TRUE(b.window->Saw("textchanged", "edit"));
    // Eleven characters were typed; maxchar="8" keeps the first eight.
    EXPECT_EQ(edit->GetText(), "abcdefgh");
    QTest::keyClick(qe, Qt::Key_Return);
    EXPECT_TRUE(b.window->Saw("return", "edit"));
    WidgetOf(slider)->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return b.window->Saw("killfocus", "edit"); }));

    // List: a click on an element sends itemclick (sender: element) and itemselect (sender: list).
    auto* list = b.Find<CListUI>("list");
    QTest::mouseClick(WidgetOf(b.window->FindControl("item_1")), Qt::LeftButton);
    EXPECT_TRUE(b.window->Saw("itemclick", "item_1"));
    EXPECT_TRUE(b.window->Saw("itemselect", "list"));
    EXPECT_EQ(list->GetCurSel(), 1);
    QTest::mouseDClick(WidgetOf(b.window->FindControl("item_0")), Qt::LeftButton);
    EXPECT_TRUE(b.window->Saw("itemactivate", "item_0"));

    // Combo: picking an entry selects it.
    auto* combo = b.Find<CComboUI>("combo");
    auto* qc = static_cast<QComboBox*>(WidgetOf(combo));
    ASSERT_EQ(qc->count(), 2);
    // Emitting the signal directly imitates a user's pick from the list without opening the popup.
    emit qc->activated(1);
    EXPECT_TRUE(b.window->Saw("itemselect", "combo"));
    EXPECT_EQ(combo->GetCurSel(), 1);
    // Selecting quietly sends nothing.
    size_t before = b.window->seen.size();
    combo->SelectItem(0, false, false);
    EXPECT_EQ(b.window->seen.size(), before);

    // Colour palette.
    QTest::mouseClick(WidgetOf(b.window->FindControl("palette")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.window->Saw("colorchanged", "palette"));
}

TEST(Window, TimerArrivesWithItsId) {
    Built b;
    auto* label = b.window->FindControl("caption");
    // Timer id 1005 with interval 5; the id must come back as the notification's wParam.
    b.window->GetPaintManager().SetTimer(label, 1005, 5);
    ASSERT_TRUE(ProcessUntil([&] { return b.window->Saw("timer", "caption"); }));
    WParam id = 0;
    // The timer can fire more than once before the wait ends, so the last recorded id is kept.
    for (auto& s : b.window->seen)
        if (s.type == "timer") id = s.wParam;
    EXPECT_EQ(id, 1005u);
    EXPECT_TRUE(b.window->GetPaintManager().KillTimer(label, 1005));
    // The second kill fails because the first already removed the timer.
    EXPECT_FALSE(b.window->GetPaintManager().KillTimer(label, 1005));
}

TEST(Window, LanguageSwitchResolvesKeyTextsAgain) {
    std::string dir = ::testing::TempDir();
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before they are loaded; TempDir's path ends with a separator, so names are appended
    // directly.
    std::ofstream(dir + "lan_a.xml") << R"(<Language><Include file="lan_part.xml"/></Language>)";
    std::ofstream(dir + "lan_part.xml") << R"(<Language><Text key="hello_key">Hello</Text></Language>)";
    std::ofstream(dir + "lan_b.xml") << R"(<Language><Text key="hello_key">你好</Text></Language>)";
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(dir);
    // lan_a has no text of its own; hello_key comes from the included lan_part.
    ASSERT_TRUE(res.LoadLanguage("lan_a.xml"));
    Built b;
    auto* caption = b.window->FindControl("caption");
    EXPECT_EQ(caption->GetText(), "Hello");
    EXPECT_EQ(caption->GetTextKey(), "hello_key");
    ASSERT_TRUE(res.LoadLanguage("lan_b.xml"));
    // ReloadText resolves the stored keys of the live controls again, now against lan_b.
    res.ReloadText();
    EXPECT_EQ(caption->GetText(), "你好");
    // A text that is not a key shows as written.
    EXPECT_EQ(b.window->FindControl("tab_a")->GetText(), "A");
    res.Reset();
}

TEST(Window, ShowModalReturnsTheCloseCode) {
    auto* w = new RecordingWindow(kWindowXml);
    ASSERT_TRUE(w->Create(kNoWindow, "modal", 0));
    // Installed after Create yet still in time for windowinit, which arrives only once events are
    // processed, here inside ShowModal's loop.
    w->onNotify = [w](TNotifyUI& msg) {
        if (msg.sType == "windowinit") w->Close(7);
    };
    // Close(7) ends the modal loop and its code becomes ShowModal's result; the native window is
    // gone by the time it returns.
    EXPECT_EQ(w->ShowModal(), 7);
    EXPECT_FALSE(IsWindow(w->GetHWND()));
    delete w;
}

TEST(Window, SendMessageFromAWorkerReturnsAfterTheUiThreadHandledIt) {
    Built b;
    std::atomic<bool> handledOnUi{false};
    std::thread::id uiThread = std::this_thread::get_id();
    // The hook replaces base handling, so every other custom message gets 0; only 0x0C12 is
    // answered, with twice wParam, and it records whether it ran on the UI thread.
    b.window->onMessage = [&](unsigned msg, WParam w, LParam, bool& handled) -> LResult {
        if (msg != 0x0C12) return 0;
        handled = true;
        handledOnUi = std::this_thread::get_id() == uiThread;
        return static_cast<LResult>(w * 2);
    };
    std::atomic<LResult> result{-1};
    WindowHandle hwnd = b.window->GetHWND();
    // The worker blocks until the UI thread handles its send, so the main thread must keep pumping
    // events here; joining first would wait forever.
    std::thread worker([&] { result = SendMessage(hwnd, 0x0C12, 21, 0); });
    ASSERT_TRUE(ProcessUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(handledOnUi.load());
    // On the UI thread a send is a direct call.
    EXPECT_EQ(SendMessage(hwnd, 0x0C12, 5, 0), 10);
}

TEST(Window, SendDuringTearDownDoesNotDeadlock) {
    auto* w = new RecordingWindow(kWindowXml);
    ASSERT_TRUE(w->Create(kNoWindow, "closing", 0));
    WindowHandle hwnd = w->GetHWND();
    std::atomic<bool> started{false};
    std::atomic<LResult> result{-1};
    std::thread worker;
    // The destroy handler waits for a worker that is blocked sending to this window.
    w->onMessage = [&](unsigned msg, WParam, LParam, bool&) -> LResult {
        // Joining here can only finish if destruction lets the worker's blocked send return.
        if (msg == ui_msg::kDestroy) worker.join();
        return 0;
    };
    worker = std::thread([&] {
        started = true;
        result = SendMessage(hwnd, 0x0C13, 1, 0);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the send be queued
    // The send queued by the worker must come back with 0 so the destroy handler's join can end.
    w->DestroyWindow();
    EXPECT_EQ(result.load(), 0);
    // Once destroyed, the handle rejects posts, and sends return 0 immediately instead of
    // blocking.
    EXPECT_FALSE(PostMessage(hwnd, 0x0C13));
    EXPECT_EQ(SendMessage(hwnd, 0x0C13), 0);
    delete w;
}

// Each case uses a fresh builder so an error message left by one case cannot satisfy the next.
TEST(DialogBuilder, RejectsBrokenDescriptions) {
    struct Case {
        const char* xml;
        const char* why;
    } cases[] = {
        {"<Window><VerticalLayout>", "malformed"},
        {"<Window><NoSuchControl/></Window>", "unknown class"},
        {"<Window><Label/><Label/></Window>", "two roots"},
        {"<Window><Include source=\"missing_file.xml\"/></Window>", "missing include"},
    };
    for (const auto& c : cases) {
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(c.xml), nullptr) << c.why;
        EXPECT_FALSE(builder.error().empty()) << c.why;
    }
    // Deep nesting is refused, not followed into a stack overflow.
    std::string deep = "<Window>";
    // 200 nested layouts; the test requires only that the builder refuses them and returns, not
    // where the depth limit lies.
    for (int i = 0; i < 200; ++i) deep += "<VerticalLayout>";
    for (int i = 0; i < 200; ++i) deep += "</VerticalLayout>";
    deep += "</Window>";
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(deep), nullptr);
}

TEST(DialogBuilder, IncludesAndProgramControls) {
    std::string dir = ::testing::TempDir();
    std::ofstream(dir + "part.xml") << R"(<Include><Button name="from_include"/></Include>)";
    CResourceManager::GetInstance().SetResourcePath(dir);
    // A local control type that the builder can create only through the factory, since MyPanel is
    // not a built-in class.
    struct MyPanelUI : CVerticalLayoutUI {
        std::string GetClass() const override { return "MyPanel"; }
    };
    // Registered under the C…UI form of the element name, while the XML uses plain MyPanel; the
    // class check below confirms that this lambda built the root.
    CControlFactory::GetInstance().RegistControl("CMyPanelUI", [] { return new MyPanelUI; });
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(R"(<MyPanel name="p"><Include source="part.xml"/></MyPanel>)"));
    ASSERT_NE(root, nullptr) << builder.error();
    EXPECT_EQ(root->GetClass(), "MyPanel");
    EXPECT_NE(root->FindControl("from_include"), nullptr);
    CResourceManager::GetInstance().Reset();
}
