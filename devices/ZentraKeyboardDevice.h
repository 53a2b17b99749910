#pragma once
// The keyboard device object (wired and receiver). On top of the base it finds the key
// layout from the device's own key table, writes key assignments, macros and the settings
// record (lighting, system settings, clock), reads and writes the custom per-key colours,
// streams host-rendered frames in the host-driven light modes and handles the keyboard's
// notification events. The light effects themselves are the light engine's.
//
// Results: the write operations return the first failing command result (1 when all went
// through); a write bracket opened with 0x01 is always closed with 0x02. WriteMacros keeps
// its own scale: 0 written, > 0 the overflow in 4-byte units, < 0 a failure.
//
// Threads: every operation here runs on the UI thread except OnSyncEvent (sync threads),
// which only records what happened and asks the UI thread (timers 1002 and 1003) to act,
// and OnDeviceKeyEvent. The key maps are guarded by the layout lock and read as copies.

#include "devices/DeviceBracket.h"
#include "devices/WirelessDevice.h"
#include "devices/keyboard/KeyboardLayout.h"
#include "devices/keyboard/KeyboardSettingsRecord.h"
#include "devices/keyboard/effects/KeyboardLightEngine.h"
#include "platform/ScreenCapture.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorix {

class CKeyboardFrameSender;
class CKeyboardSystemPage;
class CKeyboardProfiledata;

// Keyboard notification events.
inline constexpr uint16_t kEventProfilesChanged = 0x402;
inline constexpr uint16_t kEventKeyPressBase = 0x500;
inline constexpr uint16_t kEventKeyReleaseBase = 0x600;
// Timer the sync threads ask for to apply a profile switch made on the device (selector
// item timer 1003, which calls Reserved153).
inline constexpr unsigned kTimerProfileSwitch = 1003;

// WriteMacros results and kResultImageNotRead: devices/DeviceKeyTable.h.

// A decoded keyboard event.
struct KeyboardEvent {
    enum class Kind { None, SettingsChanged, ProfilesChanged, KeyPress, KeyRelease, ProfileSwitch };
    Kind kind = Kind::None;
    int position = 0;  // key events
    int profile = 0;   // profile switch
    int stage = -1;    // profile switch with a stage (record byte 17); -1 none
    bool operator==(const KeyboardEvent&) const = default;
};
// 0x401, 0x402, 0x500+p, 0x600+p, 0x100+P (also 0x1000+P), 0x1100 | X << 4 | P.
KeyboardEvent DecodeKeyboardEvent(uint16_t code);

class CZentraKeyboardDevice : public CZentraBasicDevice {
public:
    explicit CZentraKeyboardDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CZentraKeyboardDevice() override;
    std::string GetClass() const override { return "ZentraKeyboardDevice"; }

