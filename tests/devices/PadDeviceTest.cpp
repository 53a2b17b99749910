// The mouse pad's light record on a simulated pad: how it is read (translated and clamped),
// how it is written (address, codes, the device's own bytes kept), that nothing goes when the
// record cannot be read, its light modes and its events.

#include "tests/devices/PadTestUtil.h"

#include <algorithm>

namespace quorix {
namespace {

using namespace padtest;
using namespace pad_record;

// Declares no members of its own; every test below builds its pad through PadFixture, whose data
// folder gives mode entry i the code kCodeBase + i.
class PadDevice : public PadFixture {};

TEST_F(PadDevice, TheRecordIsReadTranslatedAndClamped) {
    struct Case {
        const char* what;
        // byte3 is the stored speed byte, read back as speed 5 - byte3 after clamping: 5 gives 0,
        // 0 gives 5, 2 gives 3, and 9 is clamped to 5 and so gives 0.
        uint8_t active, code, brightness, byte3;
        // mode is the expected entry number: kCodeBase + 2 reads as entry 2, while 0xFE, a code no
        // entry has, is kept as it was read.
        uint8_t mode, wantBrightness, speed, wantActive;
    } cases[] = {
        {"code to entry number, 5 - speed", 1, kCodeBase + 2, 4, 5, 2, 4, 0, 1},
        {"a code no entry has stays", 0, 0xFE, 3, 0, 0xFE, 3, 5, 0},
        {"brightness and byte 3 clamped", 2, kCodeBase, 9, 9, 0, 5, 0, 2},
        {"an active profile above 15 reads 0", 20, kCodeBase + 7, 1, 2, 7, 1, 3, 0},
    };
    // One pad and one link serve every case; each case rewrites the bytes it checks before reading
    // again.
    auto pad = MakePad();
    ASSERT_TRUE(devtest::OpenCommandLink(*pad, SimProduct::MousePad));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An active value above 15 reads as 0, so the fourth case (active 20) puts its bytes in
        // profile 0's record.
        const unsigned p = c.active <= 15 ? c.active : 0;
        // Profile p's record starts at p * 64, and the three bytes go to its offsets 1 to 3;
        // active 1, for example, writes them at 65, 66 and 67.
        ASSERT_TRUE(sim->WriteArea(SimModel::MousePad, SimArea::Settings, p * 64 + 1, {c.code, c.brightness, c.byte3}));
        // Offset 0 of the settings area holds the active profile number, which picks the record
        // the next read translates.
        ASSERT_TRUE(sim->WriteArea(SimModel::MousePad, SimArea::Settings, 0, {c.active}));
        ASSERT_EQ(pad->ReadActiveSettings(), 1);
        const PadImage image = pad->Image();
        EXPECT_EQ(image[kActive], c.wantActive);
        EXPECT_EQ(image[kMode], c.mode);
        EXPECT_EQ(image[kBrightness], c.wantBrightness);
        EXPECT_EQ(image[kSpeed], c.speed);
        const std::vector<uint8_t> record = sim->SettingsRecord(SimModel::MousePad, p);
        // Bytes 9 to 20 reach the image exactly as stored, unlike the translated bytes before
        // them.
        EXPECT_TRUE(std::equal(image.begin() + 9, image.begin() + 21, record.begin() + 9)) << "bytes 9-20 as read";
    }
}

TEST_F(PadDevice, AWriteAfterConnectionSendsCodesAndKeepsTheDevicesBytes) {
    struct Case {
        const char* what;
        int profile;
        uint8_t mode, brightness, speed;
        // code and byte3 are what the record must hold: mode 3 becomes kCodeBase + 3, speed 4 is
        // stored as 1 (5 - 4), speed 0 as 5, and speed 9 is clamped to 5 and stored as 0; profile
        // 2's record starts at 2 * 64 = 128.
        uint8_t code, wantBrightness, byte3;
    } cases[] = {
        {"profile 2 at address 128, speed 0 as 5", 2, 3, 4, 0, kCodeBase + 3, 4, 5},
        {"a mode past the list writes entry 0's code", 0, 12, 2, 4, kCodeBase, 2, 1},
        {"brightness and speed clamped", 1, 8, 9, 9, kCodeBase + 8, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset per case keeps one case's write out of the next case's before and active
        // snapshots.
        sim->FactoryReset(SimModel::MousePad);
        auto pad = MakePad();
        ASSERT_TRUE(devtest::OpenCommandLink(*pad, SimProduct::MousePad));
        pad->OnConnected();
        ASSERT_TRUE(pad->ImageRead()) << "the record is read on connection";
        // before is the target profile's record, the reference for everything past byte 20; active
        // is profile 0's record, the source of the device's own bytes.
        const std::vector<uint8_t> before = sim->SettingsRecord(SimModel::MousePad, unsigned(c.profile));
        const std::vector<uint8_t> active = sim->SettingsRecord(SimModel::MousePad, 0);
        LightSetting light = pad->GetLightSetting();
        light.mode = c.mode;
        light.brightness = c.brightness;
        light.speed = c.speed;
        // multiColor and the three colour values land unchanged in record bytes 5 to 8, checked
        // below as {1, 11, 22, 33}.
        light.multiColor = 1;
        light.red = 11, light.green = 22, light.blue = 33;
        const auto words = LightSettingToWords(light);
        pad->SetLightRecord(words[0], words[1], words[2], words[3]);
        pad->ApplyLightSettings();
        // Traffic is cleared here so the command check sees only the write's requests.
        sim->ClearTraffic();
        ASSERT_EQ(pad->WriteSettings(c.profile), 1);
        const std::vector<uint8_t> after = sim->SettingsRecord(SimModel::MousePad, unsigned(c.profile));
        EXPECT_EQ(after[kActive], active[kActive]) << "the active profile as read";
        EXPECT_EQ(after[kMode], c.code);
        EXPECT_EQ(after[kBrightness], c.wantBrightness);
        EXPECT_EQ(after[kSpeed], c.byte3);
        // The device's own bytes go back as they were read (from the active profile's record).
        EXPECT_EQ(after[kDirection], active[kDirection]);
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + 5, after.begin() + 9), (std::vector<uint8_t>{1, 11, 22, 33}));
        EXPECT_TRUE(std::equal(after.begin() + 9, after.begin() + 21, active.begin() + 9)) << "bytes 9-20 kept";
        EXPECT_TRUE(std::equal(after.begin() + 21, after.end(), before.begin() + 21)) << "nothing past the record";
        // A successful write is exactly these three commands, in this order.
        EXPECT_EQ(Commands(SimProduct::MousePad), (std::vector<uint8_t>{0x01, 0x06, 0x02}));
        // The image itself keeps the entry number and the speed.
        EXPECT_EQ(pad->Image()[kMode], c.mode);
        const SimCounters counters = sim->Counters(SimModel::MousePad);
        // The simulator must count no write outside a bracket and be back at depth 0 once the
        // write returns.
        EXPECT_EQ(counters.writesOutsideBracket, 0u);
        EXPECT_EQ(counters.depth, 0u);
    }
}

