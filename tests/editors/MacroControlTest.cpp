// The macro page on a simulated keyboard, recording through the simulated hook backend.

#include "EditorTestSupport.h"
#include "editors/KeyTables.h"
#include "editors/hook/DeviceHook.h"
#include "editors/hook/SimHookBackend.h"
#include "editors/macro/MacroControlUI.h"
#include "editors/macro/MouseEventTable.h"
#include "platform/DebugSink.h"
#include "sim/SimEventArea.h"
#include "tests/devices/KeyboardTestUtil.h"
#include "ui/Controls.h"
#include "ui/List.h"
#include "ui/OnScreen.h"
#include "ui/ResourceManager.h"
#include "ui/WindowImplBase.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

namespace quorix {
namespace {

using kbtest::KeyboardFixture;

// A fixed window handle, given to the page as its hook target and used again by the direct Install
// in EveryWayOutUninstallsAndSaves.
constexpr WindowHandle kTarget = 91;
// These codes are injected into the simulated hook; recorded rows hold the usage codes below
// instead, so kA (30) is expected as kUsageA (4).
constexpr int kA = 30, kB = 48, kC = 46, kLeftCtrl = 29;  // Linux key codes
constexpr int kUsageA = 4, kUsageB = 5, kUsageC = 6;
// RowLimitCountsOwedReleases ends with 249 rows plus one single-row insert, which must equal this
// maximum.
constexpr int kMaxEvents = kMaxMacroEvents;

// The index in this array is the offset from 0xC200 used by both the resolver and the delivery
// below, so the two lambdas stay consistent only while this order is kept.
const std::array<const char*, 8> kNames = {
    "WM_HOOK_KEY_KBMACRO_MSG", "WM_HOOK_KEY_KBMACROPREVIOUS_MSG", "WM_HOOK_KEY_KBMACROLATER_MSG",
    "WM_HOOK_KEY_KBMACROSINGLE_MSG", "WM_HOOK_KEY_MSMACRO_MSG", "WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_MSMACROLATER_MSG", "WM_HOOK_KEY_MSMACROSINGLE_MSG"};

// A MacroEvent without its delay, so rows can be compared for order and content alone; the
// defaulted == compares all three fields.
struct Ev {
    int type;
    bool down;
    int button;
    bool operator==(const Ev&) const = default;
};
// Lets gtest print Ev values when vector comparisons fail.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.type << (e.down ? " down " : " up ") << e.button << "}";
}

// One input step of a case: a key, or a button with or without a window point.
struct Step {
    // Key goes through Inject; Button goes through ButtonInWindow with window 0x5150 at point
    // (1,1); ButtonNoPoint goes through Button with no window point, which is the form the
    // stop-click cases expect to be dropped.
    enum Kind { Key, Button, ButtonNoPoint } kind;
    int code;  // key code or HookButton
    bool down;
    // When nonzero, Play stores it in now before the step is injected and flushed, so the event is
    // stamped with this time.
    int64_t at = 0;  // clock of the hook when the backend sees it (0: unchanged)
};

class MacroControlTest : public KeyboardFixture {
protected:
    // UI and keyboard fixture first, then the resources are reset and pointed at the skin with
    // both language files loaded, then the hook is wired and macro 0 is created, all before
    // MakePage builds the page from the skin and selects macro 0.
    void SetUp() override {
        editortest::EnsureUi();
        KeyboardFixture::SetUp();
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/macro.xml"));
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/profilelist.xml"));
        RegisterMacroControls();
        Connect();
        // The raw pointer is taken before ownership moves to the hook; it stays usable until
        // hook.Shutdown in TearDown.
        auto backend = std::make_unique<SimHookBackend>();
        hookSim = backend.get();
        hook.SetBackend(std::move(backend));
        // Known names map to 0xC200 plus their index; any other name gets 0.
        hook.SetMessageResolver([](std::string_view name) -> unsigned {
            for (size_t i = 0; i < kNames.size(); ++i)
                if (name == kNames[i]) return 0xC200 + unsigned(i);
            return 0;
        });
        // Runs inside DeliverPending on the test thread. It turns the message back into a name,
        // asks MacroHookMessage for the mode and device, and passes lp, reinterpreted as the
        // matching record, straight to the page.
        hook.SetDelivery([this](WindowHandle, unsigned msg, WParam wp, LParam lp) {
            int mode = 0;
            bool mouse = false;
            ASSERT_TRUE(MacroHookMessage(kNames[msg - 0xC200], mode, mouse));
            if (mouse) page->OnMouseHook(mode, unsigned(wp), *reinterpret_cast<const MouseHookRecord*>(lp));
            else page->OnKeyboardHook(mode, unsigned(wp), *reinterpret_cast<const KeyboardHookRecord*>(lp));
        });
        // Nothing has to be woken, because each test delivers explicitly through DeliverPending.
        hook.SetWakeup([] {});
        // The hook and the page read the same atomic clock, so recorded time stamps and the page's
        // own times agree.
        hook.SetClock([this] { return now.load(); });
        CMacroLibrary library(DataFolder());
        // Macro 0 must exist before MakePage selects it.
        ASSERT_EQ(library.Add(), MacroStatus::Ok);
        MakePage();
    }
    void TearDown() override {
        // The page goes before the hook shuts down; the "device page goes" case shows that
        // destroying a page while it records uninstalls the hook.
        page.reset();
        hook.Shutdown();
        KeyboardFixture::TearDown();
        CResourceManager::GetInstance().Reset();
    }
    // Also called by EveryWayOutUninstallsAndSaves to rebuild the page after a case destroys it.
    void MakePage() {
        page = std::make_unique<CMacroControlUI>();
        ASSERT_TRUE(page->BuildFromSkin());
        page->SetHook(&hook);
        page->SetHookTarget(kTarget);
        page->SetClock([this] { return now.load(); });
        // Every message box text is recorded and answered with `answer`, so tests choose between 1
        // (accept) and 0 (cancel).
        page->SetMessageBox([this](WindowHandle, const std::string& text, int) {
            messages.push_back(text);
            return answer;
        });
        page->Attach(d.get());
        SelectMacro(0);
    }
    template <typename T = CControlUI>
    T* Find(const char* name) {
        // Yields null if no control has that name or it is not of type T.
        return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(page.get(), name));
    }
    void SelectMacro(int i) {
        Find<CListUI>("macro_name_list")->SelectItem(i, false, false);
        // After the list item is selected, SelectMacro is called to load the selected macro into
        // the page.
        page->SelectMacro();
    }
    // Macro 0 holds these events (saved and shown).
    void SetEvents(const std::vector<MacroEvent>& events, int selected = -1) {
        // Only IoError stops the test; any other status still lets the page reload the macro from
        // disk.
        ASSERT_NE(CMacroLibrary(DataFolder()).Save(0, "macro_1", events), MacroStatus::IoError);
        page->SelectMacro();
        // The row is selected after the reload, so the selection refers to the rows just loaded.
        if (selected >= 0) Find<CListUI>("macro_action_list")->SelectItem(selected, false, false);
    }
    // Reads the rows as the page holds them; Saved reads the file, so comparing the two shows
    // whether the page persisted its rows.
    std::vector<Ev> Rows() {
        std::vector<Ev> rows;
        for (int i = 0; i < page->EventCount(); ++i) {
            MacroEvent e;
            EXPECT_TRUE(page->RowEvent(i, e));
            rows.push_back({e.type, e.down, e.button});
        }
        return rows;
    }
    std::vector<int> Delays() {
        std::vector<int> delays;
        for (int i = 0; i < page->EventCount(); ++i) {
            MacroEvent e;
            page->RowEvent(i, e);
            delays.push_back(e.delay);
            // Each row's delay text must also match its numeric delay.
            EXPECT_EQ(page->RowDelayText(i), std::to_string(e.delay)) << i;
        }
        return delays;
    }
    std::vector<Ev> Saved() {
        std::vector<Ev> rows;
        for (const MacroEvent& e : CMacroLibrary(DataFolder()).Load(0)) rows.push_back({e.type, e.down, e.button});
        return rows;
    }
    // Each step is flushed on its own so it gets its own time stamp, but delivery happens once at
    // the end, so the page handles the whole batch together.
    void Play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.at) now = s.at;
            if (s.kind == Step::Key) hookSim->Inject({SimHookBackend::Event::Key, s.code, s.down});
            else if (s.kind == Step::Button)
                hookSim->ButtonInWindow(HookButton(s.code), s.down, 0x5150, 1, 1);
            else hookSim->Button(HookButton(s.code), s.down);
            hookSim->Flush();  // stamped at this clock
        }
        hook.DeliverPending();
    }
    // Key `key` plays macro m (in the device's list and its profile).
    void PlayMacroOn(int key, int m) {
        std::vector<KeyListEntry> keys = d->KeyList();
        // The entry is key index, kAssignMacro, macro number, 0; writing it to both the device
        // list and the profile keeps them in agreement.
        keys[size_t(key)].current = {uint16_t(key), kAssignMacro, uint8_t(m), 0};
        d->SetKeyList(keys);
        d->KeyboardProfile()->SetKeyList(keys);
    }
    void Start(int mode, int delay) { ASSERT_TRUE(page->StartRecording(mode, delay)); }
    // All three conditions must hold: the name tab ignores the mouse, start is hidden and stop is
    // shown.
    bool Locked() {
        return !Find("macro_name_tab")->IsMouseEnabled() && !Find("macro_btn_starredio")->IsVisible() &&
               Find("macro_btn_stopredio")->IsVisible();
    }

    CDeviceHook hook;
    SimHookBackend* hookSim = nullptr;
    // Starts at 1000, the same base that DelaysByMode resets to before each case.
    std::atomic<int64_t> now{1000};
    std::unique_ptr<CMacroControlUI> page;
    std::vector<std::string> messages;
    // Message boxes answer 1 unless a test changes this.
    int answer = 1;
};

