#pragma once
// A mouse device object on a simulated mouse (wired, receiver or the two-slope model), with its
// own data folder.

#include "DeviceTestUtil.h"
#include "KeyboardTestUtil.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/mouse/MouseKeyMap.h"
#include "profiles/DefaultTables.h"
#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"
#include "tests/profiles/TestFolder.h"

namespace quorix::mstest {

using kbtest::CommandSequence;
using kbtest::CountCommand;

struct MouseModel {
    const char* name;
    SimProduct product;
    SimModel model;
};
inline constexpr MouseModel kMouseModels[] = {
    {"mouse", SimProduct::MouseWired, SimModel::Mouse},
    {"mouse_receiver", SimProduct::MouseReceiver, SimModel::Mouse},
    {"mouse_3325", SimProduct::Mouse3325Wired, SimModel::Mouse3325},
};

// The simulated mouse's factory positions of the logical keys (its table is in another order).
inline constexpr std::array<uint8_t, kMouseKeyCount> kFactoryPositions = {0, 1, 2, 4, 3, 6, 7, 5, 10, 9, 8};

class MouseFixture : public ::testing::TestWithParam<MouseModel> {
protected:
    void SetUp() override { Make(); }
    void TearDown() override { d.reset(); }

    // A new device object (as after a restart) on the model's product, same data folder.
    void Make() {
        d.reset();
        const MouseModel m = GetParam();
        product = m.product;
        model = m.model;
        if (!sim->IsPlugged(product)) sim->Plug(product);
        d = std::make_unique<CZentraMouseDevice>(sim);
        ASSERT_TRUE(d->ApplyPageRow(0));
        d->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder.Path() + "/");
        d->SetDeviceFolderName("mouse");
        d->SetModelIndex(kMouseLightIndex);
        d->SetScreenSizeSource([] { return UiSize{1920, 1080}; });
        d->BindSlot(devtest::SlotOfKind(IsReceiver() ? DeviceKind::MouseReceiver : DeviceKind::MouseWired));
        ASSERT_TRUE(devtest::OpenCommandLink(*d, product));
        d->CommandLink().SetSleepFunction([](int) {});
    }
    bool IsReceiver() const { return SimIsReceiver(product); }
    // The connection's reads and the profile, without the threads.
    void Connect() {
        ASSERT_EQ(d->ReadDeviceState(), 1);
        d->LoadProfile();
    }
    std::vector<uint8_t> Area(SimArea area) const { return sim->ReadArea(model, area); }
    std::vector<uint8_t> Record(unsigned profile = 0) const { return sim->SettingsRecord(model, profile); }
    SimCounters Counters() const { return sim->Counters(model); }
    std::vector<uint8_t> Sent() const { return CommandSequence(sim->Traffic(product)); }
    std::string DataFolder() const { return folder.Path() + "/mouse/"; }
    // Changes the loaded profile's document, saves it and loads it again.
    template <typename Edit>
    void EditProfile(Edit&& edit) {
        edit(d->Profile()->Document());
        ASSERT_TRUE(d->SaveProfile());
        d->LoadProfile();
    }
    // The command sequence with the receiver's query before each command call.
    std::vector<uint8_t> Expected(std::initializer_list<uint8_t> commands) const {
        std::vector<uint8_t> seq;
        for (uint8_t c : commands) {
            if (IsReceiver()) seq.push_back(0xAA);
            seq.push_back(c);
        }
        return seq;
    }
    // A library of macros, macro m holding eventCounts[m] presses of usage 4 + m.
    void MakeMacros(const std::vector<int>& eventCounts) {
        CMacroLibrary library(DataFolder());
        for (size_t m = 0; m < eventCounts.size(); ++m) {
            int index = -1;
            ASSERT_EQ(library.Add(nullptr, &index), MacroStatus::Ok);
            std::vector<MacroEvent> events;
            for (int e = 0; e < eventCounts[m]; ++e) events.push_back({kMacroKey, e % 2 == 0, int(4 + m), 10 + e});
            ASSERT_EQ(library.Save(index, "m" + std::to_string(m), events), MacroStatus::Ok);
        }
    }
    // Runs the queued work and hands the results over, as the main window would.
    void Drain() {
        ASSERT_TRUE(d->WorkQueue().WaitIdle(20000));
        d->WorkQueue().DeliverResults();
    }

    test::TestFolder folder;
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    SimProduct product = SimProduct::MouseWired;
    SimModel model = SimModel::Mouse;
    std::unique_ptr<CZentraMouseDevice> d;
};

inline std::string ModelName(const ::testing::TestParamInfo<MouseModel>& info) { return info.param.name; }

}  // namespace quorix::mstest
