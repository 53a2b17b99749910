// The music lighting's analysis: bytes to packets, the FFT against a direct DFT, spectra to
// levels, and what reaches a simulated keyboard and mouse. The signals are made here and go
// through the same conversion the live capture uses; no sound server is involved.

#include "devices/ZentraKeyboardDevice.h"
#include "devices/ZentraMouseDevice.h"
#include "editors/audio/AudioFft.h"
#include "editors/audio/AudioLevels.h"
#include "editors/audio/AudioManager.h"
#include "editors/audio/AudioPackets.h"
#include "editors/audio/FakeCaptureBackend.h"
#include "sim/SimBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace quorix {
namespace {

// ---- signals ----

// 16-bit little-endian stereo bytes: `frames` frames of a sine of `hz` at `amplitude`
// (1.0 = full scale) on both channels, starting at frame `start`.
std::vector<uint8_t> Tone(double hz, double amplitude, size_t frames, size_t start = 0) {
    // Each frame takes kCaptureFrameBytes, so reserving up front avoids regrowth.
    std::vector<uint8_t> bytes;
    bytes.reserve(frames * kCaptureFrameBytes);
    for (size_t n = start; n < start + frames; ++n) {
        // The sample index n runs from start, so a later call continues the same sine without a
        // phase jump.
        const double x = amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * double(n) / kCaptureRate);
        // Rounding, then int16_t, then uint16_t keeps negative samples in two's complement, so -1
        // becomes bytes 0xFF 0xFF.
        const auto v = uint16_t(int16_t(std::lround(x)));
        // The same value goes on every channel, low byte first.
        for (unsigned c = 0; c < kCaptureChannels; ++c) {
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t(v >> 8));
        }
    }
    return bytes;
}

std::vector<uint8_t> Silence(size_t frames) { return std::vector<uint8_t>(frames * kCaptureFrameBytes, 0); }

// A packet holds kPacketValues interleaved values, so with two channels it spans 480 frames.
constexpr size_t kPacketFrames = kPacketValues / kCaptureChannels;  // 480

// Spectra of the bytes, as the capture thread computes them.
std::vector<Spectrum> SpectraOf(const std::vector<uint8_t>& bytes) {
    // One spectrum per complete packet; a trailing partial packet gives none, and the work buffer
    // is reused across packets.
    std::vector<Spectrum> out;
    FftBuffer work{};
    PcmPacketizer packets([&](const PcmPacketizer::Packet& p) {
        out.emplace_back();
        ComputeSpectrum(p.data(), p.size(), work, out.back());
    });
    packets.AddBytes(bytes.data(), bytes.size());
    return out;
}

// ---- conversion ----

TEST(AudioPackets, BytesAreSignedLittleEndianValuesCutIntoTenMsPackets) {
    std::vector<std::vector<int16_t>> got;
    PcmPacketizer packets([&](const PcmPacketizer::Packet& p) { got.emplace_back(p.begin(), p.end()); });
    // 0xFF 0xFF is -1; 0x01 is the low byte of +1, which waits for its high byte.
    const uint8_t first[] = {0xFF, 0xFF, 0x01};  // -1, then half of +1
    packets.AddBytes(first, sizeof first);
    EXPECT_TRUE(got.empty());
    std::vector<uint8_t> rest = {0x00};  // completes +1
    // One byte completes +1, kPacketValues - 2 values of 0x7F7F fill the packet, and two more
    // bytes make one value left over.
    rest.resize(1 + 2 * (kPacketValues - 2) + 2, 0x7F);  // fills the packet, two bytes over
    packets.AddBytes(rest.data(), rest.size());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], -1);
    EXPECT_EQ(got[0][1], 1);
    EXPECT_EQ(got[0][2], 0x7F7F);
    EXPECT_EQ(packets.PendingValues(), 1u);  // the leftover waits for the next fragment
    // A hole is silence, and completes the packet like bytes do.
    packets.AddBytes(rest.data() + 1, 2);
    packets.AddHole(2 * (kPacketValues - 2));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1][0], 0x7F7F);
    EXPECT_EQ(got[1][1], 0x7F7F);
    EXPECT_TRUE(std::all_of(got[1].begin() + 2, got[1].end(), [](int16_t v) { return v == 0; }));
}

// ---- FFT ----

struct FftCase {
    const char* name;
    // Inputs may be shorter than kFftSize; the transform's buffer is zero past them.
    std::vector<double> input;  // real parts; the rest of the 1024 points are zero
};