// With at left as 0, the step keeps the current clock.
Step KeyDown(int code, int64_t at = 0) { return {Step::Key, code, true, at}; }
Step KeyUp(int code, int64_t at = 0) { return {Step::Key, code, false, at}; }

TEST_F(MacroControlTest, RecorderPlacesEventsByPlacement) {
    const MacroEvent x0{kMacroKey, true, 0x1B, 5}, x1{kMacroKey, false, 0x1B, 7};
    const Ev X0{kMacroKey, true, 0x1B}, X1{kMacroKey, false, 0x1B};
    const Ev Ad{kMacroKey, true, kUsageA}, Au{kMacroKey, false, kUsageA};
    const Ev Bd{kMacroKey, true, kUsageB}, Bu{kMacroKey, false, kUsageB};
    const Ev Ld{1, true, 1}, Lu{1, false, 1}, Rd{1, true, 2}, Ru{1, false, 2};
    // Example "before the selected event": row 1 (x1) is selected, A is pressed and released and B
    // is pressed; B's release is added at stop, everything goes in before x1, and x1 ends up
    // selected at row 5.
    const struct {
        const char* what;
        int mode;
        std::vector<MacroEvent> rows;
        int selected;
        std::vector<Step> steps;
        bool stopByClick;
        std::vector<Ev> expected;
        int selectedAfter;
    } cases[] = {
        {"repeats are one press", hook_mode::kMacro, {}, -1,
         {KeyDown(kA), KeyDown(kA), KeyDown(kA), KeyUp(kA)}, false, {Ad, Au}, 1},
        {"a key held at stop is released", hook_mode::kMacro, {}, -1,
         {KeyDown(kA), KeyDown(kB), KeyUp(kB)}, false, {Ad, Bd, Bu, Au}, 3},
        {"a release without its press is dropped", hook_mode::kMacro, {}, -1,
         {{Step::ButtonNoPoint, int(HookButton::Right), false}, KeyDown(kA), KeyUp(kA)}, false, {Ad, Au}, 1},
        {"two left presses are one", hook_mode::kMacro, {}, -1,
         {{Step::Button, int(HookButton::Left), true}, {Step::Button, int(HookButton::Left), true},
          {Step::Button, int(HookButton::Left), false}}, false, {Ld, Lu}, 1},
        {"stop click without a point: press dropped", hook_mode::kMacro, {}, -1,
         {KeyDown(kA), KeyUp(kA), {Step::ButtonNoPoint, int(HookButton::Left), true}}, true, {Ad, Au}, 1},
        {"stop click without a point: press and release dropped", hook_mode::kMacro, {}, -1,
         {KeyDown(kA), {Step::ButtonNoPoint, int(HookButton::Left), true},
          {Step::ButtonNoPoint, int(HookButton::Left), false}}, true, {Ad, Au}, 1},
        {"a right click on stop is recorded", hook_mode::kMacro, {}, -1,
         {{Step::ButtonNoPoint, int(HookButton::Right), true}, {Step::ButtonNoPoint, int(HookButton::Right), false}},
         true, {Rd, Ru}, 1},
        {"left clicks elsewhere stay", hook_mode::kMacro, {}, -1,
         {{Step::Button, int(HookButton::Left), true}, {Step::Button, int(HookButton::Left), false}}, true, {Ld, Lu}, 1},
        {"before the selected event", hook_mode::kMacroPrevious, {x0, x1}, 1,
         {KeyDown(kA), KeyUp(kA), KeyDown(kB)}, false, {X0, Ad, Au, Bd, Bu, X1}, 5},
        {"after the selected event", hook_mode::kMacroLater, {x0, x1}, 0,
         {KeyDown(kA), KeyUp(kA)}, false, {X0, Ad, Au, X1}, 2},
        {"before with nothing selected", hook_mode::kMacroPrevious, {x0, x1}, -1, {KeyDown(kA), KeyUp(kA)}, false,
         {X0, X1}, -1},
        {"replace: a stop click without a point takes nothing", hook_mode::kMacroSingle, {x0, x1}, 1,
         {KeyDown(kC), KeyUp(kC), {Step::ButtonNoPoint, int(HookButton::Left), true}}, true,
         {X0, {kMacroKey, false, kUsageC}}, 1},
        {"modifiers are type 9", hook_mode::kMacro, {}, -1, {KeyDown(kLeftCtrl), KeyUp(kLeftCtrl)}, false,
         {{kMacroModifier, true, 1}, {kMacroModifier, false, 1}}, 1},
    };
    // Each case rewrites macro 0 and its selection; the delay mode is ignored so only the rows
    // matter.
    for (const auto& c : cases) {
        SetEvents(c.rows, c.selected);
        Start(c.mode, macro_delay::kIgnored);
        Play(c.steps);
        // True marks the stop as a click, which is when a trailing left press without a point is
        // dropped.
        page->StopRecording(c.stopByClick);
        EXPECT_EQ(Rows(), c.expected) << c.what;
        EXPECT_EQ(Saved(), c.expected) << c.what;
        EXPECT_EQ(page->SelectedRow(), c.selectedAfter) << c.what;
        // A hook left installed would carry over into the next case's Start.
        EXPECT_FALSE(hook.IsInstalled()) << c.what;
    }
}

