#pragma once
// A keyboard device object on a simulated keyboard, with its own data folder.

#include "DeviceTestUtil.h"
#include "devices/ZentraKeyboardDevice.h"
#include "devices/keyboard/KeyboardFrameSender.h"
#include "profiles/DefaultTables.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"
#include "tests/profiles/TestFolder.h"

#include <ctime>

namespace quorix::kbtest {

inline unsigned CountCommand(const std::vector<SimTraffic>& traffic, uint8_t command) {
    unsigned n = 0;
    for (const SimTraffic& t : traffic)
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[0] == 4 && t.bytes[3] == command) ++n;
    return n;
}

// The commands sent, with the packets of one chunked transfer counted once.
inline std::vector<uint8_t> CommandSequence(const std::vector<SimTraffic>& traffic) {
    std::vector<uint8_t> seq;
    for (const SimTraffic& t : traffic) {
        if (t.direction != SimTraffic::Direction::In || t.bytes.size() < 8 || t.bytes[0] != 4) continue;
        const uint8_t code = t.bytes[3];
        const unsigned address = t.bytes[5] | t.bytes[6] << 8;
        const bool continuation = !seq.empty() && seq.back() == code && address != 0;
        if (!continuation) seq.push_back(code);
    }
    return seq;
}

// 2026-12-13 (a Sunday) 22:05:09.
inline std::tm FixedClock() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_wday = 0;
    t.tm_hour = 22;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

class KeyboardFixture : public ::testing::Test {
protected:
    void SetUp() override { Make(SimProduct::KeyboardWired); }
    void TearDown() override { d.reset(); }

    // A new device object (as after a restart) on `product`, same data folder.
    void Make(SimProduct product) {
        d.reset();
        this->product = product;
        if (!sim->IsPlugged(product)) sim->Plug(product);
        d = std::make_unique<CZentraKeyboardDevice>(sim);
        ASSERT_TRUE(d->ApplyPageRow(1));
        d->SetFolders(std::string(QUORIX_SOURCE_DIR) + "/DefaultData/", folder.Path() + "/");
        d->SetDeviceFolderName("keyboard");
        d->SetClock(FixedClock);
        d->BindSlot(devtest::SlotOfKind(DeviceKind::KeyboardWired));
        ASSERT_TRUE(devtest::OpenCommandLink(*d, product));
        d->CommandLink().SetSleepFunction([](int) {});  // the pause before 0x02 only slows tests
    }
    // Reads the tables and the active settings as on a connection, without the threads.
    void Connect() {
        ASSERT_EQ(d->ReadDeviceTables(), 1);
        d->LoadProfile();
        ASSERT_EQ(d->ReadActiveSettings(), 1);
    }
    std::vector<uint8_t> Area(SimArea area) const { return sim->ReadArea(SimModel::Keyboard, area); }
    SimCounters Counters() const { return sim->Counters(SimModel::Keyboard); }
    std::string DataFolder() const { return folder.Path() + "/keyboard/"; }
    // A library of macros, macro m holding eventCounts[m] key presses of usage 4 + m.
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
    // The factory key list: every key index with its default code.
    static std::vector<KeyListEntry> FactoryKeyList() {
        std::vector<KeyListEntry> list(kKeyIndexCount);
        for (int j = 0; j < kKeyIndexCount; ++j) {
            const KeyCode c = KeyboardDefaultCodes()[size_t(j)];
            list[size_t(j)].current = list[size_t(j)].defaults = {uint16_t(j), c.type, c.value1, c.value2};
        }
        return list;
    }

    test::TestFolder folder;
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    SimProduct product = SimProduct::KeyboardWired;
    std::unique_ptr<CZentraKeyboardDevice> d;
};

}  // namespace quorix::kbtest
