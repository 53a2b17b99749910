// The key assignment editor on a simulated keyboard: the editor is built from its skin file
// and plugged into the keyboard's device object.

#include "EditorTestSupport.h"
#include "editors/KeySetControlUI.h"
#include "editors/hook/DeviceHook.h"
#include "editors/hook/SimHookBackend.h"
#include "platform/DebugSink.h"
#include "profiles/DefaultTables.h"
#include "tests/devices/KeyboardTestUtil.h"
#include "ui/Application.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/OnScreen.h"
#include "ui/WindowImplBase.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/SelectPanelUI.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace quorix {
namespace {

using kbtest::KeyboardFixture;

// Fixture: a connected simulated keyboard with the key editor built from its skin file and
// attached to the keyboard's device object. The English key texts are loaded, and message box
// texts are collected in messages.
class KeySetEditorTest : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        // The resource manager is one instance for the whole program, so it is reset before and
        // after each test. This stops one test's path and language from reaching the next.
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/keyset.xml"));
        RegisterEditorControls();
        Connect();
        MakeEditor();
    }
    void TearDown() override {
        // editor points into root, so it is cleared first. root is released before the keyboard
        // fixture's teardown, so the editor goes before the device it is attached to.
        editor = nullptr;
        root.reset();
        KeyboardFixture::TearDown();
        CResourceManager::GetInstance().Reset();
    }
    // Also called after the device's slot changes, so that a new editor reads the new device kind
    // when it is attached.
    void MakeEditor() {
        editor = nullptr;
        root.reset();
        CDialogBuilder builder;
        root.reset(builder.Create("XML/CustomControlXML/KeySetControl.xml"));
        ASSERT_NE(root, nullptr) << builder.error();
        editor = FindKeyEditor(root.get());
        ASSERT_NE(editor, nullptr);
        editor->AttachDevice(d.get());
        // Three macro names, m0..m2, so macro 9 in the tests lies beyond the list.
        editor->FillMacroList({"m0", "m1", "m2"});
        editor->SetMessageBox([this](WindowHandle, const std::string& text) { messages.push_back(text); });
        // The device writes run at once here; SavingRunsOffTheUiThread takes the real way.
        editor->SetSaveRunner([](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        });
    }
    template <typename T>
    T* Find(const std::string& name) {
        // Looks only under the editor, so a name outside it is not found and the result is null.
        return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(editor, name));
    }
    void Click(const std::string& name) {
        TNotifyUI msg{"click", Find<CControlUI>(name)};
        // The click has only a type and a sender. A missing control fails here instead of sending
        // a notification with no sender.
        ASSERT_NE(msg.pSender, nullptr) << name;
        editor->Notify(msg);
    }
    // Opens key n as a click on its key button does.
    void Open(int n) { editor->OnKeyButton(n); }
    // A user choice: select the function category, touching the controls.
    void ChooseCategory(int category) {
        // The combo's items carry their category number as user data, not their position. The
        // matching item is selected without a notification of its own, then itemselect is sent as
        // the combo would send it.
        auto* combo = Find<CComboUI>("keyset_function_combo");
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemAt(i)->GetUserData() == std::to_string(category)) combo->SelectItem(i, false, false);
        TNotifyUI msg{"itemselect", combo};
        editor->Notify(msg);
    }
    void SetKey(int n, KeyAssignment current) {
        // Replaces only the current assignment of key n and writes n into its key field. The
        // defaults stay as they are.
        std::vector<KeyListEntry> list = d->KeyList();
        current.key = uint16_t(n);
        list[n].current = current;
        d->SetKeyList(list);
    }
    // The KeyList of the profile document as held in memory, not as read from the file.
    Json::Value KeyListJson() { return d->Profile()->Document()["KeyList"]; }

    std::unique_ptr<CControlUI> root;
    CKeySetControlUI* editor = nullptr;
    std::vector<std::string> messages;
};

struct Triple {
    uint8_t type, value1, value2;
};

