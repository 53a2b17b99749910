#pragma once
// The mouse device object (wired and receiver). On connection it reads the information block
// and the key table and finds which position holds each logical key; it loads the selected
// profile and shows it; it writes the settings record of on-board profile 0 (lighting, report
// rate, five DPI stages, screen size, pointer correction), the key table, the macro area and
// the recoil patterns; it takes back what the mouse changes itself (its DPI and profile
// buttons). Its light thread draws the page's preview only; the mouse lights itself.
//
// Every exchange with the mouse runs on the device's work queue, in two halves: the bytes are
// built on the UI thread from the profile (Build...), the job sends them (Send...). What a
// read on the queue finds reaches the UI thread through a handover under the device's own
// lock. Over the receiver, every command call is preceded by the receiver's link query
// (0xAA); when it fails the operation stops with kResultUnreachable (a bracket already opened
// is still closed).
//
// Results: the writes return the first failing command result (1 when all went through).
// WriteMacros keeps the keyboard's scale: 0 written, > 0 the overflow in 4-byte units, < 0 a
// failure.
//
// Threads: sync threads only record events and ask the UI thread to act (timer 1002 for a
// settings change, timer 1003 for a profile or stage switch); a reactive trigger goes to the
// preview's state under the effect lock. Nothing here touches a control off the UI thread.

#include "devices/DeviceBracket.h"
#include "devices/DeviceKeyTable.h"
#include "devices/WirelessDevice.h"
#include "devices/mouse/MouseSettingsRecord.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorix {

class CMouseSettingsPage;
struct MousePageValues;

// The selector item's timer that calls Reserved153 (a switch made on the mouse).
inline constexpr unsigned kTimerMouseSwitch = 1003;
// The mouse's index in the default light list and the light configuration.
inline constexpr int kMouseLightIndex = 1;
// The recoil upload was refused because a pattern file is not a valid pattern (nothing sent).
inline constexpr int kRecoilResultUnreadable = -320;

inline constexpr uint16_t kEventReactiveTrigger = 0x403;

// A decoded mouse notification.
struct MouseEvent {
    enum class Kind { None, SettingsChanged, ReactiveTrigger, Switch };
    Kind kind = Kind::None;
    int profile = 0;  // Switch: the on-board profile (clamped)
    int stage = -1;   // Switch with a stage (0x11XP): the active DPI stage (clamped); -1 none
    bool operator==(const MouseEvent&) const = default;
};
// 0x401, 0x403, 0x1000 | P, 0x1100 | X << 4 | P.
MouseEvent DecodeMouseEvent(uint16_t code);

class CZentraMouseDevice : public CZentraBasicDevice {
public:
    explicit CZentraMouseDevice(std::shared_ptr<HidBackend> backend = nullptr);
    ~CZentraMouseDevice() override;
    std::string GetClass() const override { return "ZentraMouseDevice"; }