TEST_F(MacroControlTest, ReplaceChangesOnlyTheKey) {
    SetEvents({{kMacroKey, true, kUsageA, 77}, {kMacroKey, false, kUsageA, 88}}, 1);
    // The edit command starts a replace recording of row 1 without calling Start.
    ASSERT_TRUE(page->OnMenuCommand("macro_action_edit"));
    ASSERT_TRUE(page->IsRecording());
    Play({KeyDown(kC), KeyUp(kC)});
    page->StopRecording(true);
    MacroEvent e;
    ASSERT_TRUE(page->RowEvent(1, e));
    // Only the key changes: row 1 keeps its release flag and its delay of 88, and A becomes C.
    EXPECT_EQ(e, (MacroEvent{kMacroKey, false, kUsageC, 88}));
    EXPECT_EQ(page->RowKeyLabel(1), AssignmentLabel({0, 0x20, 0, kUsageC}));
    EXPECT_EQ(page->RowKeyLabel(0), AssignmentLabel({0, 0x20, 0, kUsageA}));
    EXPECT_EQ(page->EventCount(), 2);
    // A mouse button replaces it as well; nothing is added.
    ASSERT_TRUE(page->OnMenuCommand("macro_action_edit"));
    Play({{Step::ButtonNoPoint, int(HookButton::Middle), true}, {Step::ButtonNoPoint, int(HookButton::Middle), false}});
    page->StopRecording();
    ASSERT_TRUE(page->RowEvent(1, e));
    // A middle button also keeps the flag and the delay, turning the row into a mouse-button row
    // with button 4.
    EXPECT_EQ(e, (MacroEvent{kMacroMouseButton, false, 4, 88}));
    EXPECT_EQ(page->RowKeyLabel(1), "mouse_key_middle");
}