// For each assignment, opening the key shows its category's tab and Build gives back the same
// packed value. Packed puts type, value1 and value2 in bytes 2, 1 and 0: volume up {0x30,0xE9,0}
// packs to 0x30E900.
TEST_F(KeySetEditorTest, ShownAssignmentsBuildBackUnchanged) {
    const struct {
        const char* what;
        Triple a;
        int category;
    } cases[] = {
        {"Ctrl+C", {0x20, 0x01, 0x06}, 6},        {"volume up", {0x30, 0xE9, 0x00}, 7},
        {"macro 2 x 5", {0x71, 2, 5}, 9},         {"macro 1 mode 3", {0x70, 1, 3}, 9},
        {"wheel down 3", {0x12, 0x35, 0xFD}, 3},  {"swing right 4", {0x11, 0x21, 0x84}, 2},
        {"fire 50 x 2", {0x14, 50, 2}, 5},        {"combo copy", {0x20, 0x10, 0x06}, 11},
        {"system sleep", {0x40, 0x02, 0}, 8},     {"mouse middle", {0x10, 0x04, 0}, 1},
    };
    for (const auto& c : cases) {
        SetKey(30, {0, c.a.type, c.a.value1, c.a.value2});
        Open(30);
        ASSERT_TRUE(editor->IsEditorShown()) << c.what;
        EXPECT_EQ(Find<CTabLayoutUI>("function_switch_tablayout")->GetCurSel(), c.category) << c.what;
        const KeyListEntry built = editor->Build();
        EXPECT_EQ(built.current.Packed(), (KeyAssignment{0, c.a.type, c.a.value1, c.a.value2}.Packed())) << c.what;
    }
}

TEST_F(KeySetEditorTest, WheelCountZeroDownIsShownAs128AndUnknownTypesAreKept) {
    // A wheel count of 0 downwards is shown as 128 with direction item 1. Saving without a change
    // keeps 0x120080.
    SetKey(30, {0, 0x12, 0x00, 0x80});
    Open(30);
    EXPECT_EQ(Find<CEditUI>("keyset_mousewheel_num_edit")->GetText(), "128");
    EXPECT_EQ(Find<CComboUI>("keyset_mousewheel_combo")->GetCurSel(), 1);
    // Expressible only by the user: saving without a change keeps it.
    Click("key_butt_keysave");
    EXPECT_EQ(d->KeyList()[30].current.Packed(), 0x120080u);

    // Assignments the editor cannot show or build keep their bytes when saved unchanged.
    for (Triple keep : {Triple{0xB7, 0x12, 0x34}, Triple{0x20, 0x03, 0x04}, Triple{0x20, 0x20, 0x00}, Triple{0x20, 0, 0xEE}}) {
        SetKey(31, {0, keep.type, keep.value1, keep.value2});
        Open(31);
        Click("key_butt_keysave");
        EXPECT_EQ(d->KeyList()[31].current.Packed(), (KeyAssignment{0, keep.type, keep.value1, keep.value2}.Packed()));
    }
}

TEST_F(KeySetEditorTest, OpeningEveryKeyAndSavingLeavesTheKeyListByteIdentical) {
    SetKey(40, {0, 0x20, 0x03, 0x04});  // a modifier combination
    SetKey(41, {0, 0x71, 9, 5});        // a macro beyond the list
    SetKey(42, {0, 0x99, 1, 2});        // an unknown type
    // The whole KeyList is compared as styled JSON text, so any changed field or value in any key
    // shows.
    const std::string before = KeyListJson().toStyledString();
    for (int n = 0; n < int(d->KeyList().size()); ++n) {
        Open(n);
        Click("key_butt_keysave");
    }
    EXPECT_EQ(KeyListJson().toStyledString(), before);
}

TEST_F(KeySetEditorTest, NumbersAreClampedAndTheClampedValueIsShown) {
    const struct {
        int category;
        const char* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        {5, "keyset_mousefire_interval_edit", "5", "10"},  {5, "keyset_mousefire_interval_edit", "300", "255"},
        {5, "keyset_mousefire_num_edit", "0", "1"},        {5, "keyset_mousefire_num_edit", "500", "255"},
        {5, "keyset_mousefire_num_edit", "200", "200"},
        {2, "keyset_mouseswing_num_edit", "0", "1"},       {2, "keyset_mouseswing_num_edit", "200", "127"},
        {2, "keyset_mouseswing_delay_edit", "20", "15"},   {3, "keyset_mousewheel_speed_edit", "-3", "0"},
        {3, "keyset_mousewheel_num_edit", "128", "127"},   {9, "keyset_macro_cycle_edit", "0", "1"},
        {9, "keyset_macro_cycle_edit", "999", "255"},
    };
    // Each typed value is clamped on killfocus. Interval 5 becomes 10, and a fire count of 500
    // becomes 255. The wheel count 128 becomes 127, so 128 is only ever shown for the case above.
    for (const auto& c : cases) {
        Open(30);
        ChooseCategory(c.category);
        // The macro category needs a macro and a mode chosen before its count edit can be tested:
        // macro item 1 and mode item 4.
        if (c.category == 9) {
            Find<CComboUI>("keyset_macro_combo")->SelectItem(1, false, false);
            Find<CComboUI>("keyset_macro_over_combo")->SelectItem(4, false, false);
        }
        Find<CEditUI>(c.edit)->SetText(c.typed);
        TNotifyUI msg{"killfocus", Find<CControlUI>(c.edit)};
        editor->Notify(msg);
        EXPECT_EQ(Find<CEditUI>(c.edit)->GetText(), c.shown) << c.edit << " " << c.typed;
    }
    // Edits reach the key list without a save. The last case leaves key 30 as 0x7101FF: type 0x71,
    // macro 1 and the clamped 255.
    EXPECT_EQ(d->KeyList()[30].current.Packed(), 0x7101FFu);  // macro 1, 255 times
}