TEST_F(PadDevice, NothingIsWrittenWhenTheRecordCannotBeRead) {
    struct Case {
        const char* what;
        bool queued;
        bool open;
        // want is -102 for a failed record read, whether the write runs directly or through the
        // work queue, and 0 when the link was never opened.
        int want;
    } cases[] = {
        {"direct, failing read", false, true, -102},
        {"queued, failing read", true, true, -102},
        {"direct, closed link", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pad = MakePad();
        if (c.open) {
            ASSERT_TRUE(devtest::OpenCommandLink(*pad, SimProduct::MousePad));
        }
        pad->LoadProfile();
        sim->ClearTraffic();
        // The injected StatusFF fault makes the record read fail, and the write must stop before
        // any of its commands go out.
        sim->InjectFault(SimProduct::MousePad, {SimFaultKind::StatusFF, 0x05, -1});
        // 99 marks a result never set, so a queued callback that did not run fails the comparison.
        int result = 99;
        if (c.queued) {
            pad->SubmitSettingsWrite(0, [&](const WorkResult& r) { result = r.result; });
            ASSERT_TRUE(pad->WorkQueue().WaitIdle(10000));
            // The callback runs only when the results are delivered, after the queue has gone
            // idle.
            pad->WorkQueue().DeliverResults();
        } else {
            result = pad->WriteSettings(0);
        }
        // Faults are cleared in each case so the next case's pad starts without one.
        sim->ClearFaults(SimProduct::MousePad);
        EXPECT_EQ(result, c.want);
        const std::vector<uint8_t> commands = Commands(SimProduct::MousePad);
        // Neither 0x06 nor 0x01 may appear; these are the first two commands of the successful
        // write checked in the test above.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), uint8_t(0x06)), 0);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), uint8_t(0x01)), 0);
    }
}

TEST_F(PadDevice, LightModesComeFromTheRecord) {
    auto pad = MakePad();
    ASSERT_TRUE(devtest::OpenCommandLink(*pad, SimProduct::MousePad));
    pad->OnConnected();
    // With the light thread stopped, only the LightTick calls below move the effect, so each frame
    // checked is known.
    pad->StopLightThread();
    auto setMode = [&](uint8_t mode, uint8_t multi) {
        LightSetting light = pad->GetLightSetting();
        light.mode = mode;
        light.multiColor = multi;
        light.brightness = 5;
        light.speed = 4;
        light.red = 200;
        const auto words = LightSettingToWords(light);
        pad->SetLightRecord(words[0], words[1], words[2], words[3]);
        pad->ApplyLightSettings();
    };
    // A mode code the list does not have runs the custom effect sequence.
    ASSERT_TRUE(sim->WriteArea(SimModel::MousePad, SimArea::Settings, 1, {0xFE}));
    // Offset 1 is profile 0's mode code byte; after 0xFE is written there, the read gives a mode
    // with no renderer.
    ASSERT_EQ(pad->ReadActiveSettings(), 1);
    EXPECT_EQ(pad->CurrentLightMode().renderer, nullptr);

    // Mirrored running light: the two LEDs of a pair always show alike.
    setMode(7, 1);
    // pairLit makes the test fail if the pairs were alike only because every LED stayed dark.
    bool pairLit = false;
    for (int t = 0; t < 200; ++t) {
        pad->LightTick(7, 7);
        // p runs from 1 to 7, pairing LED 1 with 14 up to LED 7 with 8; LED 0 is left out of the
        // pairing.
        for (int p = 1; p <= 7; ++p) EXPECT_EQ(pad->GetLedColour(p), pad->GetLedColour(15 - p)) << p;
        pairLit = pairLit || pad->GetLedColour(1).intensity > 0;
    }
    EXPECT_TRUE(pairLit);

    // Flowing wave with colour cycle: neighbouring LEDs 7 spectrum entries apart.
    setMode(0, 1);
    pad->LightTick(7, 7);
    const unsigned phase = pad->RendererPhase();
    for (int i = 0; i < 15; ++i) {
        // LED i should show spectrum entry phase + 1 + 7i, wrapped at kSpectrumCycle; LED 2, for
        // example, shows entry phase + 15.
        const RgbColour c = SpectrumTable()[(phase + 1 + 7 * unsigned(i)) % kSpectrumCycle];
        const LedColour e = pad->GetLedColour(i);
        EXPECT_EQ((RgbColour{e.red, e.green, e.blue}), c) << i;
    }
    // Running light: one head moves along the strip.
    setMode(6, 0);
    bool lit = false;
    for (int t = 0; t < 100; ++t) {
        pad->LightTick(7, 7);
        // Any lit LED in any of the 100 ticks passes, so the check holds wherever the head is.
        for (int i = 0; i < 15; ++i) lit = lit || pad->GetLedColour(i).intensity > 0;
    }
    EXPECT_TRUE(lit);
}

TEST_F(PadDevice, EventsAskForTheReadOrCount) {
    auto pad = MakePad();
    std::vector<std::pair<unsigned, unsigned>> timers;
    pad->SetTimerRequestSink([&](unsigned id, unsigned ms) { timers.emplace_back(id, ms); });
    // Five 0x404 events and one 0x999 event request no timer.
    for (int i = 0; i < 5; ++i) pad->OnSyncEvent(0, 0x404);
    pad->OnSyncEvent(0, 0x999);
    EXPECT_TRUE(timers.empty());
    // The counter wraps at 4, so five 0x404 events leave it at 1.
    EXPECT_EQ(pad->EventCounter(), 1) << "0x404 counts 0-3";
    // Only 0x401 asks the sink for a timer: id 1002 after 500 ms.
    pad->OnSyncEvent(0, 0x401);
    EXPECT_EQ(timers, (std::vector<std::pair<unsigned, unsigned>>{{1002u, 500u}}));
}

}  // namespace
}  // namespace quorix