// Measured example: stamps 1120, 1200, 1450 and 1500 give delays of 80, 250 and 50, and 0 on the
// last row, so each delay is the time to the next event.
TEST_F(MacroControlTest, DelaysByMode) {
    const MacroEvent x0{kMacroKey, true, 0x1B, 5}, x1{kMacroKey, false, 0x1B, 7};
    const struct {
        const char* what;
        int delayMode;
        std::vector<MacroEvent> rows;
        std::vector<Step> steps;
        std::vector<int> delays;
    } cases[] = {
        {"measured, the keys' own times", macro_delay::kMeasured, {},
         {KeyDown(kA, 1120), KeyUp(kA, 1200), KeyDown(kB, 1450), KeyUp(kB, 1500)}, {80, 250, 50, 0}},
        {"measured after earlier rows: the first event leaves them", macro_delay::kMeasured, {x0, x1},
         {KeyDown(kA, 1100), KeyUp(kA, 1150)}, {5, 7, 50, 0}},
        {"measured, capped", macro_delay::kMeasured, {}, {KeyDown(kA, 1100), KeyUp(kA, 100000)}, {65535, 0}},
        {"constant", macro_delay::kConstant, {}, {KeyDown(kA, 1120), KeyUp(kA, 1200), KeyDown(kB, 1450)},
         {50, 50, 50, 0}},
        {"constant after earlier rows", macro_delay::kConstant, {x0, x1}, {KeyDown(kA, 1120), KeyUp(kA, 1200)},
         {5, 7, 50, 50}},
        {"ignored", macro_delay::kIgnored, {x0, x1}, {KeyDown(kA, 1120), KeyUp(kA, 1200)}, {5, 7, 0, 0}},
    };
    for (const auto& c : cases) {
        // SetEvents does not touch the clock, so the start time is reset here for each case.
        now = 1000;
        SetEvents(c.rows);
        Start(hook_mode::kMacro, c.delayMode);
        Play(c.steps);
        page->StopRecording();
        EXPECT_EQ(Delays(), c.delays) << c.what;
    }
    // A second recording: its first event does not change the last row of the first one.
    SetEvents({});
    now = 5000;
    Start(hook_mode::kMacro, macro_delay::kMeasured);
    Play({KeyDown(kA, 5010), KeyUp(kA, 5030)});
    page->StopRecording();
    now = 9000;
    Start(hook_mode::kMacro, macro_delay::kMeasured);
    Play({KeyDown(kB, 9040), KeyUp(kB, 9100)});
    page->StopRecording();
    EXPECT_EQ(Delays(), (std::vector<int>{20, 0, 60, 0}));
}

TEST_F(MacroControlTest, FixedTimeEditIsClampedAndUsed) {
    const struct {
        const char* typed;
        int constant;
        const char* shown;
        bool told;
    } cases[] = {{"30", 30, "30", false}, {"5", 10, "10", true}, {"", 10, "10", true}, {"99999999", 65535, "65535", false}};
    for (const auto& c : cases) {
        messages.clear();
        SetEvents({});
        Find<CCheckBoxUI>("macro_check_time")->SetCheck(true, false);
        Find("macro_fixed_time_edit")->SetText(c.typed);
        // Clicking start reads the fixed-time check box and the edit, so both are set first.
        TNotifyUI start{"click", Find("macro_btn_starredio")};
        page->Notify(start);
        ASSERT_TRUE(page->IsRecording()) << c.typed;
        EXPECT_EQ(page->DelayMode(), macro_delay::kConstant);
        EXPECT_EQ(page->ConstantDelay(), c.constant) << c.typed;
        EXPECT_EQ(Find("macro_fixed_time_edit")->GetText(), c.shown) << c.typed;
        EXPECT_EQ(messages == std::vector<std::string>{"message_text_31"}, c.told) << c.typed;
        Play({KeyDown(kA), KeyUp(kA)});
        page->StopRecording();
        // In constant mode both rows, the last one included, get the constant.
        EXPECT_EQ(Delays(), (std::vector<int>{c.constant, c.constant})) << c.typed;
    }
}

TEST_F(MacroControlTest, RowLimitCountsOwedReleases) {
    // Rows alternate press and release of C, each with delay 1.
    auto fill = [&](int n) {
        std::vector<MacroEvent> events;
        for (int i = 0; i < n; ++i) events.push_back({kMacroKey, i % 2 == 0, kUsageC, 1});
        SetEvents(events);
    };
    const struct {
        int rows;
        std::vector<Step> steps;
        int after;
    } cases[] = {
        {248, {KeyDown(kA), KeyUp(kA)}, 250},
        {248, {KeyDown(kA), KeyDown(kB), KeyUp(kB), KeyUp(kA)}, 250},  // B refused, its release dropped
        {249, {KeyDown(kA), KeyUp(kA)}, 249},
        {250, {KeyDown(kA), KeyUp(kA), {Step::ButtonNoPoint, int(HookButton::Right), true}}, 250},
        {246, {KeyDown(kA), KeyDown(kB)}, 250},  // both released at stop
        {247, {KeyDown(kA), KeyDown(kB)}, 249},  // B refused: A and its owed release fill 249
    };
    // Worked case: 247 rows plus A's press and the release owed at stop make 249; B's press would
    // leave no room for both releases, so it is refused.
    for (const auto& c : cases) {
        fill(c.rows);
        messages.clear();
        Start(hook_mode::kMacro, macro_delay::kIgnored);
        Play(c.steps);
        page->StopRecording();
        EXPECT_EQ(page->EventCount(), c.after) << c.rows;
        EXPECT_EQ(int(CMacroLibrary(DataFolder()).Load(0).size()), c.after) << c.rows;
        // message_text_17 is expected exactly when the macro ends at 250 rows.
        EXPECT_EQ(messages, c.after > 249 ? std::vector<std::string>{"message_text_17"} : std::vector<std::string>{})
            << c.rows;
    }
    // Inserts: a click needs two free rows.
    fill(249);
    // Returns true yet adds nothing, because a click needs two rows and only one is free.
    EXPECT_TRUE(page->InsertButton("left_click"));
    EXPECT_EQ(page->EventCount(), 249);
    EXPECT_TRUE(page->InsertButton("left_down"));
    EXPECT_EQ(page->EventCount(), kMaxEvents);
}