TEST_F(KeySetEditorTest, DefaultThenApplyStoresAndSavesTheDefault) {
    const KeyMap pos = d->KeyPositions();
    // Key 30 must have a place in the device's key table for the bytes checked below.
    ASSERT_LT(pos[30], 255);
    const KeyAssignment def = d->KeyList()[30].defaults;
    const struct {
        const char* what;
        Triple a;
    } cases[] = {
        {"volume up", {0x30, 0xE9, 0}},     {"Ctrl+C", {0x20, 0x01, 0x06}}, {"combo copy", {0x20, 0x10, 0x06}},
        {"mouse middle", {0x10, 0x04, 0}}, {"fire 50 x 2", {0x14, 50, 2}}, {"a type the editor cannot show", {0x99, 1, 2}},
    };
    for (const auto& c : cases) {
        SetKey(30, {0, c.a.type, c.a.value1, c.a.value2});
        Open(30);
        // Default followed by keysave stores the default in the key list and in the profile's
        // Assignment. Then prosave writes the device, and success raises no message.
        Click("key_butt_keydefalut");
        Click("key_butt_keysave");
        EXPECT_EQ(d->KeyList()[30].current.Packed(), def.Packed()) << c.what;
        EXPECT_EQ(KeyListJson()[30]["Assignment"].asUInt(), def.Packed()) << c.what;
        Click("key_butt_prosave");
        EXPECT_TRUE(messages.empty()) << c.what << ": " << (messages.empty() ? "" : messages.front());
        // The key table holds three bytes per position: type, value1, value2. A key at position 20
        // would use bytes 60, 61 and 62.
        const std::vector<uint8_t> t = Area(SimArea::KeyTable);
        EXPECT_EQ((std::vector<uint8_t>{t[3u * pos[30]], t[3u * pos[30] + 1], t[3u * pos[30] + 2]}),
                  (std::vector<uint8_t>{def.type, def.value1, def.value2}))
            << c.what;
    }
}

// For a receiver keyboard the editor reports device kind 1, and its category combo has ten
// entries, without 4 and 10. A key holding type 0x13 does not open the editor. Device kind 2
// offers all 12 categories and opens it.
TEST_F(KeySetEditorTest, AReceiverKeyboardHidesDpiAndGunKeys) {
    d->BindSlot(devtest::SlotOfKind(DeviceKind::KeyboardReceiver));
    MakeEditor();
    EXPECT_EQ(editor->GetDeviceKind(), 1);
    auto* combo = Find<CComboUI>("keyset_function_combo");
    std::vector<std::string> offered;
    for (int i = 0; i < combo->GetCount(); ++i) offered.push_back(combo->GetItemAt(i)->GetUserData());
    EXPECT_EQ(offered, (std::vector<std::string>{"0", "1", "2", "3", "5", "6", "7", "8", "9", "11"}));
    SetKey(30, {0, 0x13, 1, 0});
    Open(30);
    EXPECT_FALSE(editor->IsEditorShown());
    editor->SetDeviceKind(2);
    EXPECT_EQ(combo->GetCount(), 12);
    Open(30);
    EXPECT_TRUE(editor->IsEditorShown());
}

TEST_F(KeySetEditorTest, ADeviceResetHidesTheEditorAndSetsTheFireDefaults) {
    Open(30);
    ChooseCategory(5);
    Find<CEditUI>("keyset_mousefire_interval_edit")->SetText("99");
    ASSERT_TRUE(editor->IsEditorShown());
    // The reset button lives outside the editor: the editor acts on the name default_btn alone. It
    // hides the editor and sets the fire fields back to 50 and 2, overwriting the 99 typed before.
    CButtonUI reset;
    reset.SetName("default_btn");
    TNotifyUI msg{"click", &reset};
    editor->Notify(msg);
    EXPECT_FALSE(editor->IsEditorShown());
    EXPECT_EQ(Find<CEditUI>("keyset_mousefire_interval_edit")->GetText(), "50");
    EXPECT_EQ(Find<CEditUI>("keyset_mousefire_num_edit")->GetText(), "2");
}

