// The keyboard's state where it used to go stale or get lost, against the simulated keyboard:
// system and music settings across profile changes, writes from an image that was never read,
// streamed frames the keyboard never got, effects that restart on a tweak, and the tick.

#include "KeyboardTestUtil.h"

#include "devices/keyboard/KeyboardSystemPage.h"
#include "profiles/ProfileList.h"

#include <functional>
#include <thread>

namespace quorix {
namespace {

using devtest::WaitFor;
using kbtest::CountCommand;
using kbtest::KeyboardFixture;

// ---- system settings follow the profile ----

enum class ProfileChange { Reset, Switch, Delete };

class KeyboardProfileChange : public KeyboardFixture, public ::testing::WithParamInterface<ProfileChange> {};

// "default_btn", a switch and a delete each bring another profile: the keyboard, its System
// tab (where the next change starts from) and the next settings write all take its values.
TEST_P(KeyboardProfileChange, TheNewProfilesSystemSettingsAreTakenAndShown) {
    Connect();
    // The current profile's own settings, as the System tab leaves them: repeat 4, delay 3,
    // six-key on, polling 2, W on, Win lock on, key shake 9.
    d->SetSystemStages(4u | 3u << 16, 1u | 2u << 16, 1u | 1u << 16, 9);
    d->KeyboardProfile()->SetFrameIntervalTime(250);
    ASSERT_TRUE(d->SaveProfile());
    d->RefreshPage();
    CProfileList list(DataFolder(), d->DefaultProfilePath(), d->GetKind());
    ASSERT_TRUE(list.Load());
    int added = -1;
    switch (GetParam()) {
    case ProfileChange::Reset: ASSERT_TRUE(d->ReloadProfile()); break;
    case ProfileChange::Switch:
        ASSERT_EQ(list.Add(&added), ProfileListStatus::Ok);
        ASSERT_EQ(list.Select(added), ProfileListStatus::Ok);
        d->LoadProfile();
        break;
    case ProfileChange::Delete:
        ASSERT_EQ(list.Add(&added), ProfileListStatus::Ok);
        ASSERT_EQ(list.Delete(list.CurrentIndex()), ProfileListStatus::Ok);
        d->LoadProfile();
        break;
    }
    const KeyboardSystemStages factory = d->KeyboardProfile()->GetSystemStages();
    ASSERT_EQ(factory.pollingRate, 0) << "the factory profile differs from the one left";
    ASSERT_EQ(factory.winFlag, 0);
    EXPECT_EQ(d->SystemStages(), factory);
    EXPECT_EQ(d->SystemPage().Shown(), factory) << "the page shows the new profile";
    EXPECT_EQ(d->FrameIntervalTime(), d->KeyboardProfile()->GetFrameIntervalTime());
    ASSERT_EQ(d->WriteSettings(0, 0), 1);
    const std::vector<uint8_t> record = sim->SettingsRecord(SimModel::Keyboard, 0);
    EXPECT_EQ(record[20], factory.key6Flag);
    EXPECT_EQ(record[21], factory.winFlag);
    EXPECT_EQ(record[22], factory.pollingRate);
    EXPECT_EQ(record[45], factory.keyShake);
    EXPECT_EQ(record[43] | record[44] << 8, d->KeyboardProfile()->GetFrameIntervalTime());
}

std::string ProfileChangeName(const ::testing::TestParamInfo<ProfileChange>& info) {
    switch (info.param) {
    case ProfileChange::Reset: return "DefaultButton";
    case ProfileChange::Switch: return "Switch";
    case ProfileChange::Delete: return "Delete";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Ways, KeyboardProfileChange,
                         ::testing::Values(ProfileChange::Reset, ProfileChange::Switch, ProfileChange::Delete),
                         ProfileChangeName);

// ---- music settings ----

// What the lighting editor does with a change (set, save, apply) sticks: the light engine
// draws with it, a restart finds it in the profile, and another profile brings its own.
TEST_F(KeyboardFixture, MusicSettingsLiveInTheProfile) {
    Connect();
    AudioLightSetting beats;
    beats.audioMode = 2;
    beats.bkRed = 10, beats.bkGreen = 20, beats.bkBlue = 30;
    beats.fgRed = 200, beats.fgGreen = 100, beats.fgBlue = 50;
    beats.colorType = 1;
    const auto words = AudioLightToWords(beats);
    d->SetAudioLightInfo(words[0], words[1], words[2]);
    ASSERT_TRUE(d->SaveProfile());
    d->ApplyLightSettings();
    EXPECT_EQ(d->GetAudioLightInfo(), words);
    LightSetting music = d->GetLightSetting();
    music.mode = 21;
    music.brightness = 5;
    d->SetLightSetting(music);
    d->LightTick(2, 4);  // one music frame: every key silent, so the background colour
    EXPECT_EQ(d->LightEngine().Frame()[0], (KeyLight{10, 20, 30, 255}));

    Make(product);
    Connect();
    EXPECT_EQ(d->GetAudioLightInfo(), words);

    CProfileList list(DataFolder(), d->DefaultProfilePath(), d->GetKind());
    ASSERT_TRUE(list.Load());
    int added = -1;
    ASSERT_EQ(list.Add(&added), ProfileListStatus::Ok);
    ASSERT_EQ(list.Select(added), ProfileListStatus::Ok);
    d->LoadProfile();
    const AudioLightSetting factory = d->KeyboardProfile()->GetAudioLightInfo();
    ASSERT_NE(factory, beats);
    EXPECT_EQ(d->GetAudioLightInfo(), AudioLightToWords(factory));
}

// ---- nothing is written from an image that was never read ----

// A connection whose read of the key table or the settings record failed or was refused:
// the write that would start from it is refused and sends nothing; once the device answers
// again, the next write reads the image first and keeps the device's own bytes.
TEST_F(KeyboardFixture, NothingIsWrittenFromAnImageThatWasNeverRead) {
    struct Case {
        const char* name;
        std::function<void(SimBackend&, SimProduct)> spoil, mend;
        std::function<int(CZentraKeyboardDevice&)> read, write;
        uint8_t writeCommand;
        SimArea area;
    };
    const auto readTables = [](CZentraKeyboardDevice& k) { return k.ReadDeviceTables(); };
    const auto writeKeys = [](CZentraKeyboardDevice& k) { return k.WriteProfileKeyAssignments(); };
    const auto clear = [](SimBackend& s, SimProduct p) { s.ClearFaults(p); };
    const std::vector<uint8_t> info = Area(SimArea::Info);
    const Case cases[] = {
        {"key table unreadable", [](SimBackend& s, SimProduct p) { s.InjectFault(p, {SimFaultKind::StatusFF, 0x07, -1}); },
         clear, readTables, writeKeys, 0x09, SimArea::KeyTable},
        {"key table length refused",
         [](SimBackend& s, SimProduct) { s.WriteArea(SimModel::Keyboard, SimArea::Info, 5, {200}); },
         [info](SimBackend& s, SimProduct) { s.WriteArea(SimModel::Keyboard, SimArea::Info, 5, {info[5]}); },
         readTables, writeKeys, 0x09, SimArea::KeyTable},
        {"settings record unreadable",
         [](SimBackend& s, SimProduct p) { s.InjectFault(p, {SimFaultKind::StatusFF, 0x05, -1}); }, clear,
         [](CZentraKeyboardDevice& k) { return k.ReadActiveSettings(); },
         [](CZentraKeyboardDevice& k) { return k.WriteSettings(0, 0); }, 0x06, SimArea::Settings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->FactoryReset(SimModel::Keyboard);
        ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 30, {0x5A}));  // a byte only the device knows
        Make(product);
        d->LoadProfile();
        c.spoil(*sim, product);
        c.read(*d);  // fails, or (a table too long) is refused
        const std::vector<uint8_t> before = Area(c.area);
        sim->ClearTraffic();
        EXPECT_LT(c.write(*d), 0) << "the device still does not answer";
        EXPECT_EQ(CountCommand(sim->Traffic(), c.writeCommand), 0u);
        EXPECT_EQ(Area(c.area), before);

        c.mend(*sim, product);
        EXPECT_EQ(c.write(*d), 1);
        EXPECT_GT(CountCommand(sim->Traffic(), c.writeCommand), 0u);
        const std::vector<uint8_t> after = Area(c.area);
        if (c.area == SimArea::KeyTable) {
            EXPECT_EQ(after, before) << "the factory key list is the device's own table";
        } else {
            EXPECT_EQ(after[30], 0x5A);
        }
    }
}

// A change on the System tab while the record was never read: its job reads the record
// first, so the bytes only the device knows stay.
TEST_F(KeyboardFixture, TheSystemTabReadsANeverReadRecordBeforeWritingIt) {
    ASSERT_TRUE(sim->WriteArea(SimModel::Keyboard, SimArea::Settings, 30, {0x5A}));
    d->LoadProfile();
    sim->InjectFault(product, {SimFaultKind::StatusFF, 0x05, 1});
    EXPECT_NE(d->ReadActiveSettings(), 1);
    KeyboardSystemStages s = d->SystemStages();
    s.pollingRate = 3;
    d->ApplySystemStages(s);
    ASSERT_TRUE(d->WorkQueue().WaitIdle());
    const std::vector<uint8_t> record = sim->SettingsRecord(SimModel::Keyboard, 0);
    EXPECT_EQ(record[22], 3);
    EXPECT_EQ(record[30], 0x5A);
}

// ---- streamed frames ----

// The link skips a light packet while another exchange runs and calls the write a success:
// the keyboard never got that frame, so it goes again once the link is free.
TEST_F(KeyboardFixture, AFrameThatLostAPacketToABusyLinkIsSentAgain) {
    Connect();
    CKeyboardFrameSender& sender = d->FrameSender();
    sender.Start();
    const size_t length = d->InfoBlock().KeyCount() * 3u;
    sim->SetReplyDelay(product, 800);  // a slow exchange holds the link
    std::thread other([&] {
        uint8_t active = 0;
        d->CommandLink().ReadSettings(0, &active, 1);
    });
    ASSERT_TRUE(WaitFor([&] { return d->CommandLink().Busy() != 0; }));
    sender.Submit(std::vector<uint8_t>(length, 77));
    other.join();
    sim->SetReplyDelay(product, 0);
    EXPECT_TRUE(WaitFor([&] { return Area(SimArea::LightFrame)[0] == 77; }, 5000));
    EXPECT_GE(sender.GetStats().dropped, 1u);
    sender.Stop();
}

// After a settings write or a resume the keyboard may no longer show the streamed frame: the
// next one goes even when it is unchanged.
TEST_F(KeyboardFixture, TheShownFrameIsForgottenAfterASettingsWriteAndAResume) {
    Connect();
    LightSetting screen = d->GetLightSetting();
    screen.mode = 22;
    d->SetLightSetting(screen);
    d->FrameSender().Start();
    struct Case {
        const char* name;
        std::function<void(CZentraKeyboardDevice&)> act;
    };
    const Case cases[] = {
        {"settings write", [](CZentraKeyboardDevice& k) { ASSERT_EQ(k.WriteSettings(0, 0), 1); }},
        {"resume", [](CZentraKeyboardDevice& k) { k.FrameSender().Invalidate(); }},
    };
    uint8_t shade = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade = uint8_t(shade + 40);
        for (int i = 0; i < kKeyIndexCount; ++i) d->SetLedColour(i, {shade, 60, 30, 255});
        d->PresentFrame();
        ASSERT_TRUE(d->FrameSender().WaitIdle(10000));
        const unsigned before = Counters().lightFrames;
        d->PresentFrame();  // unchanged: not sent
        ASSERT_TRUE(d->FrameSender().WaitIdle(10000));
        EXPECT_EQ(Counters().lightFrames, before);
        c.act(*d);
        d->PresentFrame();
        ASSERT_TRUE(d->FrameSender().WaitIdle(10000));
        EXPECT_EQ(Counters().lightFrames, before + 1);
    }
}

// ---- effects go on through a tweak ----

// A brightness, speed or colour change (or a palette drag: many in a row) applied the way the
// lighting editor applies it leaves waves, twinkles, rain and converge where they were: the
// frames equal those of a keyboard that only took the new values.
TEST(KeyboardEffectRestart, ATweakDoesNotSendTheEffectBackToItsStart) {
    struct Tweak {
        const char* name;
        void (*change)(LightSetting&);
        int times;
    };
    const Tweak tweaks[] = {
        {"brightness", [](LightSetting& s) { s.brightness = 3; }, 1},
        {"speed", [](LightSetting& s) { s.speed = 3; }, 1},  // the same frame period in these modes
        {"colour", [](LightSetting& s) { s.red = 40; }, 1},
        {"palette drag", [](LightSetting& s) { s.green = uint8_t(s.green + 9); }, 20},
    };
    for (unsigned mode : {5u, 7u, 10u, 11u, 13u})
        for (const Tweak& t : tweaks) {
            SCOPED_TRACE(std::string(t.name) + " in mode " + std::to_string(mode));
            CZentraKeyboardDevice edited, reference;
            ASSERT_TRUE(edited.ApplyPageRow(1));
            ASSERT_TRUE(reference.ApplyPageRow(1));
            LightSetting s;
            s.mode = uint8_t(mode);
            s.brightness = 5;
            s.speed = 4;
            s.multiColor = 1;
            s.direction = 1;
            s.red = 200;
            for (CZentraKeyboardDevice* k : {&edited, &reference}) {
                const auto w = LightSettingToWords(s);
                k->SetLightRecord(w[0], w[1], w[2], w[3]);
                k->ApplyLightSettings();
                for (int f = 0; f < 40; ++f) k->LightTick(1, 2);
            }
            for (int i = 0; i < t.times; ++i) {
                t.change(s);
                const auto w = LightSettingToWords(s);
                edited.SetLightRecord(w[0], w[1], w[2], w[3]);
                edited.ApplyLightSettings();
                reference.SetLightSetting(s);
                edited.LightTick(1, 2);
                reference.LightTick(1, 2);
            }
            EXPECT_EQ(edited.LightEngine().Phase(), reference.LightEngine().Phase());
            EXPECT_EQ(edited.LightEngine().ConvergeStage(), reference.LightEngine().ConvergeStage());
            EXPECT_EQ(edited.LightEngine().Intensities(), reference.LightEngine().Intensities());
            EXPECT_TRUE(edited.LightEngine().Frame() == reference.LightEngine().Frame());
        }
}

// ---- the tick ----

// A keyboard counts a tick once the clock has moved on by more than 1 ms since the last one
// (2 ms); the other kinds count one per 1 ms sleep. How often the thread wakes changes nothing.
TEST(LightTicks, AKeyboardTickIsTwoMillisecondsOtherKindsOne) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CZentraUSBDevice>(unsigned speed)> make;
        std::function<unsigned(unsigned speed)> periodTicks;
        unsigned tickMs;
        std::function<uint64_t(CZentraUSBDevice&)> frames;  // frames drawn so far (modulo a cycle)
        uint64_t cycle;
    };
    const Case cases[] = {
        {"keyboard, horizontal wave",
         [](unsigned speed) -> std::unique_ptr<CZentraUSBDevice> {
             auto k = std::make_unique<CZentraKeyboardDevice>();
             k->ApplyPageRow(1);
             LightSetting s;
             s.mode = 10;
             s.brightness = 5;
             s.speed = uint8_t(speed);
             k->SetLightSetting(s);
             return k;
         },
         [](unsigned speed) { return CKeyboardLightEngine::FramePeriodTicks(10, speed); }, 2,
         [](CZentraUSBDevice& d) { return static_cast<CZentraKeyboardDevice&>(d).LightEngine().FrameCount(); }, 0},
        {"mouse pad, spectrum",
         [](unsigned speed) {
             auto d = std::make_unique<CZentraUSBDevice>();
             d->ApplyPageRow(2);
             LightSetting s;
             s.mode = 1;
             s.brightness = 5;
             s.speed = uint8_t(speed);
             s.direction = 1;
             d->SetLightSetting(s);
             return d;
         },
         [](unsigned speed) { return std::max(SpeedTicks(speed), 1u); }, 1,
         [](CZentraUSBDevice& d) { return uint64_t(d.RendererPhase()); }, kSpectrumCycle},
    };
    constexpr unsigned kElapsedMs = 600;
    for (const Case& c : cases)
        for (unsigned speed = 0; speed < 5; ++speed) {
            SCOPED_TRACE(std::string(c.name) + " at speed " + std::to_string(speed));
            auto fine = c.make(speed), coarse = c.make(speed);
            for (unsigned ms = 0; ms < kElapsedMs; ++ms) fine->AdvanceLight(1);
            for (int wake = 0; wake < 37; ++wake) coarse->AdvanceLight(16);
            coarse->AdvanceLight(kElapsedMs - 37 * 16);
            uint64_t expected = kElapsedMs / c.tickMs / c.periodTicks(speed);
            if (c.cycle) expected %= c.cycle;
            EXPECT_EQ(c.frames(*fine), expected);
            EXPECT_EQ(c.frames(*coarse), expected);
            EXPECT_EQ(fine->EngineTimeMs(), kElapsedMs);
        }
}

}  // namespace
}  // namespace quorix