// Amplitude 20000 at `bin` whole cycles per kFftSize points, so its energy falls on that bin
// exactly.
std::vector<double> Cosine(double bin, size_t n = kFftSize) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = 20000.0 * std::cos(2.0 * std::numbers::pi * bin * double(i) / double(kFftSize));
    return v;
}

std::vector<FftCase> FftCases() {
    std::vector<double> impulse(kFftSize, 0.0);
    // A single nonzero point at index 3, so every bin has the same magnitude.
    impulse[3] = 32767.0;
    std::vector<double> tone(kPacketValues);  // 1 kHz, interleaved stereo, one packet padded
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 32767.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i / 2) / kCaptureRate);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<double> noise(kFftSize);
    for (double& v : noise) v = sample(random);
    return {{"impulse", impulse}, {"dc", std::vector<double>(kFftSize, -1234.0)}, {"bin10cosine", Cosine(10)},
            {"tone1kHz", tone}, {"noise", noise}};
}

TEST(AudioFft, MatchesADirectDft) {
    for (const FftCase& c : FftCases()) {
        SCOPED_TRACE(c.name);
        FftBuffer data{};
        // data{} starts all points at zero, so only the input's length is written.
        for (size_t i = 0; i < c.input.size(); ++i) data[i] = {c.input[i], 0.0};
        AudioFft::Transform(data);
        double worst = 0, scale = 1;
        for (size_t k = 0; k < kFftSize; ++k) {
            long double re = 0, im = 0;
            for (size_t n = 0; n < c.input.size(); ++n) {
                // Reducing k × n modulo kFftSize keeps the angle below 2π, so long double keeps
                // its precision in this direct O(N²) sum.
                const long double a = -2.0L * std::numbers::pi_v<long double> * (long double)(k * n % kFftSize) / kFftSize;
                re += c.input[n] * std::cos(a);
                im += c.input[n] * std::sin(a);
            }
            // The largest magnitude, at least 1, scales the error, so the check is relative for
            // loud and quiet inputs alike.
            scale = std::max(scale, double(std::hypot(re, im)));
            worst = std::max(worst, std::hypot(double(re) - data[k].real(), double(im) - data[k].imag()));
        }
        EXPECT_LT(worst / scale, 1e-12) << "largest error " << worst << " of " << scale;
    }
}

TEST(AudioFft, SpectrumBinsAreScaledCappedAndBinZeroIsZero) {
    const std::vector<double> wave = Cosine(10);
    std::vector<int16_t> values(wave.size());
    // Dividing by 4 gives amplitude 5000 in 16-bit integers, as a packet carries.
    for (size_t i = 0; i < wave.size(); ++i) values[i] = int16_t(std::lround(wave[i] / 4));
    FftBuffer work{};
    Spectrum s{};
    ComputeSpectrum(values.data(), values.size(), work, s);
    // Bin 0 is forced to 0.
    EXPECT_EQ(s[0], 0);
    // A cosine of amplitude A on bin 10: |X| = A·N/2, so √(|X|²/N) = A·√N/2 = 5000 · 16.
    EXPECT_EQ(s[10], kSpectrumMax);
    // What is left elsewhere is the rounding to 16 bits.
    EXPECT_LE(*std::max_element(s.begin() + 11, s.end()), 2);
    // A quiet tone stays below the cap and keeps its bin: no offset adds a step at each sign change.
    for (size_t i = 0; i < wave.size(); ++i) values[i] = int16_t(std::lround(wave[i] / 256));
    // Amplitude 20000 / 256 rounds to about 78 per sample, so the bin holds about 78 × 16 = 1248,
    // well under the cap.
    ComputeSpectrum(values.data(), values.size(), work, s);
    EXPECT_NEAR(s[10], 78 * 16, 16);
    // The rounding to 16 bits still leaves at most 2 outside the tone's bin.
    EXPECT_LE(*std::max_element(s.begin() + 11, s.end()), 2);
}

// ---- levels ----

struct Bursts {
    std::vector<uint8_t> bytes;
    // Each round makes six packets, so six spectra.
    size_t spectra;
};

// 1 kHz on both channels, 30 ms on and 30 ms off, `rounds` times.
Bursts ToneBursts(double amplitude, int rounds) {
    Bursts b;
    for (int r = 0; r < rounds; ++r) {
        // The start frame r × 6 × kPacketFrames keeps the sine's phase as if the tone ran through
        // the silences.
        const auto on = Tone(1000, amplitude, 3 * kPacketFrames, size_t(r) * 6 * kPacketFrames);
        const auto off = Silence(3 * kPacketFrames);
        b.bytes.insert(b.bytes.end(), on.begin(), on.end());
        b.bytes.insert(b.bytes.end(), off.begin(), off.end());
    }
    b.spectra = size_t(rounds) * 6;
    return b;
}