TEST_F(KeySetEditorTest, TheLastLeftButtonOfAMouseIsNotOpened) {
    editor->SetDeviceKind(2);
    // While key 3 alone holds left click, opening it is refused with message_text_6 and key 7
    // stays selected. Once key 5 holds left click too, key 3 opens and no second message comes.
    SetKey(3, {0, 0x10, 0x01, 0});
    d->SetSelectedKey(7);
    Open(3);
    EXPECT_EQ(messages, std::vector<std::string>{"message_text_6"});
    EXPECT_EQ(d->GetSelectedKey(), 7);
    SetKey(5, {0, 0x10, 0x01, 0});
    Open(3);
    EXPECT_EQ(d->GetSelectedKey(), 3);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(KeySetEditorTest, ShowingAKeyRaisesNoNotification) {
    // pm takes ownership of the dialog from root, so raw keeps the editor pointer. The counter
    // counts any itemselect or selectchanged raised while keys are shown.
    CPaintManagerUI pm;
    struct Counter : INotifyUI {
        int n = 0;
        void Notify(TNotifyUI& msg) override { n += msg.sType == "itemselect" || msg.sType == "selectchanged"; }
    } counter;
    CKeySetControlUI* raw = editor;
    pm.AttachDialog(root.release());
    pm.AddNotifier(&counter);
    SetKey(30, {0, 0x30, 0xE9, 0});
    raw->OnKeyButton(30);
    SetKey(31, {0, 0x71, 1, 3});
    raw->OnKeyButton(31);
    EXPECT_EQ(counter.n, 0);
    // Showing a key leaves its assignment as it was.
    EXPECT_EQ(d->KeyList()[30].current.Packed(), 0x30E900u);
    pm.RemoveNotifier(&counter);
}

// Adds key capture through a device hook with a simulated backend. Only the single-key message
// name resolves, to 0xC005. Delivery hands each record to the editor's OnCapturedKey, reading the
// LParam as a pointer to the record. Each test starts with key 30 open, category 6 chosen and
// capture running.
class KeyCaptureTest : public KeySetEditorTest {
protected:
    void SetUp() override {
        KeySetEditorTest::SetUp();
        auto backend = std::make_unique<SimHookBackend>();
        sim_ = backend.get();
        hook.SetBackend(std::move(backend));
        hook.SetMessageResolver([](std::string_view name) { return name == "WM_HOOK_KEY_SINGLEKEY_MSG" ? 0xC005u : 0u; });
        hook.SetDelivery([this](WindowHandle, unsigned, WParam w, LParam l) {
            editor->OnCapturedKey(unsigned(w), *reinterpret_cast<const KeyboardHookRecord*>(l));
        });
        hook.SetWakeup([] {});
        editor->SetHook(&hook);
        Open(30);
        ChooseCategory(6);
        ASSERT_TRUE(editor->StartCapture(1));
    }
    void TearDown() override {
        hook.Shutdown();
        KeySetEditorTest::TearDown();
    }
    void Keys(std::initializer_list<int> codes) {
        // A positive code is a press and a negative one a release of that code. Flush and
        // DeliverPending bring the records to the editor before Keys returns.
        for (int c : codes) (c > 0 ? sim_->PressKey(c) : sim_->ReleaseKey(-c));
        sim_->Flush();
        hook.DeliverPending();
    }
    CDeviceHook hook;
    SimHookBackend* sim_ = nullptr;
};

// Linux key codes come out as 0x20 assignments with the key's USB usage in the low byte: Enter
// (28) gives 0x28 and A (30) gives 0x04. Ctrl+A adds modifier 0x01 and gives 0x200104 with option
// 1.
TEST_F(KeyCaptureTest, CapturedKeysByLinuxKeyCode) {
    const struct {
        const char* what;
        std::vector<int> codes;  // negative: release
        uint32_t stored;
        int option;
    } cases[] = {
        {"right Shift", {54, -54}, 0x200200, 2},
        {"keypad Enter", {96, -96}, 0x200058, 0},
        {"Enter", {28, -28}, 0x200028, 0},
        {"Num Lock", {69, -69}, 0x200053, 0},
        {"Pause", {119, -119}, 0x200048, 0},
        {"Yen", {124, -124}, 0x200089, 0},
        {"keypad comma of a USB keyboard (K107)", {121, -121}, 0x200085, 0},
        {"Ctrl+A", {29, 30, -30, -29}, 0x200104, 1},
        {"A again keeps the chosen Ctrl", {30, -30}, 0x200104, 1},
    };
    for (const auto& c : cases) {
        // Before each short single-key case the category is chosen again, so no modifier carries
        // over from the case before. "A again" has option 1 and is skipped, so it keeps Ctrl.
        if (c.codes.size() < 4 && c.option == 0) ChooseCategory(6);  // a fresh key: no modifier chosen
        for (int code : c.codes) Keys({code});
        EXPECT_EQ(d->KeyList()[30].current.Packed(), c.stored) << c.what;
        EXPECT_EQ(editor->SelectedModifier(), c.option) << c.what;
    }
    EXPECT_EQ(Find<CEditUI>("keyset_keyboard_text_edit")->GetText(), "A");
}

TEST_F(KeyCaptureTest, NoCapturedKeyReachesTheDebugLog) {
    // Every debug line written while the keys are captured is collected. Silence ends the
    // collection before the check.
    std::vector<std::string> log;
    DebugSink::Instance().SetCapture([&log](std::string_view t) { log.emplace_back(t); });
    Keys({30, -30, 31, -31, 54, -54, 96, -96});
    DebugSink::Instance().Silence();
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(KeyCaptureTest, ClosingTheEditorEndsOnlyItsOwnCapture) {
    EXPECT_TRUE(editor->IsCapturing());
    Click("keyset_close_btn");
    // Closing the editor uninstalls the hook and lets go of the keyboard grab.
    EXPECT_FALSE(hook.IsInstalled());
    EXPECT_FALSE(sim_->HasGrab());
    // A recording that replaced the capture is not the editor's to remove.
    Open(30);
    ChooseCategory(6);
    ASSERT_TRUE(editor->StartCapture(1));
    // Installing in macro mode replaces the editor's capture. After that, closing the editor and
    // calling StopCapture leave the macro mode and its grab in place.
    ASSERT_EQ(hook.Install(1, hook_mode::kMacro, true, true), 1);
    EXPECT_FALSE(editor->IsCapturing());
    Click("keyset_close_btn");
    editor->StopCapture();
    EXPECT_EQ(hook.GetMode(), hook_mode::kMacro);
    EXPECT_TRUE(sim_->HasGrab());
}

// The editor in a window, on the first of two device pages as the main window holds them;
// capture ends when its key box can no longer be seen, with no focus change sent.
class KeyCaptureInWindowTest : public KeyCaptureTest {
protected:
    // A window with two device pages in a tab layout, the key editor on page0, built from the same
    // skin file.
    struct Window : WindowImplBase {
        std::string GetSkinFile() override {
            return R"(<Window size="900,600"><VerticalLayout>
                <TabLayout name="device_switch">
                  <VerticalLayout name="page0"><Include source="XML/CustomControlXML/KeySetControl.xml"/></VerticalLayout>
                  <VerticalLayout name="page1"/>
                </TabLayout></VerticalLayout></Window>)";
        }
        std::string GetWindowClassName() const override { return "KeyCaptureWnd"; }
    };
    void SetUp() override {
        editortest::EnsureUi();
        // The base SetUp starts a capture with the windowless editor. It is uninstalled so that
        // only the window's editor captures from here on.
        KeyCaptureTest::SetUp();
        hook.Uninstall();
        ASSERT_TRUE(window.Create(kNoWindow, "keys", ui_style::kVisible, 0, 0, 900, 600));
        // The window's editor replaces the one without a window.
        editor = nullptr;
        root.reset();
        editor = FindKeyEditor(window.FindControl("page0"));
        ASSERT_NE(editor, nullptr);
        editor->AttachDevice(d.get());
        editor->SetHook(&hook);
        page = window.FindControl("page0");
        pages = dynamic_cast<CTabLayoutUI*>(window.FindControl("device_switch"));
        ASSERT_NE(pages, nullptr);
    }
    void TearDown() override {
        window.DestroyWindow();  // the editor goes before the device it is plugged into
        editor = nullptr;
        KeyCaptureTest::TearDown();
    }
    // Runs the event loop until pred holds; the limit is a safety net, not a timing check.
    static bool ProcessUntil(const std::function<bool()>& pred) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            CUiApplication::ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    Window window;
    CControlUI* page = nullptr;
    CTabLayoutUI* pages = nullptr;
};

TEST_F(KeyCaptureInWindowTest, HidingTheKeyBoxEndsCaptureAndLetsGoOfTheKeyboard) {
    const struct {
        const char* what;
        std::function<void()> hide, undo;
    } cases[] = {
        {"editor closed", [this] { Click("keyset_close_btn"); }, [] {}},
        {"device's page hidden", [this] { page->SetVisible(false); }, [this] { page->SetVisible(true); }},
        {"another device chosen", [this] { pages->SelectItem(1); }, [this] { pages->SelectItem(0); }},
        {"window minimised", [this] { window.Minimize(); }, [this] { window.Restore(); }},
        {"window hidden", [this] { window.ShowWindow(false); }, [this] { window.ShowWindow(true); }},
    };
    // Every way of hiding the box is tried twice. Capture ends either by the watch timer alone or
    // by the first key reported after the box is gone.
    CControlUI* box = Find<CControlUI>("keyset_keyboard_text_edit");
    // Ended by the watch timer, or by the first key reported after the box went.
    for (const bool keyFirst : {false, true})
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (keyFirst ? ", then a key" : "");
            SetKey(30, {0, 0x30, 0xE9, 0});
            Open(30);
            ChooseCategory(6);
            // The box must be on screen before the capture starts, or the check just after would
            // end it at once.
            ASSERT_TRUE(ProcessUntil([box] { return !IsHiddenOnScreen(box); })) << what;
            ASSERT_TRUE(editor->StartCapture(window.GetHWND())) << what;
            editor->CheckCapture();
            ASSERT_TRUE(editor->IsCapturing()) << what << ": seen, so capturing";
            ASSERT_TRUE(sim_->HasGrab()) << what;
            const KeyAssignment before = d->KeyList()[30].current;

            c.hide();
            if (keyFirst) {
                // A key reported after the box is hidden ends the capture and is not stored.
                Keys({30, -30});
                EXPECT_EQ(d->KeyList()[30].current, before) << what << ": the key is not taken";
            } else {
                EXPECT_TRUE(ProcessUntil([this] { return !hook.IsInstalled(); })) << what;
            }
            EXPECT_FALSE(hook.IsInstalled()) << what;
            EXPECT_FALSE(sim_->HasGrab()) << what;
            EXPECT_FALSE(sim_->IsRunning()) << what;
            EXPECT_FALSE(editor->IsCapturing()) << what;
            // Each case undoes its hiding, so the next one starts with the box on screen.
            c.undo();
        }
}