// Edit contents are clamped to 0 to 255, and non-numeric text reads as 0; the clamped value is
// written back into the edit.
TEST_F(MacroControlTest, NumbersAreClampedAndShown) {
    const struct {
        const char* edit;
        const char* typed;
        int value;
        const char* shown;
    } moves[] = {{"mouse_x_left_edit", "300", 255, "255"}, {"mouse_x_right_edit", "12", 12, "12"},
                 {"mouse_y_up_edit", "abc", 0, "0"}, {"mouse_y_down_edit", "999", 255, "255"}};
    SetEvents({});
    for (int i = 0; i < 4; ++i) {
        Find(moves[i].edit)->SetText(moves[i].typed);
        // Indices 0 and 1 insert horizontal rows and 2 and 3 vertical ones, with the down flag
        // true for the even index.
        page->InsertMovement(i);
        EXPECT_EQ(Find(moves[i].edit)->GetText(), moves[i].shown) << moves[i].typed;
        MacroEvent e;
        ASSERT_TRUE(page->RowEvent(page->SelectedRow(), e));
        EXPECT_EQ(e.button, moves[i].value) << moves[i].typed;
        EXPECT_EQ(e.type, i < 2 ? kMacroMoveHorizontal : kMacroMoveVertical);
        EXPECT_EQ(e.down, i % 2 == 0);
        EXPECT_EQ(e.delay, kMacroDefaultConstantDelay);
    }
    const struct {
        const char* typed;
        int delay;
        const char* shown;
    } delays[] = {{"70000", 65535, "65535"}, {"", 0, "0"}, {"012", 12, "12"}, {"x", 0, "0"}};
    for (const auto& c : delays) {
        auto* list = Find<CListUI>("macro_action_list");
        // The delay edit is looked up inside row 0 of the event list.
        auto* edit = CPaintManagerUI::FindSubControlByName(list->GetItemAt(0), "macro_delay");
        edit->SetText(c.typed);
        TNotifyUI killfocus{"killfocus", edit};
        page->Notify(killfocus);
        EXPECT_EQ(edit->GetText(), c.shown) << c.typed;
        EXPECT_EQ(CMacroLibrary(DataFolder()).Load(0)[0].delay, c.delay) << c.typed;
    }
}

TEST_F(MacroControlTest, InsertsGoAfterTheSelectionElseSecond) {
    const Ev Ld{1, true, 1}, Lu{1, false, 1}, Fd{1, true, 0x10}, Bu{1, false, 0x08};
    const Ev a{kMacroKey, true, kUsageA}, b{kMacroKey, false, kUsageA}, c{kMacroKey, true, kUsageB};
    SetEvents({});
    // In an empty macro a click adds a press and a release, each with delay 50, and selects the
    // release.
    EXPECT_TRUE(page->InsertButton("left_click"));
    EXPECT_EQ(Rows(), (std::vector<Ev>{Ld, Lu}));
    EXPECT_EQ(page->SelectedRow(), 1);
    EXPECT_EQ(Delays(), (std::vector<int>{50, 50}));
    SetEvents({{kMacroKey, true, kUsageA, 0}, {kMacroKey, false, kUsageA, 0}, {kMacroKey, true, kUsageB, 0}});
    // With no row selected, the insert goes in second, between rows 0 and 1.
    EXPECT_TRUE(page->OnMenuCommand("forward_down"));
    EXPECT_EQ(Rows(), (std::vector<Ev>{a, Fd, b, c}));
    Find<CListUI>("macro_action_list")->SelectItem(3, false, false);
    EXPECT_TRUE(page->OnMenuCommand("back_up"));
    EXPECT_EQ(Saved(), (std::vector<Ev>{a, Fd, b, c, Bu}));
    // A command the page does not know returns false.
    EXPECT_FALSE(page->OnMenuCommand("exit"));
    EXPECT_EQ(page->RowKeyLabel(4), "mouse_key_back");
}

TEST_F(MacroControlTest, MovesAndDeletesAreSaved) {
    auto ev = [](int usage) { return MacroEvent{kMacroKey, true, usage, 0}; };
    auto row = [](int usage) { return Ev{kMacroKey, true, usage}; };
    // Row 2 (usage 6) is selected; each step below acts on the selection left by the one before.
    SetEvents({ev(4), ev(5), ev(6), ev(7)}, 2);
    const struct {
        const char* button;
        std::vector<Ev> saved;
        int selected;
    } steps[] = {
        {"macro_btn_up", {row(4), row(6), row(5), row(7)}, 1},
        {"macro_btn_uptop", {row(6), row(4), row(5), row(7)}, 0},
        {"macro_btn_up", {row(6), row(4), row(5), row(7)}, 0},
        {"macro_btn_downbottom", {row(4), row(5), row(7), row(6)}, 3},
        {"macro_btn_down", {row(4), row(5), row(7), row(6)}, 3},
        {"macro_btn_delete", {row(4), row(5), row(7)}, -1},
        {"macro_btn_deleteall", {}, -1},
    };
    for (const auto& s : steps) {
        TNotifyUI click{"click", Find(s.button)};
        page->Notify(click);
        EXPECT_EQ(Saved(), s.saved) << s.button;
        EXPECT_EQ(page->SelectedRow(), s.selected) << s.button;
    }
}

TEST_F(MacroControlTest, LibraryOperationsKeepTheListAndTheFiles) {
    auto names = [&] {
        std::vector<std::string> out;
        auto* list = Find<CListUI>("macro_name_list");
        for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetItemAt(i)->GetText());
        return out;
    };
    auto click = [&](const char* name) {
        TNotifyUI msg{"click", Find(name)};
        page->Notify(msg);
    };
    // Add asks first; cancel adds nothing.
    answer = 0;
    click("macro_btn_name_add");
    EXPECT_EQ(names(), std::vector<std::string>{"macro_1"});
    answer = 1;
    click("macro_btn_name_add");
    EXPECT_EQ(names(), (std::vector<std::string>{"macro_1", "macro_2"}));
    EXPECT_EQ(page->SelectedMacro(), 1);
    EXPECT_EQ(Find("macro_edit_macroname")->GetText(), "macro_2");
    // Rename: refused names say why and change nothing.
    const struct {
        const char* name;
        const char* message;
        std::vector<std::string> after;
    } renames[] = {{"MACRO_1", "message_text_5", {"macro_1", "macro_2"}},
                   {"a&b", "message_text_5_3", {"macro_1", "macro_2"}},
                   {"   ", "", {"macro_1", "macro_2"}},
                   {"Combo", "", {"macro_1", "Combo"}}};
    for (const auto& r : renames) {
        messages.clear();
        Find("macro_edit_macroname")->SetText(r.name);
        click("macro_btn_name_edit");
        EXPECT_EQ(names(), r.after) << r.name;
        EXPECT_EQ(messages, *r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{}) << r.name;
    }
    // Export and import through the file dialog.
    SelectMacro(0);
    SetEvents({{kMacroKey, true, kUsageA, 3}});
    const std::string file = folder.Path() + "/out.mac";
    // The dialog lambda returns the same path for export and import, so what is exported is read
    // back in.
    page->SetFileDialog([&](WindowHandle, bool) { return file; });
    click("macro_btn_export");
    click("macro_btn_import");
    // The import goes to the end of the list as macro_2, with the same events as macro 0.
    EXPECT_EQ(names(), (std::vector<std::string>{"macro_1", "Combo", "macro_2"}));
    EXPECT_EQ(CMacroLibrary(DataFolder()).Load(2), CMacroLibrary(DataFolder()).Load(0));
    // Delete asks; the first row is then selected; the last one gone disables the event area.
    Find<CListUI>("macro_name_list")->SelectItem(1, false, false);
    page->SelectMacro();
    // With the answer still 1 the delete is confirmed and row 0 becomes selected; after two more
    // deletes the list is empty.
    click("macro_btn_name_sub");
    EXPECT_EQ(names(), (std::vector<std::string>{"macro_1", "macro_2"}));
    EXPECT_EQ(page->SelectedMacro(), 0);
    click("macro_btn_name_sub");
    click("macro_btn_name_sub");
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(Find("macro_action_layout")->IsEnabled());
    EXPECT_FALSE(Find("macro_btn_name_sub")->IsEnabled());
}

