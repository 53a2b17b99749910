#pragma once
// The keyboard's software light engine: the thirty light modes, the key-reactive and glow
// effects and the seven music styles, drawn frame by frame into 170 key entries.
//
// Threads. Everything that draws runs on one thread (the device's light thread) in
// RenderFrame. Other threads only hand input over: key events (sync threads), audio levels
// and bands (audio capture), custom colours, the key maps and restart requests (UI thread)
// go into an inbox under a small lock, which RenderFrame takes over at the start of each
// frame; the screen colour is one atomic word. No drawing state is shared.
//
// Time. A frame is one step of the animation; the caller draws a frame every
// FramePeriodTicks ticks of kTickMs each (see ModeThreshold), so what the user sees depends
// on elapsed time only.

#include "devices/LightTables.h"
#include "devices/keyboard/effects/KeyboardEffectTables.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quorix {

// One key's frame entry: colour and intensity (shown as colour × intensity / 256).
struct KeyLight {
    uint8_t red = 0, green = 0, blue = 0, intensity = 0;
    bool operator==(const KeyLight&) const = default;
};

// One custom key colour (the profile's custom colour list).
struct CustomKeyColour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const CustomKeyColour&) const = default;
};

class CKeyboardLightEngine {
public:
    static constexpr int kKeys = kbfx::kKeys;
    static constexpr uint8_t kNoMap = 255;
    using KeyMap = std::array<uint8_t, kKeys>;  // key index -> LED index / position, 255: none

    CKeyboardLightEngine();

    // True for the modes the engine draws (1-27, 29, 30); the others (0, 28, above 30) play
    // the profile's custom effect sequence.
    static bool DrawsMode(unsigned mode);
    // A keyboard tick: counted only once the clock has moved on by more than 1 ms since the
    // last one, so 2 ms on a precise clock.
    static constexpr unsigned kTickMs = 2;
    // Ticks per frame of a mode at a speed (at least 1).
    static unsigned FramePeriodTicks(unsigned mode, unsigned speed);

    // ---- input, any thread ----
    // The keyboard's maps (from its layout discovery). Key events arrive by position.
    void SetKeyMaps(const KeyMap& keyToLed, const KeyMap& keyToPosition);
    // The music-rhythm settings (style, background and foreground colours, flags).
    void SetAudioSettings(const AudioLightSetting& audio);
    // The profile's custom colour groups (one list per group) and the selected group.
    void SetCustomColourGroups(std::vector<std::vector<CustomKeyColour>> groups);
    void SelectCustomGroup(int group);
    // The settings were applied anew: restart the effects at the next frame (the restart
    // also happens by itself whenever the mode changes).
    void RequestRestart();
    // A key event of the keyboard: position of the key, 1 press / 2 release.
    void OnDeviceKeyEvent(int position, int kind);
    // A key event by key index, 1 press / 2 release.
    void TriggerKeyEffect(int key, int kind);
    // Audio levels (25) and bands (up to 6) of the music lighting.
    void OnAudioLevels(const uint32_t* levels, int count);
    void OnAudioBands(const uint32_t* values, int count);
    // The screen colour shown in mode 22.
    void SetScreenColour(RgbColour colour);
    // Reseeds the random generator (tests; the default seed is fixed).
    void Seed(uint32_t seed);

    // ---- drawing, light thread ----
    // Takes the inbox over, restarts the effects when the mode changed or a restart was
    // asked for, then draws one frame of settings.mode. nowMs: the engine clock (blink).
    void RenderFrame(const LightSetting& settings, uint32_t nowMs);
    const std::array<KeyLight, kKeys>& Frame() const { return frame_; }
    // Frames drawn since the last call (the caller copies only when something was drawn).
    uint64_t FrameCount() const { return frames_; }

    // ---- state, light thread (tests, benchmarks) ----
    const std::array<uint8_t, kKeys>& Intensities() const { return intensity_; }
    std::array<uint8_t, kKeys>& Intensities() { return intensity_; }
    const std::array<uint8_t, kKeys>& Hues() const { return hue_; }
    std::array<uint8_t, kKeys>& Hues() { return hue_; }
    const std::array<uint8_t, kKeys>& GlowStates() const { return glow_; }
    int ConvergeStage() const { return convergeStage_; }
    unsigned Phase() const { return phase_; }
    const std::array<std::array<uint8_t, kbfx::kColumns>, 4>& WaveRows() const { return wave_; }
    int BeatTotal() const { return beatTotal_; }

    // The fade step of a key's reactive intensity (mode 0, 21 or any other); never below 0.
    static uint8_t FadeStep(uint8_t v, unsigned mode);

private:
    struct Inbox {
        // key index (or kPositionEvent | position) and kind
        std::vector<std::pair<uint16_t, uint8_t>> keyEvents;
        std::optional<std::array<uint32_t, kbfx::kAudioLevels>> levels;  // the newest set
        // What each set since the last frame adds to the beat total, in order: the beat
        // style counts every set, however many arrive between two frames.
        std::vector<uint8_t> beatSteps;
        std::optional<std::array<uint32_t, kbfx::kAudioBands>> bands;
        std::optional<std::vector<std::vector<CustomKeyColour>>> customGroups;
        std::optional<AudioLightSetting> audio;
        std::optional<KeyMap> keyToLed, keyToPosition;
        int customGroup = -1;  // -1: unchanged
        bool restart = false;
    };
    static constexpr size_t kMaxQueuedKeyEvents = 256;
    static constexpr size_t kMaxQueuedBeatSteps = 4096;
    static constexpr uint16_t kPositionEvent = 0x100;

