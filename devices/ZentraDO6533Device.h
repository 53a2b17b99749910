#pragma once
// The headset: 13 LEDs over the vendor protocol like the mouse pad (the light record,
// devices/pad/PadLightDevice.h), with the host's LED frame streamed as output reports, and
// its audio settings in the audio chip, reached through the audio configuration library
// (platform/audio/AudioLibrary.h, devices/headset/HeadsetAudio.h).
//
// Threads: the audio calls run on the UI thread (they are local library calls, not device
// exchanges); the record goes over the work queue; the LED frame is built on the UI thread
// (PresentFrame) and written by the frame sender's own thread, which sends the newest frame
// only, skips a frame equal to the last one it sent, and sends at most 30 frames a second.
//
// The audio page's two panels are views (devices/headset/HeadsetPanels.h); the headset keeps
// the working state (settings, equaliser values, custom names) and the profile the stored one.

#include "devices/headset/HeadsetAudio.h"
#include "devices/pad/PadLightDevice.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorix {

class CKeyboardFrameSender;
class IVoicePanel;
class IMagicPanel;

inline constexpr int kHeadsetLedCount = 13;
inline constexpr int kHeadsetLedReportBytes = 17;
inline constexpr int kHeadsetReportsPerFrame = 12;
inline constexpr int kHeadsetMaxFramesPerSecond = 30;
inline constexpr int kCustomEqType = 13;
inline constexpr int kMaxCustomEqs = 20;

// The twelve LED output reports of a frame of 13 × (red, green, blue) plane values, in the
// order they go: per plane (red, green, blue) LEDs 0–6 and 7–12 with 0x22, then again with 0x44.
std::vector<std::array<uint8_t, kHeadsetLedReportBytes>> HeadsetLedReports(const std::vector<uint8_t>& planes);
// A frame entry's plane value: min((colour × intensity) >> 8, 247).
uint8_t HeadsetPlaneValue(uint8_t colour, uint8_t intensity);

class CZentraDO6533Device : public CPadLightDevice {
public:
    explicit CZentraDO6533Device(std::shared_ptr<HidBackend> backend = nullptr);
    ~CZentraDO6533Device() override;
    std::string GetClass() const override { return "ZentraDO6533Device"; }

    // ---- audio library ----
    // The library the page's operations use (null: none; every audio send then fails).
    // Before InitPage.
    void SetAudioLibrary(std::shared_ptr<IAudioLibrary> library) { audio_.SetLibrary(std::move(library)); }
    // Where a headset without a library gets one at InitPage (the program installs it: the
    // simulated chip, a vendor library, the built-in ALSA backend, or none). Empty: none.
    using AudioLibraryProvider = std::function<std::shared_ptr<IAudioLibrary>(const CZentraDO6533Device&)>;
    static void SetAudioLibraryProvider(AudioLibraryProvider provider);
    CHeadsetAudio& Audio() { return audio_; }
    // Where the library's messages go ("ConfLibInit called failed!", "message_text_5", ...).
    // Without one they show in the voice panel's status line.
    void SetMessageFunction(std::function<void(const std::string&)> show) { showMessage_ = std::move(show); }

    // ---- page ----
    void InitPage() override;
    void BuildPage() override;
    void LoadProfile() override;
    void RefreshPage() override;
    bool ReloadProfile() override;
    void SetPageType(int type) override;
    void ReadAudioState();

    // ---- the eleven audio operations (UI thread) ----
    void SelectEqPreset(int n);
    void SetEqBand(int band);
    void ApplyCustomEq();
    int SaveCustomEq();  // −1 nothing done, 0 the name exists, 1 stored
    void DeleteCustomEq();
    void SetMicLevel();
    void ToggleMicMute();
    void SetMonitorLevel();
    void ToggleMonitorMute();
    void ToggleVoiceChanger();
    void SelectVoiceEffect(int n);

    // Working copies (LoadProfile, the operations).
    const HeadsetSystemSetStages& HeadsetSettings() const { return settings_; }
    const std::vector<int>& EqValues() const { return eqValues_; }
    const std::vector<std::string>& CustomEqNames() const { return customEqNames_; }
    bool MicMuted() const { return micMuted_; }
    bool MonitorMuted() const { return monitorMuted_; }

    // ---- LED frames ----
    void PresentFrame() override;
    CKeyboardFrameSender& FrameSender() { return *frameSender_; }
    // The planes of the frame PresentFrame showed last.
    const std::vector<uint8_t>& LedPlanes() const { return planes_; }

    IVoicePanel* VoicePanel() const;
    IMagicPanel* MagicPanel() const;

protected:
    void TakeProfileValues() override;
    void FinishConnection(int ioResult) override;
    void AfterConnectedProfile() override { ReadAudioState(); }
    bool StreamsFrames() const override { return GetHostLightControl(); }
    // The LEDs show only what the program sends: the light thread sends each frame it draws.
    bool SendsFramesItself() const override { return true; }
    void StreamFrame() override;
    bool StillFrames() const override;
    // A little over the sender's 1/30 s, so that the sender never has to hold a frame back.
    unsigned StreamIntervalMs() const override { return 1000 / kHeadsetMaxFramesPerSecond + 1; }
    int MarqueeHead(bool forwards) const override { return forwards ? 0 : kHeadsetLedCount - 1; }

public:
    void RenderDevice1() override;  // the headset's wave

private:
    class PageHandler;
    // The settings into the profile and the profile saved; "hs_audio_failed_text" when the
    // save fails. False then.
    bool StoreSettings();
    void Save();
    void ShowStatus(const std::string& key);
    void ShowMessage(const std::string& key);
    std::vector<int> CustomValues(int index);
    void ShowEqValues();
    // Sends "Enable_EQ_GFX" = 1 and the ten bands; false when any send failed.
    bool SendEqualiser();
    int SendLevel(const char16_t* property, int level, const int32_t* channel);
    int SendLedFrame(const std::vector<uint8_t>& planes);
    // The red, green and blue planes of the frame drawn last (any thread).
    std::vector<uint8_t> FramePlanes() const;

    CHeadsetAudio audio_;
    HeadsetSystemSetStages settings_;
    std::vector<int> eqValues_ = std::vector<int>(10, 0);
    std::vector<std::string> customEqNames_;
    bool micMuted_ = false;
    bool monitorMuted_ = false;
    std::function<void(const std::string&)> showMessage_;
    std::unique_ptr<PageHandler> pageHandler_;
    std::unique_ptr<CKeyboardFrameSender> frameSender_;
    std::vector<uint8_t> planes_;
    std::chrono::steady_clock::time_point lastLedFrame_{};  // sender thread
};

}  // namespace quorix