TEST_F(KeySetEditorTest, SavingWritesMacrosThenTheKeyTableThenTheProfile) {
    MakeMacros({3, 4});
    SetKey(30, {0, 0x30, 0xE9, 0});
    SetKey(31, {0, 0x70, 1, 0});
    sim->ClearTraffic();
    editor->EnableButtons(true);
    Click("key_butt_prosave");
    EXPECT_TRUE(messages.empty());
    const std::vector<uint8_t> seq = kbtest::CommandSequence(sim->Traffic());
    const auto at = [&seq](uint8_t c) { return std::find(seq.begin(), seq.end(), c) - seq.begin(); };
    // Both the macro command 0x15 and the key table command 0x09 went out, and the macros went
    // first. The save button is disabled after success.
    ASSERT_LT(at(0x15), long(seq.size()));
    ASSERT_LT(at(0x09), long(seq.size()));
    EXPECT_LT(at(0x15), at(0x09));
    EXPECT_FALSE(Find<CControlUI>("key_butt_prosave")->IsEnabled());
    // A new device object reads the profile file back.
    editor = nullptr;
    root.reset();
    // A new device object on a new keyboard reads the saved profile file and finds 0x30E900 on key
    // 30.
    Make(SimProduct::KeyboardWired);
    Connect();
    EXPECT_EQ(d->KeyList()[30].current.Packed(), 0x30E900u);
}

