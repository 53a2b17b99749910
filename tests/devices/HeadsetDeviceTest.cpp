// The headset on a simulated headset and audio chip: its LED frames (what goes, in which
// order, and that the UI thread never waits for them), which audio devices it picks, the
// feature list, the defaults it brings the chip to and the values it reads back.

#include "devices/keyboard/KeyboardFrameSender.h"
#include "sim/SimAudioChip.h"
#include "tests/devices/PadTestUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quorix {
namespace {

using namespace padtest;

// Fixture for the headset tests. It adds a simulated audio chip on the fixture's shared simulator,
// which is handed to each headset the tests build. It also has a helper that lists the property
// writes the chip recorded.
class HeadsetDevice : public PadFixture {
protected:
    // Built on the same sim as the headset link, so chip answers and headset traffic come from one
    // simulated device.
    std::shared_ptr<SimAudioChip> chip = std::make_shared<SimAudioChip>(sim);

    // Builds a headset the way a connection does. The chip is attached before InitPage and
    // OnConnected, so the connection can read the chip's values. The light thread is stopped
    // afterwards, so the tests drive frames themselves through PresentFrame. The link check is an
    // EXPECT, so a failed open still returns the device and the test goes on.
    std::unique_ptr<Exposed<CZentraDO6533Device>> Connected() {
        auto h = MakeHeadset();
        h->SetAudioLibrary(chip);
        h->InitPage();
        EXPECT_TRUE(devtest::OpenCommandLink(*h, SimProduct::Headset));
        h->OnConnected();
        h->StopLightThread();
        return h;
    }
    // The property sets the chip got, as "name=value".
    std::vector<std::string> Sets() const {
        std::vector<std::string> out;
        // Only PropertyControl calls in the set direction count; gets and other calls are skipped,
        // so an empty result means no property was written.
        for (const SimAudioCall& c : chip->Calls())
            if (c.call == "PropertyControl" && c.direction == kAudioSet) out.push_back(c.property + "=" + std::to_string(c.value));
        return out;
    }
};

// Thirteen LEDs with three planes each, filled with 10+i, 40+i and 70+i so every byte names its
// LED and plane. The twelve reports give each plane four reports: first half, second half, first
// half, second half, each with its own pair of header bytes from the table. LED bytes start at
// byte 4.
TEST_F(HeadsetDevice, LedReportsGoInOrderWithPlanesLimited) {
    std::vector<uint8_t> planes(13 * 3);
    for (int i = 0; i < 13; ++i) {
        planes[size_t(i) * 3] = uint8_t(10 + i);
        planes[size_t(i) * 3 + 1] = uint8_t(40 + i);
        planes[size_t(i) * 3 + 2] = uint8_t(70 + i);
    }
    const auto reports = HeadsetLedReports(planes);
    ASSERT_EQ(reports.size(), 12u);
    const uint8_t order[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
                                  {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
    for (size_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(reports[r][0], 0xFF);
        EXPECT_EQ(reports[r][1], order[r][0]);
        EXPECT_EQ(reports[r][2], order[r][1]);
        // plane = r / 4; even reports carry LEDs 0–6 (seven bytes), odd ones LEDs 7–12 (six
        // bytes). For example, report 5 is plane 1, LEDs 7 to 12, so its byte 4 must be
        // planes[7*3+1] = 47.
        const int plane = int(r / 4), first = r % 2 == 0 ? 0 : 7, count = r % 2 == 0 ? 7 : 6;
        for (int i = 0; i < count; ++i) EXPECT_EQ(reports[r][size_t(4 + i)], planes[size_t((first + i) * 3 + plane)]);
        // Byte 10 is the seventh LED byte of a first half (LED 6 of the plane); a second half has
        // only six, so its byte 10 stays zero.
        EXPECT_EQ(reports[r][10], r % 2 == 0 ? planes[size_t(6 * 3 + plane)] : 0) << "a second half ends at byte 9";
    }
    // The cases pin the colour and intensity mapping: full colour at full intensity gives 247,
    // half intensity gives 127, and zero on either side gives 0.
    struct Case {
        uint8_t colour, intensity, plane;
    } cases[] = {{255, 255, 247}, {255, 128, 127}, {100, 255, 99}, {0, 255, 0}, {255, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(HeadsetPlaneValue(c.colour, c.intensity), c.plane);
}

TEST_F(HeadsetDevice, AFrameGoesOnceAndThePresenterNeverWaits) {
    auto h = Connected();
    // Red 255 and green i×10 at full intensity, with blue 0.
    for (int i = 0; i < 13; ++i) h->SetLedColour(i, {255, uint8_t(i * 10), 0, 255});
    h->PresentFrame();
    ASSERT_TRUE(h->FrameSender().WaitIdle(10000));
    std::vector<uint8_t> want(13 * 3);
    // Plane 0 is 247, as HeadsetPlaneValue(255, 255) is 247 in the previous test; plane 1 is the
    // mapped green; plane 2 stays 0. For example, LED 10 has green 100 at intensity 255, which
    // maps to 99.
    for (int i = 0; i < 13; ++i) want[size_t(i) * 3 + 1] = HeadsetPlaneValue(uint8_t(i * 10), 255), want[size_t(i) * 3] = 247;
    EXPECT_EQ(sim->HeadsetLedColours(), want);
    // One frame is twelve reports, the count HeadsetLedReports builds.
    EXPECT_EQ(sim->HeadsetLedReports().size(), 12u);
    // A still frame sends nothing more.
    for (int i = 0; i < 5; ++i) h->PresentFrame();
    ASSERT_TRUE(h->FrameSender().WaitIdle(10000));
    EXPECT_EQ(sim->HeadsetLedReports().size(), 12u);
    // With every report taking a second, the presenter returns at once all the same.
    sim->SetWriteDelay(SimProduct::Headset, 1000);
    // Two changed frames are presented back to back; each would cost twelve one-second reports if
    // the presenter waited for them.
    h->SetLedColour(0, {1, 2, 3, 255});
    const auto start = std::chrono::steady_clock::now();
    h->PresentFrame();
    h->SetLedColour(0, {4, 5, 6, 255});
    h->PresentFrame();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500)) << "a guard, not a timing: the reports take seconds";
    // The delay is lifted before Stop, so the reports still queued finish quickly.
    sim->SetWriteDelay(SimProduct::Headset, 0);
    h->FrameSender().Stop();
}

// The first field of each playback entry is the id the output is expected to end up with. A list
// with nothing to pick leaves the output id at 0.
TEST_F(HeadsetDevice, PicksItsAudioDevicesAndFeatures) {
    struct Case {
        const char* what;
        std::vector<QuorixAudioDevice> playback;
        int32_t wantOutputId;
    } cases[] = {
        {"type 1 wins wherever it is", {{7, 12, 0, 1}, {8, 4, 0, 1}, {9, 1, 0, 1}}, 9},
        {"an unusable type 1 is passed over", {{7, 1, 0, 0}, {8, 7, 0, 1}, {9, 12, 0, 1}}, 9},
        {"then type 7, then 4", {{7, 4, 0, 1}, {8, 7, 0, 1}}, 8},
        {"none: all zero", {{7, 3, 0, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip->SetDevices(kAudioFlowPlayback, c.playback);
        // A fresh CHeadsetAudio is made per case, so no pick carries over from the previous list.
        CHeadsetAudio audio;
        audio.SetLibrary(chip);
        audio.SelectAudioDevices();
        EXPECT_EQ(audio.Output().device.id, c.wantOutputId);
        // The capture device is type 2 in every case, whatever the playback list holds.
        EXPECT_EQ(audio.Capture().device.type, 2);
    }
    // The feature text is split on commas, and entries 0, 4 and 6 land in feature0, feature4 and
    // feature6. For example, "1,,2,,,3,4,5,6,7" yields 1 to 7, so entry 4 is 5 and entry 6 is 7.
    // Six entries or a non-number gives one "UpdateAPOAvailable failed!" message and leaves all
    // three at 0.
    struct Features {
        const char* text;
        bool message;
        int32_t feature0, feature4, feature6;
    } lists[] = {
        {"131072,1,2,3,4,5,6", false, 131072, 4, 6},
        {"1,,2,,,3,4,5,6,7", false, 1, 5, 7},  // consecutive commas are one separator
        {"1,2,3,4,5,6", true, 0, 0, 0},
        {"1,2,x,4,5,6,7", true, 0, 0, 0},
    };
    for (const Features& f : lists) {
        SCOPED_TRACE(f.text);
        chip->SetFeatures(2, f.text);
        CHeadsetAudio audio;
        audio.SetLibrary(chip);
        const auto messages = audio.SelectAudioDevices();
        // The message is counted rather than searched for, so one that appears twice also fails.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "UpdateAPOAvailable failed!"), f.message ? 1 : 0);
        EXPECT_EQ(audio.Capture().feature0, f.feature0);
        EXPECT_EQ(audio.Capture().feature4, f.feature4);
        EXPECT_EQ(audio.Capture().feature6, f.feature6);
    }
}

// Every get on every simulated property fails, so ApplyAudioDefaults treats each value as unknown
// and writes its default.
TEST_F(HeadsetDevice, DefaultsAreSetWhereAGetFails) {
    for (const std::string& p : SimAudioProperties()) chip->InjectFault({p, kAudioGet, -1});
    CHeadsetAudio audio;
    audio.SetLibrary(chip);
    audio.SelectAudioDevices();
    // Calls from SelectAudioDevices are cleared, so only the calls made by the defaults are
    // checked.
    chip->ClearCalls();
    audio.ApplyAudioDefaults();
    std::vector<std::string> sets;
    std::vector<int32_t> extras;
    for (const SimAudioCall& c : chip->Calls())
        if (c.direction == kAudioSet) {
            // The "@n" suffix is the call's extra argument where it has one, so the expected list
            // fixes the order of the writes and which ones carry an extra value.
            sets.push_back(c.property + (c.hasExtra ? "@" + std::to_string(c.extra0) : ""));
            // Every default is 0, and each set must succeed with result 0 on the device the sim
            // expects.
            EXPECT_EQ(c.value, 0) << c.property;
            EXPECT_EQ(c.result, 0) << c.property << " on the right device";
        }
    const std::vector<std::string> want = {
        "VirtualSurroundEffectControl@4", "Enable_ENC_LFX", "VolumeControl@-1", "Enable_EQ_GFX", "EQ_Slider1",
        "EQ_Slider2", "EQ_Slider3", "EQ_Slider4", "EQ_Slider5", "EQ_Slider6", "EQ_Slider7", "EQ_Slider8", "EQ_Slider9",
        "EQ_Slider10", "Enable_RFX_GFX", "RFX_ENVIRONMENT", "RFX_ROOMSIZE", "MuteControl", "VolumeScalarControl@-1",
        "AAVolumeControl@0", "AAMuteControl", "AAVolumeScalarControl@0", "Enable_MAGICVOICE", "MagicVoice_Selection"};
    EXPECT_EQ(sets, want);
    // Where the gets answer, nothing is set.
    chip->ClearFaults();
    chip->ClearCalls();
    audio.ApplyAudioDefaults();
    // Sets() is empty only if no PropertyControl set was made at all.
    EXPECT_TRUE(Sets().empty());
}

// Each case answers one get with a string and names, by member pointer, the field the answer
// should reach; -7 marks a field left untouched. The answers pin the parsing. A value a hair under
// 0.29 still reads 29, while 0.999 reads 99. A value of 1.7 is capped at 100. A mute answer of 1
// gives micInSelect 0. MagicVoice_Selection 3 reads as 4, while 4 is rejected. Text that cannot be
// parsed changes nothing.
TEST_F(HeadsetDevice, LevelsAndSwitchesAreReadBack) {
    struct Case {
        const char* property;
        const char* answer;
        int32_t HeadsetSystemSetStages::*field;
        int32_t want;  // -7: unchanged
    } cases[] = {
        {"VolumeScalarControl", "0.29", &HeadsetSystemSetStages::micInValue, 29},
        {"VolumeScalarControl", "0.2899999917", &HeadsetSystemSetStages::micInValue, 29},
        {"VolumeScalarControl", "0.999", &HeadsetSystemSetStages::micInValue, 99},
        {"VolumeScalarControl", "abc", &HeadsetSystemSetStages::micInValue, -7},
        {"VolumeScalarControl", "1.7", &HeadsetSystemSetStages::micInValue, 100},
        {"AAVolumeScalarControl", "0.37", &HeadsetSystemSetStages::micMonitorValue, 37},
        {"MuteControl", "1", &HeadsetSystemSetStages::micInSelect, 0},
        {"MuteControl", "", &HeadsetSystemSetStages::micInSelect, -7},
        {"MuteControl", "0x", &HeadsetSystemSetStages::micInSelect, -7},
        {"MagicVoice_Selection", "3", &HeadsetSystemSetStages::magicType, 4},
        {"MagicVoice_Selection", "4", &HeadsetSystemSetStages::magicType, -7},
        {"Enable_MAGICVOICE", "1", &HeadsetSystemSetStages::magicEnable, 1},
    };
    CHeadsetAudio audio;
    audio.SetLibrary(chip);
    audio.SelectAudioDevices();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " \"" + c.answer + "\"");
        chip->SetGetAnswer(c.property, c.answer);
        HeadsetSystemSetStages s;
        // Only the field under test gets the sentinel; the others keep their defaults.
        s.*c.field = -7;
        bool micMuted = false, monitorMuted = false;
        // The two mute flags are outputs too, but this loop does not check them.
        audio.ReadAudioState(s, micMuted, monitorMuted);
        EXPECT_EQ(s.*c.field, c.want);
        // Cleared so the next case gets the chip's own answer for this property.
        chip->ClearGetAnswer(c.property);
    }
    // Without the voice-changer bit its switch is not read.
    chip->SetFeatures(2, "1,0,0,0,0,0,0");
    // The features are read by SelectAudioDevices, so it runs again after the new list is set.
    audio.SelectAudioDevices();
    chip->SetGetAnswer("Enable_MAGICVOICE", "1");
    HeadsetSystemSetStages s;
    bool a = false, b = false;
    audio.ReadAudioState(s, a, b);
    // The chip answers 1, yet the field stays at the default-constructed 0.
    EXPECT_EQ(s.magicEnable, 0);
}

// The chip's answers are set before connecting, so the connection's read picks them up. The answer
// 0.42 gives micInValue 42, and a mute value of 1 gives micInSelect 0 with MicMuted true.
TEST_F(HeadsetDevice, ConnectionReadsTheRecordAndTheChip) {
    chip->SetIntValue("MuteControl", 1);
    chip->SetGetAnswer("VolumeScalarControl", "0.42");
    auto h = Connected();
    EXPECT_TRUE(h->ImageRead());
    EXPECT_EQ(h->HeadsetSettings().micInValue, 42);
    EXPECT_EQ(h->HeadsetSettings().micInSelect, 0);
    EXPECT_TRUE(h->MicMuted());
    // A write sends the record at profile 0 and keeps the device's bytes.
    const std::vector<uint8_t> before = sim->SettingsRecord(SimModel::Headset, 0);
    ASSERT_EQ(h->WriteSettings(0), 1);
    const std::vector<uint8_t> after = sim->SettingsRecord(SimModel::Headset, 0);
    // From byte 9 to the end, the record must come back byte for byte.
    EXPECT_TRUE(std::equal(after.begin() + 9, after.end(), before.begin() + 9));
    // Every packet of the write went inside an open configuration bracket.
    EXPECT_EQ(sim->Counters(SimModel::Headset).writesOutsideBracket, 0u);
    h->FrameSender().Stop();
}

}  // namespace
}  // namespace quorix