TEST(AudioLevels, SilenceGivesNoLevels) {
    AudioLevels levels;
    // Two keyboard slots and one mouse slot; silence must leave every band at 0 regardless.
    for (const Spectrum& s : SpectraOf(Silence(10 * kPacketFrames))) levels.Update(s, 2, 1);
    EXPECT_EQ(*std::max_element(levels.Keyboard().begin(), levels.Keyboard().end()), 0u);
    EXPECT_EQ(*std::max_element(levels.Mouse().begin(), levels.Mouse().end()), 0u);
}

TEST(AudioLevels, AOneKilohertzToneLightsBandTwoAndFadesAfterwards) {
    // Bin k is k × 93.75 Hz (the interleaved channels halve the resolution): 1 kHz is bin 10.7,
    // band 2 (bins 10–13); 3 kHz is band 6 and 5 kHz band 10.
    // Loud enough to reach the cap of 8192, the tone's neighbour bins fill band 1 as much.
    for (double amplitude : {0.5, 0.1, 0.01 /* -40 dBFS */}) {
        SCOPED_TRACE(amplitude);
        AudioLevels levels;
        std::array<uint32_t, kKeyboardAudioBands> peakKeyboard{};
        std::array<uint32_t, kMouseAudioBands> peakMouse{};
        // Peaks are kept per band across all spectra, since the level after any single spectrum
        // may already be fading.
        for (const Spectrum& s : SpectraOf(ToneBursts(amplitude, 4).bytes)) {
            levels.Update(s, 1, 1);
            for (size_t i = 0; i < peakKeyboard.size(); ++i) peakKeyboard[i] = std::max(peakKeyboard[i], levels.Keyboard()[i]);
            for (size_t i = 0; i < peakMouse.size(); ++i) peakMouse[i] = std::max(peakMouse[i], levels.Mouse()[i]);
        }
        EXPECT_GT(peakKeyboard[2], 0u);
        EXPECT_EQ(peakKeyboard[2], *std::max_element(peakKeyboard.begin(), peakKeyboard.end()));
        EXPECT_EQ(peakMouse[2], *std::max_element(peakMouse.begin(), peakMouse.end()));
        // At 0.5 band 1 can equal band 2, and max_element returns the first of equal values, so
        // the index checks wait for 0.1 and below.
        if (amplitude <= 0.1) {
            EXPECT_EQ(std::max_element(peakKeyboard.begin(), peakKeyboard.end()) - peakKeyboard.begin(), 2);
            EXPECT_EQ(std::max_element(peakMouse.begin(), peakMouse.end()) - peakMouse.begin(), 2);
        }
        if (amplitude <= 0.01) {
            // At -40 dBFS the 3 kHz and 5 kHz bands stay below a tenth of band 2.
            EXPECT_LT(peakKeyboard[6] * 10, peakKeyboard[2]);
            EXPECT_LT(peakKeyboard[10] * 10, peakKeyboard[2]);
        }
        // After the tone every level is 0 within 12 spectra.
        const auto after = SpectraOf(Silence(12 * kPacketFrames));
        for (const Spectrum& s : after) levels.Update(s, 1, 1);
        EXPECT_EQ(*std::max_element(levels.Keyboard().begin(), levels.Keyboard().end()), 0u);
        EXPECT_EQ(*std::max_element(levels.Mouse().begin(), levels.Mouse().end()), 0u);
    }
}

TEST(AudioLevels, EachConnectedSlotUpdatesOnceAndEveryThirdSpectrumIsDue) {
    Spectrum jump{};
    // Bin 1 falls in band 0.
    jump[1] = 400;  // a flux of 400 in band 0, then silence
    struct Case {
        int keyboardSlots, mouseSlots;
        uint32_t firstLevel;        // keyboard band 0 after the first spectrum
        int keyboardDue, mouseDue;  // over nine spectra
    };
    // Two slots: (0 + 400) / 4 = 100, then (100 + 400) / 4 = 125.
    for (const Case& c : {Case{1, 1, 100, 3, 3}, Case{2, 0, 125, 3, 0}, Case{0, 1, 0, 0, 3}}) {
        SCOPED_TRACE(c.keyboardSlots);
        AudioLevels levels;
        int keyboardDue = 0, mouseDue = 0;
        for (int i = 0; i < 9; ++i) {
            const AudioLevels::Due due = levels.Update(i == 0 ? jump : Spectrum{}, c.keyboardSlots, c.mouseSlots);
            if (i == 0) {
                EXPECT_EQ(levels.Keyboard()[0], c.firstLevel);
            }
            keyboardDue += due.keyboard;
            mouseDue += due.mouse;
        }
        EXPECT_EQ(keyboardDue, c.keyboardDue);
        EXPECT_EQ(mouseDue, c.mouseDue);
    }
}