TEST_F(KeySetEditorTest, SavingRunsOffTheUiThread) {
    int argc = 1;
    char name[] = "test_editors";
    char* argv[] = {name, nullptr};
    // Other tests of this program may have started the toolkit already.
    std::unique_ptr<CUiApplication> app;
    if (!CUiApplication::IsUiThread()) app = std::make_unique<CUiApplication>(argc, argv, "test_editors");
    // An empty runner lets the editor save its own way, off the UI thread, instead of running the
    // work at once.
    editor->SetSaveRunner({});
    SetKey(30, {0, 0x30, 0xE9, 0});
    editor->EnableButtons(true);
    Click("key_butt_prosave");
    // Nothing is finished before the UI thread takes the result.
    EXPECT_TRUE(editor->IsSaving());
    EXPECT_FALSE(Find<CControlUI>("key_butt_prosave")->IsEnabled());
    Click("key_butt_prosave");  // a second click while saving does nothing
    while (editor->IsSaving()) CUiApplication::ProcessPendingEvents();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Find<CControlUI>("key_butt_prosave")->IsEnabled());
    EXPECT_EQ(kbtest::CountCommand(sim->Traffic(), 0x09) > 0, true);
}

TEST_F(KeySetEditorTest, MacrosThatDoNotFitSendNothing) {
    {
        // The temporary text holds one %d and two other percent sequences, so the result shows
        // which of them the message fills in.
        std::ofstream texts(folder.Path() + "/texts.xml");
        texts << R"(<Language><Text key="message_text_16">%d more units %s %n</Text></Language>)";
    }
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(folder.Path() + "/texts.xml"));
    // 16 + 30 + 4800 = 4846 bytes is 750 more than 4096. No macro or key table command goes out,
    // and the message shows 188 in place of the %d.
    MakeMacros({240, 240, 240, 240, 240});  // 16 + 30 + 4800 bytes; the keyboard holds 4096
    // Keys 31..35 play macros 0..4.
    for (int m = 0; m < 5; ++m) SetKey(31 + m, {0, 0x70, uint8_t(m), 0});
    Open(31);
    sim->ClearTraffic();
    editor->EnableButtons(true);
    Click("key_butt_prosave");
    EXPECT_EQ(kbtest::CountCommand(sim->Traffic(), 0x15), 0u);
    EXPECT_EQ(kbtest::CountCommand(sim->Traffic(), 0x09), 0u);
    // The text's one %d is replaced; nothing else in it is read as a format.
    EXPECT_EQ(messages, std::vector<std::string>{"188 more units %s %n"});
    EXPECT_TRUE(Find<CControlUI>("key_butt_prosave")->IsEnabled());
    // The save button stays enabled, and the key that was open falls back to its default.
    EXPECT_EQ(d->KeyList()[31].current, d->KeyList()[31].defaults);  // reverted to its default
}