    // ---- base operations ----
    void InitPage() override;
    // Base page, the "light_0_" buttons, the settings page's first sub-page.
    void BuildPage() override;
    void ApplyLightSettings() override;
    void PresentFrame() override;
    // Work queue: ReadDeviceState's reads (0x01, 0x03, 0x07, 0x02 and the key map) into the
    // handover. Nothing is written on connection.
    int ConnectionIo() override;
    // UI thread: the information block taken over, the profile loaded and shown, the light thread.
    void FinishConnection(int ioResult) override;
    // Work queue: the active on-board profile and its record (0x05) into the handover.
    int DeviceChangedIo() override;
    // UI thread: what the mouse changed (lighting, active stage) into the profile, saved, shown.
    void FinishDeviceChanged(int ioResult) override;
    void Reserved153() override { HandlePendingEvents(); }
    void LoadProfile() override;
    void RefreshPage() override;
    void CheckMacroKeys() override;
    std::vector<int> CollectUsedMacros() override;
    int WriteKeyAssignments(const std::vector<KeyListEntry>& keyList) override;
    int WriteProfileKeyAssignments() override;
    int WriteMacros(const std::vector<int>& macros) override;
    // profile: the record written (at profile x 128); b0, b59: record bytes 0 and 59; the
    // primary screen's width and height.
    int WriteSettings(int profile, int b0 = 0, int b59 = 1, int width = 0, int height = 0) override;
    bool SendsSettingsRecord() const override { return true; }
    std::vector<uint8_t> BuildSettingsBytes(int profile, int b0 = 0, int b59 = 1, int width = 0,
                                            int height = 0) override;
    int SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) override;
    KeyWritePlan BuildKeyWrite(const std::vector<KeyListEntry>& keyList) override;
    KeyWritePlan ReadTablesAndBuildKeyWrite(const std::vector<KeyListEntry>& keyList, KeyWritePlan plan) override;
    KeyWriteOutcome SendKeyWrite(const KeyWritePlan& plan) override;
    LightMode CurrentLightMode() const override;
    void RenderDevice1() override;  // wave
    void RenderDevice2() override;  // marquee
    void RenderDevice3() override;  // reactive

    // ---- mouse operations ----
    // Both halves of the connection read in a row (tests, tools): the result of the reads.
    int ReadDeviceState();
    // Both halves of the device-changed read in a row.
    int ReadDeviceSettings();
    // The recoil patterns: the event area of the four "ShootData_" files of the data folder,
    // built now (UI thread; empty when a file is not a valid pattern, `badGun` then names it),
    // and its upload (work queue: 0x03, then 0x01, 0x17, 0x02).
    std::vector<uint8_t> BuildRecoilBytes(int* badGun = nullptr) const;
    int SendRecoilBytes(const std::vector<uint8_t>& bytes);
    int WriteRecoilData();  // both in a row
    // Queues the recoil upload built now; done gets the result on the UI thread. 0 when the
    // patterns cannot go (done is not called).
    uint64_t SubmitRecoilWrite(std::function<void(const WorkResult&)> done, const void* owner = nullptr);
    // UI thread: a switch made on the mouse (0x10P: on-board profile P; 0x11XP: also active
    // stage X, stored in the profile). Shows the page; writes nothing to the mouse.
    void HandleDeviceEvent(uint16_t code);
    // UI thread: the user's edit on the settings page: into the profile, saved, and when
    // `write` the settings record to the mouse (queued).
    void ApplyPageValues(const MousePageValues& values, bool write);
    // Who tells the user that a page edit did not reach the mouse (the owner; the result is
    // given). Without one the failure only goes to the debug output.
    void SetWriteFailedHandler(std::function<void(int result)> handler) { writeFailed_ = std::move(handler); }
    // The screen size the settings record carries (default: the primary screen's).
    void SetScreenSizeSource(std::function<UiSize()> source) { screenSize_ = std::move(source); }

    // ---- state ----
    KeyMap KeyPositionMap() const;  // logical key -> position; kMouseNoPosition none
    std::array<uint8_t, kKeyTableBytes> KeyTableCopy() const;
    bool KeyTableRead() const { return keyTableRead_; }
    MouseSettingsMirror SettingsMirror() const { return mirror_; }  // UI thread
    int ActiveProfile() const { return activeProfile_; }
    // Copies of the profile's values (LoadProfile, ReloadProfile, page edits, device changes).
    const std::vector<DpiStage>& DpiStages() const { return dpiStages_; }
    int ActiveDpiStage() const { return activeStage_; }
    const MouseSystemStages& SystemStages() const { return systemStages_; }
    const std::vector<int>& ModeValues() const { return modeValues_; }
    CMouseSettingsPage& SettingsPage() { return *settingsPage_; }
    // The page's "light_0_" + n buttons (LED n).
    const std::vector<CControlUI*>& ExtraLedButtons() const { return extraLedButtons_; }
    // Result of the last settings write queued by a page edit (0 none yet).
    int LastPageWriteResult() const { return lastPageWrite_; }
    // The receiver's link query when the link is on the receiver: 1, or kResultUnreachable.
    int ReceiverReady();

protected:
    // Key list, DPI stages (only those the profile has), active stage, system settings.
    void TakeProfileValues() override;
    void OnSyncEvent(int channel, uint16_t code) override;
    unsigned DeviceChangedTimerMs() const override { return 50; }

private:
    CMouseProfiledata* MouseProfile() const;
    MousePageValues PageValues() const;
    void LoadModeValues();
    int MacroCount() const;
    // A reactive trigger on every LED of the preview (sync thread).
    void TriggerReactive();
    void HandlePendingEvents();
    // 0x01 … 0x02 with the receiver's query before each command.
    template <typename Body>
    int Bracket(Body&& body);

    struct StateRead {
        int result = 0;
        bool infoRead = false;
        DeviceInfoBlock info;
    };
    // The reads of ReadDeviceState; the table and map go into the device state (layout lock).
    StateRead ReadStateIo();
    KeyWritePlan BuildKeyWriteWith(const std::vector<KeyListEntry>& keyList, const DeviceInfoBlock& info);
    int SendKeyTableBytes(const std::vector<uint8_t>& table);
    int SendMacroBytes(const std::vector<uint8_t>& area);

    DeviceBracket bracket_;

    // Worker-written (layout lock): the key table read and the logical key map.
    mutable std::mutex layoutLock_;
    std::array<uint8_t, kKeyTableBytes> keyTable_{};
    KeyMap keyMap_{};
    std::atomic<bool> keyTableRead_{false};

    // Handovers from the queue to the UI thread.
    struct SettingsRead {
        int result = 0;
        int active = 0;
        MouseSettingsMirror mirror{};
    };
    std::mutex handoverLock_;
    std::optional<StateRead> stateRead_;
    std::optional<SettingsRead> settingsRead_;
    std::vector<uint16_t> pendingEvents_;

    // UI thread.
    MouseSettingsMirror mirror_{};
    std::atomic<int> activeProfile_{0};
    std::vector<DpiStage> dpiStages_;
    int activeStage_ = 0;
    MouseSystemStages systemStages_;
    std::vector<int> modeValues_;
    std::vector<CControlUI*> extraLedButtons_;
    std::unique_ptr<CMouseSettingsPage> settingsPage_;
    std::function<UiSize()> screenSize_;
    std::function<void(int)> writeFailed_;
    int lastPageWrite_ = 0;

    // Preview (light thread; the reactive state under the effect lock).
    struct Reactive {
        uint8_t level = 0;
        uint8_t hue = 0;
        bool rising = false;
    };
    std::array<Reactive, kMaxLedCount> reactive_{};
    std::atomic<bool> previewRestart_{false};
    unsigned wavePhase_ = 0;
    uint32_t random_ = 0x9E3779B9u;  // effect lock
    void SetColumn(int column, const LedColour& entry);
};

}  // namespace quorix