// ---- through the capture to simulated devices ----

class AudioCaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared record counts starts and stops across every backend the factory makes.
        shared_ = std::make_shared<FakeCaptureBackend::Shared>();
        manager_.SetBackendFactory([this]() -> std::unique_ptr<AudioCaptureBackend> {
            auto backend = std::make_unique<FakeCaptureBackend>(shared_);
            // The raw pointer always names the newest backend, which the tests feed directly.
            backend_ = backend.get();
            return backend;
        });
        // Enabled but not wanted: no stream is started yet.
        manager_.SetEnabled(true);
    }
    // Stopping here, before the members are destroyed, keeps the capture from reaching keyboard_
    // and mouse_, which are destroyed before manager_.
    void TearDown() override { manager_.Stop(); }

    std::shared_ptr<FakeCaptureBackend::Shared> shared_;
    FakeCaptureBackend* backend_ = nullptr;
    CAudioManager manager_;
    std::shared_ptr<SimBackend> sim_ = std::make_shared<SimBackend>();
    CZentraKeyboardDevice keyboard_{sim_};
    CZentraMouseDevice mouse_{sim_};
};

TEST_F(AudioCaptureFixture, NineSpectraGiveThreeDeliveriesToTheSelectedPageOnly) {
    manager_.SetWanted(true);
    ASSERT_TRUE(manager_.Capturing());
    // One round is six packets and the extra tone three more: nine spectra, so three deliveries.
    const auto bytes = ToneBursts(0.5, 1).bytes;
    const auto extra = Tone(1000, 0.5, 3 * kPacketFrames);
    struct Case {
        bool keyboardPage;
        uint64_t keyboard, mouse;
    };
    for (const Case& c : {Case{true, 3, 0}, Case{false, 0, 3}}) {
        const uint64_t k0 = manager_.Targets().KeyboardDeliveries(), m0 = manager_.Targets().MouseDeliveries();
        // Two keyboard slots and one mouse slot, with only the selected page's device set below.
        AudioLevelTargets::View view{2, 1, nullptr, nullptr};
        (c.keyboardPage ? view.keyboard : view.mouse) = c.keyboardPage ? static_cast<CZentraUSBDevice*>(&keyboard_) : &mouse_;
        manager_.Targets().Publish(view);
        const uint64_t spectra = manager_.Spectra();
        backend_->Feed(bytes.data(), bytes.size());
        backend_->Feed(extra.data(), extra.size());
        // Checked right after Feed returns, so these counts rely on Feed having run the analysis
        // by then.
        EXPECT_EQ(manager_.Spectra() - spectra, 9u);
        EXPECT_EQ(manager_.Targets().KeyboardDeliveries() - k0, c.keyboard);
        EXPECT_EQ(manager_.Targets().MouseDeliveries() - m0, c.mouse);
    }
    // A device taken out of the targets gets nothing more.
    manager_.Targets().Publish({});
    const uint64_t k0 = manager_.Targets().KeyboardDeliveries();
    backend_->Feed(bytes.data(), bytes.size());
    EXPECT_EQ(manager_.Targets().KeyboardDeliveries(), k0);
}

TEST_F(AudioCaptureFixture, AStreamIsHeldOnlyWhileEnabledAndWanted) {
    EXPECT_FALSE(manager_.Capturing());  // enabled, not wanted
    manager_.SetWanted(true);
    EXPECT_TRUE(manager_.Capturing());
    EXPECT_EQ(shared_->starts, 1);
    // A second request while already capturing starts nothing new.
    manager_.SetWanted(true);
    EXPECT_EQ(shared_->starts, 1);
    manager_.SetWanted(false);
    EXPECT_FALSE(manager_.Capturing());
    EXPECT_EQ(shared_->stops, 1);
    manager_.SetWanted(true);
    // Disabling while still wanted stops the stream too.
    manager_.SetEnabled(false);
    EXPECT_FALSE(manager_.Capturing());
    EXPECT_EQ(shared_->starts, 2);
    EXPECT_EQ(shared_->stops, 2);
}