TEST_F(KeySetEditorTest, ARefusedWriteIsShownAndKeepsTheButtonsEnabled) {
    SetKey(30, {0, 0x30, 0xE9, 0});
    // The keyboard answers status 0xFF to the key table command 0x09. The editor shows
    // message_text_7 and keeps both save buttons enabled.
    sim->InjectFault(product, {SimFaultKind::StatusFF, 0x09, -1});
    editor->EnableButtons(true);
    Click("key_butt_prosave");
    EXPECT_EQ(messages, std::vector<std::string>{"message_text_7"});
    EXPECT_TRUE(Find<CControlUI>("key_butt_prosave")->IsEnabled());
    EXPECT_TRUE(Find<CControlUI>("key_butt_keysave")->IsEnabled());
}

TEST_F(KeySetEditorTest, TheKeyboardPageHoldsTheEditorPluggedIntoItsDevice) {
    struct Pages : IDialogBuilderCallback {
        // The page's own control names are built by this callback. Any other name returns null.
        CControlUI* CreateControl(std::string_view name) override {
            if (name == "ZentraKeyboardDevice") return new CZentraKeyboardDevice;
            if (name == "DeviceKeyButton") return new CDeviceKeyButtonUI;
            if (name == "SelectPanel") return new CSelectPanelUI;
            return nullptr;
        }
    } pages;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* page = builder.Create("XML/DeviceXml/keyboarddevice.xml", &pages, &pm);
    ASSERT_NE(page, nullptr) << builder.error();
    pm.AttachDialog(page);
    CKeySetControlUI* pageEditor = FindKeyEditor(page);
    ASSERT_NE(pageEditor, nullptr);
    // The editor found inside the page reports the page itself as its device.
    EXPECT_EQ(pageEditor->Device(), page);
    // Bound once the page belongs to a manager: its controls answer.
    pageEditor->EnableButtons(true);
    EXPECT_TRUE(CPaintManagerUI::FindSubControlByName(pageEditor, "key_butt_prosave")->IsEnabled());
}