TEST_F(MacroControlTest, RefusedInstallTellsAndStaysUnlocked) {
    hookSim->SetRefuse(true);
    // The click goes through Notify, which is where a refused install shows its message.
    TNotifyUI start{"click", Find("macro_btn_starredio")};
    page->Notify(start);
    EXPECT_FALSE(page->IsRecording());
    EXPECT_FALSE(hook.IsInstalled());
    EXPECT_EQ(messages, std::vector<std::string>{"macro_hook_refused_text"});
    EXPECT_TRUE(Find("macro_name_tab")->IsMouseEnabled());
    EXPECT_TRUE(Find("macro_btn_starredio")->IsVisible());
    EXPECT_FALSE(Find("macro_btn_stopredio")->IsVisible());
    // A refused start leaves the page as it was: the name tab takes the mouse, start is shown and
    // editing stays enabled.
    EXPECT_TRUE(Find("macro_tab_macroaction_edit")->IsEnabled());
}

TEST_F(MacroControlTest, EveryWayOutUninstallsAndSaves) {
    const struct {
        const char* what;
        std::function<void()> stop;
    } ways[] = {
        {"stop button", [&] {
             TNotifyUI click{"click", Find("macro_btn_stopredio")};
             page->Notify(click);
         }},
        {"key capture takes the hook", [&] {
             // Installing the hook in another mode takes it from the page; CheckRecording notices
             // this and ends the recording.
             ASSERT_EQ(hook.Install(kTarget, hook_mode::kSingleKey, true, true), 1);
             page->CheckRecording();
             hook.Uninstall();
         }},
        {"device page goes", [&] { page.reset(); }},
    };
    for (const auto& w : ways) {
        // Rebuilds the page only after a case has destroyed it.
        if (!page) MakePage();
        SetEvents({});
        Start(hook_mode::kMacro, macro_delay::kIgnored);
        EXPECT_TRUE(Locked()) << w.what;
        // A is still held when each way out runs, so the saved pair shows that the release is
        // added on every path.
        Play({KeyDown(kA)});
        w.stop();
        EXPECT_FALSE(hook.IsInstalled()) << w.what;
        EXPECT_EQ(Saved(), (std::vector<Ev>{{kMacroKey, true, kUsageA}, {kMacroKey, false, kUsageA}})) << w.what;
        // The page checks are skipped when the case has destroyed the page.
        if (page) {
            EXPECT_FALSE(page->IsRecording()) << w.what;
            EXPECT_FALSE(Locked()) << w.what;
        }
    }
}