TEST_F(AudioCaptureFixture, NoSoundForTwoSecondsIsReportedWithItsReasonAndClearedBySound) {
    manager_.SetWanted(true);
    const auto now = CAudioManager::Clock::now();
    std::string reason;
    // The stream has just started, so nothing is reported yet.
    EXPECT_FALSE(manager_.SoundMissing(now, &reason));
    backend_->Status(CaptureStatus::NoServer, "");
    // 2.1 s with no bytes passes the two-second limit, and the reported reason comes from the
    // backend's last status.
    EXPECT_TRUE(manager_.SoundMissing(now + std::chrono::milliseconds(2100), &reason));
    EXPECT_EQ(reason, "no sound server");
    const auto hole = Silence(kPacketFrames);
    // A null pointer feeds a hole of that many bytes.
    backend_->Feed(nullptr, hole.size());  // a hole is sound flowing too
    // Measured from the current clock, since the hole was seen now, not at the first time point.
    EXPECT_FALSE(manager_.SoundMissing(CAudioManager::Clock::now() + std::chrono::milliseconds(1500)));
    manager_.SetWanted(false);
    // Not wanted means no stream, so nothing is missing even an hour later.
    EXPECT_FALSE(manager_.SoundMissing(now + std::chrono::hours(1)));
}

TEST_F(AudioCaptureFixture, ALateCaptureThreadReachesNothingAfterStop) {
    manager_.Targets().Publish({1, 0, &keyboard_, nullptr});
    manager_.SetWanted(true);
    // The loop keeps feeding the tone on another thread until capture stops.
    backend_->FeedLoop(Tone(1000, 0.5, kPacketFrames));
    // Up to ten seconds for three deliveries, so a slow machine does not fail the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager_.Targets().KeyboardDeliveries() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(manager_.Targets().KeyboardDeliveries(), 3u);
    manager_.SetWanted(false);
    const uint64_t after = manager_.Targets().KeyboardDeliveries();
    // 20 ms with no new delivery shows the feeding thread no longer reaches the keyboard after the
    // stream stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(manager_.Targets().KeyboardDeliveries(), after);
}

TEST(AudioRecorImpl, TheGuardValueAndTheCommands) {
    // The instance is reset before and after, so no state leaks into other tests.
    CAudioRecorImpl::ResetInstance();
    CAudioRecorImpl& recor = CAudioRecorImpl::Instance();
    // A wrong guard value returns 0 and leaves capture disabled.
    EXPECT_EQ(recor.Operation(kAudioRecorGuard + 1, kAudioRecorStart, 0), 0);
    EXPECT_FALSE(recor.Manager().Enabled());
    EXPECT_EQ(recor.Operation(kAudioRecorGuard, kAudioRecorSetTarget, 0), 1);
    EXPECT_EQ(recor.Operation(kAudioRecorGuard, kAudioRecorStart, 0), 1);
    EXPECT_TRUE(recor.Manager().Enabled());
    EXPECT_EQ(recor.Operation(kAudioRecorGuard, kAudioRecorStop, 0), 1);
    EXPECT_FALSE(recor.Manager().Enabled());
    // Command 7 is not recognised and returns 0.
    EXPECT_EQ(recor.Operation(kAudioRecorGuard, 7, 0), 0);
    CAudioRecorImpl::ResetInstance();
}

TEST(AudioBands, CopyDataTakesWholeValuesAtMostSixTheRestZero) {
    std::vector<uint8_t> bytes(40);
    // Each group of four bytes holds n four times, so value n reads as n × 0x01010101.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i / 4 + 1);  // value n: n n n n
    auto value = [](uint32_t n) { return n * 0x01010101u; };
    struct Case {
        uint64_t dwData;
        size_t size;
        std::optional<AudioBandValues> expected;
    };
    const Case cases[] = {
        {2, 40, AudioBandValues{value(1), value(2), value(3), value(4), value(5), value(6)}},
        {2, 24, AudioBandValues{value(1), value(2), value(3), value(4), value(5), value(6)}},
        {2, 10, AudioBandValues{value(1), value(2), 0, 0, 0, 0}},
        {2, 3, std::nullopt},
        {5, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(AudioBandsFromCopyData(c.dwData, bytes.data(), c.size), c.expected);
    }
}

}  // namespace
}  // namespace quorix