TEST(SelectPanel, RubberBandSelectsTheKeysItTouches) {
    CPaintManagerUI pm;
    auto* panel = new CSelectPanelUI;
    CDeviceKeyButtonUI* keys[3];
    const UiRect places[3] = {{0, 0, 10, 10}, {20, 0, 30, 10}, {60, 60, 70, 70}};
    for (int i = 0; i < 3; ++i) {
        keys[i] = new CDeviceKeyButtonUI;
        keys[i]->ApplyAttributeList("float=\"true\"");
        panel->Add(keys[i]);
        keys[i]->SetPos(places[i]);
    }
    pm.AttachDialog(panel);
    struct Listener : INotifyUI {
        std::vector<std::string> seen;
        void Notify(TNotifyUI& msg) override { seen.push_back(msg.sType); }
    } listener;
    pm.AddNotifier(&listener);
    auto send = [panel](UiEventType type, int x, int y) {
        // WParam carries x and LParam carries y.
        TEventUI e{type, WParam(x), LParam(y)};
        panel->DoEvent(e);
    };
    send(UiEventType::ButtonDown, 25, 12);
    send(UiEventType::MouseMove, 15, 8);
    send(UiEventType::MouseMove, 5, 5);
    // The rectangle is normalised, whichever way the drag went: from (25,12) to (5,5) gives
    // {5,5,25,12}. It touches key 0 at 0..10 and key 1 at 20..30, but not key 2 at 60..70.
    EXPECT_EQ(panel->SelectionRect(), (UiRect{5, 5, 25, 12}));
    // Releasing the button selects the touched keys and sends click_select_end once.
    send(UiEventType::ButtonUp, 5, 5);
    EXPECT_TRUE(keys[0]->IsSelected());
    EXPECT_TRUE(keys[1]->IsSelected());
    EXPECT_FALSE(keys[2]->IsSelected());
    EXPECT_EQ(listener.seen, std::vector<std::string>{"click_select_end"});
    // A click without a drag selects nothing new and sends nothing.
    send(UiEventType::ButtonDown, 65, 65);
    // A press and release at the same point selects nothing and sends no second notification.
    send(UiEventType::ButtonUp, 65, 65);
    EXPECT_FALSE(keys[2]->IsSelected());
    EXPECT_EQ(listener.seen.size(), 1u);
    pm.RemoveNotifier(&listener);
}

TEST(KeySetTexts, EveryLabelHasATextInBothLanguages) {
    // Each label id in the key code table and in the five choice tables, and message_text_6, must
    // have a text in both the English and the Chinese key files.
    for (const char* file : {"lang/en/keyset.xml", "lang/cn/keyset.xml"}) {
        CResourceManager& rm = CResourceManager::GetInstance();
        rm.Reset();
        rm.SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(rm.LoadLanguage(file));
        for (const KeyCodeRow& row : KeyCodeTable()) EXPECT_TRUE(rm.HasKey(row.code.labelId)) << file << " " << row.code.labelId;
        for (auto table : {MouseButtonChoices(), DpiChoices(), SystemChoices(), MediaChoices(), ComboKeyChoices()})
            for (const ChoiceRow& row : table) EXPECT_TRUE(rm.HasKey(row.labelId)) << file << " " << row.labelId;
        EXPECT_TRUE(rm.HasKey("message_text_6"));
        rm.Reset();
    }
}

// Every factory function of a mouse button names its key in the picture, the two the key
// tables do not list (M8's own function, the fire key) as the mouse page names them.
TEST(KeyLegends, EveryMouseButtonsFactoryFunctionHasOne) {
    struct Case {
        const char* language;
        int button;
        const char* legend;
    };
    // Button 9 must read "M8" and button 10 "Fire" in English, and button 10 "火力键" in Chinese.
    const Case cases[] = {{"lan_en.xml", 9, "M8"}, {"lan_en.xml", 10, "Fire"}, {"lan_cn.xml", 10, "火力键"}};
    CResourceManager& rm = CResourceManager::GetInstance();
    for (const Case& c : cases) {
        rm.Reset();
        rm.SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(rm.LoadLanguage(c.language));
        const KeyCode& code = MouseButtonTable()[size_t(c.button)];
        EXPECT_EQ(KeyLegend({0, code.type, code.value1, code.value2}), c.legend) << c.language;
        // No button of the mouse table may have a legend that is empty or that still contains
        // "_key_".
        for (const KeyCode& k : MouseButtonTable()) {
            const std::string legend = KeyLegend({0, k.type, k.value1, k.value2});
            EXPECT_FALSE(legend.empty() || legend.find("_key_") != std::string::npos)
                << c.language << " " << int(k.type) << "," << int(k.value1) << "," << int(k.value2) << ": \"" << legend << "\"";
        }
    }
    rm.Reset();
}

}  // namespace
}  // namespace quorix