    // ---- base operations ----
    void InitPage() override;
    void ApplyLightSettings() override;
    void PresentFrame() override;
    // Work queue: the device tables (ReadDeviceTables) and the active settings record, read
    // into the handover. A device that does not answer the tables is not asked again.
    int ConnectionIo() override;
    // UI thread: the profile, the settings read taken back (saved), the page, the settings
    // record written back (queued), then the frame sender and the light thread.
    void FinishConnection(int ioResult) override;
    // Work queue: the active settings record into the handover.
    int DeviceChangedIo() override;
    // UI thread: the profile again when the device's list changed, the read taken back, the page.
    void FinishDeviceChanged(int ioResult) override;
    void Reserved153() override { ApplyPendingProfileSwitch(); }
    void LoadProfile() override;
    void RefreshPage() override;
    // Also shows the lighting sub-page for the lighting tab (type 1).
    void SetPageType(int type) override;
    std::vector<int> CollectUsedMacros() override;
    int WriteKeyAssignments(const std::vector<KeyListEntry>& keyList) override;
    int WriteProfileKeyAssignments() override;
    int WriteMacros(const std::vector<int>& macros) override;
    // profile: the record written (at profile x 64); a1: the active profile (record byte 0).
    int WriteSettings(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    bool SendsSettingsRecord() const override { return true; }
    // While the device's record was never read, the job reads it first (never a record
    // built on bytes the device did not give).
    std::function<int()> MakeSettingsWrite(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    KeyWritePlan BuildKeyWrite(const std::vector<KeyListEntry>& keyList) override;
    KeyWritePlan ReadTablesAndBuildKeyWrite(const std::vector<KeyListEntry>& keyList, KeyWritePlan plan) override;
    KeyWriteOutcome SendKeyWrite(const KeyWritePlan& plan) override;
    // Empty while the device's record was never read (nothing may be written then).
    std::vector<uint8_t> BuildSettingsBytes(int profile, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) override;
    int SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) override;

    // ---- keyboard operations ----
    // 0x01, 0x03, 0x07, 0x1B, 0x02, then the layout. Returns the first failing result.
    // KeyImageRead tells whether the key table was read (a refused table length is not).
    int ReadDeviceTables();
    bool KeyImageRead() const { return keyImageRead_; }
    // The active profile and its 49-byte record (0x05) into the record image, nothing else.
    int ReadSettingsImage();
    bool SettingsImageRead() const { return settingsImageRead_; }
    // The active profile and its record (0x05); takes the device's fields back into the
    // light record, system settings and frame interval, and saves the profile (both halves
    // below in a row).
    int ReadActiveSettings();
    // Work queue: the active profile and its record (0x05) into the handover, whatever the result.
    int ReadSettingsHandover();
    // UI thread: takes the handover out. A good read goes into the record image and is taken
    // back as ReadActiveSettings does; a failed one marks the image unread. The read's result
    // (kResultNoReply when nothing was handed over).
    int TakeBackSettingsHandover();
    // Custom colours of the current group (0x0A) into the profile, then written back.
    int ReadCustomColours();
    // Mode 19 only (else 1, nothing sent): 0x01, 0x0B, 0x02. A failure rests 200 ms.
    int WriteCustomColours();
    // The two halves: the colour bytes of the current group as they stand (UI thread; empty
    // outside mode 19), and their write (work queue).
    std::vector<uint8_t> BuildCustomColourBytes() const;
    int SendCustomColourBytes(const std::vector<uint8_t>& bytes);
    void SetSystemStages(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    std::array<uint32_t, 4> GetSystemStages() const;
    KeyboardSystemStages SystemStages() const { return stages_; }
    // What a change on the page does: stages into the profile and the profile to disk (UI
    // thread), then the settings record, built now, to the device as a settings job on the
    // device's work queue, so a device that does not answer never holds the window. The page
    // shows the result when it is delivered.
    void ApplySystemStages(const KeyboardSystemStages& stages);
    // The screen's frame interval (ms, bounded by the caller): into the profile, saved, and
    // the settings record (bytes 43-44) queued as a settings job. The result of the write
    // reaches `done` (may be empty) on the UI thread.
    void ApplyFrameInterval(int ms, std::function<void(const WorkResult&)> done = {}, const void* owner = nullptr);
    // Applies a profile switch the device reported (UI thread).
    void ApplyPendingProfileSwitch();
    // A key event from the device: the key index at that position plays its effect.
    virtual void OnDeviceKeyEvent(int position, int kind);
    // The light engine's reactive effect for a key (1 press, 2 release).
    virtual void TriggerKeyEffect(int keyIndex, int kind);

    // ---- state for the light engine, the editors and tests ----
    KeyMap KeyPositions() const;  // key index -> position (255 none)
    KeyMap KeyLedMap() const;     // key index -> LED index (255 none)
    std::array<uint8_t, kKeyImageBytes> KeyImage() const;
    int ActiveProfile() const { return activeProfile_; }
    const SettingsRecord& SettingsImage() const { return settingsImage_; }
    int FrameIntervalTime() const { return frameInterval_; }
    const std::vector<int>& ModeValues() const { return modeValues_; }
    // (key index << 8 | kind) of the last key effect triggered; -1 none.
    int LastKeyEffect() const { return lastKeyEffect_; }
    CKeyboardFrameSender& FrameSender() { return *frameSender_; }

    // ---- light engine (devices/keyboard/effects/KeyboardDeviceLight.cpp) ----
    // The engine draws modes 1-27, 29 and 30; the others play the custom effect sequence.
    LightMode CurrentLightMode() const override;
    void RenderBreathing() override;  // breathing by columns
    void RenderStatic() override;     // static, or ring rainbow with MultiColor
    void OnAudioLevels(const uint32_t* levels, int count) override;
    void OnAudioBands(const uint32_t* values, int count) override;
    // Also into the profile document (saved by the caller) and the light engine.
    void SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) override;
    // The effects start again (the mode's initialiser) at the next frame.
    void RenderDevice1() override;
    // Custom colour group n of the profile becomes the custom colour list (mode 19).
    void SelectCustomGroup(int group);
    // The light settings in effect: the light record, whose mode QUORIX_DEBUG_LIGHT_MODE
    // may replace (until the lighting editor lets the user choose).
    LightSetting EffectiveLightSetting() const;
    CKeyboardLightEngine& LightEngine() { return lightEngine_; }
    // Modes 21 and 22: the keyboard takes the frames.
    bool StreamsFrames() const override;
    // Why mode 22 shows black; empty while the screen can be captured.
    std::string ScreenColourUnavailable() const { return screenCapture_.Unavailable(); }
    // The music settings as three words: their nine bytes in order, four to a word.
    static AudioLightSetting AudioSettingsFromWords(uint32_t w0, uint32_t w1, uint32_t w2);
    CKeyboardSystemPage& SystemPage() { return *systemPage_; }
    CKeyboardProfiledata* KeyboardProfile() const;
    // The clock of the settings record (tests fix it). Default: local time.
    void SetClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

protected:
    // The key list, system settings and frame interval of the loaded document.
    void TakeProfileValues() override;
    void OnSyncEvent(int channel, uint16_t code) override;
    const char* LightThreadExitText() const override { return "KB灯光线程设定退出"; }
    unsigned DeviceChangedTimerMs() const override { return 50; }
    unsigned LightTickMs() const override { return CKeyboardLightEngine::kTickMs; }
    int SyncThreadStopWaitMs() const override { return 500; }

private:
    // 0x01, body, 0x02 (always, also after a failed 0x01); the first failing result. One
    // bracket at a time: the page writers and the UI thread must not interleave theirs.
    // A closing 0x02 that got no good answer is sent again before the next 0x01, so a
    // keyboard never stays in its configuration state because one reply was lost.
    template <typename Body>
    int Bracket(Body&& body);
    DeviceBracket bracket_;
    // The macro bytes of library entries `macros` (in order); status as WriteMacros.
    int BuildMacroBytes(const std::vector<int>& macros, const DeviceInfoBlock& info, std::vector<uint8_t>& area) const;
    int SendKeyTableBytes(const std::vector<uint8_t>& table);
    // ReadDeviceTables without touching InfoBlock(): the block read goes to `info` (infoRead
    // set once 0x03 answered), the tables into the device image and layout (layout lock).
    int ReadTablesInto(DeviceInfoBlock& info, bool& infoRead);
    KeyWritePlan BuildKeyWriteWith(const std::vector<KeyListEntry>& keyList, const DeviceInfoBlock& info);
    void LoadModeValues();
    int MacroCount() const;
    KeyboardSettingsFields CurrentFields(int active) const;

    mutable std::mutex layoutLock_;
    std::array<uint8_t, kKeyImageBytes> image_{};
    KeyboardLayout layout_;

    SettingsRecord settingsImage_{};
    // The settings read of ReadSettingsHandover (worker) until TakeBackSettingsHandover (UI)
    // takes it out: the only state the two threads share for it, under its own lock. A later
    // read replaces one not yet taken (newest wins).
    struct SettingsRead {
        int result = 0;
        int active = 0;
        SettingsRecord record{};
    };
    std::mutex handoverLock_;
    std::optional<SettingsRead> settingsRead_;
    std::optional<DeviceInfoBlock> tablesInfo_;  // the block ConnectionIo read with the tables
    // Set by a successful read on this connection, cleared by a failed one: the writes that
    // start from an image refuse (kResultImageNotRead) until it was read.
    std::atomic<bool> keyImageRead_{false};
    std::atomic<bool> settingsImageRead_{false};
    std::atomic<int> activeProfile_{0};
    KeyboardSystemStages stages_;
    int frameInterval_ = 0;
    std::vector<int> modeValues_;
    std::vector<CustomLightColor> customColours_;  // device lock
    std::function<std::tm()> clock_;

    // Set by the sync threads, applied on the UI thread.
    std::atomic<bool> profilesChanged_{false};
    std::atomic<int> pendingSwitch_{-1};  // profile | (stage + 1) << 8
    std::atomic<int> lastKeyEffect_{-1};

    std::unique_ptr<CKeyboardFrameSender> frameSender_;
    std::unique_ptr<CKeyboardSystemPage> systemPage_;

    // Light engine (drawn on the light thread).
    void RenderEngineFrame();
    void DrawEngineFrame(int mode);  // -1: the mode in effect
    void FeedEngine(const LightSetting& s);
    void OnLightSettingsApplied(CKeyboardProfiledata& profile);
    void ShowScreenColourNotice();  // UI thread
    bool screenNoticeShown_ = false;
    CKeyboardLightEngine lightEngine_;
    CScreenCapture screenCapture_;                         // runs only in mode 22
    std::vector<CustomLightColor> engineCustomColours_;   // light thread: the engine's copy
};

}  // namespace quorix
