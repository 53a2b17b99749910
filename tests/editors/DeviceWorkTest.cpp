// The editors' device work goes through the keyboard's work queue: the UI thread owns the
// profile documents and sends nothing; a job of a profile that is no longer current never
// reaches another profile; a keyboard that does not answer shows a failure for every action;
// a macro write that fails takes no key table with it.

#include "devices/ZentraKeyboardDevice.h"
#include "editors/KeySetControlUI.h"
#include "editors/light/LightControlUI.h"
#include "editors/profile/DeviceProfileUI.h"
#include "link/DeviceLink.h"
#include "profiles/JsonFile.h"
#include "tests/devices/KeyboardTestUtil.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/editors/LightTestSupport.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorix {
namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A keyboard page with the editors that write to it: the profile bar (two profiles), the
// lighting panel, the key editor and the System tab's status line.
class DeviceWork : public kbtest::KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        lighttest::UseSkin();
        RegisterEditorControls();
        Connect();
        bar = new CDeviceProfileUI;
        ASSERT_TRUE(bar->BuildFromSkin());
        ProfileDialogs dialogs;
        dialogs.message = [this](WindowHandle, int, const std::string& text, bool, int) {
            messages.push_back(text);
            return 1;
        };
        bar->SetDialogs(dialogs);
        d->Add(bar);
        bar->SetDeviceKind(d->GetKind());
        bar->SetPaths(d->GetUserDataFolder(), d->DefaultProfilePath());
        bar->LoadProfileList();
        d->SetProfileId(bar->GetCurrentProfileUUID());
        d->LoadProfile();
        ASSERT_EQ(bar->AddProfile(), ProfileListStatus::Ok);
        status = new CLabelUI;
        status->SetName("kb_settings_status_text");
        d->Add(status);
        panel = lighttest::MakePanel(light_kind::kKeyboard);
        panel->Attach(d.get());
        CDialogBuilder builder;
        root.reset(builder.Create("XML/CustomControlXML/KeySetControl.xml"));
        ASSERT_NE(root, nullptr);
        editor = FindKeyEditor(root.get());
        ASSERT_NE(editor, nullptr);
        editor->AttachDevice(d.get());
        editor->SetMessageBox([this](WindowHandle, const std::string& text) { messages.push_back(text); });
        messages.clear();
    }
    void TearDown() override {
        panel->Detach();
        editor = nullptr;
        root.reset();
        KeyboardFixture::TearDown();
    }
    // What the window does next: the jobs end and their results are shown.
    void Settle() {
        ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
        d->WorkQueue().DeliverResults();
    }
    bool Shown(const std::string& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    void Switch(int index) {
        ASSERT_TRUE(bar->SelectProfile(index, false));
        bar->ApplyToDevice();
    }
    void SetKey(int n, KeyAssignment current) {
        std::vector<KeyListEntry> list = d->KeyList();
        current.key = uint16_t(n);
        list[size_t(n)].current = current;
        d->SetKeyList(list);
    }
    // The device's key table holds no macro entry.
    void ExpectNoMacroKey() {
        const std::vector<uint8_t> table = Area(SimArea::KeyTable);
        for (size_t p = 0; p + 2 < table.size() && p < 3u * d->InfoBlock().KeyCount(); p += 3)
            EXPECT_NE(table[p], 0x70) << "position " << p / 3;
    }

    CDeviceProfileUI* bar = nullptr;  // owned by the page
    CControlUI* status = nullptr;     // owned by the page
    std::unique_ptr<CLightControlUI> panel;
    std::unique_ptr<CControlUI> root;
    CKeySetControlUI* editor = nullptr;
    std::vector<std::string> messages;
};

// A lighting edit whose job is held by a slow keyboard, then a switch to profile B: B's file
// stays byte for byte what it was, A's file holds the edit, and the keyboard ends with B.
TEST_F(DeviceWork, ALightingEditNeverReachesTheProfileSwitchedTo) {
    const std::string fileA = bar->GetProfileFilePath(0), fileB = bar->GetProfileFilePath(1);
    const std::string before = FileBytes(fileB);
    const int modeB = JsonInt(ReadJsonValue(fileB)["Device"][0]["LightInfo"]["SelectItem"], -1);
    sim->SetReplyDelay(product, 300);  // the lighting job's first command waits
    const uint8_t brightness = uint8_t(d->GetLightSetting().brightness == 2 ? 3 : 2);
    lighttest::Send(*panel, "deng_light_slider", "valuechanged", brightness);
    // A second edit waits behind the first: it belongs to A and must never run after the switch.
    lighttest::Send(*panel, "light_combo_custommodeSelect", "itemselect", 1);
    Switch(1);
    sim->SetReplyDelay(product, 0);
    Settle();
    EXPECT_EQ(FileBytes(fileB), before) << "profile B's file was written";
    EXPECT_EQ(ReadJsonValue(fileA)["Device"][0]["LightInfo"]["Light"].asInt(), brightness);
    EXPECT_EQ(d->GetLightSetting().mode, modeB);
    EXPECT_GE(d->WorkQueue().Dropped(), 1u);
    EXPECT_EQ(sim->SettingsRecord(SimModel::Keyboard, 0).at(1), d->BuildSettingsBytes(0).at(1))
        << "the keyboard ends with profile B's record";
}