    // Inbox hand-over and per-frame input.
    void TakeInbox();
    void ApplyKeyEvent(unsigned key, unsigned kind);
    // What one level set adds to the beat total (0-25), and adding it.
    static uint8_t BeatStep(const std::array<uint32_t, kbfx::kAudioLevels>& levels);
    void AddBeat(unsigned step);

    // Restart: ResetEffects and the mode's initialiser.
    void Restart(unsigned mode);
    void ResetEffects();
    void InitColumnHues();        // default initialiser: key hues from the column hue offsets
    void InitTwinkleColumns();    // mode 5: envelope positions from the column hue offsets
    void InitTwinkleDiagonals();  // mode 30: envelope positions along the diagonals
    void InitRipple();            // mode 16: wave rows seeded at both ends
    void InitFountain();          // mode 12: column 9 seeded with the top row

    // Wave rows.
    void MarkWaveKey(unsigned key);
    void ApplyWaveRows();
    void ShiftWaveRows();
    void ClearWaveRows();
    bool WaveRowsEmpty() const;

    // Glow effects.
    void FlashKey(unsigned key, unsigned kind);
    void GlowAroundKey(unsigned key, unsigned kind);
    bool IsNearHeldKey(int column, int row, unsigned key) const;

    // Renderers (one frame each).
    void DrawStaticRings();
    void DrawColumnBreathing();
    void DrawSpectrumCycle();
    void DrawKeyPress();
    void DrawTwinkle(unsigned step);
    void DrawTravellingMarks();
    void DrawRain();
    void DrawGlow();
    void DrawColumnRainbow();
    void DrawHorizontalWave();
    void DrawConverge();
    void DrawFountain();
    void DrawPathWave();
    void DrawVerticalWave();
    void DrawKeyHueStep();
    void DrawRipple();
    void DrawFixedColour();
    void DrawRingRainbow();
    void DrawCustomColours();
    void DrawOff();
    void DrawMusic();
    void DrawScreenColour();
    void DrawBlink(bool fourColours, uint32_t nowMs);
    void DrawSweep();
    void DrawBreathingFourColours();
    void DrawSnake();

    // Music styles.
    void MusicBarsColumns(int style);  // 0 and 4
    void MusicBarsSplitRows();         // 1
    void MusicBeats();                 // 2
    void MusicRings();                 // 3
    void MusicBarsBands(int style);    // 5 and 6

    // Helpers.
    uint8_t Brightness() const;
    RgbColour OwnColour() const { return {s_.red, s_.green, s_.blue}; }
    RgbColour Spectrum(unsigned hue) const;
    void Put(unsigned key, RgbColour c, unsigned intensity);
    // Reactive look: spectrum[key hue] with MultiColor, else the own colour, at
    // brightness × key intensity / 256.
    void PutReactive(unsigned key);
    void FadeAll(unsigned mode);
    uint8_t RandomHue();
    unsigned Random(unsigned bound);
    bool Multi() const { return s_.multiColor != 0; }

    // Inbox (any thread).
    std::mutex inboxLock_;
    Inbox inbox_;
    std::atomic<bool> inboxFull_{false};  // something waits in the inbox
    std::atomic<uint32_t> screenColour_{0};

    // Drawing state (light thread).
    LightSetting s_;
    AudioLightSetting audio_;
    bool started_ = false;
    unsigned lastMode_ = 0;
    std::array<KeyLight, kKeys> frame_{};
    uint64_t frames_ = 0;
    std::array<uint8_t, kKeys> intensity_{};
    std::array<uint8_t, kKeys> hue_{};
    std::array<uint8_t, kKeys> hue2_{};    // second per-key pair: hue
    std::array<uint8_t, kKeys> phase2_{};  // and envelope position
    std::array<uint8_t, kKeys> glow_{};
    std::array<uint8_t, kKeys> held_{};
    std::array<std::array<uint8_t, kbfx::kColumns>, 4> wave_{};
    std::array<uint32_t, kbfx::kAudioLevels> levels_{};
    std::array<uint32_t, kbfx::kAudioBands> bands_{};
    std::vector<std::vector<CustomKeyColour>> customGroups_;
    int customGroup_ = 0;
    KeyMap keyToLed_{};
    KeyMap keyToPosition_{};
    unsigned phase_ = 0;
    unsigned step_ = 0;        // renderer step (music style 1, snake head)
    unsigned colourStep_ = 0;  // breathing and blink colours
    bool blinkOn_ = false;
    uint32_t blinkTimeMs_ = 0;
    bool oddFrame_ = false;    // mode 12 works every second frame
    int convergeStage_ = 0;
    unsigned convergeStep_ = 0;
    std::array<bool, kbfx::kColumns> armed_{};  // music style 4
    int beatTotal_ = 0;
    uint32_t random_ = 0x2545F491u;
};

}  // namespace quorix