TEST_F(MacroControlTest, NoEventReachesTheLog) {
    std::vector<std::string> log;
    DebugSink::Instance().SetCapture([&log](std::string_view t) { log.emplace_back(t); });
    PlayMacroOn(22, 0);
    SetEvents({});
    Start(hook_mode::kMacro, macro_delay::kIgnored);
    Play({KeyDown(kA), KeyUp(kA), KeyDown(kB), KeyUp(kB)});
    page->StopRecording();  // saves, and the macro a key plays goes to the device
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    d->WorkQueue().DeliverResults();
    ASSERT_EQ(d->WriteProfileKeyAssignments(), 1);  // a 0x09 for comparison
    // Capture is silenced before log is read and before log goes out of scope.
    DebugSink::Instance().Silence();
    int macroLines = 0, tableLines = 0;
    for (const std::string& line : log) {
        // Keeps only lines made of hex digits, 'x' and spaces that are at least 8 characters long;
        // characters 6 and 7 hold the command.
        if (line.size() < 8 || line.find_first_not_of("0123456789abcdefx ") != std::string::npos) continue;
        const std::string command = line.substr(6, 2);
        if (command == "15") {
            ++macroLines;
            // Bytes 0 and 3-7 only.
            EXPECT_EQ(line.substr(2, 4), "xxxx") << line;
            // In command 15 lines, characters 2 to 5 and everything from character 18 on must be
            // 'x' or space.
            EXPECT_EQ(line.substr(18).find_first_not_of("x "), std::string::npos) << line;
        } else if (command == "09") {
            ++tableLines;
            // Command 09 lines must have no 'x' at all.
            EXPECT_EQ(line.find('x'), std::string::npos) << line;
        }
    }
    EXPECT_GT(macroLines, 0);
    EXPECT_GT(tableLines, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MacroControlTest, SavedMacroAKeyPlaysGoesToTheDevice) {
    PlayMacroOn(22, 0);
    const std::vector<uint8_t> tableBefore = Area(SimArea::KeyTable);
    SetEvents({});
    now = 1000;
    Start(hook_mode::kMacro, macro_delay::kMeasured);
    // Measured delays: 1130 minus 1100 is 30 and 1200 minus 1130 is 70, the values that appear in
    // the first two events written to the device.
    Play({KeyDown(kA, 1100), KeyUp(kA, 1130), {Step::ButtonNoPoint, int(HookButton::Right), true, 1200}});
    page->StopRecording();
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    d->WorkQueue().DeliverResults();
    EXPECT_TRUE(messages.empty());
    const SimEventArea area = DecodeEventArea(Area(SimArea::Macros));
    ASSERT_TRUE(area.valid) << area.error;
    ASSERT_EQ(area.blocks.size(), 1u);
    EXPECT_EQ(area.blocks[0], (std::vector<SimAreaEvent>{{30, 10, false, kUsageA},
                                                         {70, 10, true, kUsageA},
                                                         {0, 1, false, 2},
                                                         {0, 1, true, 2}}));
    // Saving a macro that a key already plays rewrites the macro area only.
    EXPECT_EQ(Area(SimArea::KeyTable), tableBefore);  // no key was written

    // A macro no key plays is only saved.
    SetEvents({});
    std::vector<KeyListEntry> keys = d->KeyList();
    // Key 22 goes back to its default, so no key plays macro 0 any longer.
    keys[22].current = keys[22].defaults;
    d->SetKeyList(keys);
    d->KeyboardProfile()->SetKeyList(keys);
    EXPECT_TRUE(page->InsertButton("left_click"));
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    // The count of submitted work is 1 after a macro that no key plays is only saved.
    EXPECT_EQ(d->WorkQueue().Submitted(), 1u);
}

TEST_F(MacroControlTest, MacrosTooBigOrAFailedWriteAreTold) {
    std::vector<MacroEvent> many;
    for (int i = 0; i < 250; ++i) many.push_back({kMacroKey, i % 2 == 0, kUsageA, 1});
    // Enough macros of 250 events, each played by a key, to exceed the device's area.
    const size_t capacity = d->InfoBlock().MacroCapacityBytes();
    ASSERT_GT(capacity, 0u);
    // One more macro than capacity/1000, so a capacity of 4000 bytes gives 5 macros of 250 events.
    const int needed = int(capacity / 1000) + 1;
    CMacroLibrary library(DataFolder());
    const KeyMap pos = d->KeyPositions();
    std::vector<int> keys;
    // Takes the first key indexes that have a position, one for each macro.
    for (int j = 0; j < kKeyIndexCount && int(keys.size()) < needed; ++j)
        if (pos[size_t(j)] != kNoKey) keys.push_back(j);
    ASSERT_EQ(int(keys.size()), needed);
    for (int m = 0; m < needed; ++m) {
        if (m > 0) {
            ASSERT_EQ(library.Add(), MacroStatus::Ok);
        }
        ASSERT_NE(library.Save(m, "big", many), MacroStatus::IoError);
        PlayMacroOn(keys[size_t(m)], m);
    }
    const std::vector<uint8_t> areaBefore = Area(SimArea::Macros);
    SetEvents(many);
    page->Save();
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    d->WorkQueue().DeliverResults();
    // message_text_17 first, because macro 0 now has 250 events; then the message that the macros
    // do not fit, with its number filled in.
    ASSERT_EQ(messages.size(), 2u);  // the long macro, then the device's room
    EXPECT_EQ(messages[0], "message_text_17");
    EXPECT_NE(messages[1].find("do not fit"), std::string::npos) << messages[1];
    EXPECT_EQ(messages[1].find("%d"), std::string::npos);
    // A rejected save leaves the device's macro area unchanged.
    EXPECT_EQ(Area(SimArea::Macros), areaBefore);

    // A device that fails the write: "message_text_7".
    messages.clear();
    // Keys 1 and on are moved to macro 0, so only macro 0 is played and it fits.
    for (int m = 1; m < needed; ++m) PlayMacroOn(keys[size_t(m)], 0);
    SetEvents({{kMacroKey, true, kUsageA, 1}});
    SimFault fault;
    fault.command = 0x15;
    // The simulator answers command 0x15 with the StatusFF fault, so the write fails.
    fault.kind = SimFaultKind::StatusFF;
    sim->InjectFault(product, fault);
    page->Save();
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    d->WorkQueue().DeliverResults();
    EXPECT_EQ(messages, std::vector<std::string>{"message_text_7"});
}

// The page in a window: the stop click is tested against the stop button where it is shown,
// and a page that can no longer be seen ends its recording.
class MacroRecordingInWindowTest : public MacroControlTest {
protected:
    // page1 is an empty tab to switch to, so the macro page can be taken off screen.
    struct Window : WindowImplBase {
        std::string GetSkinFile() override {
            return R"(<Window size="1100,400"><VerticalLayout>
                <TabLayout name="device_switch">
                  <VerticalLayout name="page0"><MacroControl name="MacroControlItem"/></VerticalLayout>
                  <VerticalLayout name="page1"/>
                </TabLayout></VerticalLayout></Window>)";
        }
        std::string GetWindowClassName() const override { return "MacroRecordWnd"; }
    };
    void SetUp() override {
        MacroControlTest::SetUp();
        // The standalone page from the base SetUp is dropped, so only the page in the window
        // receives hook messages.
        page.reset();
        // A visible 1100 by 400 window gives the stop button a real rectangle on screen.
        ASSERT_TRUE(window.Create(kNoWindow, "macros", ui_style::kVisible, 0, 0, 1100, 400));
        inWindow = FindMacroPage(window.FindControl("page0"));
        ASSERT_NE(inWindow, nullptr);
        inWindow->SetHook(&hook);
        inWindow->SetHookTarget(kTarget);
        inWindow->SetClock([this] { return now.load(); });
        inWindow->SetMessageBox([this](WindowHandle, const std::string& text, int) {
            messages.push_back(text);
            return answer;
        });
        inWindow->Attach(d.get());
        pages = dynamic_cast<CTabLayoutUI*>(window.FindControl("device_switch"));
        ASSERT_NE(pages, nullptr);
        // The hook's messages go to the page in the window.
        hook.SetDelivery([this](WindowHandle, unsigned msg, WParam wp, LParam lp) {
            int mode = 0;
            bool mouse = false;
            ASSERT_TRUE(MacroHookMessage(kNames[msg - 0xC200], mode, mouse));
            if (mouse) inWindow->OnMouseHook(mode, unsigned(wp), *reinterpret_cast<const MouseHookRecord*>(lp));
            else inWindow->OnKeyboardHook(mode, unsigned(wp), *reinterpret_cast<const KeyboardHookRecord*>(lp));
        });
        CListUI* names = dynamic_cast<CListUI*>(CPaintManagerUI::FindSubControlByName(inWindow, "macro_name_list"));
        ASSERT_NE(names, nullptr);
        names->SelectItem(0, false, false);
        inWindow->SelectMacro();
    }
    void TearDown() override {
        window.DestroyWindow();
        inWindow = nullptr;
        MacroControlTest::TearDown();
    }
    // Pumps pending events every 2 ms until pred holds, and returns false after 5 seconds.
    static bool ProcessUntil(const std::function<bool()>& pred) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            CUiApplication::ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<Ev> SavedEvents() { return Saved(); }

    Window window;
    CMacroControlUI* inWindow = nullptr;
    CTabLayoutUI* pages = nullptr;
};