// With the keyboard silent, no editor action sends anything from the UI thread, and each
// shows its failure once the (short) time-outs have run out on the work queue.
TEST_F(DeviceWork, ASilentKeyboardNeverHoldsTheUiThreadAndEveryActionShowsAFailure) {
    ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(40)));
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> failed;
    };
    auto profileFailure = [this] { return Shown("profile_device_write_failed_text"); };
    const Case cases[] = {
        {"profile switch", [this] { Switch(1); }, profileFailure},
        {"profile reset", [this] { bar->ResetProfile(); }, profileFailure},
        {"profile delete", [this] { bar->DeleteProfile(); }, profileFailure},
        {"system tab",
         [this] {
             KeyboardSystemStages s = d->SystemStages();
             s.pollingRate = uint16_t(s.pollingRate == 2 ? 1 : 2);
             d->ApplySystemStages(s);
         },
         [this] { return status->GetTextKey() == "kb_settings_write_failed"; }},
        {"key save",
         [this] {
             SetKey(30, {0, 0x30, 0xE9, 0});
             editor->EnableButtons(true);
             editor->SaveToDevice();
         },
         [this] { return Shown("message_text_7") && !editor->IsSaving(); }},
        {"lighting edit", [this] { lighttest::Send(*panel, "deng_speed_slider", "valuechanged", 1); },
         [this] { return panel->FindControl("light_write_status")->GetTextKey() == "light_write_failed_text"; }},
    };
    sim->SetSilentAfter(product, 0);
    const std::thread::id ui = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        status->SetText("");
        const unsigned sentBefore = sim->RequestsFromThread(product, ui);
        c.act();
        EXPECT_EQ(sim->RequestsFromThread(product, ui), sentBefore) << "a request went from the UI thread";
        Settle();
        EXPECT_TRUE(c.failed()) << "no failure shown";
    }
}

// A macro write that fails half-way: the key table that plays the new macros never goes, the
// keyboard keeps its table, and the user is told.
TEST_F(DeviceWork, AFailedMacroWriteTakesNoKeyTableWithIt) {
    MakeMacros({40, 40});
    SetKey(31, {0, 0x70, 1, 0});
    SetKey(32, {0, 0x70, 0, 0});
    ASSERT_TRUE(d->SaveProfile());
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* message;
    };
    const Case cases[] = {
        {"key save",
         [this] {
             editor->EnableButtons(true);
             editor->SaveToDevice();
         },
         "message_text_7"},
        {"profile switch", [this] { Switch(0); }, "message_text_7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::vector<uint8_t> tableBefore = Area(SimArea::KeyTable);
        sim->InjectFault(product, {SimFaultKind::StatusFF, 0x15, 1, 0, 0, 1});  // the second macro packet
        sim->ClearTraffic();
        c.act();
        Settle();
        EXPECT_TRUE(Shown(c.message));
        const std::vector<uint8_t> seq = kbtest::CommandSequence(sim->Traffic(product));
        const auto macro = std::find(seq.begin(), seq.end(), uint8_t(0x15));
        ASSERT_NE(macro, seq.end());
        EXPECT_EQ(std::find(macro, seq.end(), uint8_t(0x09)), seq.end()) << "a key table after the failed macros";
        EXPECT_EQ(Area(SimArea::KeyTable), tableBefore);
        ExpectNoMacroKey();
        sim->ClearFaults(product);
    }
}

// Lighting jobs on the worker against profile edits on the UI thread, on one keyboard: the
// jobs carry bytes only, so nothing is shared but what the queue hands over (TSan checks).
TEST_F(DeviceWork, LightingJobsRaceNothingOfTheUiThread) {
    std::atomic<bool> stop{false};
    // Another thread's view of the device while the UI thread edits: the frame and the record.
    std::thread watcher([&] {
        while (!stop) {
            (void)d->GetLightSetting();
            (void)d->GetLedColour(3);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 12; ++i) {
        lighttest::Send(*panel, "deng_light_slider", "valuechanged", WParam(i % 5));
        lighttest::Send(*panel, "light_combo_custommodeSelect", "itemselect", WParam(i % 3));
        SetKey(30 + i % 4, {0, 0x30, uint8_t(0xE9 + i % 3), 0});
        if (i % 4 == 3) Switch((i / 4) % 2);
        d->WorkQueue().DeliverResults();
    }
    stop = true;
    watcher.join();
    Settle();
    EXPECT_EQ(d->WorkQueue().MostRunningAtOnce(), 1);
    EXPECT_LE(Counters().maxDepth, 1u);  // brackets never overlap
}

}  // namespace
}  // namespace quorix