TEST_F(MacroRecordingInWindowTest, TheStopClickIsTestedWhereItHappened) {
    ASSERT_TRUE(inWindow->StartRecording(hook_mode::kMacro, macro_delay::kIgnored));
    CControlUI* stop = CPaintManagerUI::FindSubControlByName(inWindow, "macro_btn_stopredio");
    uintptr_t id = 0;
    int l = 0, t = 0, r = 0, b = 0;
    // Waits until the stop button has a window, a nonzero width and is on screen, then aims at its
    // centre.
    ASSERT_TRUE(ProcessUntil([&] { return ControlWindowRect(stop, id, l, t, r, b) && r > l && !IsHiddenOnScreen(stop); }));
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    // A right click on the button and a left click beside it are recorded; the left click on it is not.
    for (const auto& [button, x, y] : {std::tuple{HookButton::Right, cx, cy}, std::tuple{HookButton::Left, r + 40, cy},
                                       std::tuple{HookButton::Left, cx, cy}}) {
        hookSim->ButtonInWindow(button, true, id, x, y);
        hookSim->ButtonInWindow(button, false, id, x, y);
    }
    // The same point in another window is not the button.
    hookSim->ButtonInWindow(HookButton::Middle, true, id + 8, cx, cy);
    hookSim->Flush();
    hook.DeliverPending();
    // The stop comes through a click notification, because the hook's left click on the button was
    // not recorded.
    TNotifyUI click{"click", stop};
    inWindow->Notify(click);
    EXPECT_FALSE(hook.IsInstalled());
    // Right press and release on the button, the left click beside it, then the middle click in
    // the other window; the left click on the button is not there.
    EXPECT_EQ(SavedEvents(), (std::vector<Ev>{{1, true, 2}, {1, false, 2}, {1, true, 1}, {1, false, 1}, {1, true, 4},
                                              {1, false, 4}}));
}

TEST_F(MacroRecordingInWindowTest, APageNoLongerSeenEndsTheRecording) {
    const struct {
        const char* what;
        std::function<void()> hide, undo;
    } cases[] = {
        {"another device page", [this] { pages->SelectItem(1); }, [this] { pages->SelectItem(0); }},
        {"window minimised", [this] { window.Minimize(); }, [this] { window.Restore(); }},
        {"window hidden", [this] { window.ShowWindow(false); }, [this] { window.ShowWindow(true); }},
    };
    for (const auto& c : cases) {
        // The previous case's undo must have brought the page back on screen before the next
        // recording starts.
        ASSERT_TRUE(ProcessUntil([this] { return !IsHiddenOnScreen(inWindow); })) << c.what;
        ASSERT_TRUE(inWindow->StartRecording(hook_mode::kMacro, macro_delay::kIgnored)) << c.what;
        // A check while the page is on screen keeps the recording going.
        inWindow->CheckRecording();
        ASSERT_TRUE(inWindow->IsRecording()) << c.what << ": seen, so recording";
        Play({KeyDown(kB)});
        c.hide();
        EXPECT_TRUE(ProcessUntil([this] { return !inWindow->IsRecording(); })) << c.what;
        EXPECT_FALSE(hook.IsInstalled()) << c.what;
        // B was held when the page was hidden, so an even count shows that its release was added.
        EXPECT_EQ(SavedEvents().size() % 2, 0u) << c.what << ": the held key is released";
        EXPECT_TRUE(CPaintManagerUI::FindSubControlByName(inWindow, "macro_btn_starredio")->IsVisible()) << c.what;
        c.undo();
    }
}

TEST(MouseEventTableTest, RowsByMessageAndButton) {
    const struct {
        unsigned message;
        int extra;
        int row;
    } cases[] = {{0x0201, 0, 0}, {0x0202, 0, 1}, {0x0204, 7, 2}, {0x0208, 0, 5}, {0x020B, 2, 6},
                 {0x020C, 2, 7}, {0x020B, 1, 8}, {0x020C, 1, 9}, {0x020B, 3, -1}, {0x0200, 0, -1}};
    // Unmatched input gives -1: for messages 0x020B and 0x020C, extra 2 selects rows 6 and 7,
    // extra 1 selects rows 8 and 9, and extra 3 matches nothing.
    for (const auto& c : cases) EXPECT_EQ(MouseRowOfMessage(c.message, c.extra), c.row) << std::hex << c.message;
    // Buttons 0x10 and 0x08, used by the inserts in InsertsGoAfterTheSelectionElseSecond, fall on
    // rows 6 and 9, the same rows as 0x020B with extra 2 and 0x020C with extra 1.
    EXPECT_EQ(MouseRowOfButton(0x10, true), 6);
    EXPECT_EQ(MouseRowOfButton(0x08, false), 9);
    // Movement rows follow the buttons: value 4 pressed is row 10 and value 5 released is row 13.
    EXPECT_EQ(MouseRowOfMove(4, true), 10);
    EXPECT_EQ(MouseRowOfMove(5, false), 13);
    EXPECT_EQ(MouseEventTable()[12].labelId, "mouse_move_to_up_text");
}

}  // namespace
}  // namespace quorix
